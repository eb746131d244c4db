/*
 * Drives the simulation bar without an engine: mouse presses stand for the user, and direct calls
 * stand for the progress reports of a run. BarUnderTest turns short action words into those
 * presses and calls, writes down the requests the bar emits, and answers its dialogs from a
 * script. The States table plays a list of actions and compares the buttons, label, requests and
 * dialogs that result. The other tests cover the clock label, the tool tips, the taskbar progress,
 * and a run that completes while the cancel question is open.
 */
#include "MiniSimulationBar.h"
#include "RuvoError.h"
#include "RuvoScriptedDialogs.h"
#include "RuvoTaskbarButton.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace
{
// Looks through the whole widget tree for a child with this type and object name. A miss ends the
// program with the name, so callers can use the pointer without a check; renaming a widget in the
// form breaks the tests here.
template <typename T> T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(name);
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// Icons have no comparison of their own, so both are drawn at the same size and compared as
// images.
bool ShowsPicture(QPushButton* button, const char* path)
{
    const QSize size(32, 32);
    return button->icon().pixmap(size).toImage() == QIcon(path).pixmap(size).toImage();
}

// A bar with its requests written down as words, and its dialogs scripted.
struct BarUnderTest
{
    RuvoScriptedDialogs dialogs;
    // Takes a reference to the dialogs, so they are declared before it and destroyed after it.
    RuvoScopedDialogProvider scope{dialogs};
    MiniSimulationBar bar;
    QStringList requests;
    QStringList shownDialogs;

    // Both handlers add to one list, which keeps the order between the two signals: a press on
    // play in an idle bar gives "start", then "continue".
    BarUnderTest()
    {
        QObject::connect(&bar, &MiniSimulationBar::SimulationStopStart,
                         [this](bool stop) { requests << (stop ? "stop" : "start"); });
        QObject::connect(&bar, &MiniSimulationBar::SimulationPauseCont,
                         [this](bool pause) { requests << (pause ? "pause" : "continue"); });
    }

    QLabel* Label() { return Child<QLabel>(bar, "progressLabel"); }
    QProgressBar* Progress() { return Child<QProgressBar>(bar, "simulationBar"); }
    QPushButton* Play() { return Child<QPushButton>(bar, "playButton"); }
    QPushButton* Stop() { return Child<QPushButton>(bar, "stopButton"); }

    // Answers the completion box, noting its text.
    void ExpectBox()
    {
        // The answer is used up by one box. When the bar ignores a finalize, no box opens and the
        // answer stays unused, so shownDialogs stays empty.
        dialogs.execs.push_back(
            [this](QDialog& dialog)
            {
                auto* box = qobject_cast<QMessageBox*>(&dialog);
                shownDialogs << (box ? box->text() : QString("?"));
                return int(QMessageBox::Ok);
            });
    }

    // One user action or progress report, written "play", "stop:yes",
    // "init:22", "max:10", "step:3", "finalize", "failed".
    void Do(const QString& action)
    {
        // "init:22" splits into "init" and "22"; a word without a colon, such as "play", leaves
        // the argument empty.
        const QString verb = action.section(':', 0, 0);
        const QString argument = action.section(':', 1);
        if (verb == "play")
            QTest::mousePress(Play(), Qt::LeftButton);
        else if (verb == "stop")
        {
            // The question is answered while the press is still being handled, so the reply must
            // be waiting beforehand. An argument other than "yes" counts as No.
            dialogs.messageAnswers.push_back(argument == "yes" ? QMessageBox::Yes : QMessageBox::No);
            QTest::mousePress(Stop(), Qt::LeftButton);
        }
        else if (verb == "init")
            bar.ShowInitResult(argument.toInt());
        else if (verb == "max")
            bar.SetMaxStep(argument.toInt());
        else if (verb == "step")
            bar.SetCurrentStep(argument.toInt(), 50.0);
        else if (verb == "finalize")
        {
            // The box opens inside ResetStep, so its answer has to be scripted first.
            ExpectBox();
            bar.ResetStep(false);
        }
        else if (verb == "failed")
            bar.ShowRunError("cannot write t000060.grd");
        else
            qFatal("unknown action %s", qPrintable(action));
    }

    QStringList MessageTitles() const
    {
        QStringList titles;
        for (const auto& message : dialogs.messages)
            titles << message.title;
        return titles;
    }
};
// Answers the cancel question Yes, but first lets the run complete while the
// question is open, as a run does when its last steps arrive meanwhile.
class CompletesWhileAsking final : public RuvoDialogProviderI
{
public:
    explicit CompletesWhileAsking(MiniSimulationBar& asked) : bar(asked) {}
    QStringList shown;

    // The file and colour pickers have to be overridden but play no part in the cancel question,
    // so they return empty values.
    QColor GetColor(const QColor&, QWidget*, const QString&) override { return {}; }
    QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    // Completes the run from inside the bar's own call, before the answer is returned. The bar
    // thus shows its completion box and resets itself while its cancel code is still waiting for
    // the reply.
    QMessageBox::StandardButton ShowMessage(QWidget*, QMessageBox::Icon, const QString& title, const QString&,
                                            QMessageBox::StandardButtons,
                                            QMessageBox::StandardButton) override
    {
        shown << title;
        bar.ResetStep(false);
        return QMessageBox::Yes;
    }
    int Exec(QDialog& dialog) override
    {
        shown << qobject_cast<QMessageBox*>(&dialog)->text();
        return QMessageBox::Ok;
    }

private:
    MiniSimulationBar& bar;
};
} // namespace

// Each test, and each row of a table, builds a new bar, so no state carries over from one to the
// next.
class RuvoSimulationBarTest : public QObject
{
    Q_OBJECT

private slots:
    // A row gives the actions, then what must hold after the last of them: the picture on the play
    // button, whether the buttons and the progress are enabled, the label, the requests, the
    // message titles and the completion boxes.
    void States_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("showsPause");
        QTest::addColumn<bool>("buttonsEnabled");
        QTest::addColumn<bool>("progressEnabled");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("boxes");
        using L = QStringList;

        // An idle bar stands at 0 of 1, not 0 of 0, because a Qt progress bar with an empty range
        // shows a busy animation.
        QTest::newRow("idle") << L{} << false << true << false << "0/1" << L{} << L{} << L{};
        // A maximum of 0 gives that busy look. Both buttons stay disabled until the init result
        // arrives, so a run can be neither paused nor cancelled during initialisation.
        QTest::newRow("initialising")
            << L{"play", "max:0"} << true << false << true << "0/0" << L{"start", "continue"} << L{} << L{};
        QTest::newRow("running") << L{"play", "max:0", "init:0", "max:10", "step:3"} << true << true << true
                                 << "3/10" << L{"start", "continue"} << L{} << L{};
        // Code 22 shows a message but enables the buttons just as code 0 does, and sends no stop.
        QTest::newRow("running after a warning")
            << L{"play", "init:22", "max:10", "step:4"} << true << true << true << "4/10"
            << L{"start", "continue"} << L{"Init Warning"} << L{};
        QTest::newRow("paused") << L{"play", "init:0", "max:10", "step:3", "play"} << false << true << false
                                << "3/10" << L{"start", "continue", "pause"} << L{} << L{};
        // No step count was reported here, so the label still has the idle 0/1 although the run
        // goes on.
        QTest::newRow("continued") << L{"play", "init:0", "play", "play"} << true << true << true << "0/1"
                                   << L{"start", "continue", "pause", "continue"} << L{} << L{};
        // The bar itself asks for the stop on a failed initialisation; the user pressed nothing
        // but play.
        QTest::newRow("failed initialisation")
            << L{"play", "max:0", "init:9"} << false << true << false << "0/1"
            << L{"start", "continue", "stop"} << L{"Init Error"} << L{};
        QTest::newRow("completed") << L{"play", "init:0", "max:10", "step:10", "finalize"} << false << true
                                   << false << "0/1" << L{"start", "continue", "stop"} << L{}
                                   << L{"Simulation Complete."};
        QTest::newRow("cancel confirmed")
            << L{"play", "init:0", "max:10", "step:5", "stop:yes"} << false << true << false << "0/1"
            << L{"start", "continue", "stop"} << L{"Cancel Simulation"} << L{};
        QTest::newRow("cancel refused")
            << L{"play", "init:0", "max:10", "step:5", "stop:no"} << true << true << true << "5/10"
            << L{"start", "continue"} << L{"Cancel Simulation"} << L{};
        // A paused run is stopped directly, with no "continue" sent first.
        QTest::newRow("cancel while paused")
            << L{"play", "init:0", "max:10", "play", "stop:yes"} << false << true << false << "0/1"
            << L{"start", "continue", "pause", "stop"} << L{"Cancel Simulation"} << L{};
        QTest::newRow("stop while idle still asks the engine to stop")
            << L{"stop:yes"} << false << true << false << "0/1" << L{"stop"} << L{"Cancel Simulation"} << L{};
        // The first run's maximum of 10 must not linger: after the second run reports 20 and one
        // step, the label reads 1/20.
        QTest::newRow("a second run after completion")
            << L{"play", "init:0", "max:10", "finalize", "play", "init:0", "max:20", "step:1"} << true << true
            << true << "1/20" << L{"start", "continue", "stop", "start", "continue"} << L{}
            << L{"Simulation Complete."};
        QTest::newRow("run ended on a failure")
            << L{"play", "init:0", "max:10", "step:5", "failed"} << false << true << false << "0/1"
            << L{"start", "continue", "stop"} << L{"Simulation Error"} << L{};
        // Its last files can fail to be written after the user cancelled.
        QTest::newRow("a failure after a cancel is still told")
            << L{"play", "init:0", "max:10", "stop:yes", "failed"} << false << true << false << "0/1"
            << L{"start", "continue", "stop"} << L{"Cancel Simulation", "Simulation Error"} << L{};
        // Once cancelled, the bar drops late reports altogether: init:9 shows no error, finalize
        // shows no box, and no second stop is sent.
        QTest::newRow("progress after a cancel is ignored")
            << L{"play", "init:0", "max:10", "stop:yes", "step:6", "max:20", "init:9", "finalize"} << false
            << true << false << "0/1" << L{"start", "continue", "stop"} << L{"Cancel Simulation"} << L{};
    }
    void States()
    {
        QFETCH(QStringList, actions);
        QFETCH(bool, showsPause);
        QFETCH(bool, buttonsEnabled);
        QFETCH(bool, progressEnabled);
        BarUnderTest t;

        for (const QString& action : actions)
            t.Do(action);

        // The picture tells what a press would do next: pause while running, play while idle or
        // paused.
        QCOMPARE(
            ShowsPicture(t.Play(), showsPause ? ":/GUI/GUI/pauseButton.png" : ":/GUI/GUI/playButton.png"),
            true);
        QCOMPARE(t.Play()->isEnabled(), buttonsEnabled);
        QCOMPARE(t.Stop()->isEnabled(), buttonsEnabled);
        QCOMPARE(t.Progress()->isEnabled(), progressEnabled);
        QCOMPARE(t.Label()->isEnabled(), progressEnabled);
        QTEST(t.Label()->text(), "label");
        QTEST(t.requests, "requests");
        QTEST(t.MessageTitles(), "messages");
        QTEST(t.shownDialogs, "boxes");
    }

    // Checks that the text for an error code comes from the shared table, and that code 2 is shown
    // as an error and not as a warning.
    void InitialisationMessagesUseTheErrorTable()
    {
        BarUnderTest t;
        t.Do("play");
        t.Do("init:2");
        QCOMPARE(t.dialogs.messages.size(), size_t(1));
        QCOMPARE(t.dialogs.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(t.dialogs.messages[0].text, QString::fromUtf8(RuvoUtility::GetErrorMessage(2)));
    }

    // The clock is the start time plus steps times dt. With 0.1 s steps, step 600 of 6000 is 60 s
    // of 600 s, so 00:01:00/00:10:00; a start at 30 minutes shifts both ends.
    void LabelShowsStepsOrTheSimulatedClock_data()
    {
        QTest::addColumn<float>("dt");
        QTest::addColumn<float>("startMinutes");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("clock");

        QTest::newRow("ten minutes at 0.1 s") << 0.1f << 0.0f << 600 << 6000 << "600/6000"
                                              << "00:01:00/00:10:00";
        QTest::newRow("start at 30 minutes") << 0.1f << 30.0f << 0 << 6000 << "0/6000"
                                             << "00:30:00/00:40:00";
        // 97390 s are 27 hours (97200 s) plus 190 s, so 27:03:10; the hours do not wrap to zero at
        // 24.
        QTest::newRow("hours go on past a day") << 1.0f << 0.0f << 97390 << 172800 << "97390/172800"
                                                << "27:03:10/48:00:00";
        QTest::newRow("busy before the step count") << 0.1f << 0.0f << 0 << 0 << "0/0"
                                                    << "00:00:00/00:00:00";
    }
    void LabelShowsStepsOrTheSimulatedClock()
    {
        QFETCH(float, dt);
        QFETCH(float, startMinutes);
        QFETCH(int, value);
        QFETCH(int, maximum);
        BarUnderTest t;
        t.bar.SetDT(dt);
        t.bar.SetStartTime(startMinutes);
        t.Do("play");
        t.Do("init:0");
        t.bar.SetMaxStep(maximum);
        // With a maximum of 0 the run has not reported its steps yet, so none is sent and the bar
        // stays in its busy look.
        if (maximum > 0)
            t.bar.SetCurrentStep(value, 50.0);

        QTEST(t.Label()->text(), "steps");
        // A double click switches the label between steps and clock; the second one must bring the
        // steps back unchanged.
        QTest::mouseDClick(&t.bar, Qt::LeftButton);
        QTEST(t.Label()->text(), "clock");
        QTest::mouseDClick(&t.bar, Qt::LeftButton);
        QTEST(t.Label()->text(), "steps");
    }

    // The clock mode chosen before the run outlasts it. After completion the bar is back at 0 of
    // 1, which at a dt of 30 s reads as 0 s of 30 s.
    void CompletionShowsTheClockOfZeroAndOneStep()
    {
        BarUnderTest t;
        t.bar.SetDT(30.0f);
        QTest::mouseDClick(&t.bar, Qt::LeftButton);
        for (const char* action : {"play", "init:0", "max:10", "step:10", "finalize"})
            t.Do(action);
        QCOMPARE(t.Label()->text(), QString("00:00:00/00:00:30"));
    }

    // The completion inside the question sends the first stop and the Yes that follows sends the
    // second, so whoever listens to the request must accept a stop for a run that has already
    // ended.
    void CompletionDuringTheCancelQuestionStopsTwice()
    {
        BarUnderTest t;
        for (const char* action : {"play", "init:0", "max:10", "step:10"})
            t.Do(action);
        CompletesWhileAsking completes(t.bar);
        // Replaces the provider set up by the fixture for the rest of this test, so the press
        // below asks the new one.
        RuvoScopedDialogProvider scope(completes);
        QTest::mousePress(t.Stop(), Qt::LeftButton);

        QCOMPARE(completes.shown, (QStringList{"Cancel Simulation", "Simulation Complete."}));
        QCOMPARE(t.requests, (QStringList{"start", "continue", "stop", "stop"}));
        QCOMPARE(t.Label()->text(), QString("0/1"));
        QVERIFY(ShowsPicture(t.Play(), ":/GUI/GUI/playButton.png"));
    }

    // 900 steps remain at 50 ms each, which puts the end 45 s ahead, and 50 ms a step makes 20
    // steps a second.
    void ToolTipEstimatesTheEndAndTheRate()
    {
        BarUnderTest t;
        t.Do("play");
        t.Do("init:0");
        t.bar.SetMaxStep(1000);
        const QDateTime before = QDateTime::currentDateTime().addMSecs(45000);
        t.bar.SetCurrentStep(100, 50.0);
        const QDateTime after = QDateTime::currentDateTime().addMSecs(45000);

        const QString format("dd MMM yyyy HH:mm");
        const QString tip = t.Label()->toolTip();
        // The tip shows whole minutes, and the minute can change during the call. Taking the time
        // on both sides of it and accepting either text keeps the test from failing at that
        // moment.
        const QStringList expected{"Estimated time of end " + before.toString(format) + " (20 step/s)",
                                   "Estimated time of end " + after.toString(format) + " (20 step/s)"};
        QVERIFY2(expected.contains(tip), qPrintable(tip));

        t.Do("stop:yes");
        QVERIFY(t.Label()->toolTip().isEmpty());
    }

    // The loading text sits on the progress bar and not on the label, and the init result leaves
    // it in place.
    void LoadingMessagesGoToTheProgressToolTip()
    {
        BarUnderTest t;
        t.Do("play");
        t.bar.SetBarTooltip("Loading bay.grd");
        QCOMPARE(t.Progress()->toolTip(), QString("Loading bay.grd"));
        t.Do("init:0");
        QCOMPARE(t.Progress()->toolTip(), QString("Loading bay.grd"));
    }

    // The taskbar copies range, value and pause from the bar. It is hidden until the first run; a
    // cancel takes it back to 0 of 1 but leaves it visible.
    void TaskbarProgressMirrorsTheBar()
    {
        BarUnderTest t;
        RuvoTaskbarButton button(nullptr);
        RuvoTaskbarProgress& progress = *button.Progress();
        t.bar.SetWinTaskButton(&button);
        QCOMPARE(progress.Minimum(), 0);
        QCOMPARE(progress.Maximum(), 1);
        QVERIFY(!progress.IsVisible());

        for (const char* action : {"play", "init:0", "max:10", "step:3"})
            t.Do(action);
        QVERIFY(progress.IsVisible());
        QVERIFY(!progress.IsPaused());
        QCOMPARE(progress.Maximum(), 10);
        QCOMPARE(progress.Value(), 3);

        t.Do("play");
        QVERIFY(progress.IsPaused());
        t.Do("stop:yes");
        QCOMPARE(progress.Maximum(), 1);
        QCOMPARE(progress.Value(), 0);
        QVERIFY(progress.IsVisible());
    }
};

// The macro makes the application object that widgets need and runs the private slots, feeding
// each test from the slot of the same name ending in _data.
QTEST_MAIN(RuvoSimulationBarTest)
#include "RuvoSimulationBarTest.moc"
