// Draws small known scenes into an offscreen framebuffer with a real OpenGL
// context (a virtual X server) and checks pixels. The frames are saved as PNG
// under RUVO_TEST_ARTIFACT_DIR.
#include "RendererTestGrids.h"
#include "RuvoHeader.h"
#include "RuvoKeepGLDriver.h"
#include "RuvoRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Side of the square frame in pixels. The 11 cells of the band grid are then almost 6 pixels wide,
// enough to probe inside a band.
constexpr int kSize = 64;

// Looks straight down at the unit square, which just fills a square frame
// in the orthographic projection.
RuvoCamera TopCamera()
{
    RuvoCamera c = RUVO_DEFAULT_CAMERA;
    // At height 0.5 a field of view of 90 degrees reaches 0.5 to each side of the centre, which is
    // exactly the range 0 to 1.
    c.position = KxVector3(0.5f, 0.5f, 0.5f);
    c.centerOfInterest = KxVector3(0.5f, 0.5f, 0.0f);
    c.up = KxVector3(0.0f, 1.0f, 0.0f);
    return c;
}

QColor ToColour(const KxVector3& c)
{
    return QColor::fromRgbF(c.x, c.y, c.z);
}

int Distance(const QColor& a, const QColor& b)
{
    // The largest difference in a single channel, from 0 to 255. Alpha is left out.
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The pixel over a world point of the unit square (y up).
QColor PixelAt(const QImage& image, float x, float y)
{
    // Clamped because x = 1 would give column 64, one past the last.
    const int column = std::clamp(static_cast<int>(x * kSize), 0, kSize - 1);
    // Row 0 of the image is at the top, so y is turned round: 0.9 gives 57 from below and thus row
    // 6.
    const int row = std::clamp(kSize - 1 - static_cast<int>(y * kSize), 0, kSize - 1);
    return image.pixelColor(column, row);
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    // Walks the size of the first image, so the second must be at least as large. Differences of
    // up to 8 in a channel count as equal.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += Distance(a.pixelColor(x, y), b.pixelColor(x, y)) > 8 ? 1 : 0;
    return count;
}

// Land to the left, the coast in the middle, sea to the right: bands of
// four nodes each across a 12 x 12 grid over 100 km.
float BandDepth(int i, int /*j*/)
{
    // Depth is positive downwards, so land is negative. Nodes 0 to 3 are land, 4 to 7 lie at level
    // zero and 8 to 11 are sea.
    return i < 4 ? -50.0f : (i < 8 ? 0.0f : 50.0f);
}
} // namespace

// Qt Test calls initTestCase once, then runs the remaining slots in the order of declaration with
// init before and cleanup after each. The context and its surface serve the whole run, while
// framebuffer, domains and renderer are made afresh for every test, so no test sees the ramps or
// the camera of another.
class RendererGLTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bathymetryTakesTheRampColoursInTheTopView();
    void aSnapshotColoursTheWaterWhereTheWaveIs();
    void wireframeAndEachModeChangeTheImage();
    void nanSnapshotEmptyRangeAndUnreadableGridStillDraw();
    void finerDomainsAreDrawnOverCoarserOnes();
    void aNewContextKeepsTheViewAndNoContextIsNoCrash();
    void initializeFailsBelowOpenGL44();

private:
    bool HasOpenGL44() const;
    QImage Frame(const char* name, bool interactive = false);
    void AddBandDomain();

    // Holds the grid files of all tests and is deleted with the test object.
    QTemporaryDir folder;
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    std::vector<RuvoDomain> domains;
    std::unique_ptr<RuvoRenderer> renderer;
};

void RendererGLTest::initTestCase()
{
    QVERIFY(folder.isValid());
    QSurfaceFormat format;
    format.setVersion(4, 4);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    context.setFormat(format);
    if (!context.create())
    {
        // A driver held below 4.4 may refuse the request: take what it has.
        context.setFormat(QSurfaceFormat());
        QVERIFY(context.create());
    }
    // Takes the format the context really got, not the one asked for, since the two must be
    // compatible for makeCurrent to work.
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
}

bool RendererGLTest::HasOpenGL44() const
{
    // The version of the created context, which may be lower or higher than the request.
    const QSurfaceFormat f = context.format();
    return f.majorVersion() > 4 || (f.majorVersion() == 4 && f.minorVersion() >= 4);
}

void RendererGLTest::init()
{
    // Set for the run that holds the driver below 4.4. Framebuffer and renderer are made then too,
    // but InitializeGL is left to the test that expects it to fail.
    const bool failureRun = qEnvironmentVariableIsSet("RUVO_EXPECT_OLD_GL");
    if (!HasOpenGL44() && !failureRun)
        QFAIL("the virtual X server gives no OpenGL 4.4 context");
    // Repeated for each test, because the one with a second context ends with none current.
    QVERIFY(context.makeCurrent(&surface));
    QOpenGLFramebufferObjectFormat fboFormat;
    // The framebuffer object has no depth buffer unless asked for one, and without it nearer
    // surfaces would not hide those behind them.
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    framebuffer = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, fboFormat);
    domains.clear();
    // Room for more domains than a test here adds, so push_back never moves the ones already
    // reported.
    domains.reserve(8);
    renderer = std::make_unique<RuvoRenderer>();
    renderer->Initialize(&domains, true);
    if (failureRun)
        return;
    const RuvoCamera top = TopCamera();
    QVERIFY(renderer->InitializeGL(&RUVO_DEFAULT_RENDER_OPTIONS, "./", &top));
    // An error left over from the setup would otherwise be blamed on the first frame.
    QCOMPARE(context.functions()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer->SetOrthogonal(true);
    renderer->Resize(kSize, kSize);
}

void RendererGLTest::cleanup()
{
    // Renderer and framebuffer free OpenGL objects when destroyed, so the context has to be
    // current before both resets.
    context.makeCurrent(&surface);
    renderer.reset();
    framebuffer.reset();
}

QImage RendererGLTest::Frame(const char* name, bool interactive)
{
    framebuffer->bind();
    // As the view's widget does before every frame.
    context.functions()->glViewport(0, 0, kSize, kSize);
    const float ms = interactive ? renderer->RenderInteractive() : renderer->Render();
    // Read before toImage, which makes OpenGL calls of its own.
    const GLenum error = context.functions()->glGetError();
    // The QVERIFY2 macro leaves its function by a plain return, which a function with a QImage
    // result doesn't allow. In the lambda a failure is recorded, and the frame is still saved for
    // a look at it.
    [&]
    {
        QVERIFY2(ms >= 0.0f && std::isfinite(ms), "a frame reports its duration");
        QVERIFY2(error == GL_NO_ERROR, qPrintable(QString("OpenGL error 0x%1").arg(error, 0, 16)));
    }();
    // The image comes back upright with the top row first, as PixelAt expects.
    const QImage image = framebuffer->toImage();
    framebuffer->release();
    image.save(QString("%1/renderer_%2.png").arg(qEnvironmentVariable("RUVO_TEST_ARTIFACT_DIR", "."), name));
    return image;
}

void RendererGLTest::AddBandDomain()
{
    // 12 x 12 nodes, so a snapshot for this domain needs 144 values.
    const std::string path = RendererTestGrids::WriteBathymetry(folder.filePath("bands.grd").toStdString(),
                                                                12, 12, {0, 100000, 0, 100000}, BandDepth);
    domains.push_back(RendererTestGrids::CartesianDomain(path));
    // Reported only once it is in the list, by the index of the last element.
    renderer->DomainAdded(static_cast<int>(domains.size()) - 1);
    // Red land, green coast, blue sea.
    while (renderer->State().BathyRamp().Count() > 3)
        renderer->SetBathyGradientRemove();
    // Three stops over -50 to 50 lie at -50, 0 and 50, exactly the depths of the bands, so each
    // band gets a pure colour.
    renderer->SetBathyGradientChange(0, KxVector3(1, 0, 0));
    renderer->SetBathyGradientChange(1, KxVector3(0, 1, 0));
    renderer->SetBathyGradientChange(2, KxVector3(0, 0, 1));
    renderer->SetBathyGradientMin(-50.0f);
    renderer->SetBathyGradientMax(50.0f);
}

void RendererGLTest::bathymetryTakesTheRampColoursInTheTopView()
{
    AddBandDomain();
    const QImage image = Frame("bathymetry_bands");
    struct Probe
    {
        float x;
        QColor colour;
    };
    // Node i lies at x = i / 11; the probes sit inside each band.
    const Probe probes[] = {{0.12f, Qt::red}, {0.5f, Qt::green}, {0.88f, Qt::blue}};
    // 0.12 * 11 = 1.32 lies between nodes 1 and 2, 0.5 between 5 and 6, and 0.88 between 9 and 10.
    // Both neighbours belong to the same band each time, so nothing is blended.
    for (const Probe& p : probes)
        for (float y : {0.1f, 0.5f, 0.9f})
        {
            const QColor got = PixelAt(image, p.x, y);
            QVERIFY2(Distance(got, p.colour) <= 2,
                     qPrintable(QString("at (%1, %2): %3").arg(p.x).arg(y).arg(got.name())));
        }

    // Between two bands the colour follows the ramp of the interpolated depth.
    const QColor between = PixelAt(image, 3.5f / 11.0f, 0.5f);
    // Halfway between node 3 at -50 and node 4 at 0 the depth is -25, which is half red and half
    // green. The wide margin allows for the pixel not lying exactly there.
    QVERIFY2(between.red() > 40 && between.green() > 40 && between.blue() < 10, qPrintable(between.name()));
}

void RendererGLTest::aSnapshotColoursTheWaterWhereTheWaveIs()
{
    AddBandDomain();
    const QImage dry = Frame("snapshot_none");

    // A level of 0 covers only ground with a positive depth. The coast at depth 0 counts as dry
    // and keeps its green.
    renderer->SetDisplayData(0, std::vector<float>(144, 0.0f), RuvoRenderOptions::Eta);
    const QImage calm = Frame("snapshot_calm");
    // Taken from the ramp itself, so the check holds whatever the default colours are.
    const QColor sea = ToColour(renderer->State().EtaRamp().ColourAt(0.0f));
    QVERIFY2(Distance(PixelAt(calm, 0.88f, 0.5f), sea) <= 2, qPrintable(PixelAt(calm, 0.88f, 0.5f).name()));
    QVERIFY2(Distance(PixelAt(calm, 0.12f, 0.5f), Qt::red) <= 2, "no water on land");
    QVERIFY2(Distance(PixelAt(calm, 0.5f, 0.5f), Qt::green) <= 2, "no water on the dry coast");

    // A wave in the upper right corner; the grid it comes in is reused.
    std::vector<float> wave(144, 0.0f);
    // Nodes 8 to 11 in both directions. The crest probe at 0.92 * 11 = 10.12 is inside, and the
    // calm one at height 0.2 * 11 = 2.2 is well below.
    for (int j = 8; j < 12; ++j)
        for (int i = 8; i < 12; ++i)
            wave[static_cast<std::size_t>(j) * 12 + i] = 0.8f;
    renderer->SetDisplayData(0, wave, RuvoRenderOptions::Eta);
    const QImage waved = Frame("snapshot_wave");
    const QColor crest = ToColour(renderer->State().EtaRamp().ColourAt(0.8f));
    QVERIFY2(Distance(PixelAt(waved, 0.92f, 0.92f), crest) <= 2,
             qPrintable(PixelAt(waved, 0.92f, 0.92f).name()));
    QVERIFY2(Distance(PixelAt(waved, 0.88f, 0.2f), sea) <= 2, "calm water away from the wave");
    QVERIFY(DifferingPixels(calm, waved) > 0);
    QVERIFY(DifferingPixels(dry, calm) > 0);

    renderer->ClearEtas();
    // Without snapshots the picture must match the one from before the first, so no water may
    // linger from the earlier frames.
    QCOMPARE(DifferingPixels(Frame("snapshot_cleared"), dry), 0);
}

void RendererGLTest::wireframeAndEachModeChangeTheImage()
{
    AddBandDomain();
    std::vector<float> wave(144, 0.0f);
    // A single raised node in the sea band, which gives slopes on all its sides.
    wave[9 * 12 + 9] = 0.9f;
    renderer->SetDisplayData(0, std::move(wave), RuvoRenderOptions::Eta);
    // An oblique view, so that slopes face the light differently.
    renderer->SetOrthogonal(false);
    renderer->SetDepthMultiplier(8.0f);
    renderer->SetSurfaceMultiplier(8.0f);
    // Starts the drag from the home view, so the tilt doesn't depend on earlier moves.
    renderer->ResetCamera();
    renderer->MouseMove(0, 0);
    renderer->SetLeftButton(true);
    // 60 pixels down tilts the camera away from straight above.
    renderer->MouseMove(0, 60);
    renderer->SetLeftButton(false);

    const QImage gradient = Frame("mode_gradient");
    renderer->SetRenderMode(RuvoRenderMode::Surface_Normals);
    const QImage normals = Frame("mode_normals");
    renderer->SetRenderMode(RuvoRenderMode::Domains);
    const QImage perDomain = Frame("mode_domains");
    // Back to the first mode, so that the wireframe picture differs from the gradient one by that
    // switch alone.
    renderer->SetRenderMode(RuvoRenderMode::Gradient);
    renderer->SetWireframe(true);
    const QImage wireframe = Frame("wireframe");
    const QImage interactive = Frame("wireframe_interactive", true);

    // 4096 pixels: a change of mode must alter more than 409 of them, the wireframe more than 204.
    // The interactive frame only has to appear, as its mesh may be coarser.
    const int pixels = kSize * kSize;
    QVERIFY(DifferingPixels(gradient, normals) > pixels / 10);
    QVERIFY(DifferingPixels(gradient, perDomain) > pixels / 10);
    QVERIFY(DifferingPixels(normals, perDomain) > pixels / 10);
    QVERIFY(DifferingPixels(gradient, wireframe) > pixels / 20);
    QVERIFY(!interactive.isNull());
}

void RendererGLTest::nanSnapshotEmptyRangeAndUnreadableGridStillDraw()
{
    AddBandDomain();
    // No such file exists. The domain is part of both frames, so its failure must not disturb the
    // drawing of the first.
    domains.push_back(RendererTestGrids::CartesianDomain(folder.filePath("missing.grd").toStdString()));
    renderer->DomainAdded(1);
    const QImage before = Frame("edge_before");

    std::vector<float> holes(144, 0.0f);
    // Covers the whole sea band, with NaN in the lower six rows and infinity in the upper six.
    for (int j = 0; j < 12; ++j)
        for (int i = 8; i < 12; ++i)
            holes[static_cast<std::size_t>(j) * 12 + i] =
                j < 6 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    renderer->SetDisplayData(0, std::move(holes), RuvoRenderOptions::Eta);
    // Both ramps lose their range while drawing goes on, so nothing may divide by max minus min.
    renderer->SetEtaGradientMin(0.5f);
    renderer->SetEtaGradientMax(0.5f);
    renderer->SetBathyGradientMin(10.0f);
    renderer->SetBathyGradientMax(10.0f);
    const QImage image = Frame("edge_nan_flat_ramps");
    // Cells without a finite level show the ground, which now takes the end
    // colours of a ramp without range: below 10 m red, above it blue.
    QVERIFY2(Distance(PixelAt(image, 0.92f, 0.2f), Qt::blue) <= 2,
             qPrintable(PixelAt(image, 0.92f, 0.2f).name()));
    QVERIFY2(Distance(PixelAt(image, 0.12f, 0.5f), Qt::red) <= 2,
             qPrintable(PixelAt(image, 0.12f, 0.5f).name()));
    QVERIFY(DifferingPixels(before, image) > 0);
}

void RendererGLTest::finerDomainsAreDrawnOverCoarserOnes()
{
    AddBandDomain();
    // A grid of sea over the middle of the land band and the coast.
    const std::string path =
        RendererTestGrids::WriteBathymetry(folder.filePath("inner.grd").toStdString(), 5, 5,
                                           {10000, 60000, 30000, 70000}, [](int, int) { return 50.0f; });
    // The grid covers 0.1 to 0.6 across and 0.3 to 0.7 up. The probe at (0.2, 0.5) is inside, the
    // one at (0.2, 0.1) below it on the outer grid's land.
    domains.push_back(RendererTestGrids::CartesianDomain(path));
    renderer->DomainAdded(1);
    const QImage image = Frame("nested");
    QVERIFY2(Distance(PixelAt(image, 0.2f, 0.5f), Qt::blue) <= 2, "the finer grid shows");
    QVERIFY2(Distance(PixelAt(image, 0.2f, 0.1f), Qt::red) <= 2, "the coarser one around it");

    renderer->SetRenderMode(RuvoRenderMode::Domains);
    const QImage colours = Frame("nested_domains");
    // One probe on each domain; the clear difference shows that this mode colours them apart.
    QVERIFY(Distance(PixelAt(colours, 0.2f, 0.5f), PixelAt(colours, 0.2f, 0.1f)) > 30);
}

void RendererGLTest::aNewContextKeepsTheViewAndNoContextIsNoCrash()
{
    AddBandDomain();
    // Moves the camera off the view that init passed in, so that a reset by the second start would
    // be noticed.
    renderer->MouseWheel(2.0);
    const RuvoCamera moved = renderer->GetCamera();
    const QImage first = Frame("context_first");

    // The view moved to another window: a second context, a second start.
    QOpenGLContext second;
    second.setFormat(context.format());
    QVERIFY(second.create());
    // The two contexts share nothing, so whatever the renderer made in the first can't be used
    // here and has to be made again.
    QVERIFY(second.makeCurrent(&surface));
    const RuvoCamera top = TopCamera();
    QVERIFY(renderer->InitializeGL(&RUVO_DEFAULT_RENDER_OPTIONS, "./", &top));
    // The same home camera is passed in once more, but the moved view has to win over it.
    QCOMPARE(renderer->GetCamera().position.z, moved.position.z);
    renderer->Resize(kSize, kSize);
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    // A framebuffer object belongs to the context it was made in, so the member can't serve for
    // this frame.
    QOpenGLFramebufferObject target(kSize, kSize, fboFormat);
    target.bind();
    second.functions()->glViewport(0, 0, kSize, kSize);
    // No domain is added again, so the scene and the ramps must have outlived the change of
    // context.
    renderer->Render();
    const QImage again = target.toImage();
    target.release();
    QCOMPARE(DifferingPixels(first, again), 0);

    // Freed with no context current, the renderer makes no GL call.
    second.doneCurrent();
    renderer.reset();
}

void RendererGLTest::initializeFailsBelowOpenGL44()
{
    if (!qEnvironmentVariableIsSet("RUVO_EXPECT_OLD_GL"))
        QSKIP("run by the test entry that holds the driver at OpenGL 3.3");
    QVERIFY2(!HasOpenGL44(), "the driver should have been held below 4.4");
    // The context is current and works, so it is the version alone that makes the start fail.
    QVERIFY(!renderer->InitializeGL(&RUVO_DEFAULT_RENDER_OPTIONS, "./", &RUVO_DEFAULT_CAMERA));
    QCOMPARE(renderer->Render(), 0.0f);
    // State calls still work without drawing.
    renderer->SetEtaGradientAdd(KxVector3(1, 1, 1));
    // One more than the three default stops, so the edit took effect although nothing can be
    // drawn.
    QCOMPARE(renderer->State().EtaRamp().Count(), 4);
}

int main(int argc, char** argv)
{
    // Comes before the application object and so before this program creates any context.
    RuvoKeepGLDriverResident();
    QGuiApplication app(argc, argv);
    // Made after the application, because its members include a surface and a context, which need
    // one. It is also destroyed first.
    RendererGLTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RendererGLTest.moc"
