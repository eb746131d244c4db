#pragma once

#include "RuvoRenderState.h"
#include "RuvoShaders.h"

#include <QOpenGLFunctions_4_4_Core>
#include <QPointer>

#include <cstdint>
#include <vector>

class QOpenGLContext;

// Draws a RuvoRenderState with OpenGL 4.4 core. Every method runs with the
// context of Initialize current, except the destructor, which frees the GL
// objects only when that context is current and still alive.
class RuvoGLBackend
{
public:
    RuvoGLBackend() = default;
    ~RuvoGLBackend();
    RuvoGLBackend(const RuvoGLBackend&) = delete;
    RuvoGLBackend& operator=(const RuvoGLBackend&) = delete;

    // False, with the reason on standard error, when the context lacks
    // OpenGL 4.4 core or a shader does not build.
    bool Initialize();
    void Resize(int width, int height);
    // Uploads what changed, draws a frame into the current viewport and
    // waits for it; milliseconds. An interactive frame draws coarser meshes.
    float Draw(const RuvoRenderState& state, bool interactive);

    // How many grid steps one mesh step spans, for a grid drawn into a
    // viewport: no more vertices per side than the viewport has pixels.
    static int MeshStride(int nx, int ny, int viewportWidth, int viewportHeight, bool interactive);
    // Every factor-th value of a grid in both directions, the last row and
    // column kept: a grid wider than the largest texture is stored so.
    static std::vector<float> Thinned(const std::vector<float>& values, int nx, int ny, int factor,
                                      int& width, int& height);

private:
    // One domain's textures, and the versions of the state they hold.
    struct GpuDomain
    {
        GLuint bathymetry = 0;
        GLuint snapshot = 0;
        int width = 0; // texels, after thinning a grid wider than a texture
        int height = 0;
        int snapshotWidth = 0;
        int snapshotHeight = 0;
        std::uint64_t bathymetryVersion = 0;
        std::uint64_t snapshotVersion = 0;
        bool hasBathymetry = false;
        bool hasSnapshot = false;
    };

    struct Uniforms
    {
        GLint gridSize = -1, stride = -1, worldRect = -1, verticalScale = -1;
        GLint depthMultiplier = -1, surfaceMultiplier = -1, viewProjection = -1;
        GLint rampColours = -1, rampCount = -1, rampMin = -1, rampInverse = -1;
        GLint renderMode = -1, domainColour = -1, coveredRects = -1, coveredCount = -1;
        GLint waterScale = -1, waterLevel = -1, needsNormals = -1;
    };

    GLuint BuildProgram(const RuvoShaders::Program& source, const char* name);
    bool CompileStage(GLuint shader, const char* name);
    Uniforms FindUniforms(GLuint program);
    void Sync(const RuvoRenderState& state);
    void Upload(GLuint& texture, int& width, int& height, const std::vector<float>& values,
                const RuvoUtility::RuvoGridProps& grid);
    void SetCommonUniforms(const Uniforms& u, const RuvoRenderState& state, const glm::mat4& viewProjection);
    void SetRamp(const Uniforms& u, const RuvoColourRamp& ramp);
    void DrawDomain(const Uniforms& u, const RuvoRenderState& state, int index, const GpuDomain& gpu,
                    bool interactive, bool waterPass);
    void ReleaseAll();
    void UseHostViewport();
    void RestoreState();

    QOpenGLFunctions_4_4_Core gl;
    QPointer<QOpenGLContext> context;
    GLuint terrainProgram = 0;
    GLuint waterProgram = 0;
    Uniforms terrainUniforms;
    Uniforms waterUniforms;
    GLuint emptyVertexArray = 0;
    GLint maxTextureSize = 0;
    int viewportWidth = 1; // the view's size, from Resize
    int viewportHeight = 1;
    int pixelsWide = 1; // the viewport drawn into, in device pixels
    int pixelsHigh = 1;
    std::vector<GpuDomain> domains;
};
