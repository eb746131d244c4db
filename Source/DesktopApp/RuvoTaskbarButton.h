#pragma once

#include <QObject>

class QWindow;

// The progress shown on the program's taskbar button. This desktop has no
// taskbar progress to drive, so it only keeps what it was told; the simulation
// bar drives it exactly as it would a real one.
class RuvoTaskbarProgress
{
public:
    void SetRange(int minimum, int maximum);
    void SetMaximum(int maximum);
    void SetValue(int value);
    void SetPaused(bool paused);
    void SetVisible(bool visible);

    int Minimum() const { return minimum; }
    int Maximum() const { return maximum; }
    int Value() const { return value; }
    bool IsPaused() const { return paused; }
    bool IsVisible() const { return visible; }

private:
    int minimum = 0;
    int maximum = 100;
    int value = 0;
    bool paused = false;
    bool visible = false;
};

// The main window's taskbar button, attached to its native window.
class RuvoTaskbarButton : public QObject
{
    Q_OBJECT

public:
    explicit RuvoTaskbarButton(QObject* parent);

    void SetWindow(QWindow* window);
    QWindow* Window() const { return window; }
    RuvoTaskbarProgress* Progress() { return &progress; }

private:
    QWindow* window = nullptr;
    RuvoTaskbarProgress progress;
};
