/*
 * Turns button presses into start, pause and stop signals, and shows what the run reports back.
 * Two flags carry the state: an idle bar also counts as paused, so play starts a run from idle and
 * afterwards switches between pause and continue. A start greys both buttons until ShowInitResult
 * hears how the initialisation went. ResetStep brings the bar back to idle after completion,
 * cancellation or failure. Progress, loading messages, init results and completions that arrive
 * while idle are dropped; run errors are still shown.
 */
#include "MiniSimulationBar.h"

#include "RuvoDialogSeam.h"
#include "RuvoError.h"
#include "RuvoHeader.h"
#include "RuvoModelTime.h"
#include "RuvoTaskbarButton.h"
#include "ui_MiniSimulationBar.h"

#include <QDateTime>
#include <QIcon>
#include <QPixmap>

#include <cmath>
#include <cstdlib>

namespace
{
const char* const playPicture = ":/GUI/GUI/playButton.png";
const char* const pausePicture = ":/GUI/GUI/pauseButton.png";
const char* const completePicture = ":/GUI/GUI/ok.png";

// Hours keep counting past a day: a run of 27 simulated hours reads 27:03:10,
// not 03:03:10.
QString FormatClock(long long milliseconds)
{
    // The sign is split off first so that division and remainder work on a positive count: -90500
    // ms gives 90 seconds and reads -00:01:30. Fractions of a second are cut off, not rounded.
    const QString sign = milliseconds < 0 ? QStringLiteral("-") : QString();
    const long long seconds = std::llabs(milliseconds) / 1000;
    return sign + QStringLiteral("%1:%2:%3")
                      .arg(seconds / 3600, 2, 10, QChar('0'))
                      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                      .arg(seconds % 60, 2, 10, QChar('0'));
}
} // namespace

MiniSimulationBar::MiniSimulationBar(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MiniSimulationBar>()), timeStep(RUVO_DEFAULT_OPTIONS.dt),
      startMinutes(RUVO_DEFAULT_OPTIONS.start)
{
    ui->setupUi(this);
    ConnectButtons();
    ui->simulationBar->reset();
    // Qt draws a busy indicator when minimum and maximum are both 0, so the idle bar keeps a
    // maximum of 1 and its label starts as 0/1.
    ui->simulationBar->setRange(0, 1);
    ui->simulationBar->setValue(0);
    UpdateLabel();
    ui->simulationBar->setEnabled(false);
    ui->progressLabel->setEnabled(false);
}

MiniSimulationBar::~MiniSimulationBar() = default;

void MiniSimulationBar::ConnectButtons()
{
    connect(ui->playButton, &QPushButton::pressed, this, &MiniSimulationBar::toggleStartIcon);
    connect(ui->stopButton, &QPushButton::pressed, this, &MiniSimulationBar::stopSimulation);
}

// From idle, a press sends SimulationStopStart(false) and then SimulationPauseCont(false). During
// a run it sends the pause signal alone.
void MiniSimulationBar::toggleStartIcon()
{
    isPaused = !isPaused;
    if (taskbarButton)
        taskbarButton->Progress()->SetPaused(isPaused);
    if (isPaused)
    {
        ShowPlayPicture();
    }
    else
    {
        ui->playButton->setIcon(QIcon(pausePicture));
        if (isIdle)
        {
            // Cleared before the start signal goes out: a directly connected slot may report back
            // at once, and the idle checks would drop that report.
            isIdle = false;
            SetButtonsEnabled(false);
            ui->simulationBar->setToolTip(QString()); // the last run's loading messages
            emit SimulationStopStart(false);
            if (taskbarButton)
                taskbarButton->Progress()->SetVisible(true);
        }
    }
    // The flag is read again here: had a slot of the start signal called ResetStep, this would
    // send true.
    emit SimulationPauseCont(isPaused);
    EnableProgressWhileRunning();
}

// No pause is sent while the question is open, and answering No leaves the run's state as it was.
void MiniSimulationBar::stopSimulation()
{
    const QMessageBox::StandardButton answer = RuvoDialogs::ShowMessage(
        this, QMessageBox::Question, tr("Cancel Simulation"), tr("Are you sure to cancel the simulation?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        ResetStep(true);
    EnableProgressWhileRunning();
}

// The one way back to idle. With cancelled set it goes through even when the bar is idle already,
// and no completion box follows.
void MiniSimulationBar::ResetStep(bool cancelled)
{
    // A completion reported after the user cancelled belongs to a run that is
    // already stopped; it must not announce a result.
    if (isIdle && !cancelled)
        return;
    emit SimulationStopStart(true);
    ShowPlayPicture();
    isPaused = true;
    isIdle = true;
    if (taskbarButton)
    {
        taskbarButton->Progress()->SetMaximum(1);
        taskbarButton->Progress()->SetValue(0);
    }
    // The label is built from the bar's value and maximum, so both are set before UpdateLabel.
    ui->simulationBar->setMaximum(1);
    ui->simulationBar->setValue(0);
    UpdateLabel();
    // Only the time estimate is cleared; the bar keeps its last loading message until the next
    // start.
    ui->progressLabel->setToolTip(QString());
    EnableProgressWhileRunning();
    if (!cancelled)
        ShowCompletion();
}

void MiniSimulationBar::ShowCompletion()
{
    QMessageBox box(this);
    box.setIconPixmap(QPixmap(completePicture).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.setText(tr("Simulation Complete."));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    RuvoDialogs::Exec(box);
}

// Ends the initialising phase. OK passes silently, gauges out of bounds only warn and let the run
// go on, and other codes show an error and cancel the run.
void MiniSimulationBar::ShowInitResult(int code)
{
    if (isIdle)
        return;
    QString message = QString::fromUtf8(RuvoUtility::GetErrorMessage(code));
    // The engine's last loading message names the file it was reading when
    // the run was refused; the code's message alone does not.
    const QString lastStep = ui->simulationBar->toolTip();
    if (code != OK && !lastStep.isEmpty())
        message += QStringLiteral("\n\n") + tr("While: ") + lastStep;
    if (code == Gauges_Out_Of_Bounds)
    {
        RuvoDialogs::ShowMessage(this, QMessageBox::Warning, tr("Init Warning"), message);
    }
    else if (code != OK)
    {
        RuvoDialogs::ShowMessage(this, QMessageBox::Critical, tr("Init Error"), message);
        ResetStep(true);
    }
    // Needed after a refusal too: ResetStep does not touch the buttons, so both would stay greyed
    // and no new run could be started.
    SetButtonsEnabled(true);
}

// A run that ended early on a failure. A cancelled run can still fail while
// it writes its last files: the bar is idle by then, but the user must hear
// of it all the same.
void MiniSimulationBar::ShowRunError(QString what)
{
    RuvoDialogs::ShowMessage(
        this, QMessageBox::Critical, tr("Simulation Error"),
        tr("The simulation ended early: %1\n\nThe files written until then are kept.").arg(what));
    if (!isIdle)
        ResetStep(true);
}

void MiniSimulationBar::SetMaxStep(int stepCount)
{
    if (isIdle)
        return;
    if (taskbarButton)
        taskbarButton->Progress()->SetMaximum(stepCount);
    ui->simulationBar->setMaximum(stepCount);
    UpdateLabel();
}

void MiniSimulationBar::SetCurrentStep(int currentStep, double elapsedTimeOfStep)
{
    if (isIdle)
        return;
    if (taskbarButton)
        taskbarButton->Progress()->SetValue(currentStep);
    ui->simulationBar->setValue(currentStep);
    UpdateLabel();

    // Milliseconds left, judged by the latest step alone: at step 400 of 1000 with 50 ms per step,
    // 600 * 50 = 30000 ms remain, and the rate shown is 1000 / 50 = 20 step/s.
    const double remaining =
        static_cast<double>(ui->simulationBar->maximum() - currentStep) * elapsedTimeOfStep;
    const QDateTime end = QDateTime::currentDateTime().addMSecs(static_cast<qint64>(remaining));
    ui->progressLabel->setToolTip(tr("Estimated time of end ") +
                                  end.toString(QStringLiteral("dd MMM yyyy HH:mm")) + QStringLiteral(" (") +
                                  QString::number(1000.0 / elapsedTimeOfStep, 'g', 4) + tr(" step/s)"));
}

void MiniSimulationBar::SetBarTooltip(QString text)
{
    if (isIdle)
        return;
    ui->simulationBar->setToolTip(text);
}

// Only stored, as is the start time below; the clock text takes it up at the next UpdateLabel.
void MiniSimulationBar::SetDT(float dt)
{
    timeStep = dt;
}

void MiniSimulationBar::SetStartTime(float minutes)
{
    startMinutes = minutes;
}

// The button is not owned and may be null, which is why its uses are guarded by a check.
void MiniSimulationBar::SetWinTaskButton(RuvoTaskbarButton* button)
{
    taskbarButton = button;
    if (taskbarButton)
        taskbarButton->Progress()->SetRange(0, 1);
}

// Switches the label between step count and simulated clock; the redraw is immediate, so it also
// works while no step arrives.
void MiniSimulationBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    showSteps = !showSteps;
    UpdateLabel();
    QWidget::mouseDoubleClickEvent(event);
}

void MiniSimulationBar::UpdateLabel()
{
    ui->progressLabel->setText(LabelText());
}

QString MiniSimulationBar::LabelText() const
{
    const int value = ui->simulationBar->value();
    const int maximum = ui->simulationBar->maximum();
    if (showSteps)
        return QStringLiteral("%1/%2").arg(value).arg(maximum);
    return ClockText(value) + QStringLiteral("/") + ClockText(maximum);
}

QString MiniSimulationBar::ClockText(int stepIndex) const
{
    // In single precision, as the engines keep their times.
    const float milliseconds = RuvoModelTime::SecondsAtStep(stepIndex, timeStep, startMinutes) * 1000.0f;
    // llround has no meaningful result for infinity or NaN, so such a time is shown as dashes.
    if (!std::isfinite(milliseconds))
        return QStringLiteral("--:--:--");
    return FormatClock(std::llround(milliseconds));
}

// Testing isPaused is enough, since ResetStep sets it together with isIdle.
void MiniSimulationBar::EnableProgressWhileRunning()
{
    ui->simulationBar->setEnabled(!isPaused);
    ui->progressLabel->setEnabled(!isPaused);
}

void MiniSimulationBar::SetButtonsEnabled(bool enabled)
{
    ui->playButton->setEnabled(enabled);
    ui->stopButton->setEnabled(enabled);
}

void MiniSimulationBar::ShowPlayPicture()
{
    ui->playButton->setIcon(QIcon(playPicture));
}
