// Speed of the renderer at 1280 x 720: the frame time of a 2001 x 2001
// domain with a live water surface (full and interactive detail), the time
// from SetDisplayData with a new grid to the end of the next frame, and a
// 4000 x 4000 domain that must stay interactive. Every frame is waited for
// (glFinish). The reference measured in the same run is a frame that only
// clears.
//
// It needs an OpenGL 4.4 context: without a display run it as
//   xvfb-run -a -s "-screen 0 1600x1200x24 +extension GLX" ./bench_ruvo_renderer
// (software OpenGL is slow: the figures are for comparison, nothing fails).
#include <benchmark/benchmark.h>

#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kStepDegrees = 1.0 / 60.0;

// An open ocean of 4000 m shoaling to land in the east.
float Depth(int i, int n)
{
    const float x = static_cast<float>(i) / static_cast<float>(n - 1);
    return x < 0.8f ? 4000.0f * (1.0f - x / 0.8f) + 50.0f * (x / 0.8f) : 50.0f - 1500.0f * (x - 0.8f);
}

// A 2 m raised-cosine hump of a sixth of the grid's radius in its middle.
std::vector<float> Hump(int n, float shift)
{
    std::vector<float> eta(static_cast<std::size_t>(n) * n, 0.0f);
    const float radius = static_cast<float>(n) / 6.0f;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const float r = std::hypot(static_cast<float>(i - n / 2) - shift, static_cast<float>(j - n / 2));
            if (r < radius)
                eta[static_cast<std::size_t>(j) * n + i] = 1.0f + std::cos(3.14159265f * r / radius);
        }
    return eta;
}

std::string WriteGrid(const std::string& folder, int n)
{
    std::vector<float> depth(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            depth[static_cast<std::size_t>(j) * n + i] = Depth(i, n);
    RuvoUtility::RuvoGridProps props;
    props.nx = props.ny = static_cast<std::uint32_t>(n);
    props.xMin = 140.0;
    props.xMax = 140.0 + n * kStepDegrees;
    props.yMin = 20.0;
    props.yMax = 20.0 + n * kStepDegrees;
    props.dx = props.dy = kStepDegrees;
    props.zMin = -250.0f;
    props.zMax = 4000.0f;
    const std::string base = folder + "/bathymetry" + std::to_string(n);
    if (RuvoUtility::WriteGrid(depth.data(), props, base, RuvoSaveFileType::GRD_Binary) != 0)
        return {};
    return base + "_bin.grd";
}

// One GL context, one 1280 x 720 target and one renderer per grid size.
struct Scene
{
    std::vector<RuvoDomain> domains;
    RuvoRenderer renderer;
};

struct Bench
{
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::string folder;
    std::unique_ptr<Scene> scenes[2];

    bool Start()
    {
        QSurfaceFormat format;
        format.setVersion(4, 4);
        format.setProfile(QSurfaceFormat::CoreProfile);
        context.setFormat(format);
        if (!context.create())
            return false;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return false;
        QOpenGLFramebufferObjectFormat fbo;
        fbo.setAttachment(QOpenGLFramebufferObject::Depth);
        target = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, fbo);
        target->bind();
        context.functions()->glViewport(0, 0, kWidth, kHeight);
        char pattern[] = "/tmp/ruvo_renderer_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        folder = pattern;
        return true;
    }

    Scene* SceneOf(int n)
    {
        std::unique_ptr<Scene>& scene = scenes[n > 2001 ? 1 : 0];
        if (scene)
            return scene.get();
        scene = std::make_unique<Scene>();
        scene->domains.emplace_back(WriteGrid(folder, n));
        scene->renderer.Initialize(&scene->domains, true);
        scene->renderer.DomainAdded(0);
        if (!scene->renderer.InitializeGL(&RUVO_DEFAULT_RENDER_OPTIONS, "./", &RUVO_DEFAULT_CAMERA))
            return nullptr;
        scene->renderer.Resize(kWidth, kHeight);
        scene->renderer.SetDisplayData(0, Hump(n, 0.0f), RuvoRenderOptions::Eta);
        scene->renderer.Render();
        return scene.get();
    }

    ~Bench()
    {
        context.makeCurrent(&surface);
        scenes[0].reset();
        scenes[1].reset();
        target.reset();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

Bench* gBench = nullptr;
double gClearFrameMs = 0.0;

void ClearOnlyFrame(benchmark::State& state)
{
    QOpenGLFunctions* gl = gBench->context.functions();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        gl->glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glFinish();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    gClearFrameMs = total / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = gClearFrameMs;
}

void Frame(benchmark::State& state, int n, bool interactive)
{
    Scene* scene = gBench->SceneOf(n);
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL 4.4 renderer");
        return;
    }
    double total = 0.0;
    for (auto _ : state)
        total += interactive ? scene->renderer.RenderInteractive() : scene->renderer.Render();
    const double ms = total / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = ms;
    if (gClearFrameMs > 0.0)
        state.counters["frame_over_clear_frame"] = ms / gClearFrameMs;
}

// From a new grid handed over to the end of the frame that shows it.
void SnapshotToFrame(benchmark::State& state)
{
    constexpr int n = 2001;
    Scene* scene = gBench->SceneOf(n);
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL 4.4 renderer");
        return;
    }
    const std::vector<float> grids[] = {Hump(n, 40.0f), Hump(n, -40.0f)};
    double total = 0.0;
    double frames = 0.0;
    std::size_t next = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<float> grid = grids[next++ % 2];
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        scene->renderer.SetDisplayData(0, std::move(grid), RuvoRenderOptions::Eta);
        frames += scene->renderer.Render();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    const double ms = total / static_cast<double>(state.iterations());
    state.counters["snapshot_to_frame_ms"] = ms;
    state.counters["frame_ms"] = frames / static_cast<double>(state.iterations());
    if (gClearFrameMs > 0.0)
        state.counters["snapshot_to_frame_over_clear_frame"] = ms / gClearFrameMs;
}
} // namespace

BENCHMARK(ClearOnlyFrame)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Frame, grid2001_full, 2001, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Frame, grid2001_interactive, 2001, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SnapshotToFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Frame, grid4000_full, 4000, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Frame, grid4000_interactive, 4000, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Bench bench;
    if (!bench.Start())
    {
        std::fprintf(stderr, "No OpenGL 4.4 context: run under xvfb-run (see the header of this file)\n");
        return 1;
    }
    gBench = &bench;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gBench = nullptr;
    return 0;
}
