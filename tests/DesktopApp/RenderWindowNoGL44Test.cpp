#include "RuvoGLTestSupport.h"
#include "RuvoKeepGLDriver.h"
#include "RuvoRenderWindow.h"
#include "RuvoRendererExports.h"

#include <QApplication>
#include <QtTest>

// The program on a machine whose OpenGL stops short of 4.4 (the test runs
// with the driver capped at 3.3): the view says so once and only clears.
class RenderWindowNoGL44Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { RuvoUtility::RegisterViewMetaTypes(); }

    void theViewOnlyClearsToBlack()
    {
        const bool openGL44 = RuvoContextHasGL44();
        QVERIFY2(!openGL44, "the driver offers OpenGL 4.4; this test needs it capped below");

        std::vector<RuvoDomain> domains;
        std::unique_ptr<RuvoRendererI> renderer(CreateRenderer());
        QVERIFY(renderer != nullptr);
        renderer->Initialize(&domains, openGL44);
        RuvoRenderWindow window;
        window.SetRenderer(std::move(renderer), openGL44);
        window.resize(160, 120);
        RuvoCapturedStdout out;

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grabFramebuffer();

        RuvoSaveArtifact(image, "render_window_without_gl44");
        QVERIFY(out.Contains("Unable to Init Renderer.\n"));
        QVERIFY(!out.Contains("Renderer Init Successfull"));
        QVERIFY(RuvoAllBlack(image));

        // The renderer still follows the options; the mouse stays away from it.
        window.SetEtaGradientAdd(Qt::white);
        window.ResetCamera();
        QTest::mouseClick(&window, Qt::LeftButton);
        QVERIFY(RuvoAllBlack(window.grabFramebuffer()));
    }
};

int main(int argc, char** argv)
{
    RuvoKeepGLDriverResident();
    RuvoRequestGL44Core();
    QApplication app(argc, argv);
    RenderWindowNoGL44Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "RenderWindowNoGL44Test.moc"
