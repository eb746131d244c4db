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
#include <QSurfaceFormat>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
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
    QSurfaceFormat format = RuvoStartupFormat();
    QSurfaceFormat::setDefaultFormat(format);
    const RuvoGLSupport gl = RuvoProbeOpenGL(format);
    if (gl == RuvoGLSupport::None)
    {
        return 0;
    }
    const bool openGL44 = gl == RuvoGLSupport::GL44;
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
