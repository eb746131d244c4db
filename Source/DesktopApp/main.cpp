// The desktop program: prepares desktop OpenGL, builds the main window,
// creates the engines, the CUDA probe and the renderer, opens the projects
// named on the command line and runs until the window closes.
#include "Marevane.h"
#include "RuvoGpuExports.h"
#include "RuvoRendererExports.h"
#include "RuvoSimulatorCPUExports.h"
#include "RuvoSimulatorGPUExports.h"
#include "RuvoSimulatorMorvikExports.h"
#include "RuvoStartup.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
QSurfaceFormat StartupFormat()
{
    QSurfaceFormat format;
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(32);
    format.setStencilBufferSize(0);
    format.setSamples(1);
    format.setVersion(4, 4);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    format.setStereo(false);
    format.setOption(QSurfaceFormat::ResetNotification, true);
    format.setOption(QSurfaceFormat::DebugContext, false);
    return format;
}

bool IsAtLeast44(const QSurfaceFormat& f)
{
    return f.majorVersion() > 4 || (f.majorVersion() == 4 && f.minorVersion() >= 4);
}

enum class GLSupport
{
    GL44,
    GL30,
    None,
};

// A context of the default format tells what the driver gives; without 4.4
// the program still runs on 3.0, with a view that only clears.
GLSupport ProbeOpenGL(QSurfaceFormat& format)
{
    {
        QOpenGLContext probe;
        if (probe.create() && IsAtLeast44(probe.format()))
        {
            return GLSupport::GL44;
        }
    }
    std::printf("OpenGL 4.4 is not Supported.\n");
    format.setVersion(3, 0);
    QOpenGLContext lowered;
    lowered.setFormat(format);
    if (!lowered.create())
    {
        std::printf("OpenGL 3.0 is not Supported. Terminating App...\n");
        return GLSupport::None;
    }
    return GLSupport::GL30;
}

RuvoFactories LinkedFactories()
{
    RuvoFactories f;
    f.createCPU = &CreateCPUSimulator;
    f.createMorvik = &CreateMorvikSimulator;
    f.createGPU = &CreateCudaSimulator;
    f.createCudaEntry = &CreateCudaEntry;
    f.deleteCudaEntry = &DeleteCudaEntry;
    f.createRenderer = &CreateRenderer;
    return f;
}

#ifdef RUVO_GPU_HOST_EMULATION
constexpr bool kGpuHostEmulation = true;
#else
constexpr bool kGpuHostEmulation = false;
#endif
} // namespace

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QApplication app(argc, argv);
    QSurfaceFormat format = StartupFormat();
    QSurfaceFormat::setDefaultFormat(format);
    const GLSupport gl = ProbeOpenGL(format);
    if (gl == GLSupport::None)
    {
        return 0;
    }
    const bool openGL44 = gl == GLSupport::GL44;
    std::fflush(stdout);

    Marevane window;
    int status = 0;
    {
        RuvoStartup startup(window, LinkedFactories(),
                            RuvoGpuProbeAllowed(kGpuHostEmulation, std::getenv(RUVO_GPU_EMULATION_VARIABLE)));
        startup.CreateEngines();
        startup.CreateRenderer(openGL44);
        window.show();
        startup.OpenProjects(std::vector<std::string>(argv, argv + argc));
        status = app.exec();
    }
    return status;
}
