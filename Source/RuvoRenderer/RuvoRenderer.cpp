/*
 * Passes each operation of the renderer interface to the shared state or its camera rig, and hands
 * that state to the OpenGL backend when a frame is drawn. Edits need no backend because Draw
 * passes the whole state each time. InitializeGL replaces the backend for a new context while the
 * state lives on, so domains, ramps and view carry over.
 */
#include "RuvoRenderer.h"

#include "RuvoGLBackend.h"

// Constructor and destructor are defaulted here, where RuvoGLBackend is a complete type, because
// the unique_ptr member needs that to delete it.
RuvoRenderer::RuvoRenderer() = default;

RuvoRenderer::~RuvoRenderer() = default;

void RuvoRenderer::Initialize(std::vector<RuvoDomain>* domains, bool openGL44)
{
    state.Initialize(domains, openGL44);
}

void RuvoRenderer::DomainRemoved(int index)
{
    state.DomainRemoved(index);
}

void RuvoRenderer::DomainAdded(int index)
{
    state.DomainAdded(index);
}

void RuvoRenderer::DomainChanged(int index)
{
    state.DomainChanged(index);
}

void RuvoRenderer::ClearDomains()
{
    state.ClearDomains();
}

void RuvoRenderer::SetDisplayData(int domain, std::vector<float> data,
                                  RuvoRenderOptions::RuvoOutputTypes type)
{
    // The grid is moved along rather than copied, so a caller that also moves its vector in pays
    // for no copy on the way to the scene.
    state.SetDisplayData(domain, std::move(data), type);
}

void RuvoRenderer::ClearEtas()
{
    state.ClearEtas();
}

bool RuvoRenderer::InitializeGL(const RuvoRenderOptions* /*options*/, const std::string& /*folder*/,
                                const RuvoCamera* camera)
{
    // A new context (the view moved to another window) starts from nothing on
    // the GL side; the objects of the old one went with it.
    backend.reset();
    // The new backend stays local until it has initialized. On failure the member remains null,
    // and drawing does nothing until a later InitializeGL succeeds.
    auto fresh = std::make_unique<RuvoGLBackend>();
    if (!fresh->Initialize())
        return false;
    backend = std::move(fresh);
    // The settings made so far (ramp edits at start-up) stay; the camera goes
    // home only the first time, so that a new context keeps the view.
    if (camera != nullptr)
        state.SetHomeCamera(*camera, !initializedOnce);
    // Set only after success, so a failed first attempt does not use up the initial camera move.
    // It is set even when camera is null, and a camera passed with a later context then changes
    // only the home position.
    initializedOnce = true;
    return true;
}

void RuvoRenderer::Resize(int width, int height)
{
    // The camera rig takes the size even without a backend, so a Resize that comes before
    // InitializeGL is not lost to the view.
    state.CameraRig().Resize(width, height);
    if (backend)
        backend->Resize(width, height);
}

float RuvoRenderer::Draw(bool interactive)
{
    // Without a backend no frame is drawn and the reported duration is 0.
    return backend ? backend->Draw(state, interactive) : 0.0f;
}

float RuvoRenderer::Render()
{
    return Draw(false);
}

float RuvoRenderer::RenderInteractive()
{
    return Draw(true);
}

void RuvoRenderer::SetDepthMultiplier(float multiplier)
{
    state.SetDepthMultiplier(multiplier);
}

void RuvoRenderer::SetSurfaceMultiplier(float multiplier)
{
    state.SetSurfaceMultiplier(multiplier);
}

void RuvoRenderer::SetEtaMultiplier(float multiplier)
{
    state.SetEtaMultiplier(multiplier);
}

void RuvoRenderer::SetMiddleButton(bool pressed)
{
    state.CameraRig().SetMiddleButton(pressed);
}

void RuvoRenderer::SetLeftButton(bool pressed)
{
    state.CameraRig().SetLeftButton(pressed);
}

bool RuvoRenderer::MouseMove(double x, double y)
{
    // Mouse input goes straight to the rig and leaves the cascade position alone, so the next
    // cascade step starts from the domain last framed, not from what the user has panned to.
    return state.CameraRig().MouseMove(x, y);
}

bool RuvoRenderer::MouseWheel(double steps)
{
    return state.CameraRig().MouseWheel(steps);
}

void RuvoRenderer::ResetCamera()
{
    // This goes through the state, not directly to the rig, because the cascade position must
    // return to 0 together with the camera.
    state.ResetCamera();
}

void RuvoRenderer::CascadeZoomIn()
{
    state.CascadeZoomIn();
}

void RuvoRenderer::CascadeZoomOut()
{
    state.CascadeZoomOut();
}

void RuvoRenderer::SetOrthogonal(bool orthographic)
{
    state.CameraRig().SetOrthographic(orthographic);
}

void RuvoRenderer::SetWireframe(bool wireframe)
{
    state.SetWireframe(wireframe);
}

void RuvoRenderer::SetRenderMode(RuvoRenderMode mode)
{
    state.SetRenderMode(mode);
}

void RuvoRenderer::SetEtaGradientAdd(const KxVector3& colour)
{
    state.EtaRamp().Add(colour);
}

void RuvoRenderer::SetEtaGradientRemove()
{
    state.EtaRamp().Remove();
}

void RuvoRenderer::SetEtaGradientChange(int index, const KxVector3& colour)
{
    state.EtaRamp().Change(index, colour);
}

void RuvoRenderer::SetEtaGradientMax(float max)
{
    state.EtaRamp().SetMax(max);
}

void RuvoRenderer::SetEtaGradientMin(float min)
{
    state.EtaRamp().SetMin(min);
}

void RuvoRenderer::SetBathyGradientAdd(const KxVector3& colour)
{
    state.BathyRamp().Add(colour);
}

void RuvoRenderer::SetBathyGradientRemove()
{
    state.BathyRamp().Remove();
}

void RuvoRenderer::SetBathyGradientChange(int index, const KxVector3& colour)
{
    state.BathyRamp().Change(index, colour);
}

void RuvoRenderer::SetBathyGradientMax(float max)
{
    state.BathyRamp().SetMax(max);
}

void RuvoRenderer::SetBathyGradientMin(float min)
{
    state.BathyRamp().SetMin(min);
}

const RuvoCamera& RuvoRenderer::GetCamera() const
{
    // The caller gets a reference, so values that must survive later camera changes have to be
    // copied.
    return state.CameraRig().Camera();
}
