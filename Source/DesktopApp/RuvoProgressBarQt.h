#pragma once

#include "RuvoSimulatorI.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class MiniSimulationBar;

// The progress sink of one run. The engine's run loop makes it through the
// progress factory, calls it on the run thread (which has no event loop) and
// deletes it when the run ends. Each call leaves as a queued signal, so the
// bar only ever sees the run on the GUI thread, in the order of the calls.
class RuvoProgressBarQt : public QObject, public RuvoProgressBarI
{
    Q_OBJECT

public:
    explicit RuvoProgressBarQt(MiniSimulationBar* bar);
    ~RuvoProgressBarQt() override;

    void SetCurrent(unsigned step) override;
    void SetMaxStep(unsigned count) override;
    void Finalize() override;
    void SetInitResult(unsigned code) override;
    void SetInitProcessString(const std::string& line) override;
    void SetRunError(const std::string& what) override;

signals:
    void EmitSetCurrent(int step, double elapsedTimeOfStep);
    void EmitMaxStep(int count);
    void EmitFinalize(bool cancelled);
    void EmitInitResult(int code);
    void EmitInitProcessString(QString line);
    void EmitRunError(QString what);

private:
    // Runs from the adapter's making, so the first step's time is real: it
    // covers the initialisation's end and the step itself.
    QElapsedTimer stepTimer;
};
