/*
 * Turns a render state into a frame: Sync brings the textures level with the scene by comparing
 * version numbers, then one pass draws the terrain and a second the water over it. Heights live in
 * float textures, and no vertex buffers are used: a draw call issues bare vertex numbers, with the
 * grid size, stride and rectangle passed as uniforms. Initialize must succeed before Draw. A frame
 * measures the viewport before it chooses mesh strides, and afterwards resets the state that would
 * disturb the host's own drawing in the shared context.
 */
#include "RuvoGLBackend.h"

#include "RuvoShaders.h"

#include <QOpenGLContext>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
// A water level of 1 m beside a depth of 4 km would not show; the surface is
// lifted this many times more than the relief.
constexpr float kWaterExaggeration = 1000.0f;
// Triangles narrower than a pixel or two add nothing to a height field but
// cost as much as big ones; while the camera moves, detail matters less.
constexpr int kPixelsPerVertex = 2;
constexpr int kPixelsPerVertexMoving = 4;
// The coarsest drawing still shows the shape of a grid.
constexpr int kMinVerticesPerSide = 128;

// Picked by domain index modulo the palette size, so domain 8 has the colour of domain 0.
const glm::vec3 kDomainPalette[] = {
    {0.90f, 0.60f, 0.00f}, {0.35f, 0.70f, 0.90f}, {0.00f, 0.60f, 0.50f}, {0.95f, 0.90f, 0.25f},
    {0.00f, 0.45f, 0.70f}, {0.80f, 0.40f, 0.00f}, {0.80f, 0.60f, 0.70f}, {0.60f, 0.60f, 0.60f},
};

// Strides needed to get from the first sample to the last, rounded up. Ten cells at stride 4 take
// (9 + 3) / 4 = 3 steps; a single cell takes none. There is one more sample than there are steps.
int Steps(int cells, int stride)
{
    return (std::max(cells, 1) - 1 + stride - 1) / stride;
}

} // namespace

// Every factor-th value in both directions, the last row and column kept.
std::vector<float> RuvoGLBackend::Thinned(const std::vector<float>& values, int nx, int ny, int factor,
                                          int& width, int& height)
{
    // Ten columns at factor 4 become four, taken from columns 0, 4, 8 and 9: the std::min below
    // pulls the last one back from 12 to the edge. The last interval can therefore be shorter than
    // the others.
    width = Steps(nx, factor) + 1;
    height = Steps(ny, factor) + 1;
    std::vector<float> thinned(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int j = 0; j < height; ++j)
    {
        const std::size_t source = static_cast<std::size_t>(std::min(j * factor, ny - 1)) * nx;
        for (int i = 0; i < width; ++i)
            thinned[static_cast<std::size_t>(j) * width + i] = values[source + std::min(i * factor, nx - 1)];
    }
    return thinned;
}
RuvoGLBackend::~RuvoGLBackend()
{
    // The QPointer turns null when Qt destroys the context, and it is null until Initialize has
    // loaded the GL functions. Without this test the deletes could call unloaded functions or hit
    // unrelated objects that bear the same names in another context.
    if (context && QOpenGLContext::currentContext() == context)
        ReleaseAll();
}

bool RuvoGLBackend::Initialize()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current == nullptr)
    {
        std::fprintf(stderr, "Renderer: no OpenGL context is current\n");
        return false;
    }
    if (!gl.initializeOpenGLFunctions())
    {
        const QSurfaceFormat format = current->format();
        std::fprintf(stderr, "Renderer: OpenGL 4.4 core is needed; the context gives %d.%d\n",
                     format.majorVersion(), format.minorVersion());
        return false;
    }
    // Set only after the functions are loaded, because the destructor takes a non-null context as
    // leave to call them.
    context = current;
    terrainProgram = BuildProgram(RuvoShaders::Terrain(), "terrain");
    waterProgram = BuildProgram(RuvoShaders::Water(), "water");
    if (terrainProgram == 0 || waterProgram == 0)
    {
        // Frees whichever program did build. The context stays set, so the destructor may run
        // ReleaseAll again, by then with nothing but zero names.
        ReleaseAll();
        return false;
    }
    terrainUniforms = FindUniforms(terrainProgram);
    waterUniforms = FindUniforms(waterProgram);
    // The core profile refuses to draw without a bound vertex array, even when no attribute is
    // read from it.
    gl.glGenVertexArrays(1, &emptyVertexArray);
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Upload divides by this, so it must not stay 0 if the query writes nothing.
    maxTextureSize = std::max(maxTextureSize, 64);
    return true;
}

bool RuvoGLBackend::CompileStage(GLuint shader, const char* name)
{
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zero byte, so that printing the log with %s ends even when the driver reports a
    // length of 0.
    std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    std::fprintf(stderr, "Renderer: the %s shader does not compile:\n%s\n", name, log.data());
    return false;
}

// Returns 0 on failure, with the log already printed and nothing left allocated. Linking is tried
// only when both stages compiled, so a compile error is not followed by a link error that merely
// repeats it.
GLuint RuvoGLBackend::BuildProgram(const RuvoShaders::Program& source, const char* name)
{
    const GLuint stages[] = {gl.glCreateShader(GL_VERTEX_SHADER), gl.glCreateShader(GL_FRAGMENT_SHADER)};
    const char* sources[] = {source.vertex.c_str(), source.fragment.c_str()};
    bool compiled = true;
    for (int s = 0; s < 2; ++s)
    {
        gl.glShaderSource(stages[s], 1, &sources[s], nullptr);
        // CompileStage stands left of && so that the second stage is compiled, and its errors
        // reported, even when the first has failed.
        compiled = CompileStage(stages[s], name) && compiled;
    }
    GLuint program = gl.glCreateProgram();
    for (GLuint stage : stages)
        gl.glAttachShader(program, stage);
    GLint linked = GL_FALSE;
    if (compiled)
    {
        gl.glLinkProgram(program);
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    if (compiled && linked != GL_TRUE)
    {
        char log[4096] = {};
        gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "Renderer: the %s program does not link:\n%s\n", name, log);
    }
    // A linked program keeps its executable without its shader objects. Deleting an attached
    // shader only marks it, hence the detach first.
    for (GLuint stage : stages)
    {
        gl.glDetachShader(program, stage);
        gl.glDeleteShader(stage);
    }
    if (linked != GL_TRUE)
    {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

// A name that a program does not use yields -1, and glUniform calls silently ignore that location.
// This lets both programs share one struct and the same setter methods.
RuvoGLBackend::Uniforms RuvoGLBackend::FindUniforms(GLuint program)
{
    auto at = [&](const char* name) { return gl.glGetUniformLocation(program, name); };
    Uniforms u;
    u.gridSize = at("gridSize");
    u.stride = at("stride");
    u.worldRect = at("worldRect");
    u.verticalScale = at("verticalScale");
    u.depthMultiplier = at("depthMultiplier");
    u.surfaceMultiplier = at("surfaceMultiplier");
    u.viewProjection = at("viewProjection");
    u.rampColours = at("rampColours");
    u.rampCount = at("rampCount");
    u.rampMin = at("rampMin");
    u.rampInverse = at("rampInverse");
    u.renderMode = at("renderMode");
    u.domainColour = at("domainColour");
    u.coveredRects = at("coveredRects");
    u.coveredCount = at("coveredCount");
    u.waterScale = at("waterScale");
    u.waterLevel = at("waterLevel");
    u.needsNormals = at("needsNormals");
    return u;
}

void RuvoGLBackend::Resize(int width, int height)
{
    viewportWidth = std::max(width, 1);
    viewportHeight = std::max(height, 1);
}

// The longer viewport side sets the vertex limit, and the longer grid side is divided by it,
// rounding up. A 2000 x 1500 grid in a 1600 x 900 viewport has a limit of 800 and stride 3 at
// rest, and a limit of 400 and stride 5 while moving. One stride serves both directions. Small
// viewports fall back on kMinVerticesPerSide.
int RuvoGLBackend::MeshStride(int nx, int ny, int width, int height, bool interactive)
{
    const int pixels = std::max({width, height, 1});
    const int limit =
        std::max(pixels / (interactive ? kPixelsPerVertexMoving : kPixelsPerVertex), kMinVerticesPerSide);
    const int longest = std::max({nx, ny, 1});
    return std::max(1, (longest + limit - 1) / limit);
}

void RuvoGLBackend::Upload(GLuint& texture, int& width, int& height, const std::vector<float>& values,
                           const RuvoUtility::RuvoGridProps& grid)
{
    const int nx = static_cast<int>(grid.nx);
    const int ny = static_cast<int>(grid.ny);
    // The smallest whole factor that makes the longer side fit: 20000 columns with a limit of
    // 16384 give factor 2 and a texture 10001 wide. Both sides are thinned alike. The values must
    // hold nx * ny floats, as the scene ensures before it stores them.
    const int factor = std::max(1, (std::max(nx, ny) + maxTextureSize - 1) / maxTextureSize);
    int w = nx;
    int h = ny;
    std::vector<float> thinned;
    if (factor > 1)
        thinned = Thinned(values, nx, ny, factor, w, h);
    const float* data = factor > 1 ? thinned.data() : values.data();
    // A texture of the right size is refilled in place; only a new size
    // allocates, since immutable storage cannot be resized.
    if (texture == 0 || w != width || h != height)
    {
        if (texture != 0)
            gl.glDeleteTextures(1, &texture);
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, w, h);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        width = w;
        height = h;
    }
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of floats are multiples of 4 bytes, so this alignment reads them without padding. It is
    // set here because the host shares the context and may have left another value.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, data);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

// GPU slots are matched to scene entries by index alone. When an insertion or removal shifts the
// entries, the versions at an index no longer agree and the data is uploaded again.
void RuvoGLBackend::Sync(const RuvoRenderState& state)
{
    const RuvoRenderScene& scene = state.Scene();
    domains.resize(static_cast<std::size_t>(scene.Count()));
    for (int i = 0; i < scene.Count(); ++i)
    {
        const RuvoSceneDomain& entry = scene.At(i);
        GpuDomain& gpu = domains[static_cast<std::size_t>(i)];
        if (gpu.bathymetryVersion != entry.bathymetryVersion)
        {
            // Recorded even when there is nothing to draw, so that a blank domain is not examined
            // again until its data changes. Its old texture may remain; the flag is what keeps it
            // from being drawn.
            gpu.bathymetryVersion = entry.bathymetryVersion;
            gpu.hasBathymetry = entry.Drawable();
            if (gpu.hasBathymetry)
                Upload(gpu.bathymetry, gpu.width, gpu.height, entry.bathymetry, entry.grid);
        }
        if (gpu.snapshotVersion != entry.snapshotVersion)
        {
            gpu.snapshotVersion = entry.snapshotVersion;
            gpu.hasSnapshot = entry.HasSnapshot();
            if (gpu.hasSnapshot)
                Upload(gpu.snapshot, gpu.snapshotWidth, gpu.snapshotHeight, entry.snapshot, entry.grid);
        }
    }
}

// Acts on the program in use, so glUseProgram must come first. The stops are handed over as one
// packed array, which requires KxVector3 to be exactly three consecutive floats.
void RuvoGLBackend::SetRamp(const Uniforms& u, const RuvoColourRamp& ramp)
{
    const auto& stops = ramp.Stops();
    const int count = std::min(ramp.Count(), RuvoShaders::kMaxRampStops);
    gl.glUniform3fv(u.rampColours, count, &stops.front().x);
    gl.glUniform1i(u.rampCount, count);
    gl.glUniform1f(u.rampMin, ramp.Min());
    gl.glUniform1f(u.rampInverse, ramp.InverseRange());
}

void RuvoGLBackend::SetCommonUniforms(const Uniforms& u, const RuvoRenderState& state,
                                      const glm::mat4& viewProjection)
{
    // glm stores matrices by column, as GL expects, hence no transpose.
    gl.glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    gl.glUniform1f(u.verticalScale, state.Scene().VerticalScale());
    gl.glUniform1f(u.depthMultiplier, state.DepthMultiplier());
    gl.glUniform1f(u.surfaceMultiplier, state.SurfaceMultiplier());
    gl.glUniform1i(u.renderMode, static_cast<int>(state.RenderMode()));
    gl.glUniform1i(u.needsNormals, state.RenderMode() == RuvoRenderMode::Gradient ? GL_FALSE : GL_TRUE);
}

// Draws one domain as a stack of triangle strips, one instance per step between mesh rows and two
// vertices per mesh column. A 10 x 10 texture at stride 4 gives 4 columns and 3 strips, so 3
// instances of 8 vertices. The caller must have bound the textures and the program that the
// uniforms belong to.
void RuvoGLBackend::DrawDomain(const Uniforms& u, const RuvoRenderState& state, int index,
                               const GpuDomain& gpu, bool interactive, bool waterPass)
{
    const RuvoRenderScene& scene = state.Scene();
    const RuvoWorldRect rect = scene.WorldRect(index);
    // Uses the texture's size, not the grid's, so the stride comes on top of any thinning done by
    // Upload.
    const int stride = MeshStride(gpu.width, gpu.height, pixelsWide, pixelsHigh, interactive);
    gl.glUniform2i(u.gridSize, gpu.width, gpu.height);
    gl.glUniform1i(u.stride, stride);
    gl.glUniform4f(u.worldRect, rect.x0, rect.y0, rect.x1, rect.y1);
    const glm::vec3& colour = kDomainPalette[static_cast<std::size_t>(index) % std::size(kDomainPalette)];
    gl.glUniform3f(u.domainColour, colour.x, colour.y, colour.z);

    // Four floats per rectangle of a finer domain that draws over this one. Once the uniform array
    // is full, further rectangles are left out.
    std::vector<float> covered;
    for (int finer : scene.CoveringDomains(index))
    {
        // Water of a coarser domain still shows where a finer one has none.
        const bool drawsOver = !waterPass || scene.At(finer).HasSnapshot();
        if (!drawsOver || covered.size() >= 4u * RuvoShaders::kMaxCoveredRects)
            continue;
        const RuvoWorldRect r = scene.WorldRect(finer);
        covered.insert(covered.end(), {r.x0, r.y0, r.x1, r.y1});
    }
    const GLsizei coveredCount = static_cast<GLsizei>(covered.size() / 4);
    if (coveredCount > 0)
        gl.glUniform4fv(u.coveredRects, coveredCount, covered.data());
    // Set even when it is 0, because uniforms keep their value and the previous domain's count
    // would otherwise still apply.
    gl.glUniform1i(u.coveredCount, coveredCount);

    const int columns = Steps(gpu.width, stride) + 1;
    const int strips = Steps(gpu.height, stride);
    // A grid with a single row or column spans no triangles.
    if (columns > 1 && strips > 0)
        gl.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 2 * columns, strips);
}

float RuvoGLBackend::Draw(const RuvoRenderState& state, bool interactive)
{
    const auto start = std::chrono::steady_clock::now();
    // Must precede both passes, which loop over the slots it sizes and read the flags it sets.
    Sync(state);

    // Must precede DrawDomain, which derives the mesh stride from the pixel size found here.
    UseHostViewport();
    gl.glClearColor(0.08f, 0.09f, 0.12f, 1.0f);
    gl.glClearDepth(1.0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    // With equality allowed, water at exactly the depth of the terrain replaces it, as the water
    // pass comes second.
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glPolygonMode(GL_FRONT_AND_BACK, state.Wireframe() ? GL_LINE : GL_FILL);
    gl.glBindVertexArray(emptyVertexArray);

    const RuvoCameraRig& rig = state.CameraRig();
    // Applied right to left: world to view, then view to clip space.
    const glm::mat4 viewProjection = rig.Projection() * rig.View();

    gl.glUseProgram(terrainProgram);
    SetCommonUniforms(terrainUniforms, state, viewProjection);
    SetRamp(terrainUniforms, state.BathyRamp());
    for (int i = 0; i < static_cast<int>(domains.size()); ++i)
    {
        const GpuDomain& gpu = domains[static_cast<std::size_t>(i)];
        if (!gpu.hasBathymetry)
            continue;
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, gpu.bathymetry);
        DrawDomain(terrainUniforms, state, i, gpu, interactive, false);
    }

    gl.glUseProgram(waterProgram);
    SetCommonUniforms(waterUniforms, state, viewProjection);
    SetRamp(waterUniforms, state.EtaRamp());
    // For an outermost domain 1000 km wide the vertical scale is 0.00001 per metre. With an eta
    // multiplier of 1 the water scale is 0.01, so 1 m of water level counts as much as 1 km of
    // relief before its own multiplier.
    gl.glUniform1f(waterUniforms.waterScale,
                   state.Scene().VerticalScale() * state.EtaMultiplier() * kWaterExaggeration);
    for (int i = 0; i < static_cast<int>(domains.size()); ++i)
    {
        const GpuDomain& gpu = domains[static_cast<std::size_t>(i)];
        // A snapshot thinned differently from its bathymetry would misalign.
        if (!gpu.hasBathymetry || !gpu.hasSnapshot || gpu.snapshotWidth != gpu.width ||
            gpu.snapshotHeight != gpu.height)
            continue;
        gl.glUniform1i(waterUniforms.waterLevel,
                       state.Scene().At(i).snapshotType == RuvoRenderOptions::Eta ? GL_TRUE : GL_FALSE);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, gpu.bathymetry);
        gl.glActiveTexture(GL_TEXTURE1);
        // Bathymetry goes to unit 0 and the snapshot to unit 1. No uniform assigns these units
        // here, so the samplers in the shaders have to agree with them.
        gl.glBindTexture(GL_TEXTURE_2D, gpu.snapshot);
        DrawDomain(waterUniforms, state, i, gpu, interactive, true);
    }

    RestoreState();
    // GL calls return before the GPU has done the work. Waiting here makes the time cover uploads
    // and drawing, not just the issuing of commands.
    gl.glFinish();
    const std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void RuvoGLBackend::UseHostViewport()
{
    // The host sets the viewport in device pixels (a high-density screen has
    // more of them than the view's size); only a host that set none gets the
    // size given to Resize.
    GLint viewport[4] = {0, 0, 0, 0};
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    // A view 800 wide on a screen with two device pixels per unit usually arrives as a viewport of
    // 1600, and the mesh is refined to match. Each side falls back on its own.
    pixelsWide = viewport[2] > 0 ? viewport[2] : viewportWidth;
    pixelsHigh = viewport[3] > 0 ? viewport[3] : viewportHeight;
    if (viewport[2] <= 0 || viewport[3] <= 0)
        gl.glViewport(0, 0, pixelsWide, pixelsHigh);
}

void RuvoGLBackend::RestoreState()
{
    // The caller composes its own drawing in the same context afterwards.
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Unit 1 is cleared first so that unit 0, the GL default, is left active.
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    gl.glDisable(GL_DEPTH_TEST);
}

// Needs the context current. GL ignores deletion of the name 0, so slots without textures and
// programs that failed to build need no test. Resetting the names makes a second call do nothing.
void RuvoGLBackend::ReleaseAll()
{
    for (GpuDomain& gpu : domains)
    {
        gl.glDeleteTextures(1, &gpu.bathymetry);
        gl.glDeleteTextures(1, &gpu.snapshot);
    }
    domains.clear();
    if (emptyVertexArray != 0)
        gl.glDeleteVertexArrays(1, &emptyVertexArray);
    gl.glDeleteProgram(terrainProgram);
    gl.glDeleteProgram(waterProgram);
    emptyVertexArray = terrainProgram = waterProgram = 0;
}
