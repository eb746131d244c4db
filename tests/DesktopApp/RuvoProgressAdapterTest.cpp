/*
 * Runs a simulation from the press on play to the completion box, with a scripted engine in place
 * of a solver, and checks which progress reaches the GUI and in what order. The press makes the
 * bar emit a request that starts the engine; the engine then calls the factory away from the GUI
 * thread, and the factory makes the adapter and attaches the recorder. From there progress travels
 * as queued signals, so nothing is recorded until the event loop runs, as it does inside the QTRY
 * macros and qWait.
 */
#include "MiniSimulationBar.h"
#include "RuvoHeader.h"
#include "RuvoProgressBarQt.h"
#include "RuvoScriptedDialogs.h"
#include "RuvoSimulatorTI.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// An engine that does no physics: its run thread is the real one of the
// driver base, so progress leaves it exactly as it would leave a solver.
class ScriptedEngine final : public RuvoSimulatorTI
{
public:
    // The tests use 0 for success, 22 for a warning that lets the run go on, and 9 for an error
    // that ends it before the first step.
    int initCode = 0;
    std::chrono::milliseconds initTime{0};
    std::chrono::milliseconds stepTime{0};

    // The run thread calls the overrides below, so it is stopped here, while this part of the
    // object still exists; in the base destructor it would be too late.
    ~ScriptedEngine() override { StopRunThread(); }
    int Initialize(RuvoProgressBarI* progress) override
    {
        progress->SetInitProcessString("Loading bay.grd");
        std::this_thread::sleep_for(initTime);
        return initCode;
    }
    void Step(unsigned, unsigned*) override { std::this_thread::sleep_for(stepTime); }
    void Finish() override {}
    void SetRealTimeDisplay(RuvoRealTimeDisplayI*) override {}
};

// Hears the adapter's signals beside the bar, on the GUI thread.
class Recorder : public QObject
{
    Q_OBJECT

public:
    QStringList events;
    QList<double> stepTimes;
    bool allOnGuiThread = true;

    // The factory calls this before it hands the adapter to the engine. Queued connections run the
    // slots on the recorder's own thread, so the lists are touched by that thread alone and need
    // no lock.
    void Listen(RuvoProgressBarQt* adapter)
    {
        connect(adapter, &RuvoProgressBarQt::EmitMaxStep, this, &Recorder::MaxStep, Qt::QueuedConnection);
        connect(adapter, &RuvoProgressBarQt::EmitInitProcessString, this, &Recorder::Text,
                Qt::QueuedConnection);
        connect(adapter, &RuvoProgressBarQt::EmitInitResult, this, &Recorder::Init, Qt::QueuedConnection);
        connect(adapter, &RuvoProgressBarQt::EmitSetCurrent, this, &Recorder::Step, Qt::QueuedConnection);
        connect(adapter, &RuvoProgressBarQt::EmitFinalize, this, &Recorder::Final, Qt::QueuedConnection);
    }

public slots:
    void MaxStep(int count) { Note(QString("max:%1").arg(count)); }
    void Text(const QString& text) { Note("text:" + text); }
    void Init(int code) { Note(QString("init:%1").arg(code)); }
    void Step(int step, double milliseconds)
    {
        stepTimes << milliseconds;
        Note(QString("step:%1").arg(step));
    }
    // A cancelled end gets a word of its own, so a search for "final" finds only a run that was
    // not cancelled.
    void Final(bool cancelled) { Note(cancelled ? "final:cancelled" : "final"); }

private:
    void Note(const QString& event)
    {
        // One event on a wrong thread turns the flag false for good, so a single check at the end
        // covers them all.
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
        events << event;
    }
};

// The bar wired to an engine the way the main window wires them.
struct RunUnderTest
{
    RuvoScriptedDialogs dialogs;
    RuvoScopedDialogProvider scope{dialogs};
    MiniSimulationBar bar;
    ScriptedEngine engine;
    Recorder recorder;
    RuvoSimulationOptions options = RUVO_DEFAULT_OPTIONS;
    // Written where the factory runs and read by the test on the GUI thread, hence atomic.
    std::atomic<bool> factoryOnGuiThread{false};
    QStringList boxes;

    // The length is in minutes and dt in seconds: 0.1 minutes is 6 s, which at a dt of 1 s makes
    // six steps.
    explicit RunUnderTest(float minutes, float dt)
    {
        options.start = 0.0f;
        options.end = minutes;
        options.dt = dt;
        QThread* gui = qApp->thread();
        RuvoProgressFactory factory = [this, gui]() -> RuvoProgressBarI*
        {
            factoryOnGuiThread = QThread::currentThread() == gui;
            auto* adapter = new RuvoProgressBarQt(&bar);
            recorder.Listen(adapter);
            return adapter;
        };
        // The handler keeps its own copy of the factory, because the local one ends with this
        // constructor while runs start later.
        QObject::connect(&bar, &MiniSimulationBar::SimulationStopStart,
                         [this, factory](bool stop)
                         {
                             if (stop)
                                 engine.Stop();
                             else
                                 engine.Start(factory, options);
                         });
        QObject::connect(&bar, &MiniSimulationBar::SimulationPauseCont,
                         [this](bool pause) { engine.Pause(pause); });
        // One OK for each of the two runs a test may make; without an answer waiting, a completion
        // box would have no scripted reply.
        for (int run = 0; run < 2; ++run)
            dialogs.execs.push_back(
                [this](QDialog& dialog)
                {
                    boxes << qobject_cast<QMessageBox*>(&dialog)->text();
                    return int(QMessageBox::Ok);
                });
    }

    void Play() { QTest::mousePress(bar.findChild<QPushButton*>("playButton"), Qt::LeftButton); }
    QString Label() { return bar.findChild<QLabel*>("progressLabel")->text(); }
    bool Saw(const QString& event) const { return recorder.events.contains(event); }
};

// The last step is included: StepsUpTo(6) gives seven entries, step:0 to step:6.
QStringList StepsUpTo(int last)
{
    QStringList steps;
    for (int step = 0; step <= last; ++step)
        steps << QString("step:%1").arg(step);
    return steps;
}
} // namespace

class RuvoProgressAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    void RunReachesTheBarInOrder_data()
    {
        QTest::addColumn<int>("initCode");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("boxes");
        const QStringList start{"max:0", "text:Loading bay.grd"};

        QTest::newRow("completed") << 0
                                   << start + QStringList{"init:0", "max:6"} + StepsUpTo(6) +
                                          QStringList{"final"}
                                   << QStringList{} << QStringList{"Simulation Complete."};
        QTest::newRow("warning, then completed")
            << 22 << start + QStringList{"init:22", "max:6"} + StepsUpTo(6) + QStringList{"final"}
            << QStringList{"Init Warning"} << QStringList{"Simulation Complete."};
        QTest::newRow("failed initialisation")
            << 9 << start + QStringList{"init:9"} << QStringList{"Init Error"} << QStringList{};
    }
    void RunReachesTheBarInOrder()
    {
        QFETCH(int, initCode);
        QFETCH(QStringList, events);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, boxes);
        RunUnderTest run(0.1f, 1.0f); // six steps
        run.engine.initCode = initCode;
        run.engine.initTime = std::chrono::milliseconds(30);

        // The second round shows that the bar and the engine can be used again after a completed
        // or a failed run.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            run.recorder.events.clear();
            run.Play();
            // Waiting for the count lets the queued events arrive; the order is compared
            // afterwards, so a mismatch prints both lists.
            QTRY_COMPARE_WITH_TIMEOUT(run.recorder.events.size(), events.size(), 10000);
            QCOMPARE(run.recorder.events, events);
            QTRY_VERIFY_WITH_TIMEOUT(!run.engine.IsRunning(), 10000);
            QCOMPARE(run.Label(), QString("0/1"));
        }

        QVERIFY(run.recorder.allOnGuiThread);
        QVERIFY(!run.factoryOnGuiThread);
        QStringList titles;
        for (const auto& message : run.dialogs.messages)
            titles << message.title;
        QCOMPARE(titles, messages + messages);
        QCOMPARE(run.boxes, boxes + boxes);
    }

    // The first step time includes the 40 ms of initialisation, while later ones cover just the
    // gap since the step before and stay below 40 ms.
    void FirstStepCountsFromTheAdaptersMaking()
    {
        RunUnderTest run(0.1f, 1.0f);
        run.engine.initTime = std::chrono::milliseconds(40);
        run.Play();
        QTRY_VERIFY_WITH_TIMEOUT(run.Saw("final"), 10000);
        QVERIFY2(run.recorder.stepTimes.first() >= 40.0,
                 qPrintable(QString::number(run.recorder.stepTimes.first())));
        for (double milliseconds : run.recorder.stepTimes.mid(1))
            QVERIFY(milliseconds >= 0.0 && milliseconds < 40.0);
    }

    void CancelEndsTheRunAndLateProgressIsIgnored()
    {
        // 1000 minutes are 60000 s, or six million steps of 0.01 s; at 1 ms or more each, the run
        // cannot complete by itself within the test.
        RunUnderTest run(1000.0f, 0.01f); // far more steps than the test waits for
        run.engine.stepTime = std::chrono::milliseconds(1);
        run.Play();
        QTRY_VERIFY_WITH_TIMEOUT(run.Saw("step:5"), 10000);

        // The answer has to be queued before the press, since the question opens and closes inside
        // it.
        run.dialogs.messageAnswers.push_back(QMessageBox::Yes);
        QTest::mousePress(run.bar.findChild<QPushButton*>("stopButton"), Qt::LeftButton);
        QVERIFY(!run.engine.IsRunning());
        QTest::qWait(50); // the steps already on their way arrive now
        QCOMPARE(run.Label(), QString("0/1"));
        QVERIFY(!run.Saw("final"));
        QVERIFY(run.boxes.isEmpty());
    }
};

QTEST_MAIN(RuvoProgressAdapterTest)
#include "RuvoProgressAdapterTest.moc"
