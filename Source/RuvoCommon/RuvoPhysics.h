#pragma once

// Constants of the shallow-water schemes, shared by every engine. A formula
// that was tuned with other values (the second CPU engine's time-step rule)
// keeps its own beside it.
namespace RuvoPhysics
{
constexpr float kGravity = 9.80665f;               // m/s^2, a 32-bit float on purpose
constexpr float kWetEpsilon = 1e-5f;               // wet and zero threshold
constexpr double kEarthRotation = 7.2921159e-05;   // rad/s
constexpr double kEarthRadius = 6371008.0;         // m
constexpr double kDegToRad = 0.017453292519943295; // degrees to radians
constexpr double kFrictionExponent = 7.0 / 3.0;    // Manning depth exponent
} // namespace RuvoPhysics
