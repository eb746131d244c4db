#include "RuvoRenderer.h"
#include "RuvoHeader.h"

// Keeps only the camera for now; the drawing follows.
RuvoRenderer::RuvoRenderer() : camera(RuvoUtility::MakeDefaultCamera()) {}

void RuvoRenderer::Initialize(std::vector<RuvoDomain>* /*domains*/, bool /*openGL44*/) {}

void RuvoRenderer::DomainRemoved(int /*index*/) {}

void RuvoRenderer::DomainAdded(int /*index*/) {}

void RuvoRenderer::DomainChanged(int /*index*/) {}

void RuvoRenderer::ClearDomains() {}

void RuvoRenderer::SetDisplayData(int /*domain*/, std::vector<float> /*data*/,
                                  RuvoRenderOptions::RuvoOutputTypes /*type*/)
{
}

void RuvoRenderer::ClearEtas() {}

bool RuvoRenderer::InitializeGL(const RuvoRenderOptions* /*options*/, const std::string& /*folder*/,
                                const RuvoCamera* /*camera*/)
{
    return false;
}

void RuvoRenderer::Resize(int /*width*/, int /*height*/) {}

float RuvoRenderer::Render()
{
    return 0.0f;
}

float RuvoRenderer::RenderInteractive()
{
    return 0.0f;
}

void RuvoRenderer::SetDepthMultiplier(float /*multiplier*/) {}

void RuvoRenderer::SetSurfaceMultiplier(float /*multiplier*/) {}

void RuvoRenderer::SetEtaMultiplier(float /*multiplier*/) {}

void RuvoRenderer::SetMiddleButton(bool /*pressed*/) {}

void RuvoRenderer::SetLeftButton(bool /*pressed*/) {}

bool RuvoRenderer::MouseMove(double /*x*/, double /*y*/)
{
    return false;
}

bool RuvoRenderer::MouseWheel(double /*steps*/)
{
    return false;
}

void RuvoRenderer::ResetCamera() {}

void RuvoRenderer::CascadeZoomIn() {}

void RuvoRenderer::CascadeZoomOut() {}

void RuvoRenderer::SetOrthogonal(bool /*orthographic*/) {}

void RuvoRenderer::SetWireframe(bool /*wireframe*/) {}

void RuvoRenderer::SetRenderMode(RuvoRenderMode /*mode*/) {}

void RuvoRenderer::SetEtaGradientAdd(const KxVector3& /*colour*/) {}

void RuvoRenderer::SetEtaGradientRemove() {}

void RuvoRenderer::SetEtaGradientChange(int /*index*/, const KxVector3& /*colour*/) {}

void RuvoRenderer::SetEtaGradientMax(float /*max*/) {}

void RuvoRenderer::SetEtaGradientMin(float /*min*/) {}

void RuvoRenderer::SetBathyGradientAdd(const KxVector3& /*colour*/) {}

void RuvoRenderer::SetBathyGradientRemove() {}

void RuvoRenderer::SetBathyGradientChange(int /*index*/, const KxVector3& /*colour*/) {}

void RuvoRenderer::SetBathyGradientMax(float /*max*/) {}

void RuvoRenderer::SetBathyGradientMin(float /*min*/) {}

const RuvoCamera& RuvoRenderer::GetCamera() const
{
    return camera;
}
