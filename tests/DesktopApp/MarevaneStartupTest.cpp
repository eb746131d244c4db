// Program start-up with stand-in factories: the order in which engines, the
// CUDA probe and the renderer are made and registered, what is printed, the
// command-line projects, and the order of teardown.
#include "MarevaneTestSupport.h"
#include "RuvoFakeRenderer.h"
#include "RuvoStartup.h"

#include <QComboBox>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace MarevaneTest;

namespace
{
// Its one observable act is to log its own deletion, which is how the teardown order becomes
// visible. The log is held by reference, so the StandIns object that owns it has to outlive the
// engine.
class StandInEngine final : public RuvoSimulatorI
{
public:
    StandInEngine(QStringList& l, QString n) : log(l), name(std::move(n)) {}
    ~StandInEngine() override { log << "delete " + name; }
    int Initialize(RuvoProgressBarI*) override { return 0; }
    void Step(unsigned, unsigned*) override {}
    void Finish() override {}
    void SetRealTimeDisplay(RuvoRealTimeDisplayI*) override {}
    void Start(RuvoProgressFactory, const RuvoSimulationOptions&) override {}
    void Pause(bool) override {}
    void Stop() override {}
    bool IsRunning() override { return false; }

private:
    QStringList& log;
    QString name;
};

class StandInProbe final : public RuvoCudaI
{
public:
    StandInProbe(QStringList& l, int c) : log(l), code(c) {}
    // The returned code alone decides the row's outcome. The call is logged, so a test can also
    // tell a probe that was made but not asked.
    int InitDevice(std::string& deviceName) override
    {
        log << "probe InitDevice";
        deviceName = "Stand-in device";
        return code;
    }
    void PrintDeviceInfo() override { log << "probe PrintDeviceInfo"; }

private:
    QStringList& log;
    int code;
};

// Everything start-up printed, read back from its console file.
struct Console
{
    // A temporary file that the system removes once it is closed, so nothing is left behind and no
    // name can clash between tests.
    std::FILE* file = std::tmpfile();
    ~Console() { std::fclose(file); }
    QString Text() const
    {
        // C requires a flush or a repositioning between writing and reading the same stream;
        // without it, text still in the buffer could be missed.
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[256];
        std::size_t n = 0;
        // Reads up to the end of the file, which leaves the stream at its end, so printing may go
        // on after a call. Bytes are gathered before decoding, so a UTF-8 character split between
        // two chunks of 256 stays whole.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, static_cast<int>(n));
        return QString::fromUtf8(bytes);
    }
};

// The factories below capture this object's address and write to its logs. It is therefore
// declared before the window and the start-up object in each test, so that it is destroyed after
// them.
struct StandIns
{
    QStringList log;
    RuvoFakeRendererLog rendererLog;
    int probeCode = Cuda_No_Device;
    bool makeProbe = true;

    RuvoFactories Factories()
    {
        RuvoFactories f;
        // Builds a factory that differs from the others only in the name it logs. The name is
        // captured by value because the factory is called long after this lambda has returned.
        const auto engine = [this](const char* name)
        {
            return [this, name](std::vector<RuvoDomain>*, std::vector<RuvoFaultInput>*) -> RuvoSimulatorI*
            {
                log << QString("create ") + name;
                return new StandInEngine(log, name);
            };
        };
        f.createCPU = engine("cpu");
        f.createMorvik = engine("legacy");
        f.createGPU = engine("gpu");
        f.createCudaEntry = [this]() -> RuvoCudaI*
        {
            log << "create probe";
            // The attempt is logged even when no probe results, so "create probe" appears in the
            // expected log of the "no probe" row too.
            return makeProbe ? new StandInProbe(log, probeCode) : nullptr;
        };
        // Deletion goes through a factory as well, so it can be logged: the probe, unlike the
        // engines, does not log from its destructor.
        f.deleteCudaEntry = [this](RuvoCudaI* probe)
        {
            log << "delete probe";
            delete probe;
        };
        f.createRenderer = [this]() -> RuvoRendererI*
        {
            log << "create renderer";
            return new RuvoFakeRenderer(rendererLog);
        };
        return f;
    }
};
} // namespace

class MarevaneStartupTest : public QObject
{
    Q_OBJECT

private slots:
    void TheProbeDecidesWhetherAGpuEngineIsMade_data()
    {
        QTest::addColumn<int>("probeCode");
        QTest::addColumn<bool>("probeAllowed");
        QTest::addColumn<bool>("makeProbe");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QStringList>("log");
        // The part common to all rows: both CPU engines come before the probe, and the probe is
        // created whatever follows.
        const QStringList engines = {"create cpu", "create legacy", "create probe"};
        QTest::newRow("device") << int(Cuda_Device_Found) << true << true
                                << "Device is SM_30 capable creating GPU simulator...\n"
                                << engines +
                                       QStringList{"probe InitDevice", "probe PrintDeviceInfo", "create gpu"};
        QTest::newRow("no device") << int(Cuda_No_Device) << true << true
                                   << "Unable to found CUDA device skipping...\n"
                                   << engines + QStringList{"probe InitDevice"};
        QTest::newRow("incapable device")
            << int(Cuda_Device_Incompatible) << true << true << "Device is NOT SM_30 capable. Skipping...\n"
            << engines + QStringList{"probe InitDevice"};
        // The code says that a device was found, yet InitDevice is missing from the log: without
        // permission the probe is made but not asked, and the printed line is that of a missing
        // device.
        QTest::newRow("emulation not asked for")
            << int(Cuda_Device_Found) << false << true << "Unable to found CUDA device skipping...\n"
            << engines;
        QTest::newRow("no probe") << int(Cuda_Device_Found) << true << false
                                  << "Unable to found CUDA device skipping...\n"
                                  << engines;
    }
    void TheProbeDecidesWhetherAGpuEngineIsMade()
    {
        QFETCH(int, probeCode);
        QFETCH(bool, probeAllowed);
        QFETCH(bool, makeProbe);
        QFETCH(QString, printed);
        QFETCH(QStringList, log);
        StandIns standIns;
        standIns.probeCode = probeCode;
        standIns.makeProbe = makeProbe;
        Console console;
        Marevane window;
        {
            // The inner block ends the life of the start-up object while the window and the log
            // still exist, so that teardown can be checked after it.
            RuvoStartup startup(window, standIns.Factories(), probeAllowed, console.file);
            startup.CreateEngines();
            QCOMPARE(standIns.log, log);
            QCOMPARE(console.Text(), printed);
            // Derived from the row's expected log, so a row states in one place whether a GPU
            // engine is due.
            const bool gpu = log.contains("create gpu");
            QCOMPARE(window.GetSimulator(RuvoSimulatorType::GPU_Simulator) != nullptr, gpu);
            QVERIFY(window.GetSimulator(RuvoSimulatorType::CPU_Simulator) != nullptr);
            QVERIFY(window.GetSimulator(RuvoSimulatorType::Legacy_Simulator) != nullptr);
            // The set-up dock offers the GPU only with an engine behind it.
            QCOMPARE(Child<QComboBox>(window, "processorBox")->count(), gpu ? 3 : 2);
            // Drops the creation entries, so what the log holds after the block is the teardown
            // alone.
            standIns.log.clear();
        }
        // Teardown: the probe, then the engines, second CPU first, CPU last.
        QStringList teardown = {"delete legacy", "delete cpu"};
        // Position 1 lies between the two CPU engines. The "device" row thus expects probe,
        // legacy, gpu, cpu, while the "no probe" row expects just legacy and cpu.
        if (log.contains("create gpu"))
            teardown.insert(1, "delete gpu");
        if (makeProbe)
            teardown.prepend("delete probe");
        QCOMPARE(standIns.log, teardown);
    }

    void TheRendererGoesToTheWindowWithTheDomains()
    {
        StandIns standIns;
        Console console;
        Marevane window;
        RuvoStartup startup(window, standIns.Factories(), true, console.file);
        startup.CreateRenderer(false);
        // value(0) gives an empty string when nothing was logged, so a missing call fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(standIns.rendererLog.calls.value(0), QString("Initialize 0"));
    }

    void CommandLineProjectsAreEchoedAndOpenedInOrder()
    {
        QTemporaryDir folder;
        const std::string first = CopyDemo(folder);
        // The upper-case ending checks that project files are recognised whatever the case of
        // their extension.
        const std::string second = folder.filePath("SECOND.MAREV").toStdString();
        QVERIFY(QFile::copy(QString::fromStdString(first), QString::fromStdString(second)));
        StandIns standIns;
        Console console;
        Marevane window;
        RuvoStartup startup(window, standIns.Factories(), false, console.file);
        // The first argument is the program's own path and the third is a grid, not a project.
        // Neither is echoed or opened, so two lines are printed for four arguments.
        startup.OpenProjects(
            {"/usr/bin/Marevane", first, folder.filePath("outer/bathymetry.grd").toStdString(), second});
        QCOMPARE(console.Text(), QString::fromStdString(first + "\n" + second + "\n"));
        QCOMPARE(window.GetProjectPath(), second);
        QVERIFY(window.windowTitle().contains("SECOND.MAREV"));
        // The copy has the same two domains as the first project, so 2 and not 4 shows that
        // opening a project replaces the previous one.
        QCOMPARE(window.GetDomains()->size(), std::size_t(2));
    }

    void TheEmulatedGpuIsOfferedOnlyWhenAskedFor_data()
    {
        QTest::addColumn<bool>("hostEmulation");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("real runtime") << false << QString() << true;
        // A null QString stands for a variable that is not set, whereas the "" of the last row is
        // set but empty. Both refuse, but they reach the function as a null pointer and as an
        // empty string.
        QTest::newRow("emulation, unset") << true << QString() << false;
        QTest::newRow("emulation, 1") << true << "1" << true;
        QTest::newRow("emulation, 0") << true << "0" << false;
        QTest::newRow("emulation, empty") << true << "" << false;
    }
    void TheEmulatedGpuIsOfferedOnlyWhenAskedFor()
    {
        QFETCH(bool, hostEmulation);
        QFETCH(QString, value);
        QFETCH(bool, allowed);
        // Kept in a named variable because constData() points into it and has to stay valid during
        // the call below.
        const QByteArray bytes = value.toUtf8();
        QCOMPARE(RuvoGpuProbeAllowed(hostEmulation, value.isNull() ? nullptr : bytes.constData()), allowed);
    }
};

QTEST_MAIN(MarevaneStartupTest)
#include "MarevaneStartupTest.moc"
