/*
 * Start-up goes in steps: a surface format, the OpenGL probe, the engines with the CUDA probe, the
 * renderer, and last the projects from the command line. RuvoStartup owns the engines and lends
 * the window plain pointers to them, while the engines get pointers to the window's lists. The
 * window therefore has to outlive this object. A factory left empty simply means that its part is
 * not made.
 */
#include "RuvoStartup.h"

#include "Marevane.h"
#include "RuvoEnums.h"
#include "RuvoPaths.h"

#include <QOpenGLContext>

#include <cstring>

QSurfaceFormat RuvoStartupFormat()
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

namespace
{
bool IsAtLeast44(const QSurfaceFormat& f)
{
    // 4.4 and 4.6 pass, 5.0 passes by its major number alone, and 4.3 fails.
    return f.majorVersion() > 4 || (f.majorVersion() == 4 && f.minorVersion() >= 4);
}
} // namespace

// A context of the default format tells what the driver gives; without 4.4
// the program still runs on 3.0, with a view that only clears.
RuvoGLSupport RuvoProbeOpenGL(QSurfaceFormat& format, std::FILE* console)
{
    {
        // No format is set on this probe, so the caller must have installed the default format
        // first. Creation can succeed with a lower version than requested, hence the check of the
        // resulting format.
        QOpenGLContext probe;
        if (probe.create() && IsAtLeast44(probe.format()))
        {
            return RuvoGLSupport::GL44;
        }
    }
    std::fprintf(console, "OpenGL 4.4 is not Supported.\n");
    format.setVersion(3, 0);
    QOpenGLContext lowered;
    lowered.setFormat(format);
    if (!lowered.create())
    {
        std::fprintf(console, "OpenGL 3.0 is not Supported. Terminating App...\n");
        return RuvoGLSupport::None;
    }
    return RuvoGLSupport::GL30;
}

bool RuvoGpuProbeAllowed(bool hostEmulation, const char* variableValue)
{
    // On the emulation an unset variable, "0" and "true" all refuse. The null test comes first
    // because strcmp must not get a null pointer.
    return !hostEmulation || (variableValue != nullptr && std::strcmp(variableValue, "1") == 0);
}

RuvoStartup::RuvoStartup(Marevane& w, RuvoFactories f, bool probeAllowed, std::FILE* out)
    : window(w), factories(std::move(f)), gpuProbeAllowed(probeAllowed), console(out)
{
}

RuvoStartup::~RuvoStartup()
{
    cudaDeviceName.clear();
    // The probe is a raw pointer and goes back through the factory's own delete function.
    if (cudaProbe && factories.deleteCudaEntry)
    {
        factories.deleteCudaEntry(cudaProbe);
    }
    // The resets are written out to fix the order; left to the members, destruction would run in
    // reverse declaration order and take the GPU engine first.
    morvikEngine.reset();
    gpuEngine.reset();
    cpuEngine.reset();
}

void RuvoStartup::CreateEngines()
{
    std::vector<RuvoDomain>* domains = window.GetDomains();
    std::vector<RuvoFaultInput>* faults = window.GetFaults();
    cpuEngine.reset(factories.createCPU ? factories.createCPU(domains, faults) : nullptr);
    morvikEngine.reset(factories.createMorvik ? factories.createMorvik(domains, faults) : nullptr);

    const int code = ProbeCuda();
    switch (code)
    {
    case Cuda_No_Device:
        std::fprintf(console, "Unable to found CUDA device skipping...\n");
        break;
    case Cuda_Device_Incompatible:
        std::fprintf(console, "Device is NOT SM_30 capable. Skipping...\n");
        break;
    case Cuda_Device_Found:
        std::fprintf(console, "Device is SM_30 capable creating GPU simulator...\n");
        // The found code can only come from InitDevice, so cudaProbe is not null here.
        cudaProbe->PrintDeviceInfo();
        gpuEngine.reset(factories.createGPU ? factories.createGPU(domains, faults) : nullptr);
        break;
    default:
        break;
    }
    std::fflush(console);
    // The window learns the outcome whatever the code was, and before any engine is registered.
    window.SetCudaInfo(static_cast<RuvoCudaError>(code), QString::fromStdString(cudaDeviceName));

    const std::pair<RuvoSimulatorI*, RuvoSimulatorType> registrations[] = {
        {cpuEngine.get(), RuvoSimulatorType::CPU_Simulator},
        {morvikEngine.get(), RuvoSimulatorType::Legacy_Simulator},
        {gpuEngine.get(), RuvoSimulatorType::GPU_Simulator},
    };
    // Engines that were not made are skipped, so the window never receives a null one.
    for (const auto& [engine, type] : registrations)
    {
        if (engine)
        {
            window.SetSimulator(engine, static_cast<int>(type));
        }
    }
}

int RuvoStartup::ProbeCuda()
{
    // The probe is made even when probing is not allowed; only InitDevice is skipped, and the
    // destructor still deletes it.
    cudaProbe = factories.createCudaEntry ? factories.createCudaEntry() : nullptr;
    if (!cudaProbe || !gpuProbeAllowed)
    {
        return Cuda_No_Device;
    }
    return cudaProbe->InitDevice(cudaDeviceName);
}

void RuvoStartup::CreateRenderer(bool openGL44)
{
    std::unique_ptr<RuvoRendererI> renderer(factories.createRenderer ? factories.createRenderer() : nullptr);
    if (renderer)
    {
        window.SetRenderer(std::move(renderer), openGL44);
    }
}

void RuvoStartup::OpenProjects(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
    {
        // The program passes its whole argument list, its own name included, so this test has to
        // pass over that entry too.
        if (RuvoUtility::GetFileType(argument) == RuvoFileType::Project_File)
        {
            std::fprintf(console, "%s\n", argument.c_str());
            std::fflush(console);
            window.OpenProjectFile(argument);
        }
    }
}
