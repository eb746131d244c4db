/*
 * Turns progress calls from a running simulation into signals for the progress bar widget. The
 * connections are queued, so a call returns without waiting and the slot runs later in the bar's
 * own thread, where widgets may be touched. Steps, results and messages arrive in the order they
 * were emitted from one thread.
 */
#include "RuvoProgressBarQt.h"

#include "MiniSimulationBar.h"

RuvoProgressBarQt::RuvoProgressBarQt(MiniSimulationBar* bar) : QObject(nullptr)
{
    connect(this, &RuvoProgressBarQt::EmitSetCurrent, bar, &MiniSimulationBar::SetCurrentStep,
            Qt::QueuedConnection);
    connect(this, &RuvoProgressBarQt::EmitMaxStep, bar, &MiniSimulationBar::SetMaxStep, Qt::QueuedConnection);
    connect(this, &RuvoProgressBarQt::EmitFinalize, bar, &MiniSimulationBar::ResetStep, Qt::QueuedConnection);
    connect(this, &RuvoProgressBarQt::EmitInitResult, bar, &MiniSimulationBar::ShowInitResult,
            Qt::QueuedConnection);
    connect(this, &RuvoProgressBarQt::EmitInitProcessString, bar, &MiniSimulationBar::SetBarTooltip,
            Qt::QueuedConnection);
    connect(this, &RuvoProgressBarQt::EmitRunError, bar, &MiniSimulationBar::ShowRunError,
            Qt::QueuedConnection);
    // Started here so that the first step has a time to measure from.
    stepTimer.start();
}

RuvoProgressBarQt::~RuvoProgressBarQt() = default;

void RuvoProgressBarQt::SetCurrent(unsigned step)
{
    // Read before the restart, this is the time since the previous call, or since construction for
    // the first; 16,600,000 ns is sent as 16.6 ms.
    const qint64 nanoseconds = stepTimer.nsecsElapsed();
    stepTimer.restart();
    emit EmitSetCurrent(static_cast<int>(step), static_cast<double>(nanoseconds) / 1e6);
}

void RuvoProgressBarQt::SetMaxStep(unsigned count)
{
    emit EmitMaxStep(static_cast<int>(count));
}

void RuvoProgressBarQt::Finalize()
{
    emit EmitFinalize(false);
}

void RuvoProgressBarQt::SetInitResult(unsigned code)
{
    emit EmitInitResult(static_cast<int>(code));
}

void RuvoProgressBarQt::SetInitProcessString(const std::string& line)
{
    // Copied into a QString, so the queued signal does not depend on the caller's string.
    emit EmitInitProcessString(QString::fromStdString(line));
}

void RuvoProgressBarQt::SetRunError(const std::string& what)
{
    emit EmitRunError(QString::fromStdString(what));
}
