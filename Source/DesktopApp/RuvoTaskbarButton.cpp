/*
 * Plain setters store the progress state and the native window; nothing is checked or clamped, so
 * a value outside the range stays as given.
 */
#include "RuvoTaskbarButton.h"

void RuvoTaskbarProgress::SetRange(int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
}

void RuvoTaskbarProgress::SetMaximum(int newMaximum)
{
    maximum = newMaximum;
}

void RuvoTaskbarProgress::SetValue(int newValue)
{
    value = newValue;
}

void RuvoTaskbarProgress::SetPaused(bool isPaused)
{
    paused = isPaused;
}

void RuvoTaskbarProgress::SetVisible(bool isVisible)
{
    visible = isVisible;
}

RuvoTaskbarButton::RuvoTaskbarButton(QObject* parent) : QObject(parent) {}

void RuvoTaskbarButton::SetWindow(QWindow* nativeWindow)
{
    // Only the pointer is stored; this object never deletes the window.
    window = nativeWindow;
}
