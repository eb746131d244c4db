/*
 * Scales a vector by one factor, or divides it by another component by component, with the divisor
 * checked by an assert.
 */
#include "KxVector3.h"

#include <cassert>

KxVector3 KxVector3::operator*(float factor) const
{
    return KxVector3(x * factor, y * factor, z * factor);
}

KxVector3 KxVector3::operator/(const KxVector3& vector) const
{
    assert(vector.x != 0.0f && vector.y != 0.0f && vector.z != 0.0f);
    return KxVector3(x / vector.x, y / vector.y, z / vector.z);
}
