/*
 * Declares the concrete renderer, which joins a state that exists from construction with a backend
 * that comes and goes with the OpenGL context. Operations edit the state at any time, and both
 * render calls go through one private Draw that reads it. Initialize supplies the domain list, and
 * InitializeGL must succeed before frames appear.
 */
#pragma once

#include "RuvoRenderState.h"
#include "RuvoRendererI.h"

#include <memory>

// A forward declaration is enough for the unique_ptr and keeps the backend's header away from
// those who include this one.
class RuvoGLBackend;

// The renderer behind CreateRenderer: a RuvoRenderState that every operation
// edits, drawn by a RuvoGLBackend that exists from a successful InitializeGL.
class RuvoRenderer final : public RuvoRendererI
{
public:
    RuvoRenderer();
    // Must stay defined in the source file: an inline default here would have to delete an
    // incomplete type.
    ~RuvoRenderer() override;

    void Initialize(std::vector<RuvoDomain>* domains, bool openGL44) override;
    void DomainRemoved(int index) override;
    void DomainAdded(int index) override;
    void DomainChanged(int index) override;
    void ClearDomains() override;
    void SetDisplayData(int domain, std::vector<float> data,
                        RuvoRenderOptions::RuvoOutputTypes type) override;
    void ClearEtas() override;
    bool InitializeGL(const RuvoRenderOptions* options, const std::string& folder,
                      const RuvoCamera* camera) override;
    void Resize(int width, int height) override;
    float Render() override;
    float RenderInteractive() override;
    void SetDepthMultiplier(float multiplier) override;
    void SetSurfaceMultiplier(float multiplier) override;
    void SetEtaMultiplier(float multiplier) override;
    void SetMiddleButton(bool pressed) override;
    void SetLeftButton(bool pressed) override;
    bool MouseMove(double x, double y) override;
    bool MouseWheel(double steps) override;
    void ResetCamera() override;
    void CascadeZoomIn() override;
    void CascadeZoomOut() override;
    void SetOrthogonal(bool orthographic) override;
    void SetWireframe(bool wireframe) override;
    void SetRenderMode(RuvoRenderMode mode) override;
    void SetEtaGradientAdd(const KxVector3& colour) override;
    void SetEtaGradientRemove() override;
    void SetEtaGradientChange(int index, const KxVector3& colour) override;
    void SetEtaGradientMax(float max) override;
    void SetEtaGradientMin(float min) override;
    void SetBathyGradientAdd(const KxVector3& colour) override;
    void SetBathyGradientRemove() override;
    void SetBathyGradientChange(int index, const KxVector3& colour) override;
    void SetBathyGradientMax(float max) override;
    void SetBathyGradientMin(float min) override;
    const RuvoCamera& GetCamera() const override;

    // Read-only access; changes go through the interface operations.
    const RuvoRenderState& State() const { return state; }

private:
    float Draw(bool interactive);

    // Declared before the backend, so it is destroyed after it.
    RuvoRenderState state;
    // Null before the first successful InitializeGL and again after one that fails, so each use
    // has to test it.
    std::unique_ptr<RuvoGLBackend> backend;
    // Never goes back to false, which is how a second context keeps the current view.
    bool initializedOnce = false;
};
