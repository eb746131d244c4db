#pragma once

// Constants of the shallow-water schemes, shared by every engine. The engines
// that are specified to differ (the second CPU engine's time-step rule) keep
// their own values beside their formulas.
namespace RuvoPhysics
{
constexpr float kGravity = 9.80665f;               // m/s^2, a 32-bit float on purpose
constexpr float kWetEpsilon = 1e-5f;               // wet and zero threshold
constexpr double kEarthRotation = 7.2921159e-05;   // rad/s
constexpr double kEarthRadius = 6371008.0;         // m
constexpr double kDegToRad = 0.017453292519943295; // degrees to radians
constexpr double kFrictionExponent = 7.0 / 3.0;    // Manning depth exponent
} // namespace RuvoPhysics
