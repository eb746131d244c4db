#pragma once

#include <cstdint>

// The run's constants as the kernels read them (from device memory).
struct SimConstantsGPU
{
    float dt = 0.0f;                 // s
    float frictionConstant = 0.0f;   // Manning coefficient n
    float frictOmitThreshold = 0.0f; // m: friction acts only where H is below it
    float wallDepthLimit = 0.0f;     // m: cells with H below it carry no flux
    float velocityLimit = 0.0f;      // m/s
    float flowDepthLimit = 0.0f;     // m: faces with a flow depth below it carry no flux
    bool frictionFromFile = false;
};

// One domain's constants as the kernels read them.
struct DomainConstantsGPU
{
    std::int32_t equation = 0; // RuvoDomainEquationType
    bool coriolis = false;
    float depthThreshold = 0.0f; // m: linear domains apply the non-linear terms where H is below it
    float dxMeters = 0.0f;       // metric cell width of a Cartesian domain
};
