#pragma once

#include "KxVector3.h"
#include "RuvoDomain.h"
#include "RuvoRenderOptions.h"

#include <string>
#include <vector>

// How the terrain and the water are coloured.
enum class RuvoRenderMode : int
{
    Gradient = 0,        // through the bathymetry and water-level ramps
    Surface_Normals = 1, // shaded by the direction the surface faces
    Domains = 2,         // one colour per nested domain
};

// The view's renderer: draws every domain's bathymetry as a height field and
// the live water surface over it into the caller's OpenGL context.
//
// What a caller may rely on:
// - Every call comes on one thread (the GUI thread).
// - Only InitializeGL, Resize, Render and RenderInteractive touch OpenGL; they
//   must be called with the context current. A frame draws into the viewport
//   the caller has set (in device pixels); Resize gives the view's size. Every other operation only
//   changes state, may come before any context exists (ramp edits at
//   start-up) and takes effect at the next frame. The destructor frees the GL
//   objects when the context that InitializeGL saw is current, and otherwise
//   leaves them to that context's destruction.
// - Every domain index and every ramp stop index is checked: an index out of
//   range is ignored, never a crash. A ramp keeps 3 to 32 stops; an Add at 32
//   or a Remove at 3 does nothing.
// - The domain list given to Initialize is read in place, by index; it must
//   outlive the renderer. A bathymetry file is read at DomainAdded and
//   DomainChanged (never during a frame); one that cannot be read draws
//   nothing for that domain and is reported once on standard error.
// - A ramp whose minimum equals its maximum, an empty grid and NaN values in a
//   snapshot draw without dividing by zero or crashing.
// - GetCamera is valid at any time, before InitializeGL too.
class RuvoRendererI
{
public:
    virtual ~RuvoRendererI() = default;

    // Once, after creation. The list must outlive the renderer.
    virtual void Initialize(std::vector<RuvoDomain>* domains, bool openGL44) = 0;
    // The domain was already erased from the list.
    virtual void DomainRemoved(int index) = 0;
    // A new domain at index (after ClearDomains, every domain in order).
    virtual void DomainAdded(int index) = 0;
    // The domain's bathymetry was replaced and its header reloaded.
    virtual void DomainChanged(int index) = 0;
    virtual void ClearDomains() = 0;
    // One snapshot grid of the domain in row order; the renderer takes it.
    virtual void SetDisplayData(int domain, std::vector<float> data,
                                RuvoRenderOptions::RuvoOutputTypes type) = 0;
    // Drops every snapshot of the run.
    virtual void ClearEtas() = 0;
    // The context is current. Returns true when the renderer can draw; on
    // false the reason is on standard error. The renderer starts from the
    // default options; what was set before this call (ramp edits at start-up)
    // stays. The camera becomes the home of ResetCamera, and the view on the
    // first call. The shaders are built in, so the folder is not read.
    virtual bool InitializeGL(const RuvoRenderOptions* options, const std::string& folder,
                              const RuvoCamera* camera) = 0;
    // Never called by the view; kept so that the slot order stays stable.
    virtual void Reserved8() {}
    virtual void Resize(int width, int height) = 0;
    // Draw a frame; returns its duration in milliseconds.
    virtual float Render() = 0;
    // A frame while a mouse button is held: may trade detail for speed.
    virtual float RenderInteractive() = 0;
    // Never called by the view; kept so that the slot order stays stable.
    virtual void Reserved12() {}
    // Vertical scales of depths below sea level, of land above it and of the
    // water surface.
    virtual void SetDepthMultiplier(float multiplier) = 0;
    virtual void SetSurfaceMultiplier(float multiplier) = 0;
    virtual void SetEtaMultiplier(float multiplier) = 0;
    virtual void SetMiddleButton(bool pressed) = 0;
    virtual void SetLeftButton(bool pressed) = 0;
    // Both return true when the camera changed.
    virtual bool MouseMove(double x, double y) = 0;
    virtual bool MouseWheel(double steps) = 0;
    virtual void ResetCamera() = 0;
    // Frame the next nested domain inwards or outwards.
    virtual void CascadeZoomIn() = 0;
    virtual void CascadeZoomOut() = 0;
    virtual void SetOrthogonal(bool orthographic) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual void SetRenderMode(RuvoRenderMode mode) = 0;
    // Ramp edits; colours are RGB in 0..1. Add inserts and Remove erases the
    // stop at n / 2, n being the number of stops before the edit.
    virtual void SetEtaGradientAdd(const KxVector3& colour) = 0;
    virtual void SetEtaGradientRemove() = 0;
    virtual void SetEtaGradientChange(int index, const KxVector3& colour) = 0;
    virtual void SetEtaGradientMax(float max) = 0;
    virtual void SetEtaGradientMin(float min) = 0;
    virtual void SetBathyGradientAdd(const KxVector3& colour) = 0;
    virtual void SetBathyGradientRemove() = 0;
    virtual void SetBathyGradientChange(int index, const KxVector3& colour) = 0;
    virtual void SetBathyGradientMax(float max) = 0;
    virtual void SetBathyGradientMin(float min) = 0;
    // Valid after Resize, ResetCamera and a mouse call that returned true.
    virtual const RuvoCamera& GetCamera() const = 0;
};
