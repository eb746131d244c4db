#include "RuvoFakeRenderer.h"
#include "RuvoGLTestSupport.h"
#include "RuvoPinLoadedLibraries.h"
#include "RuvoRenderWindow.h"

#include <QSignalSpy>
#include <QtTest>

// The render window with a real OpenGL context on a virtual X server: what
// it asks of the renderer around initialisation, frames, mouse input and
// teardown, against a renderer that records its calls.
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
    void cleanupTestCase() { RuvoPinLoadedLibraries(); }
    void initialisesTheRendererAndReportsFrames();
    void heldButtonsDrawInteractiveFrames();
    void unchangedCameraAsksForNoFrame();
    void failedInitialisationOnlyClears();
    void withoutRendererOnlyClears();
    void rendererGoesWhileItsContextIsCurrent();
    void rendererGoesWhenTheContextGoesFirst();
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

    view.window.reset();

    QVERIFY(view.log.destroyed);
    QVERIFY(view.log.contextCurrentAtDestruction);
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

int main(int argc, char** argv)
{
    RuvoRequestGL44Core();
    QApplication app(argc, argv);
    RenderWindowGLTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RenderWindowGLTest.moc"
