#pragma once

#include "KxVector3.h"
#include "RuvoOutputTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Options of the visualisation, edited by the render options dock and handed to
// the renderer. The last six fields belong to the renderer alone.
struct RuvoRenderOptions : RuvoOutputKinds
{
    std::vector<KxVector3> bathyColors;
    float bathyMin = 0.0f;
    float bathyMax = 0.0f;
    std::vector<KxVector3> etaColors;
    float etaMin = 0.0f;
    float etaMax = 0.0f;
    RuvoOutputTypes outputType = Eta;
    std::string outputFolder;
    std::uint32_t outputFrom = 0; // minutes
    std::uint32_t outputTo = 0;   // minutes
    bool displayOn = false;
    RuvoOutputTypes displayType = Eta;
    float etaMultiplier = 0.0f;
    float etaMultiplierMax = 0.0f;
    float bathyMultiplier = 0.0f;
    float bathyMultiplierMax = 0.0f;
    float elevMultiplier = 0.0f;
    float elevMultiplierMax = 0.0f;
    bool orthographic = false;
    bool rendererFlag = false;
    std::uint32_t rendererValue = 0;
    KxVector3 rendererVector1;
    KxVector3 rendererVector2;
    KxVector3 rendererVector3;
    float rendererScale = 0.0f;
};

// The renderer's camera.
struct RuvoCamera
{
    float fieldOfView = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    KxVector3 position;
    KxVector3 centerOfInterest;
    KxVector3 up;
};
