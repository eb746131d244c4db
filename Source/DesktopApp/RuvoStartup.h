#pragma once

#include "RuvoCudaI.h"
#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoRendererI.h"
#include "RuvoSimulatorI.h"

#include <QSurfaceFormat>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Marevane;

// The engine libraries' and the renderer's entry points as start-up calls
// them. The program fills them with the linked factories; tests with
// stand-ins.
struct RuvoFactories
{
    using EngineFactory =
        std::function<RuvoSimulatorI*(std::vector<RuvoDomain>*, std::vector<RuvoFaultInput>*)>;
    EngineFactory createCPU;
    EngineFactory createMorvik;
    EngineFactory createGPU;
    std::function<RuvoCudaI*()> createCudaEntry;
    std::function<void(RuvoCudaI*)> deleteCudaEntry;
    std::function<RuvoRendererI*()> createRenderer;
};

// The program's default surface format: 8-bit colour and alpha, a 32-bit
// depth buffer, double-buffered OpenGL 4.4 core.
QSurfaceFormat RuvoStartupFormat();

enum class RuvoGLSupport
{
    GL44,
    GL30, // the view only clears
    None, // the program cannot run
};

// Probes the OpenGL the driver gives for the format; without 4.4 the format
// is lowered to 3.0. Says on the console what is missing.
RuvoGLSupport RuvoProbeOpenGL(QSurfaceFormat& format, std::FILE* console = stdout);

// The GPU engine of a default build runs its kernels on a host emulation of
// the CUDA runtime, hundreds of times slower than the CPU engine: offered only
// when this variable is "1".
constexpr const char* RUVO_GPU_EMULATION_VARIABLE = "MAREVANE_GPU_EMULATION";

// Whether the probe may report a device: always on the real CUDA runtime, on
// the host emulation only when the user asked for it.
bool RuvoGpuProbeAllowed(bool hostEmulation, const char* variableValue);

// What start-up makes after the main window and owns until teardown: the
// engines, the CUDA probe and, until the window takes it, the renderer.
// Destroying it is teardown: the probe goes, then the engines (second CPU,
// GPU, CPU), each stopping and joining a run still going, while the window
// and its lists still exist.
class RuvoStartup
{
public:
    RuvoStartup(Marevane& window, RuvoFactories factories, bool gpuProbeAllowed, std::FILE* console = stdout);
    ~RuvoStartup();
    RuvoStartup(const RuvoStartup&) = delete;
    RuvoStartup& operator=(const RuvoStartup&) = delete;

    // Creates the engines and the probe and registers them with the window.
    void CreateEngines();
    // Hands the renderer, when one is made, to the window.
    void CreateRenderer(bool openGL44);
    // Opens, in order, every argument that names a project file, echoing each.
    void OpenProjects(const std::vector<std::string>& arguments);

    bool HasGpuEngine() const { return gpuEngine != nullptr; }

private:
    int ProbeCuda();

    Marevane& window;
    RuvoFactories factories;
    bool gpuProbeAllowed;
    std::FILE* console;
    std::string cudaDeviceName;
    RuvoCudaI* cudaProbe = nullptr;
    std::unique_ptr<RuvoSimulatorI> cpuEngine;
    std::unique_ptr<RuvoSimulatorI> morvikEngine;
    std::unique_ptr<RuvoSimulatorI> gpuEngine;
};
