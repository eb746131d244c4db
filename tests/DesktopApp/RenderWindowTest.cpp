/*
 * Drives a RuvoRenderWindow through its slots, synthetic mouse and wheel events and its display
 * pipe, then compares the log of a fake renderer with the calls expected. Held joins the window,
 * the fake and the log, so a test can set the fake's answers and read what reached it. Slots and
 * sent events are handled before they return, so their log entries can be checked at once. Grids
 * given to the pipe reach the renderer only when the GUI thread handles its queued events, so
 * those tests call Drain first. The call lists are compared whole, so one extra or misplaced call
 * fails the test.
 */
#include "RuvoFakeRenderer.h"
#include "RuvoRenderWindow.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <thread>

// The render window without a GL context (offscreen platform): its slots,
// mouse and wheel handling and the display pipe, against a renderer that
// records its calls.
using Slot = std::function<void(RuvoRenderWindow&)>;
// QVariant must know the type for the "slot" column and QFETCH to carry a function. The macro
// specialises a Qt template, so it has to stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Slot)

namespace
{
// Counts the queued calls that reach an object.
class QueuedCallCounter : public QObject
{
public:
    // The filter sees events at delivery, not at posting, so calls queued before the counter
    // existed are counted too if they are still waiting.
    explicit QueuedCallCounter(QObject& target) { target.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // MetaCall is the event Qt uses to carry a queued signal or invocation to its receiver.
        count += event->type() == QEvent::MetaCall ? 1 : 0;
        // False lets the event go on to the window; true would swallow the hand-over being
        // counted.
        return false;
    }
};

// A window with a fake renderer inside. The member order matters: the window is declared last and
// so destroyed first, and the renderer it deletes still writes to the log from its destructor.
struct Held
{
    RuvoFakeRendererLog log;
    // Not owned; valid only as long as the window keeps its renderer.
    RuvoFakeRenderer* renderer = nullptr;
    RuvoRenderWindow window;

    // The flag is only what the window is told about OpenGL 4.4; no context is made here, so both
    // cases can be tested.
    explicit Held(bool openGL44 = true)
    {
        auto fake = std::make_unique<RuvoFakeRenderer>(log);
        // Taken before the move below, which leaves fake null.
        renderer = fake.get();
        window.SetRenderer(std::move(fake), openGL44);
    }
};

// The angle is in Qt's eighths of a degree, so 120 is one usual wheel notch of 15 degrees. The
// pixel delta stays null, leaving the angle as the only measure of movement.
void Wheel(RuvoRenderWindow& window, QPoint angle)
{
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
}

void Mouse(RuvoRenderWindow& window, QEvent::Type type, Qt::MouseButton button, QPoint at = {5, 5})
{
    // Qt reports the buttons still down after the event, so a release carries none while a press
    // carries its own button.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, which is why the event may live on the stack.
    QCoreApplication::sendEvent(&window, &event);
}

// All nodes hold the same value, so reading data[0] is enough to tell which grid arrived.
std::vector<float> Grid(float value, std::size_t size = 4)
{
    return std::vector<float>(size, value);
}

// Lets the queued hand-overs of the pipe run.
void Drain()
{
    // Both calls work on the events of the calling thread, so this must run on the GUI thread,
    // where the window lives.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}
} // namespace

class RenderWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, ahead of the signal spies and the queued
    // hand-overs.
    void initTestCase() { RuvoUtility::RegisterViewMetaTypes(); }
    void slotsReachTheRenderer_data();
    void slotsReachTheRenderer();
    void slotsReachTheRendererWithoutGL();
    void resetSendsTheCameraButZoomDoesNot();
    void clearDomainsIsPassedOn();
    void wheelNotchesBecomeSteps_data();
    void wheelNotchesBecomeSteps();
    void buttonsOnlyLeftAndMiddle();
    void movesReportTheCameraOnlyWhenItChanged();
    void withoutGLTheMouseStaysAway();
    void withoutRendererEverythingIsHarmless();
    void pipeHandsOverOnTheGuiThreadMovedNotCopied();
    void pipeFiltersByDisplaySwitchAndType();
    void pipeDropsGridsPostedBeforeClearEtas();
    void pipeKeepsOnlyTheNewestGridOfEachDomain();
    void pipeDeliversInOrderWhileTheViewKeepsUp();
};

// Each row pairs a slot call with the exact text the fake logs for it. Colours arrive as fractions
// of 255: orange (255, 102, 0) becomes "1 0.4 0", as 102 / 255 = 0.4.
void RenderWindowTest::slotsReachTheRenderer_data()
{
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<QString>("call");
    const QColor orange(255, 102, 0);
    auto row = [](const char* name, Slot slot, const char* call)
    { QTest::newRow(name) << slot << QString(call); };
    row(
        "DomainAdded", [](RuvoRenderWindow& w) { w.DomainAdded(2); }, "DomainAdded 2");
    row(
        "DomainRemoved", [](RuvoRenderWindow& w) { w.DomainRemoved(1); }, "DomainRemoved 1");
    row(
        "DomainChanged", [](RuvoRenderWindow& w) { w.DomainChanged(0); }, "DomainChanged 0");
    row(
        "ClearEtas", [](RuvoRenderWindow& w) { w.ClearEtas(); }, "ClearEtas");
    row(
        "EtaAdd", [orange](RuvoRenderWindow& w) { w.SetEtaGradientAdd(orange); },
        "SetEtaGradientAdd 1 0.4 0");
    row(
        "EtaRemove", [](RuvoRenderWindow& w) { w.SetEtaGradientRemove(); }, "SetEtaGradientRemove");
    // The first number in the text is the gradient index, the other three are the colour.
    row(
        "EtaChange", [orange](RuvoRenderWindow& w) { w.SetEtaGradientChange(3, orange); },
        "SetEtaGradientChange 3 1 0.4 0");
    row(
        "EtaMax", [](RuvoRenderWindow& w) { w.SetEtaGradientMax(2.5f); }, "SetEtaGradientMax 2.5");
    row(
        "EtaMin", [](RuvoRenderWindow& w) { w.SetEtaGradientMin(-2.5f); }, "SetEtaGradientMin -2.5");
    row(
        "BathyAdd", [orange](RuvoRenderWindow& w) { w.SetBathyGradientAdd(orange); },
        "SetBathyGradientAdd 1 0.4 0");
    row(
        "BathyRemove", [](RuvoRenderWindow& w) { w.SetBathyGradientRemove(); }, "SetBathyGradientRemove");
    row(
        "BathyChange", [orange](RuvoRenderWindow& w) { w.SetBathyGradientChange(0, orange); },
        "SetBathyGradientChange 0 1 0.4 0");
    row(
        "BathyMax", [](RuvoRenderWindow& w) { w.SetBathyGradientMax(900.0f); }, "SetBathyGradientMax 900");
    row(
        "BathyMin", [](RuvoRenderWindow& w) { w.SetBathyGradientMin(-900.0f); }, "SetBathyGradientMin -900");
    row(
        "Orthogonal", [](RuvoRenderWindow& w) { w.SetOrthogonal(true); }, "SetOrthogonal 1");
    row(
        "Wireframe", [](RuvoRenderWindow& w) { w.SetWireframe(false); }, "SetWireframe 0");
    // The fake logs the mode as its integer value, 2 for Domains.
    row(
        "RenderMode", [](RuvoRenderWindow& w) { w.SetRenderMode(RuvoRenderMode::Domains); },
        "SetRenderMode 2");
    row(
        "ResetCamera", [](RuvoRenderWindow& w) { w.ResetCamera(); }, "ResetCamera");
    row(
        "ZoomIn", [](RuvoRenderWindow& w) { w.CascadeZoomIn(); }, "CascadeZoomIn");
    row(
        "ZoomOut", [](RuvoRenderWindow& w) { w.CascadeZoomOut(); }, "CascadeZoomOut");
    // 0.55f is not exact in binary, but the fake prints six significant digits, which gives "0.55"
    // again.
    row(
        "Depth", [](RuvoRenderWindow& w) { w.SetDepthMultiplier(0.55f); }, "SetDepthMultiplier 0.55");
    row(
        "Surface", [](RuvoRenderWindow& w) { w.SetSurfaceMultiplier(5.5f); }, "SetSurfaceMultiplier 5.5");
    row(
        "Eta", [](RuvoRenderWindow& w) { w.SetEtaMultiplier(10.0f); }, "SetEtaMultiplier 10");
}

// Each row gets a fresh Held, so the log must contain this one call and nothing from setup or an
// earlier row.
void RenderWindowTest::slotsReachTheRenderer()
{
    QFETCH(Slot, slot);
    QFETCH(QString, call);
    Held held;
    slot(held.window);
    QCOMPARE(held.log.calls, QStringList{call});
}

// Without an OpenGL 4.4 context the renderer still keeps its state in step.
void RenderWindowTest::slotsReachTheRendererWithoutGL()
{
    Held held(false);
    held.window.SetEtaGradientAdd(Qt::white);
    held.window.DomainAdded(0);
    held.window.SetEtaMultiplier(2.0f);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(held.log.calls, (QStringList{"SetEtaGradientAdd 1 1 1", "DomainAdded 0", "SetEtaMultiplier 2"}));
}

void RenderWindowTest::resetSendsTheCameraButZoomDoesNot()
{
    Held held;
    // The fake's ResetCamera only records the call, so this position survives and must turn up in
    // the signal.
    held.renderer->camera.position = KxVector3(1.0f, 2.0f, 3.0f);
    QSignalSpy camera(&held.window, &RuvoRenderWindow::CameraChanged);

    held.window.CascadeZoomIn();
    held.window.CascadeZoomOut();
    QCOMPARE(camera.count(), 0);

    held.window.ResetCamera();
    QCOMPARE(camera.count(), 1);
    // The first at(0) picks the emission, the second its argument.
    QCOMPARE(camera.at(0).at(0).value<RuvoCamera>().position.z, 3.0f);
}

void RenderWindowTest::clearDomainsIsPassedOn()
{
    Held held;
    held.window.ClearDomains();
    QCOMPARE(held.log.calls, QStringList{"ClearDomains"});
}

// Steps are the vertical angle divided by 120: -240 gives -2 and 60 gives 0.5, so fractions are
// kept. A purely horizontal turn has a vertical angle of 0 and must not reach the renderer.
void RenderWindowTest::wheelNotchesBecomeSteps_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("one notch away") << QPoint(0, 120) << QStringList{"MouseWheel 1"};
    QTest::newRow("two notches back") << QPoint(0, -240) << QStringList{"MouseWheel -2"};
    QTest::newRow("half a notch") << QPoint(0, 60) << QStringList{"MouseWheel 0.5"};
    QTest::newRow("horizontal") << QPoint(120, 0) << QStringList{};
}

void RenderWindowTest::wheelNotchesBecomeSteps()
{
    QFETCH(QPoint, angle);
    QFETCH(QStringList, calls);
    Held held;
    Wheel(held.window, angle);
    QCOMPARE(held.log.calls, calls);
}

// Six events are sent but four calls are expected, since the right button's press and release are
// not passed on.
void RenderWindowTest::buttonsOnlyLeftAndMiddle()
{
    Held held;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
    {
        Mouse(held.window, QEvent::MouseButtonPress, button);
        Mouse(held.window, QEvent::MouseButtonRelease, button);
    }
    QCOMPARE(held.log.calls,
             (QStringList{"SetLeftButton 1", "SetLeftButton 0", "SetMiddleButton 1", "SetMiddleButton 0"}));
}

// The renderer's return value decides: the window forwards each move and wheel turn, but emits
// CameraChanged only when the fake answers true.
void RenderWindowTest::movesReportTheCameraOnlyWhenItChanged()
{
    Held held;
    QSignalSpy camera(&held.window, &RuvoRenderWindow::CameraChanged);

    Mouse(held.window, QEvent::MouseMove, Qt::NoButton, {30, 40});
    QCOMPARE(camera.count(), 0);
    Wheel(held.window, {0, 120});
    QCOMPARE(camera.count(), 0);

    // From here the fake claims that the camera changed, so one move and one wheel turn make two
    // signals.
    held.renderer->mouseResult = true;
    Mouse(held.window, QEvent::MouseMove, Qt::NoButton, {31, 42});
    Wheel(held.window, {0, -120});
    QCOMPARE(camera.count(), 2);
    QCOMPARE(held.log.calls,
             (QStringList{"MouseMove 30 40", "MouseWheel 1", "MouseMove 31 42", "MouseWheel -1"}));
}

void RenderWindowTest::withoutGLTheMouseStaysAway()
{
    Held held(false);
    // Set to true so that an event slipping through would show up as a signal as well as in the
    // log.
    held.renderer->mouseResult = true;
    QSignalSpy camera(&held.window, &RuvoRenderWindow::CameraChanged);
    Mouse(held.window, QEvent::MouseButtonPress, Qt::LeftButton);
    Mouse(held.window, QEvent::MouseMove, Qt::LeftButton, {8, 8});
    Mouse(held.window, QEvent::MouseButtonRelease, Qt::LeftButton);
    Wheel(held.window, {0, 120});
    QCOMPARE(held.log.calls, QStringList{});
    QCOMPARE(camera.count(), 0);
}

// No renderer is ever set, so each call has to cope with its absence. Passing means getting to the
// end without a crash and without a camera signal.
void RenderWindowTest::withoutRendererEverythingIsHarmless()
{
    RuvoRenderWindow window;
    QSignalSpy camera(&window, &RuvoRenderWindow::CameraChanged);
    window.ClearDomains();
    window.DomainAdded(0);
    window.DomainChanged(0);
    window.DomainRemoved(0);
    window.SetEtaGradientAdd(Qt::red);
    window.SetBathyGradientChange(40, Qt::red);
    window.SetRenderMode(RuvoRenderMode::Surface_Normals);
    window.ResetCamera();
    window.CascadeZoomIn();
    window.CascadeZoomOut();
    window.ClearEtas();
    window.DestroyRenderObjects();
    Mouse(window, QEvent::MouseButtonPress, Qt::LeftButton);
    Mouse(window, QEvent::MouseMove, Qt::LeftButton);
    Mouse(window, QEvent::MouseButtonRelease, Qt::LeftButton);
    Wheel(window, {0, 120});
    window.GetDisplayPipe()->Display(0, Grid(1.0f), RuvoRenderOptions::Eta);
    // Runs the hand-over queued by Display, so that the delivery side also meets the missing
    // renderer.
    Drain();
    QCOMPARE(camera.count(), 0);
}

void RenderWindowTest::pipeHandsOverOnTheGuiThreadMovedNotCopied()
{
    Held held;
    std::vector<float> grid = Grid(0.25f, 1000);
    // Moving a vector keeps its heap buffer, so finding this address again in the snapshot shows
    // that no step on the way copied the grid.
    const float* storage = grid.data();

    std::thread engine(
        [&] { held.window.GetDisplayPipe()->Display(3, std::move(grid), RuvoRenderOptions::Eta); });
    // After the join Display has returned, so the empty log below shows that the hand-over waits
    // for the GUI thread and does not run on the engine's.
    engine.join();
    QCOMPARE(held.log.snapshots.size(), std::size_t{0}); // nothing before the GUI thread runs
    Drain();

    QCOMPARE(held.log.snapshots.size(), std::size_t{1});
    const RuvoFakeRendererLog::Snapshot& shown = held.log.snapshots[0];
    QCOMPARE(shown.domain, 3);
    QCOMPARE(shown.type, RuvoRenderOptions::Eta);
    QCOMPARE(shown.data.size(), std::size_t{1000});
    QVERIFY(shown.data.data() == storage);
}

// The values 1 to 4 tell the grids apart. Eta is the displayed field until SetDisplayMode changes
// it, so of the four only the last one may arrive.
void RenderWindowTest::pipeFiltersByDisplaySwitchAndType()
{
    Held held;
    RuvoRealTimeDisplayI* pipe = held.window.GetDisplayPipe();

    pipe->Display(0, Grid(1.0f), RuvoRenderOptions::Flux_X); // not the displayed field
    Drain();
    held.window.SetDisplayOn(false);
    pipe->Display(0, Grid(2.0f), RuvoRenderOptions::Eta);
    Drain();
    QCOMPARE(held.log.snapshots.size(), std::size_t{0});

    // The grid sent while the display was off was dropped, not stored: switching on again does not
    // bring it back.
    held.window.SetDisplayOn(true);
    held.window.SetDisplayMode(RuvoRenderOptions::Flux_X);
    pipe->Display(0, Grid(3.0f), RuvoRenderOptions::Eta);
    pipe->Display(0, Grid(4.0f), RuvoRenderOptions::Flux_X);
    Drain();
    QCOMPARE(held.log.snapshots.size(), std::size_t{1});
    QCOMPARE(held.log.snapshots[0].type, RuvoRenderOptions::Flux_X);
    QCOMPARE(held.log.snapshots[0].data[0], 4.0f);
}

// Clearing discards what is still waiting, for both domains, while a grid posted afterwards goes
// through, so domain 1 shows 2 and never 1.
void RenderWindowTest::pipeDropsGridsPostedBeforeClearEtas()
{
    Held held;
    RuvoRealTimeDisplayI* pipe = held.window.GetDisplayPipe();
    pipe->Display(0, Grid(1.0f), RuvoRenderOptions::Eta);
    pipe->Display(1, Grid(1.0f), RuvoRenderOptions::Eta);
    held.window.ClearEtas();
    pipe->Display(1, Grid(2.0f), RuvoRenderOptions::Eta);
    Drain();

    QCOMPARE(held.log.snapshots.size(), std::size_t{1});
    QCOMPARE(held.log.snapshots[0].domain, 1);
    QCOMPARE(held.log.snapshots[0].data[0], 2.0f);

    // Domain 0 lost its waiting grid but is not blocked; its next one is shown as usual.
    pipe->Display(0, Grid(3.0f), RuvoRenderOptions::Eta);
    Drain();
    QCOMPARE(held.log.snapshots.size(), std::size_t{2});
    QCOMPARE(held.log.snapshots[1].data[0], 3.0f);
}

// An engine that writes faster than the view draws: what waits for the GUI
// thread is one grid per domain, the newest, not every grid written.
void RenderWindowTest::pipeKeepsOnlyTheNewestGridOfEachDomain()
{
    Held held;
    RuvoRealTimeDisplayI* pipe = held.window.GetDisplayPipe();
    // Three domains times 500 grids of 10000 floats would be about 60 MB if every grid were
    // queued.
    constexpr int kGrids = 500;
    std::thread engine(
        [pipe]
        {
            for (int i = 1; i <= kGrids; ++i)
                for (int domain = 0; domain < 3; ++domain)
                    pipe->Display(domain, Grid(static_cast<float>(i), 10000), RuvoRenderOptions::Eta);
        });
    // All writing ends before the GUI thread handles anything, so the number of waiting grids is
    // the same on each run.
    engine.join();

    QueuedCallCounter wakeups(held.window);
    Drain();
    QCOMPARE(wakeups.count, 3); // one per domain, not one per grid

    QCOMPARE(held.log.snapshots.size(), std::size_t{3});
    for (int domain = 0; domain < 3; ++domain)
    {
        QCOMPARE(held.log.snapshots[static_cast<std::size_t>(domain)].domain, domain);
        QCOMPARE(held.log.snapshots[static_cast<std::size_t>(domain)].data[0], static_cast<float>(kGrids));
    }
    // A second pass must find nothing left over from the first.
    Drain();
    QCOMPARE(held.log.snapshots.size(), std::size_t{3});
}

// Writer and GUI thread run side by side here, so some grids may be replaced before they are
// shown. What must hold is that values strictly rise and that the last one, 300, arrives.
void RenderWindowTest::pipeDeliversInOrderWhileTheViewKeepsUp()
{
    Held held;
    RuvoRealTimeDisplayI* pipe = held.window.GetDisplayPipe();
    constexpr int kGrids = 300;
    std::atomic<bool> done{false};
    std::thread engine(
        [pipe, &done]
        {
            for (int i = 1; i <= kGrids; ++i)
            {
                pipe->Display(0, Grid(static_cast<float>(i)), RuvoRenderOptions::Eta);
                // Gives the GUI thread a chance to run between batches of 16 grids.
                if (i % 16 == 0)
                    std::this_thread::yield();
            }
            done = true;
        });
    while (!done)
        Drain();
    // Joined before the checks, because a failing check returns at once and destroying a joinable
    // thread ends the program.
    engine.join();
    // The last grid may have been posted after the loop's final Drain.
    Drain();

    // Also guards back() below, which is undefined on an empty vector.
    QVERIFY(!held.log.snapshots.empty());
    for (std::size_t i = 1; i < held.log.snapshots.size(); ++i)
        QVERIFY(held.log.snapshots[i - 1].data[0] < held.log.snapshots[i].data[0]);
    QCOMPARE(held.log.snapshots.back().data[0], static_cast<float>(kGrids));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(RenderWindowTest)
#include "RenderWindowTest.moc"
