// The program on real OpenGL (a virtual X server): it starts on the demo with
// the real engines and renderer, a run moves the water in the view where the
// wave is, and closing during a run ends the run before the window goes.
#include "MarevaneTestSupport.h"
#include "RuvoKeepGLDriver.h"
#include "RuvoRenderWindow.h"
#include "RuvoRendererExports.h"
#include "RuvoScriptedDialogs.h"
#include "RuvoSimulatorCPUExports.h"
#include "RuvoSimulatorMorvikExports.h"
#include "RuvoStartup.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressBar>
#include <QRect>

#include <cstdlib>
#include <memory>

using namespace MarevaneTest;

namespace
{
RuvoFactories RealFactories()
{
    RuvoFactories f;
    f.createCPU = &CreateCPUSimulator;
    f.createMorvik = &CreateMorvikSimulator;
    f.createRenderer = &CreateRenderer;
    return f;
}

void Save(const QImage& image, const char* name)
{
    image.save(QString::fromUtf8(RUVO_TEST_ARTIFACT_DIR) + "/marevane_" + name + ".png");
}

bool Differ(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 12;
}

struct Difference
{
    int pixels = 0;
    QRect bounds;
    QImage mask;
};

Difference Compare(const QImage& a, const QImage& b)
{
    Difference d;
    d.mask = QImage(a.size(), QImage::Format_RGB32);
    d.mask.fill(Qt::black);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (Differ(a.pixel(x, y), b.pixel(x, y)))
            {
                ++d.pixels;
                d.bounds |= QRect(x, y, 1, 1);
                d.mask.setPixel(x, y, qRgb(255, 255, 255));
            }
    return d;
}

// The demo's hour runs in about a second on the CPU engine: on a loaded
// machine the test's thread can be held off longer than that, and the run
// would end before the test pauses it. Ten hours leave a wide margin; the
// test cancels the run long before.
void LengthenRun(const std::string& project)
{
    QFile file(QString::fromStdString(project));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    settings["end"] = 600;
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(settings).toJson());
}

// The program as start-up makes it, on a copy of the demo.
struct Program
{
    QTemporaryDir folder;
    RuvoScriptedDialogs dialogs;
    RuvoScopedDialogProvider scope{dialogs};
    Marevane window;
    std::unique_ptr<RuvoStartup> startup;

    Program()
    {
        const std::string demo = CopyDemo(folder);
        LengthenRun(demo);
        startup = std::make_unique<RuvoStartup>(window, RealFactories(), false);
        startup->CreateEngines();
        startup->CreateRenderer(true);
        window.resize(1280, 720);
        window.show();
        startup->OpenProjects({demo});
        for (int i = 0; i < 8; ++i)
            dialogs.execs.push_back([](QDialog&) { return int(QDialog::Accepted); });
    }
    ~Program() { startup.reset(); } // engines first, as at teardown

    RuvoRenderWindow& View() { return *Child<RuvoRenderWindow>(window, "renderWindow"); }
    QImage Frame() { return View().grabFramebuffer(); }
    void Play() { QTest::mousePress(Child<QPushButton>(window, "playButton"), Qt::LeftButton); }
    int Step() { return Child<QProgressBar>(window, "simulationBar")->value(); }
    RuvoSimulatorI& Engine() { return *window.GetSimulator(RuvoSimulatorType::CPU_Simulator); }

    // Waits until the view shows something other than still: the run's
    // first snapshot reached the renderer.
    bool WaitForWater(const QImage& still)
    {
        for (int i = 0; i < 3000; ++i)
        {
            QTest::qWait(20);
            if (Compare(still, Frame()).pixels > 100)
                return true;
        }
        return false;
    }
    // Pauses, then lets the view catch up with the last snapshot.
    QImage PausedFrame()
    {
        // The bar's buttons come back with the initialisation result.
        for (int i = 0; i < 3000 && !Child<QPushButton>(window, "playButton")->isEnabled(); ++i)
            QTest::qWait(20);
        Play();
        // The view has caught up when two grabs a while apart agree.
        QImage last = Frame();
        for (int i = 0; i < 50; ++i)
        {
            QTest::qWait(200);
            QImage now = Frame();
            if (Compare(last, now).pixels == 0)
                return now;
            last = now;
        }
        return last;
    }
};
} // namespace

class MarevaneGLTest : public QObject
{
    Q_OBJECT

private slots:
    void ARunMovesTheWaterWhereTheWaveIs()
    {
        Program program;
        QVERIFY(QTest::qWaitForWindowExposed(&program.window));
        QTest::qWait(200);
        const QImage still = program.Frame();
        Save(still, "still");

        program.Play();
        QVERIFY2(program.WaitForWater(still), "no water surface was drawn");
        const QImage early = program.PausedFrame();
        const int earlyStep = program.Step();
        program.Play(); // continue
        // Two snapshot intervals of the demo later.
        QTRY_VERIFY_WITH_TIMEOUT(program.Step() >= earlyStep + 30, 60000);
        const QImage later = program.PausedFrame();
        Save(early, "early");
        Save(later, "later");
        QVERIFY(program.Engine().IsRunning());

        const Difference moved = Compare(early, later);
        Save(moved.mask, "moved");
        const int frame = early.width() * early.height();
        QVERIFY2(moved.pixels > 200, qPrintable(QString("%1 pixels changed").arg(moved.pixels)));
        // Land and the sea the wave has not reached stay as they were.
        QVERIFY2(moved.pixels < frame / 2,
                 qPrintable(QString("%1 of %2 changed").arg(moved.pixels).arg(frame)));
        QVERIFY2(
            moved.bounds.width() * moved.bounds.height() < frame * 3 / 4,
            qPrintable(QString("changes span %1 x %2").arg(moved.bounds.width()).arg(moved.bounds.height())));

        program.dialogs.messageAnswers = {QMessageBox::Yes};
        QTest::mousePress(Child<QPushButton>(program.window, "stopButton"), Qt::LeftButton);
        QVERIFY(!program.Engine().IsRunning());
    }

    void ClosingDuringARunEndsTheRunFirst()
    {
        Program program;
        QVERIFY(QTest::qWaitForWindowExposed(&program.window));
        const QImage still = program.Frame();
        program.Play();
        QVERIFY(program.WaitForWater(still));
        QVERIFY(program.Engine().IsRunning());
        program.dialogs.messageAnswers = {QMessageBox::Yes};
        program.window.close();
        QVERIFY(!program.window.isVisible());
        QVERIFY(!program.Engine().IsRunning());
    }
};

int main(int argc, char* argv[])
{
    RuvoKeepGLDriverResident();
    QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QSurfaceFormat::setDefaultFormat(RuvoStartupFormat());
    QApplication app(argc, argv);
    MarevaneGLTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MarevaneGLTest.moc"
