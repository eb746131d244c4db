/*
 * Moves a camera around a centre of interest in answer to pointer and wheel input, and builds the
 * view and projection matrices from it. MouseMove turns pointer positions into differences and
 * passes them to Orbit or Pan, depending on the button held; MouseWheel changes only the distance.
 * These methods return true when they have changed the camera and leave it as it was when they
 * return false. A home camera supplies the pose for Reset and the scale for Frame. World z is the
 * vertical axis throughout.
 */
#include "RuvoCameraRig.h"

#include "RuvoHeader.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace
{
// A drag of 100 pixels turns the camera by one radian, about 57 degrees.
constexpr float kOrbitRadiansPerPixel = 0.01f;
constexpr float kDollyPerStep = 0.9f;
// The camera stays above the ground plane through the centre of interest and
// never passes over the pole, where the orbit would flip.
constexpr float kMaxPolarRadians = 1.5533430f; // 89 degrees
constexpr float kMinPolarRadians = 0.0f;

glm::vec3 ToGlm(const KxVector3& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

KxVector3 ToKx(const glm::vec3& v)
{
    return KxVector3(v.x, v.y, v.z);
}

bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float PolarAngle(const glm::vec3& offset)
{
    // Zero means straight above the centre. Rounding can push the z of a normalised vector just
    // past 1, where acos would give NaN, hence the clamp.
    return std::acos(std::clamp(glm::normalize(offset).z, -1.0f, 1.0f));
}

glm::vec3 Rotate(const glm::vec3& v, float radians, const glm::vec3& axis)
{
    return glm::vec3(glm::rotate(glm::mat4(1.0f), radians, axis) * glm::vec4(v, 0.0f));
}

// An up vector at right angles to the view direction, from the stored one;
// a degenerate stored up falls back to world y, then world z.
glm::vec3 OrthogonalUp(const glm::vec3& forward, const glm::vec3& up)
{
    for (const glm::vec3& candidate : {up, glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
    {
        // A candidate parallel to the view has a cross product of zero length and defines no right
        // direction, so the next one is tried. World y and z cannot both be parallel to the view,
        // so the last return is left for a forward vector of almost no length.
        const glm::vec3 right = glm::cross(forward, candidate);
        if (glm::length(right) > 1e-6f)
            return glm::normalize(glm::cross(glm::normalize(right), forward));
    }
    return glm::vec3(0, 0, 1);
}
} // namespace

RuvoCameraRig::RuvoCameraRig() : home(RuvoUtility::MakeDefaultCamera()), camera(home) {}

void RuvoCameraRig::SetHome(const RuvoCamera& newHome, bool moveThere)
{
    home = newHome;
    if (moveThere)
        Reset();
}

void RuvoCameraRig::Reset()
{
    // The viewport size belongs to the window, not to the home pose, so it is carried across the
    // copy.
    const float width = camera.width;
    const float height = camera.height;
    camera = home;
    camera.width = width;
    camera.height = height;
}

void RuvoCameraRig::Resize(int width, int height)
{
    // At least one pixel each way, so that a collapsed window cannot give a zero height to the
    // aspect ratio.
    camera.width = static_cast<float>(std::max(width, 1));
    camera.height = static_cast<float>(std::max(height, 1));
}

bool RuvoCameraRig::MouseMove(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // The first position only sets the reference; without this the camera would jump by the
    // pointer's whole coordinates.
    const float dx = hasPointer ? static_cast<float>(x - pointerX) : 0.0f;
    const float dy = hasPointer ? static_cast<float>(y - pointerY) : 0.0f;
    pointerX = x;
    pointerY = y;
    hasPointer = true;
    if (dx == 0.0f && dy == 0.0f)
        return false;
    // Positions are recorded above even with no button held, so a drag starts from where the
    // pointer is. With both buttons down the orbit wins.
    if (leftHeld)
        return Orbit(dx, dy);
    if (middleHeld)
        return Pan(dx, dy);
    return false;
}

bool RuvoCameraRig::MouseWheel(double steps)
{
    if (!std::isfinite(steps) || steps == 0.0)
        return false;
    const glm::vec3 centre = ToGlm(camera.centerOfInterest);
    const glm::vec3 offset = ToGlm(camera.position) - centre;
    const float distance = glm::length(offset);
    // Written as a negation so that a NaN distance is refused as well as zero.
    if (!(distance > 0.0f))
        return false;
    // Never closer than twice the near plane, never so far that the far plane
    // cuts the centre of interest.
    const float nearest = std::max(2.0f * camera.nearPlane, 1e-4f);
    const float farthest = std::max(0.5f * camera.farPlane, nearest);
    // From distance 10, two steps give 10 * 0.9 * 0.9 = 8.1, and two steps the other way about
    // 12.3.
    const float wanted = distance * std::pow(kDollyPerStep, static_cast<float>(steps));
    const float next = std::clamp(wanted, nearest, farthest);
    // At either end of the range further steps change nothing, and the caller is told so.
    if (std::abs(next - distance) <= 1e-6f * distance)
        return false;
    camera.position = ToKx(centre + offset * (next / distance));
    return true;
}

bool RuvoCameraRig::Orbit(float dx, float dy)
{
    const glm::vec3 centre = ToGlm(camera.centerOfInterest);
    glm::vec3 offset = ToGlm(camera.position) - centre;
    if (!(glm::length(offset) > 0.0f))
        return false;
    glm::vec3 up = OrthogonalUp(-offset, ToGlm(camera.up));

    const float yaw = -dx * kOrbitRadiansPerPixel;
    // Turning about world z leaves the polar angle alone. The up vector must turn with the offset,
    // since straight above the centre it is all that records the heading.
    offset = Rotate(offset, yaw, glm::vec3(0, 0, 1));
    up = Rotate(up, yaw, glm::vec3(0, 0, 1));

    // Dragging down lowers the camera towards the horizon.
    const float polar = PolarAngle(offset);
    const float nextPolar =
        std::clamp(polar + dy * kOrbitRadiansPerPixel, kMinPolarRadians, kMaxPolarRadians);
    // The pitch is what the clamp lets through: from 1.5 rad, a drag of 20 pixels asks for 1.7 but
    // turns only by about 0.053, to the limit.
    const float pitch = nextPolar - polar;
    const glm::vec3 right = glm::cross(-offset, up);
    if (pitch != 0.0f && glm::length(right) > 0.0f)
    {
        const glm::vec3 axis = glm::normalize(right);
        offset = Rotate(offset, pitch, axis);
        up = Rotate(up, pitch, axis);
    }
    if (!IsFinite(offset) || !IsFinite(up))
        return false;
    camera.position = ToKx(centre + offset);
    camera.up = ToKx(glm::normalize(up));
    return true;
}

bool RuvoCameraRig::Pan(float dx, float dy)
{
    const glm::vec3 position = ToGlm(camera.position);
    const glm::vec3 centre = ToGlm(camera.centerOfInterest);
    const glm::vec3 forward = centre - position;
    const float distance = glm::length(forward);
    if (!(distance > 0.0f))
        return false;
    const glm::vec3 up = OrthogonalUp(forward / distance, ToGlm(camera.up));
    const glm::vec3 right = glm::normalize(glm::cross(forward, up));
    // One pixel of drag moves the scene by one pixel at the centre of interest.
    const float worldPerPixel =
        2.0f * distance * std::tan(glm::radians(camera.fieldOfView) * 0.5f) / std::max(camera.height, 1.0f);
    // At distance 1, a field of view of 90 degrees and a height of 1000, a pixel is worth 0.002.
    // The camera moves left for a drag to the right and up for a drag downwards, so the scene
    // follows the pointer.
    const glm::vec3 shift = (-dx * right + dy * up) * worldPerPixel;
    if (!IsFinite(shift))
        return false;
    // Both points take the same shift, which keeps the viewing direction and the distance.
    camera.position = ToKx(position + shift);
    camera.centerOfInterest = ToKx(centre + shift);
    return true;
}

void RuvoCameraRig::Frame(float centreX, float centreY, float side)
{
    const glm::vec3 centre(centreX, centreY, 0.0f);
    glm::vec3 direction = ToGlm(camera.position) - ToGlm(camera.centerOfInterest);
    // The current viewing direction is kept; if eye and centre coincide the home direction serves,
    // and failing that a view from straight above.
    if (!(glm::length(direction) > 0.0f))
        direction = ToGlm(home.position) - ToGlm(home.centerOfInterest);
    if (!(glm::length(direction) > 0.0f))
        direction = glm::vec3(0, 0, 1);
    // The distance grows in proportion to side: a home distance of 3 and a side of 2 give 6,
    // unless the clip planes limit it.
    const float distance = std::clamp(HomeDistance() * side, std::max(2.0f * camera.nearPlane, 1e-4f),
                                      std::max(0.5f * camera.farPlane, 1e-4f));
    camera.centerOfInterest = ToKx(centre);
    camera.position = ToKx(centre + glm::normalize(direction) * distance);
}

float RuvoCameraRig::Distance() const
{
    return glm::length(ToGlm(camera.position) - ToGlm(camera.centerOfInterest));
}

float RuvoCameraRig::HomeDistance() const
{
    const float distance = glm::length(ToGlm(home.position) - ToGlm(home.centerOfInterest));
    // Never zero, so that Frame has a length to scale even when the home eye and centre coincide.
    return distance > 0.0f ? distance : 1.0f;
}

glm::mat4 RuvoCameraRig::View() const
{
    const glm::vec3 eye = ToGlm(camera.position);
    const glm::vec3 centre = ToGlm(camera.centerOfInterest);
    glm::vec3 forward = centre - eye;
    if (!(glm::length(forward) > 0.0f))
        forward = glm::vec3(0, 0, -1);
    // An up vector parallel to the view would make lookAt divide by zero, so it is made
    // perpendicular first.
    return glm::lookAt(eye, eye + forward, OrthogonalUp(glm::normalize(forward), ToGlm(camera.up)));
}

glm::mat4 RuvoCameraRig::Projection() const
{
    const float aspect = camera.width / std::max(camera.height, 1.0f);
    const float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    const float nearPlane = std::max(camera.nearPlane, 1e-6f);
    // Keeps the far plane beyond the near one, as equal planes would make the depth terms divide
    // by zero.
    const float farPlane = std::max(camera.farPlane, nearPlane * 2.0f);
    if (!orthographic)
        return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
    // The orthographic view shows what the perspective one shows in the plane
    // of the centre of interest, so switching keeps the framing.
    const float halfHeight = std::max(Distance(), 1e-6f) * std::tan(glm::radians(fov) * 0.5f);
    // At distance 2 and a field of view of 90 degrees the half height is 2, widened here by the
    // aspect ratio.
    const float halfWidth = halfHeight * aspect;
    return glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
}
