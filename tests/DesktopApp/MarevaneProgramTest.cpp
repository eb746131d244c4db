// The Marevane executable itself, as a user starts it: on a virtual X server
// it opens the project named on its command line, echoes it, stays up with
// its window on the screen and ends with status 0 when its window is closed;
// where no OpenGL exists at all it says so and ends before any window.
#include "MarevaneDemoCopy.h"
#include "RuvoKeepGLDriver.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
constexpr int kStartMs = 30000;

// The display the program draws on, as any X client sees it.
class XDisplay
{
public:
    XDisplay() : display(XOpenDisplay(nullptr)) {}
    ~XDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool IsOpen() const { return display != nullptr; }

    // A viewable top-level window whose title contains `part`; 0 when none is.
    Window FindViewable(const QString& part) const
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && Title(children[i]).contains(part))
                found = children[i];
        }
        XFree(children);
        return found;
    }

    // What a window manager sends when the user clicks the close button.
    void AskToClose(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

private:
    QString Title(Window window) const
    {
        XTextProperty property{};
        if (!XGetWMName(display, window, &property) || property.value == nullptr)
            return QString();
        const QString title = QString::fromUtf8(reinterpret_cast<const char*>(property.value));
        XFree(property.value);
        return title;
    }

    Display* display;
};

// The program as its own process, its two outputs kept apart.
class Program
{
public:
    explicit Program(const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning)
        {
            process.kill();
            process.waitForFinished();
        }
    }

    void Start(const QStringList& arguments) { process.start(QStringLiteral(RUVO_MAREVANE_EXE), arguments); }
    QString Output()
    {
        output += QString::fromLocal8Bit(process.readAllStandardOutput());
        return output;
    }
    QString Errors()
    {
        errors += QString::fromLocal8Bit(process.readAllStandardError());
        return errors;
    }

    QProcess process;

private:
    QString output;
    QString errors;
};

// The program's environment: the test's own, with what Mesa and Xlib keep at
// exit suppressed for the leak checker of a sanitizer build. The program
// cannot keep the software driver loaded as the in-process tests do, so the
// loader does: a preloaded library is never unloaded, and its leaks keep
// their module's name.
QProcessEnvironment EnvironmentWith(const QString& name, const QString& value)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LSAN_OPTIONS", "suppressions=" RUVO_GL_LEAK_SUPPRESSIONS);
    const std::string driver = RuvoSoftwareGLDriverPath();
    if (!driver.empty())
    {
        environment.insert("LD_PRELOAD", QString::fromStdString(driver));
        // The sanitizer runtime is then not the first library, which it
        // checks; it works all the same.
        const QString asan = environment.value("ASAN_OPTIONS");
        environment.insert("ASAN_OPTIONS",
                           (asan.isEmpty() ? QString() : asan + ":") + "verify_asan_link_order=0");
    }
    if (!name.isEmpty())
        environment.insert(name, value);
    return environment;
}

} // namespace

class MarevaneProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        folderOwner = std::make_unique<QTemporaryDir>();
        demo = QString::fromStdString(MarevaneTest::CopyDemo(*folderOwner));
    }

    void StartsOnTheDemoStaysUpAndEndsWhenClosed_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("openGL44");
        QTest::newRow("OpenGL 4.4") << QString() << QString() << true;
        QTest::newRow("OpenGL 3.3") << "MESA_GL_VERSION_OVERRIDE"
                                    << "3.3" << false;
    }
    void StartsOnTheDemoStaysUpAndEndsWhenClosed()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, openGL44);
        XDisplay x;
        QVERIFY2(x.IsOpen(), "no X display");
        Program program(EnvironmentWith(variable, value));
        program.Start({demo});
        QVERIFY(program.process.waitForStarted(kStartMs));

        // Start-up echoes each project argument on a line of its own, then opens it.
        QTRY_VERIFY_WITH_TIMEOUT(program.Output().contains(demo + "\n"), kStartMs);
        Window window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = x.FindViewable(" - demo.marev")) != 0, kStartMs);
        QCOMPARE(program.Output().count("OpenGL 4.4 is not Supported.\n"), openGL44 ? 0 : 1);

        // It waits for the user, not for anything else.
        QTest::qWait(500);
        QCOMPARE(program.process.state(), QProcess::Running);

        x.AskToClose(window);
        QVERIFY2(program.process.waitForFinished(kStartMs), qPrintable(program.Errors()));
        QVERIFY2(program.process.exitStatus() == QProcess::NormalExit,
                 qPrintable(program.Errors().right(6000)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.process.exitCode() == 0, qPrintable(program.Errors()));
        QVERIFY2(!program.Errors().contains("Sanitizer"), qPrintable(program.Errors()));
        // What the program printed past its echo reaches the pipe at exit.
        QVERIFY2(program.Output().contains("Opened Project demo.marev."), qPrintable(program.Output()));
    }

    // Without OpenGL of any version the program cannot show its view: it
    // says so, ends with status 0 and never opens the project.
    void WithoutOpenGLItSaysSoAndEnds()
    {
        // Offscreen, Qt draws OpenGL through the X server when there is one.
        QProcessEnvironment environment = EnvironmentWith("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DISPLAY");
        Program program(environment);
        program.Start({demo});
        QVERIFY(program.process.waitForFinished(kStartMs));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        const QString output = program.Output();
        QVERIFY2(output.contains(
                     "OpenGL 4.4 is not Supported.\nOpenGL 3.0 is not Supported. Terminating App...\n"),
                 qPrintable(output));
        QVERIFY2(!output.contains(demo), qPrintable(output));
    }

private:
    std::unique_ptr<QTemporaryDir> folderOwner;
    QString demo;
};

QTEST_GUILESS_MAIN(MarevaneProgramTest)
#include "MarevaneProgramTest.moc"
