/*
 * Holds the settings a frame is drawn from and applies edits to them. Domain edits go to the scene
 * first, and for an added or removed domain its bool answer decides whether the framed domain's
 * index must follow the list. A cascade step asks the scene for a child or parent of that domain
 * and points the camera rig at its rectangle.
 */
#include "RuvoRenderState.h"

#include "RuvoHeader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Zero passes and flattens the relief it scales; NaN, infinity and negative values fail, so the
// setters keep the previous value.
bool AcceptableMultiplier(float multiplier)
{
    return std::isfinite(multiplier) && multiplier >= 0.0f;
}

RuvoColourRamp DefaultEtaRamp()
{
    const RuvoRenderOptions defaults = RuvoUtility::MakeDefaultRenderOptions();
    return RuvoColourRamp(defaults.etaColors, defaults.etaMin, defaults.etaMax);
}

RuvoColourRamp DefaultBathyRamp()
{
    const RuvoRenderOptions defaults = RuvoUtility::MakeDefaultRenderOptions();
    return RuvoColourRamp(defaults.bathyColors, defaults.bathyMin, defaults.bathyMax);
}
} // namespace

RuvoRenderState::RuvoRenderState() : etaRamp(DefaultEtaRamp()), bathyRamp(DefaultBathyRamp())
{
    const RuvoRenderOptions defaults = RuvoUtility::MakeDefaultRenderOptions();
    depthMultiplier = defaults.bathyMultiplier;
    surfaceMultiplier = defaults.elevMultiplier;
    etaMultiplier = defaults.etaMultiplier;
    cameraRig.SetOrthographic(defaults.orthographic);
}

void RuvoRenderState::Initialize(std::vector<RuvoDomain>* domains, bool openGL44_)
{
    openGL44 = openGL44_;
    scene.Attach(domains);
    cascadeDomain = 0;
}

void RuvoRenderState::SetHomeCamera(const RuvoCamera& camera, bool moveThere)
{
    // The framed index returns to 0 only when the camera moves too; otherwise the view stays and
    // the index must still match it.
    cameraRig.SetHome(camera, moveThere);
    if (moveThere)
        cascadeDomain = 0;
}

void RuvoRenderState::DomainAdded(int index)
{
    // An insertion at or before the framed domain pushes it up by one: with 2 framed, adding at 1
    // makes it 3. The very first domain must leave the index at 0, hence the count test.
    if (scene.Added(index) && cascadeDomain >= index && scene.Count() > 1)
        cascadeDomain = std::min(cascadeDomain + 1, scene.Count() - 1);
}

void RuvoRenderState::DomainRemoved(int index)
{
    if (!scene.Removed(index))
        return;
    // Losing the framed domain falls back to 0 without moving the camera. With 3 framed, removing
    // 1 gives 2.
    if (cascadeDomain == index)
        cascadeDomain = 0;
    else if (cascadeDomain > index)
        --cascadeDomain;
}

void RuvoRenderState::DomainChanged(int index)
{
    scene.Changed(index);
}

void RuvoRenderState::ClearDomains()
{
    scene.Clear();
    cascadeDomain = 0;
}

void RuvoRenderState::SetDisplayData(int domain, std::vector<float> data,
                                     RuvoRenderOptions::RuvoOutputTypes type)
{
    scene.SetSnapshot(domain, std::move(data), type);
}

void RuvoRenderState::SetDepthMultiplier(float multiplier)
{
    if (AcceptableMultiplier(multiplier))
        depthMultiplier = multiplier;
}

void RuvoRenderState::SetSurfaceMultiplier(float multiplier)
{
    if (AcceptableMultiplier(multiplier))
        surfaceMultiplier = multiplier;
}

void RuvoRenderState::SetEtaMultiplier(float multiplier)
{
    if (AcceptableMultiplier(multiplier))
        etaMultiplier = multiplier;
}

void RuvoRenderState::ResetCamera()
{
    cameraRig.Reset();
    cascadeDomain = 0;
}

void RuvoRenderState::CascadeZoomIn()
{
    const int child = scene.FirstChild(cascadeDomain);
    if (child >= 0)
        FrameDomain(child);
}

void RuvoRenderState::CascadeZoomOut()
{
    const int parent = scene.Parent(cascadeDomain);
    if (parent >= 0)
        FrameDomain(parent);
}

void RuvoRenderState::FrameDomain(int index)
{
    cascadeDomain = index;
    // The camera aims at the rectangle's centre and takes its longer side as the extent: x 0.2 to
    // 0.6 and y 0.1 to 0.3 give centre (0.4, 0.2) and side 0.4. A rectangle without extent uses 1,
    // so the camera never gets a zero size.
    const RuvoWorldRect r = scene.WorldRect(index);
    const float side = std::max(r.x1 - r.x0, r.y1 - r.y0);
    cameraRig.Frame((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f, side > 0.0f ? side : 1.0f);
}

void RuvoRenderState::SetRenderMode(RuvoRenderMode mode)
{
    // There is no default case, so a value cast from outside the enumeration leaves the mode as it
    // was. A new mode must be listed here to be accepted.
    switch (mode)
    {
    case RuvoRenderMode::Gradient:
    case RuvoRenderMode::Surface_Normals:
    case RuvoRenderMode::Domains:
        renderMode = mode;
        break;
    }
}
