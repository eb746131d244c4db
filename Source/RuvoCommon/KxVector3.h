#pragma once

// Three floats: a colour (RGB in 0..1) or a camera vector.
struct KxVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    KxVector3() = default;
    explicit KxVector3(float all) : x(all), y(all), z(all) {}
    KxVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    KxVector3 operator*(float factor) const;
    // Component-wise quotient; a zero component in the divisor is a programming error.
    KxVector3 operator/(const KxVector3& vector) const;
};
