#pragma once

#include "RuvoRenderOptions.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// The camera and what mouse input does to it: the left button orbits around
// the centre of interest, the middle button pans in the view plane, the wheel
// dollies towards the centre of interest. The world is the unit square of the
// outermost domain in x and y, with z up.
class RuvoCameraRig
{
public:
    RuvoCameraRig();

    // The camera that Reset returns to (the viewport size is kept from
    // Resize); moveThere resets now.
    void SetHome(const RuvoCamera& home, bool moveThere);
    void Reset();
    void Resize(int width, int height);

    void SetLeftButton(bool pressed) { leftHeld = pressed; }
    void SetMiddleButton(bool pressed) { middleHeld = pressed; }
    // Both return true when the camera moved.
    bool MouseMove(double x, double y);
    bool MouseWheel(double steps);

    // Look at a square of the given side centred on (x, y, 0), from the
    // current direction, at the home distance scaled to the side.
    void Frame(float centreX, float centreY, float side);

    void SetOrthographic(bool on) { orthographic = on; }
    bool Orthographic() const { return orthographic; }

    const RuvoCamera& Camera() const { return camera; }
    glm::mat4 View() const;
    glm::mat4 Projection() const;

private:
    bool Orbit(float dx, float dy);
    bool Pan(float dx, float dy);
    float Distance() const;
    float HomeDistance() const;

    RuvoCamera home;
    RuvoCamera camera;
    bool orthographic = false;
    bool leftHeld = false;
    bool middleHeld = false;
    bool hasPointer = false;
    double pointerX = 0.0;
    double pointerY = 0.0;
};
