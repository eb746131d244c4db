#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class RuvoTaskbarButton;

namespace Ui
{
class MiniSimulationBar;
}

// The status bar's run control: progress, the step count or simulated clock,
// play/pause and stop. It holds the run's state as the user sees it (idle,
// initialising, running, paused) and is the only source of start, pause and
// stop requests. Every slot runs on the GUI thread; a run's progress reaches
// it through RuvoProgressBarQt's queued signals.
class MiniSimulationBar : public QWidget
{
    Q_OBJECT

public:
    explicit MiniSimulationBar(QWidget* parent = nullptr);
    ~MiniSimulationBar() override;

signals:
    // true asks to stop the run, false to start one.
    void SimulationStopStart(bool stop);
    // true asks to pause the run, false to continue it.
    void SimulationPauseCont(bool pause);

public slots:
    void toggleStartIcon();
    void stopSimulation();
    void SetMaxStep(int stepCount);
    void SetCurrentStep(int currentStep, double elapsedTimeOfStep);
    void ResetStep(bool cancelled);
    void SetBarTooltip(QString text);
    void ShowInitResult(int code);
    void ShowRunError(QString what);
    void SetDT(float dt);
    void SetStartTime(float minutes);
    void SetWinTaskButton(RuvoTaskbarButton* button);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ConnectButtons();
    void UpdateLabel();
    QString LabelText() const;
    QString ClockText(int stepIndex) const;
    void EnableProgressWhileRunning();
    void SetButtonsEnabled(bool enabled);
    void ShowPlayPicture();
    void ShowCompletion();

    std::unique_ptr<Ui::MiniSimulationBar> ui;
    bool isPaused = true;
    bool isIdle = true;
    RuvoTaskbarButton* taskbarButton = nullptr;
    float timeStep;
    float startMinutes;
    bool showSteps = true;
};
