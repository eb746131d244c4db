#include "RendererTestGrids.h"
#include "RuvoFakeRenderer.h"
#include "RuvoGLTestSupport.h"
#include "RuvoKeepGLDriver.h"
#include "RuvoRenderWindow.h"
#include "RuvoRendererExports.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The render window with a real OpenGL context on a virtual X server: what
// it asks of the renderer around initialisation, frames, mouse input and
// teardown, against a renderer that records its calls.
using Slot = std::function<void(RuvoRenderWindow&)>;

namespace
{
constexpr QSize kViewSize(160, 120);

struct ShownView
{
    RuvoFakeRendererLog log;
    RuvoFakeRenderer* renderer = nullptr;
    std::unique_ptr<RuvoRenderWindow> window = std::make_unique<RuvoRenderWindow>();

    void Hold(bool initializes = true)
    {
        auto fake = std::make_unique<RuvoFakeRenderer>(log);
        fake->initializeResult = initializes;
        renderer = fake.get();
        window->SetRenderer(std::move(fake), true);
    }
    bool Show()
    {
        window->resize(kViewSize);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
};

int Distance(const QColor& a, const QColor& b)
{
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += Distance(a.pixelColor(x, y), b.pixelColor(x, y)) > 8 ? 1 : 0;
    return count;
}

void Send(RuvoRenderWindow& window, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// Land to the left, the coast in the middle and sea to the right, in bands of
// four nodes across a 12 x 12 grid over 100 km.
float BandDepth(int i, int /*j*/)
{
    return i < 4 ? -50.0f : (i < 8 ? 0.0f : 50.0f);
}

// The real renderer in a shown view, with the bands domain and a ramp of red
// land, green coast and blue sea, edited through the view's own slots as the
// render options dock edits it.
struct RealView
{
    QTemporaryDir folder;
    std::vector<RuvoDomain> domains;
    RuvoRenderWindow window;

    bool Build()
    {
        std::unique_ptr<RuvoRendererI> renderer(CreateRenderer());
        if (!renderer || !folder.isValid())
            return false;
        renderer->Initialize(&domains, true);
        window.SetRenderer(std::move(renderer), true);
        const std::string path = RendererTestGrids::WriteBathymetry(
            folder.filePath("bands.grd").toStdString(), 12, 12, {0, 100000, 0, 100000}, BandDepth);
        domains.push_back(RendererTestGrids::CartesianDomain(path));
        window.DomainAdded(0);
        for (std::size_t stops = RUVO_DEFAULT_RENDER_OPTIONS.bathyColors.size(); stops > 3; --stops)
            window.SetBathyGradientRemove();
        window.SetBathyGradientChange(0, Qt::red);
        window.SetBathyGradientChange(1, Qt::green);
        window.SetBathyGradientChange(2, Qt::blue);
        window.SetBathyGradientMin(-50.0f);
        window.SetBathyGradientMax(50.0f);
        window.SetOrthogonal(true);
        window.resize(kRealViewSide, kRealViewSide);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Drags with the left button until the camera looks straight down.
    void LookStraightDown()
    {
        const QPoint centre(kRealViewSide / 2, kRealViewSide / 2);
        Send(window, QEvent::MouseMove, Qt::NoButton, centre);
        Send(window, QEvent::MouseButtonPress, Qt::LeftButton, centre);
        Send(window, QEvent::MouseMove, Qt::LeftButton, centre - QPoint(0, 2 * kRealViewSide));
        Send(window, QEvent::MouseButtonRelease, Qt::LeftButton, centre - QPoint(0, 2 * kRealViewSide));
    }

    // The pixel over world x of the unit square, on the middle row. The default
    // camera stands sqrt(1.25) from the centre of the square, and its 90 degree
    // field shows that much on either side of the centre.
    static QPoint PixelOver(float x)
    {
        const float pixelsPerUnit = 0.5f * kRealViewSide / std::sqrt(1.25f);
        return QPoint(static_cast<int>(kRealViewSide / 2 + (x - 0.5f) * pixelsPerUnit), kRealViewSide / 2);
    }

    static constexpr int kRealViewSide = 200;
};

// Waits long enough for a frame that was asked for to be drawn.
void SettleFrames()
{
    QTest::qWait(80);
}
} // namespace

class RenderWindowGLTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RuvoUtility::RegisterViewMetaTypes();
        QVERIFY2(RuvoContextHasGL44(), "these tests need an OpenGL 4.4 core context");
    }
    void initialisesTheRendererAndReportsFrames();
    void heldButtonsDrawInteractiveFrames();
    void unchangedCameraAsksForNoFrame();
    void failedInitialisationOnlyClears();
    void withoutRendererOnlyClears();
    void rendererGoesWhileItsContextIsCurrent();
    void aReplacedRendererGoesWhileItsContextIsCurrent();
    void rendererGoesWhenTheContextGoesFirst();
    void realRendererDrawsTheRampInTheTopView();
    void aSnapshotThroughThePipeShowsTheWave();
    void wireframeAndRenderModesChangeTheImage();
};

void RenderWindowGLTest::initialisesTheRendererAndReportsFrames()
{
    ShownView view;
    view.Hold();
    QSignalSpy camera(view.window.get(), &RuvoRenderWindow::CameraChanged);
    QSignalSpy frames(view.window.get(), &RuvoRenderWindow::LastFrameFPS);
    RuvoCapturedStdout out;

    QVERIFY(view.Show());
    QTRY_VERIFY(view.log.frames > 0);

    QCOMPARE(view.log.calls.at(0), QString("InitializeGL defaults 1"));
    QCOMPARE(QString::fromStdString(view.log.folder), QCoreApplication::applicationDirPath() + "/");
    QVERIFY(out.Contains("Renderer Init Successfull\n"));
    QVERIFY(view.log.calls.contains(QString("Resize %1 %2").arg(kViewSize.width()).arg(kViewSize.height())));
    QVERIFY(!camera.isEmpty());
    QCOMPARE(camera.last().at(0).value<RuvoCamera>().width, static_cast<float>(kViewSize.width()));
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.last().at(0).toFloat(), 12.5f);
    QCOMPARE(view.log.interactiveFrames, 0);
}

void RenderWindowGLTest::heldButtonsDrawInteractiveFrames()
{
    ShownView view;
    view.Hold();
    QVERIFY(view.Show());
    QTRY_VERIFY(view.log.frames > 0);
    QApplication::setActiveWindow(view.window.get()); // a release gives the view the keyboard
    view.log.calls.clear();

    QTest::mousePress(view.window.get(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    view.window->SetWireframe(true); // asks for a frame while the button is held
    QTRY_VERIFY(view.log.interactiveFrames > 0);
    const int framesWhileHeld = view.log.frames;
    QTest::mouseRelease(view.window.get(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTRY_VERIFY(view.log.frames > framesWhileHeld);

    QCOMPARE(view.log.Count("SetLeftButton") + view.log.Count("SetMiddleButton"), 0);
    QTRY_VERIFY(view.window->hasFocus());
}

void RenderWindowGLTest::unchangedCameraAsksForNoFrame()
{
    ShownView view;
    view.Hold();
    QVERIFY(view.Show());
    QTRY_VERIFY(view.log.frames > 0);
    SettleFrames();
    QSignalSpy camera(view.window.get(), &RuvoRenderWindow::CameraChanged);
    const int before = view.log.frames;

    QTest::mouseMove(view.window.get(), QPoint(40, 30));
    SettleFrames();
    QCOMPARE(view.log.Count("MouseMove"), 1);
    QCOMPARE(view.log.frames, before);
    QCOMPARE(camera.count(), 0);

    view.renderer->mouseResult = true;
    QTest::mouseMove(view.window.get(), QPoint(50, 30));
    QTRY_VERIFY(view.log.frames > before);
    QCOMPARE(camera.count(), 1);
}

void RenderWindowGLTest::failedInitialisationOnlyClears()
{
    ShownView view;
    view.Hold(false);
    view.renderer->mouseResult = true;
    RuvoCapturedStdout out;
    QVERIFY(view.Show());

    const QImage image = view.window->grabFramebuffer();
    RuvoSaveArtifact(image, "render_window_init_failed");
    QVERIFY(out.Contains("Unable to Init Renderer.\n"));
    QVERIFY(RuvoAllBlack(image));
    QCOMPARE(view.log.frames, 0);

    // From now on the view keeps the mouse away from the renderer.
    view.log.calls.clear();
    QTest::mouseClick(view.window.get(), Qt::LeftButton);
    view.window->resize(200, 100);
    SettleFrames();
    QCOMPARE(view.log.calls, QStringList{});
    view.window->SetOrthogonal(true);
    QCOMPARE(view.log.calls, QStringList{"SetOrthogonal 1"});
}

void RenderWindowGLTest::withoutRendererOnlyClears()
{
    ShownView view;
    RuvoCapturedStdout out;
    QVERIFY(view.Show());
    view.window->CascadeZoomIn();
    view.window->GetDisplayPipe()->Display(0, std::vector<float>(4, 1.0f), RuvoRenderOptions::Eta);
    const QImage image = view.window->grabFramebuffer();
    QVERIFY(out.Contains("Unable to Init Renderer.\n"));
    QVERIFY(RuvoAllBlack(image));
}

void RenderWindowGLTest::rendererGoesWhileItsContextIsCurrent()
{
    ShownView view;
    view.Hold();
    QVERIFY(view.Show());
    QTRY_VERIFY(view.log.frames > 0);

    view.window->doneCurrent(); // as after another view has drawn
    view.window.reset();

    QVERIFY(view.log.destroyed);
    QVERIFY(view.log.contextCurrentAtDestruction);
}

void RenderWindowGLTest::aReplacedRendererGoesWhileItsContextIsCurrent()
{
    ShownView view;
    view.Hold();
    QVERIFY(view.Show());
    QTRY_VERIFY(view.log.frames > 0);

    view.window->doneCurrent(); // as after another view has drawn
    RuvoFakeRendererLog second;
    view.window->SetRenderer(std::make_unique<RuvoFakeRenderer>(second), true);

    QVERIFY(view.log.destroyed);
    QVERIFY(view.log.contextCurrentAtDestruction);
    QVERIFY(!second.destroyed);
}

// Moving the view into another top-level window destroys its context while
// the view lives on: the renderer frees its GL objects then, and the view
// carries on without it.
void RenderWindowGLTest::rendererGoesWhenTheContextGoesFirst()
{
    ShownView view;
    view.Hold();
    QWidget first;
    view.window->setParent(&first);
    first.resize(kViewSize);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QTRY_VERIFY(view.log.frames > 0);

    QWidget second;
    second.resize(kViewSize);
    view.window->setParent(&second);
    view.window->show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));

    QTRY_VERIFY(view.log.destroyed);
    QVERIFY(view.log.contextCurrentAtDestruction);
    view.window->ResetCamera();
    view.window->SetEtaMultiplier(2.0f);
    QVERIFY(RuvoAllBlack(view.window->grabFramebuffer()));
    view.window.reset();
}

void RenderWindowGLTest::realRendererDrawsTheRampInTheTopView()
{
    RealView view;
    QSignalSpy camera(&view.window, &RuvoRenderWindow::CameraChanged);
    QVERIFY(view.Build());
    view.LookStraightDown();
    QVERIFY(!camera.isEmpty());
    const RuvoCamera top = camera.last().at(0).value<RuvoCamera>();
    QVERIFY(std::abs(top.position.x - 0.5f) < 1e-3f && std::abs(top.position.y - 0.5f) < 1e-3f);

    const QImage image = view.window.grabFramebuffer();
    RuvoSaveArtifact(image, "render_window_bands_top");
    const std::pair<float, QColor> probes[] = {{0.12f, Qt::red}, {0.5f, Qt::green}, {0.88f, Qt::blue}};
    for (const auto& [x, colour] : probes)
    {
        const QColor got = image.pixelColor(RealView::PixelOver(x));
        QVERIFY2(Distance(got, colour) <= 2, qPrintable(QString("at x = %1: %2").arg(x).arg(got.name())));
    }
    // Beyond the square's edge there is no terrain.
    const QColor outside = image.pixelColor(RealView::PixelOver(-0.2f));
    for (const auto& probe : probes)
        QVERIFY(Distance(outside, probe.second) > 100);
}

void RenderWindowGLTest::aSnapshotThroughThePipeShowsTheWave()
{
    RealView view;
    QVERIFY(view.Build());
    view.LookStraightDown();
    const QImage before = view.window.grabFramebuffer();

    // A wave of 0.8 m over the sea band, handed over on an engine's thread.
    std::vector<float> wave(144, 0.0f);
    for (int j = 0; j < 12; ++j)
        for (int i = 8; i < 12; ++i)
            wave[static_cast<std::size_t>(j) * 12 + i] = 0.8f;
    std::thread engine(
        [&] { view.window.GetDisplayPipe()->Display(0, std::move(wave), RuvoRenderOptions::Eta); });
    engine.join();
    QCoreApplication::processEvents();
    const QImage waved = view.window.grabFramebuffer();
    RuvoSaveArtifact(waved, "render_window_bands_wave");

    // The crest takes the warm end of the water-level ramp; the land stays.
    const QColor crest = waved.pixelColor(RealView::PixelOver(0.88f));
    QVERIFY2(crest.red() > crest.green() + 100 && crest.red() > crest.blue() + 100, qPrintable(crest.name()));
    QCOMPARE(waved.pixelColor(RealView::PixelOver(0.12f)), before.pixelColor(RealView::PixelOver(0.12f)));

    view.window.ClearEtas();
    QCOMPARE(DifferingPixels(view.window.grabFramebuffer(), before), 0);
}

void RenderWindowGLTest::wireframeAndRenderModesChangeTheImage()
{
    RealView view;
    QVERIFY(view.Build());
    const QImage gradient = view.window.grabFramebuffer();
    const std::pair<const char*, Slot> changes[] = {
        {"render_window_normals",
         [](RuvoRenderWindow& w) { w.SetRenderMode(RuvoRenderMode::Surface_Normals); }},
        {"render_window_domains", [](RuvoRenderWindow& w) { w.SetRenderMode(RuvoRenderMode::Domains); }},
        {"render_window_wireframe",
         [](RuvoRenderWindow& w)
         {
             w.SetRenderMode(RuvoRenderMode::Gradient);
             w.SetWireframe(true);
         }},
    };
    const int pixels = gradient.width() * gradient.height();
    for (const auto& [name, change] : changes)
    {
        change(view.window);
        const QImage image = view.window.grabFramebuffer();
        RuvoSaveArtifact(image, name);
        QVERIFY2(DifferingPixels(gradient, image) > pixels / 50, name);
    }
}

int main(int argc, char** argv)
{
    RuvoKeepGLDriverResident();
    RuvoRequestGL44Core();
    QApplication app(argc, argv);
    RenderWindowGLTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RenderWindowGLTest.moc"
