// Run control of the main window: play, pause, continue and cancel through the
// simulation bar, on a stand-in engine and on the real CPU engine.
#include "MarevaneTestSupport.h"
#include "RuvoError.h"
#include "RuvoRenderWindow.h"
#include "RuvoScriptedDialogs.h"
#include "RuvoSimulatorCPUExports.h"
#include "RuvoSimulatorMorvikExports.h"
#include "RuvoSimulatorTI.h"

#include <QAction>
#include <QDockWidget>
#include <QMessageBox>

#include <atomic>
#include <memory>

using namespace MarevaneTest;

namespace
{
// An engine whose steps only count, at a pace a test can pause.
class CountingEngine final : public RuvoSimulatorTI
{
public:
    // The run thread calls the overrides of this class, so it has to end here, while they still
    // exist. By the time a base destructor ran, virtual calls would no longer reach them.
    ~CountingEngine() override { StopRunThread(); }

    int Initialize(RuvoProgressBarI* progress) override
    {
        ++initializations;
        // The text set here is the source of the path that
        // AFailedInitialisationReportsAndTheNextStartWorks looks for in the error box, so the two
        // have to change together.
        progress->SetInitProcessString("Loading /data/bay/bathymetry.grd HDD->CPU");
        return initCode.load();
    }
    void Step(unsigned step, unsigned*) override
    {
        // Counted before the failure check, so the failing step is included: with failAtStep at
        // 40, steps 0 to 40 run and the counter ends at 41.
        ++steps;
        std::this_thread::sleep_for(std::chrono::microseconds(stepMicroseconds.load()));
        // The default of -1 matches no step number that a test run reaches, so an engine left
        // alone does not fail.
        if (static_cast<int>(step) == failAtStep.load())
            ReportRunFailure(
                "cannot write /data/bay/t000060.grd: A file does not exist or cannot be opened.");
    }
    void Finish() override { ++finishes; }
    void SetRealTimeDisplay(RuvoRealTimeDisplayI* d) override { display = d; }
    void Start(RuvoProgressFactory factory, const RuvoSimulationOptions& o) override
    {
        ++starts;
        RuvoSimulatorTI::Start(std::move(factory), o);
    }
    void Stop() override
    {
        ++stops;
        RuvoSimulatorTI::Stop();
    }

    // The knobs and counters are atomic because the test thread sets and reads them while the run
    // thread is at work.
    std::atomic<int> initCode{0};
    std::atomic<int> stepMicroseconds{0};
    std::atomic<int> failAtStep{-1};
    std::atomic<int> initializations{0};
    std::atomic<int> steps{0};
    std::atomic<int> finishes{0};
    int starts = 0;
    int stops = 0;
    // Not owned. It is kept so that a test can check that the engine was given the pipe of the
    // window's own render widget.
    RuvoRealTimeDisplayI* display = nullptr;
};

// Records the texts of the dialogs that the bar runs (its completion box).
struct ExecRecorder
{
    QStringList texts;
    // Queues count handlers for dialogs yet to come, each answering one with Accepted. The
    // handlers hold this recorder's address, so it has to stay in place for as long as they may be
    // called.
    void Arm(RuvoScriptedDialogs& dialogs, int count = 4)
    {
        for (int i = 0; i < count; ++i)
            dialogs.execs.push_back(
                [this](QDialog& d)
                {
                    // Other kinds of dialog are accepted too, but leave no text behind.
                    if (auto* box = qobject_cast<QMessageBox*>(&d))
                        texts << box->text();
                    return int(QDialog::Accepted);
                });
    }
};

// An upper bound, not a delay: the QTRY macros return as soon as their condition holds, so a
// generous value costs time only when a test fails.
constexpr int kRunTimeoutMs = 60000;
} // namespace

class MarevaneRunTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a run starts
    // from a fresh project copy, engine and window. The dialog provider is in place before the
    // window is built, so no real dialog can block a test.
    void init()
    {
        folderOwner = std::make_unique<QTemporaryDir>();
        demo = CopyDemo(*folderOwner);
        dialogs = std::make_unique<RuvoScriptedDialogs>();
        scope = std::make_unique<RuvoScopedDialogProvider>(*dialogs);
        engine = std::make_unique<CountingEngine>();
        window = std::make_unique<Marevane>();
        // Just the CPU slot gets an engine. The other kinds stay empty, which
        // AnEngineKindWithoutAnEngineIsRefusedAndNothingJams depends on.
        window->SetSimulator(engine.get(), static_cast<int>(RuvoSimulatorType::CPU_Simulator));
        window->OpenProjectFile(demo);
        window->show();
        // Emptied before arming, since the handlers write to this same member object and texts of
        // an earlier test would otherwise count as results of this one.
        recorder = ExecRecorder();
        recorder.Arm(*dialogs);
    }
    void cleanup()
    {
        engine.reset(); // engines go before the window, as at teardown
        window.reset();
        // The scope was built on the dialogs object and refers to it, so it goes first.
        scope.reset();
        dialogs.reset();
    }

    void ARunCompletesAndTheWindowUnlocks()
    {
        Play();
        // Nothing waits between the press and these checks, so the window has to be locked by the
        // time the press returns, not at some later event.
        QVERIFY(!Editable());
        QVERIFY(!OpenAction()->isEnabled());
        QCOMPARE(engine->display, window->findChild<RuvoRenderWindow*>("renderWindow")->GetDisplayPipe());
        // The wait keeps the event loop turning, which lets the end of the run, reported from
        // another thread, reach the bar.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.texts.contains("Simulation Complete."), kRunTimeoutMs);
        QVERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());
        QCOMPARE(engine->finishes.load(), 1);
        // A lower bound, because the number of times the bar calls Stop for one run is not part of
        // what is tested.
        QVERIFY(engine->stops >= 1);

        // A second run on the same engine, without leaving the program.
        Play();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.texts.count("Simulation Complete."), 2, kRunTimeoutMs);
        QCOMPARE(engine->starts, 2);
    }

    void PauseHoldsTheRunAndCancelEndsIt()
    {
        // At 2 ms a step the run lasts long enough to be paused and cancelled while under way.
        // With no sleep it could be over before the second press.
        engine->stepMicroseconds = 2000;
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->steps.load() > 5, kRunTimeoutMs);
        WaitForTheBarToRun();
        Play(); // pause
        // Lets a step already in progress finish before the count is taken. The next wait of 100
        // ms would leave room for up to about 50 more steps if the pause did not hold.
        QTest::qWait(50);
        const int held = engine->steps.load();
        QTest::qWait(100);
        QCOMPARE(engine->steps.load(), held);

        Play(); // continue
        QTRY_VERIFY_WITH_TIMEOUT(engine->steps.load() > held, kRunTimeoutMs);

        // The answer has to be queued before the press, because the question is asked and answered
        // inside it. That is also why the checks below need no wait.
        dialogs->messageAnswers = {QMessageBox::Yes};
        QTest::mousePress(Child<QPushButton>(*window, "stopButton"), Qt::LeftButton);
        QCOMPARE(dialogs->messages.back().title, QString("Cancel Simulation"));
        QVERIFY(!engine->IsRunning()); // the stop joined the run thread
        // A cancelled run still passes through Finish, exactly once, as a completed one does.
        QCOMPARE(engine->finishes.load(), 1);
        QVERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());
        // Gives a completion notice that might still be queued the time to arrive, so that its
        // absence means something.
        QTest::qWait(50);
        QVERIFY(!recorder.texts.contains("Simulation Complete."));
    }

    void AFailedInitialisationReportsAndTheNextStartWorks()
    {
        // Any code other than 0 would refuse the start; the engine returns it from Initialize
        // before a single step is made.
        engine->initCode = 2;
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs->messages.empty(), kRunTimeoutMs);
        QCOMPARE(dialogs->messages.back().title, QString("Init Error"));
        // The box names the file the engine was reading.
        QVERIFY2(dialogs->messages.back().text.contains("/data/bay/bathymetry.grd"),
                 qPrintable(dialogs->messages.back().text));
        // Waited for, not checked at once, because the box is recorded before the window has
        // necessarily been unlocked.
        QTRY_VERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());
        QCOMPARE(engine->steps.load(), 0);

        // Same engine and same window as the failed start, which shows that neither keeps a state
        // that blocks the next run.
        engine->initCode = 0;
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.texts.contains("Simulation Complete."), kRunTimeoutMs);
    }

    void ARunThatFailsMidwayIsReportedAndTheWindowUnlocks()
    {
        // Step numbers begin at 0, so failing at 40 means 41 calls of Step, the figure compared
        // below. A larger count would mean that the run went on after reporting its failure.
        engine->failAtStep = 40;
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs->messages.empty(), kRunTimeoutMs);
        const RuvoScriptedDialogs::Message& box = dialogs->messages.back();
        QCOMPARE(box.title, QString("Simulation Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains("/data/bay/t000060.grd"), qPrintable(box.text));
        QCOMPARE(engine->steps.load(), 41);
        QCOMPARE(engine->finishes.load(), 1);
        QTRY_VERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());
        QVERIFY(!engine->IsRunning());
        QVERIFY(Child<QPushButton>(*window, "playButton")->isEnabled());
        QTest::qWait(50);
        QVERIFY(!recorder.texts.contains("Simulation Complete."));

        engine->failAtStep = -1;
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.texts.contains("Simulation Complete."), kRunTimeoutMs);
        // The one message is that of the first run, so the second run completed without adding
        // another.
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
    }

    // The first snapshot's file name is taken by a folder, which no write
    // can replace (whoever runs the test).
    void AnEngineThatCannotWriteASnapshotEndsTheRunAndNamesTheFile_data()
    {
        // The engine kind travels as a plain int, which Qt Test can store without the enum being
        // registered as a meta type, and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::newRow("CPU engine") << static_cast<int>(RuvoSimulatorType::CPU_Simulator);
        QTest::newRow("second CPU engine") << static_cast<int>(RuvoSimulatorType::Legacy_Simulator);
    }
    void AnEngineThatCannotWriteASnapshotEndsTheRunAndNamesTheFile()
    {
        QFETCH(int, kind);
        const auto type = static_cast<RuvoSimulatorType>(kind);
        std::unique_ptr<RuvoSimulatorI> real = UseRealEngine(type);
        // An end of 2 already produces t000120 in TheCPUEngineRunsTheDemoToItsEnd, so 3 leaves the
        // run well short of its end when the first snapshot, t000060, fails.
        TypeInto(*window, "end", "3");
        const QString blocked = folderOwner->filePath("outer/t000060_bin.grd");
        // mkdir makes one level only, so this check also confirms that the outer folder exists in
        // the project copy.
        QVERIFY(QDir().mkdir(blocked));
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs->messages.empty(), kRunTimeoutMs);
        const RuvoScriptedDialogs::Message& box = dialogs->messages.back();
        QCOMPARE(box.title, QString("Simulation Error"));
        QVERIFY2(box.text.contains(blocked), qPrintable(box.text));
        QTRY_VERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());
        QVERIFY(!real->IsRunning());
        // The second engine writes on its run thread, so its run ends at the
        // failed step; the CPU engine's writer thread may lag a few steps.
        if (type == RuvoSimulatorType::Legacy_Simulator)
            QVERIFY(!QFile::exists(folderOwner->filePath("outer/t000120_bin.grd")));
        QVERIFY(!recorder.texts.contains("Simulation Complete."));
        real.reset();
        // The window keeps a plain pointer and outlives this local engine, so the slot is emptied
        // before cleanup runs.
        window->SetSimulator(nullptr, kind);
    }

    void AnEngineKindWithoutAnEngineIsRefusedAndNothingJams()
    {
        // init registered no engine under this kind, so the press below finds an empty slot.
        window->EditSimulatorType(RuvoSimulatorType::GPU_Simulator);
        Play();
        // Compared without a wait: the refusal comes from within the press, before any run thread
        // could exist.
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages.front().title, QString("Init Error"));
        QVERIFY2(dialogs->messages.front().text.contains("GPU"), qPrintable(dialogs->messages.front().text));
        // The engine in the CPU slot is not used as a silent substitute for the chosen kind.
        QCOMPARE(engine->starts, 0);
        QTRY_VERIFY(Child<QPushButton>(*window, "playButton")->isEnabled());
        QVERIFY(Child<QPushButton>(*window, "stopButton")->isEnabled());
        QVERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());

        // Back on an engine that exists, play starts a run.
        window->EditSimulatorType(RuvoSimulatorType::CPU_Simulator);
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.texts.contains("Simulation Complete."), kRunTimeoutMs);
        QCOMPARE(engine->starts, 1);
    }

    void TheCPUEngineRunsTheDemoToItsEnd()
    {
        // The engine works on the window's own domains and faults through these pointers, so the
        // window has to outlive it. It does, being a member that is released in cleanup.
        std::unique_ptr<RuvoSimulatorI> cpu(CreateCPUSimulator(window->GetDomains(), window->GetFaults()));
        window->SetSimulator(cpu.get(), static_cast<int>(RuvoSimulatorType::CPU_Simulator));
        TypeInto(*window, "end", "2");
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.texts.contains("Simulation Complete."), kRunTimeoutMs);
        QVERIFY(Editable());
        for (const char* file : {"outer/t000060_bin.grd", "outer/t000120_bin.grd", "coast/t000120_bin.grd"})
            QVERIFY2(QFile::exists(folderOwner->filePath(file)), file);
        // Puts the member engine back while cpu is still alive. Otherwise the window would be left
        // with a pointer to an engine destroyed at the end of this function.
        window->SetSimulator(engine.get(), static_cast<int>(RuvoSimulatorType::CPU_Simulator));
    }

    // A refused initialisation names the file the engine was reading, or the
    // domain whose stability limit the time step breaks, not only the code.
    void ARefusalNamesWhatWasRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named"); // a path in the project's folder, or a text
        QTest::addColumn<int>("code");
        const int legacy = static_cast<int>(RuvoSimulatorType::Legacy_Simulator);
        const int cpu = static_cast<int>(RuvoSimulatorType::CPU_Simulator);
        // Contains spaces, and that is how the test tells a literal text from a file path. Both
        // engines have to word this refusal alike, since their rows share it.
        const QString unstable = "Checking the time step: Domain 1 (bathymetry.grd): the time step of 60 s";
        QTest::newRow("second: missing bathymetry") << legacy << "remove outer/bathymetry.grd"
                                                    << "outer/bathymetry.grd" << 1;
        QTest::newRow("second: bathymetry not a grid") << legacy << "garble coast/bathymetry.grd"
                                                       << "coast/bathymetry.grd" << 1;
        QTest::newRow("second: missing source") << legacy << "remove uplift.grd"
                                                << "uplift.grd" << 2;
        // The replacement keeps a header announcing 121 by 121 nodes, which is 14641 values, but
        // only three follow. The file therefore opens and looks like a grid, and has a code of its
        // own, 24, instead of the 2 of a missing file.
        QTest::newRow("second: source cut short") << legacy << "truncate uplift.grd"
                                                  << "uplift.grd" << 24;
        QTest::newRow("second: missing flux") << legacy << "flux fluxX.grd"
                                              << "fluxX.grd" << 2;
        QTest::newRow("second: missing time series") << legacy << "series series.txt"
                                                     << "series.txt" << 2;
        QTest::newRow("second: missing sediment") << legacy << "sediment sediment.grd"
                                                  << "sediment.grd" << 2;
        QTest::newRow("second: unstable time step") << legacy << "step 60" << unstable << 25;
        QTest::newRow("CPU: missing source") << cpu << "remove uplift.grd"
                                             << "uplift.grd" << 2;
        QTest::newRow("CPU: unstable time step") << cpu << "step 60" << unstable << 25;
    }
    void ARefusalNamesWhatWasRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, damage);
        QFETCH(QString, named);
        QFETCH(int, code);
        const auto type = static_cast<RuvoSimulatorType>(kind);
        std::unique_ptr<RuvoSimulatorI> real = UseRealEngine(type);
        // The project was opened in init, before the damage, so it is the engine's own reading at
        // the start of the run that meets the fault, not the opening of the project.
        Damage(damage);
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs->messages.empty(), kRunTimeoutMs);
        const RuvoScriptedDialogs::Message& box = dialogs->messages.back();
        QCOMPARE(box.title, QString("Init Error"));
        // The text for the code has to come first and the name after it, so the box tells both
        // what went wrong and where.
        QVERIFY2(box.text.startsWith(QString::fromUtf8(RuvoUtility::GetErrorMessage(code))),
                 qPrintable(box.text));
        // For example, "uplift.grd" becomes the full path inside the temporary folder, while the
        // time step text, which has spaces, is compared as it stands.
        const QString expected = named.contains(' ') ? named : folderOwner->filePath(named);
        QVERIFY2(box.text.contains(expected), qPrintable(box.text));
        QTRY_VERIFY(Editable());
        QVERIFY(OpenAction()->isEnabled());
        real.reset();
        window->SetSimulator(nullptr, kind);
    }

    void ClosingDuringARunStopsItFirst()
    {
        engine->stepMicroseconds = 2000;
        Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->steps.load() > 5, kRunTimeoutMs);
        WaitForTheBarToRun();
        // Declining the question has to leave both the window and the run as they were, which the
        // two checks below confirm.
        dialogs->messageAnswers = {QMessageBox::No};
        window->close();
        QVERIFY(window->isVisible());
        QVERIFY(engine->IsRunning());

        // close() returns after the run has been stopped, so the engine is checked at once. Were
        // the window to go first, the run thread could still be reporting to it.
        dialogs->messageAnswers = {QMessageBox::Yes};
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(!engine->IsRunning());
        QCOMPARE(engine->finishes.load(), 1);
    }

private:
    // "verb file": spoils one input of the project copy, or points a setting
    // at a file that is not there.
    void Damage(const QString& what)
    {
        const QString verb = what.section(' ', 0, 0);
        // Everything after the first space is the argument, so "remove outer/bathymetry.grd" gives
        // the verb "remove" and a path in the project copy. For "step 60" the path is built as
        // well but not used.
        const QString path = folderOwner->filePath(what.section(' ', 1));
        if (verb == "remove")
            QVERIFY(QFile::remove(path));
        else if (verb == "garble")
            WriteText(path, "not a grid at all\n");
        else if (verb == "truncate")
            WriteText(path, "DSAA\n121 121\n138 148\n34 44\n-9000 3000\n1 2 3\n");
        else if (verb == "flux")
            window->EditFaultFluxX(0, path);
        else if (verb == "series")
        {
            // Switches the input on as well as naming its file, because the point is that the
            // engine tries to read it.
            window->EditUsePeriodicInput(true);
            window->EditPeriodicInputFile(path.toStdString());
        }
        else if (verb == "step")
            TypeInto(*window, "dt", what.section(' ', 1));
        else if (verb == "sediment")
        {
            window->EditUseSediment(true);
            window->EditSedimentFile(path.toStdString());
        }
        else
            QFAIL(qPrintable(what));
    }
    static void WriteText(const QString& path, const QByteArray& text)
    {
        // The file is closed, and its text flushed to disk, when this local goes out of scope, so
        // the engine sees the whole content afterwards.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // One of the two CPU engines, built on the window's project and chosen
    // in it as a user would.
    std::unique_ptr<RuvoSimulatorI> UseRealEngine(RuvoSimulatorType type)
    {
        // Both factories hand over a raw pointer that the caller owns. The window receives just a
        // plain copy of it, so a test must clear or replace the slot when it lets the engine go.
        std::unique_ptr<RuvoSimulatorI> real(
            type == RuvoSimulatorType::CPU_Simulator
                ? CreateCPUSimulator(window->GetDomains(), window->GetFaults())
                : CreateMorvikSimulator(window->GetDomains(), window->GetFaults()));
        window->SetSimulator(real.get(), static_cast<int>(type));
        // Registering an engine does not select it; the kind is a setting of the project and is
        // changed separately.
        window->EditSimulatorType(type);
        return real;
    }
    // One button serves for play, pause and continue, so what a call does depends on the state of
    // the run. A press without a release is enough to trigger the bar.
    void Play() { QTest::mousePress(Child<QPushButton>(*window, "playButton"), Qt::LeftButton); }
    // The bar gives its buttons back once the initialisation result has
    // reached it; a press before that is not a user's press.
    void WaitForTheBarToRun()
    {
        QTRY_VERIFY_WITH_TIMEOUT(Child<QPushButton>(*window, "playButton")->isEnabled(), kRunTimeoutMs);
    }
    // isEnabled() is also false when a parent widget is disabled, so this covers a lock applied
    // higher up.
    bool Editable() { return Child<QWidget>(*window, "scrollAreaWidgetContents")->isEnabled(); }
    QAction* OpenAction() { return Child<QAction>(*window, "actionOpen"); }

    // Declared first and so destroyed last. It is replaced in init, not in cleanup, by which time
    // the window and engine that used its files are gone.
    std::unique_ptr<QTemporaryDir> folderOwner;
    std::string demo;
    std::unique_ptr<RuvoScriptedDialogs> dialogs;
    std::unique_ptr<RuvoScopedDialogProvider> scope;
    std::unique_ptr<CountingEngine> engine;
    std::unique_ptr<Marevane> window;
    ExecRecorder recorder;
};

QTEST_MAIN(MarevaneRunTest)
#include "MarevaneRunTest.moc"
