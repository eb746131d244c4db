#pragma once

#include "RuvoCameraRig.h"
#include "RuvoColourRamp.h"
#include "RuvoRenderScene.h"
#include "RuvoRendererI.h"

// Everything the renderer draws, without OpenGL: the domains and their latest
// snapshots, both ramps, the camera, the vertical multipliers, the projection,
// wireframe, render mode and cascade position. Every index is checked here.
class RuvoRenderState
{
public:
    RuvoRenderState();

    void Initialize(std::vector<RuvoDomain>* domains, bool openGL44);
    bool OpenGL44() const { return openGL44; }
    // The camera that ResetCamera returns to; moveThere also puts the camera
    // there now (keeping its viewport size).
    void SetHomeCamera(const RuvoCamera& camera, bool moveThere);

    void DomainAdded(int index);
    void DomainRemoved(int index);
    void DomainChanged(int index);
    void ClearDomains();
    void SetDisplayData(int domain, std::vector<float> data, RuvoRenderOptions::RuvoOutputTypes type);
    void ClearEtas() { scene.ClearSnapshots(); }

    // A multiplier that is negative or not finite is ignored.
    void SetDepthMultiplier(float multiplier);
    void SetSurfaceMultiplier(float multiplier);
    void SetEtaMultiplier(float multiplier);
    float DepthMultiplier() const { return depthMultiplier; }
    float SurfaceMultiplier() const { return surfaceMultiplier; }
    float EtaMultiplier() const { return etaMultiplier; }

    RuvoCameraRig& CameraRig() { return cameraRig; }
    const RuvoCameraRig& CameraRig() const { return cameraRig; }
    void ResetCamera();
    // Frame the first domain nested in the framed one, or the framed one's
    // parent; nothing happens at either end of the cascade.
    void CascadeZoomIn();
    void CascadeZoomOut();
    // The domain the cascade frames (0 after a reset) and its nesting level.
    int CascadeDomain() const { return cascadeDomain; }
    int CascadeLevel() const { return scene.NestingLevel(cascadeDomain); }

    void SetWireframe(bool on) { wireframe = on; }
    bool Wireframe() const { return wireframe; }
    // A mode outside the enumeration is ignored.
    void SetRenderMode(RuvoRenderMode mode);
    RuvoRenderMode RenderMode() const { return renderMode; }

    RuvoColourRamp& EtaRamp() { return etaRamp; }
    RuvoColourRamp& BathyRamp() { return bathyRamp; }
    const RuvoColourRamp& EtaRamp() const { return etaRamp; }
    const RuvoColourRamp& BathyRamp() const { return bathyRamp; }

    const RuvoRenderScene& Scene() const { return scene; }

private:
    void FrameDomain(int index);

    RuvoRenderScene scene;
    RuvoCameraRig cameraRig;
    RuvoColourRamp etaRamp;
    RuvoColourRamp bathyRamp;
    float depthMultiplier = 1.0f;
    float surfaceMultiplier = 1.0f;
    float etaMultiplier = 1.0f;
    bool openGL44 = false;
    bool wireframe = false;
    RuvoRenderMode renderMode = RuvoRenderMode::Gradient;
    int cascadeDomain = 0;
};
