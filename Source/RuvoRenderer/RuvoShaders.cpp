/*
 * Assembles the GLSL sources of two programs, one for the terrain and one for the water surface.
 * Each stage is a shared prefix followed by its own main, so both programs place vertices and
 * colour fragments by the same rules. Vertices need no attributes: meshCell turns the vertex and
 * instance numbers into a grid cell, whose values are then fetched from the textures. With stride
 * 4, vertex 5 of instance 2 is mesh point (2, 3) and cell (8, 12), held to the last row and column
 * so that the mesh ends on the grid's edge.
 */
#include "RuvoShaders.h"

#include <string>

namespace
{
// What both vertex stages share: where a mesh vertex lies on the grid and in
// the world, values read without letting NaN or infinity into a position,
// and the ground's height from a depth (positive down).
const char* const kVertexCommon = R"(#version 440 core
layout(binding = 0) uniform sampler2D bathymetry;
layout(binding = 1) uniform sampler2D snapshot;
uniform ivec2 gridSize;
uniform int stride;
uniform vec4 worldRect;
uniform float verticalScale;
uniform float depthMultiplier;
uniform float surfaceMultiplier;
uniform mat4 viewProjection;
// Only the lit modes need the slope; the ramp mode skips its four reads.
uniform bool needsNormals;

bool isFiniteValue(float v)
{
    return (floatBitsToUint(v) & 0x7f800000u) != 0x7f800000u;
}

float fetchValue(sampler2D grid, ivec2 cell)
{
    float v = texelFetch(grid, clamp(cell, ivec2(0), gridSize - 1), 0).r;
    return isFiniteValue(v) ? v : 0.0;
}

float groundHeight(ivec2 cell)
{
    float depth = fetchValue(bathymetry, cell);
    return -depth * verticalScale * (depth > 0.0 ? depthMultiplier : surfaceMultiplier);
}

ivec2 meshCell()
{
    ivec2 mesh = ivec2(gl_VertexID >> 1, gl_InstanceID + (gl_VertexID & 1));
    return min(mesh * stride, gridSize - 1);
}

vec2 worldPlace(ivec2 cell)
{
    vec2 last = vec2(max(gridSize - 1, ivec2(1)));
    return mix(worldRect.xy, worldRect.zw, vec2(cell) / last);
}

// Central differences over one mesh step, in world units.
vec3 slopeNormal(float left, float right, float down, float up)
{
    vec2 step = (worldRect.zw - worldRect.xy) / vec2(max(gridSize - 1, ivec2(1))) * float(stride);
    float dzdx = (right - left) / max(2.0 * step.x, 1e-12);
    float dzdy = (up - down) / max(2.0 * step.y, 1e-12);
    return normalize(vec3(-dzdx, -dzdy, 1.0));
}

// The normal of the surface that height() describes, at a cell; straight up
// where the mode draws no light. A macro, as GLSL passes no functions.
#define SURFACE_NORMAL(height, cell)                                                                       \
    (needsNormals ? slopeNormal(height((cell) - ivec2(stride, 0)), height((cell) + ivec2(stride, 0)),      \
                                height((cell) - ivec2(0, stride)), height((cell) + ivec2(0, stride)))      \
                  : vec3(0.0, 0.0, 1.0))
)";

// What both fragment stages share: the ramp, the shading and the cut-out
// under finer domains that are drawn over this one.
const char* const kFragmentCommon = R"(#version 440 core
uniform vec3 rampColours[32];
uniform int rampCount;
uniform float rampMin;
uniform float rampInverse;
uniform int renderMode;
uniform vec3 domainColour;
uniform vec4 coveredRects[32];
uniform int coveredCount;

vec3 rampColour(float value)
{
    float t = rampInverse == 0.0 ? (value >= rampMin ? 1.0 : 0.0)
                                 : clamp((value - rampMin) * rampInverse, 0.0, 1.0);
    float along = t * float(rampCount - 1);
    int below = min(int(along), rampCount - 1);
    int above = min(below + 1, rampCount - 1);
    return mix(rampColours[below], rampColours[above], along - float(below));
}

float lambert(vec3 normal)
{
    vec3 light = normalize(vec3(-0.4, 0.5, 0.75));
    return 0.25 + 0.75 * max(dot(normalize(normal), light), 0.0);
}

// The colour of a fragment in the current render mode: the ramp's, a neutral
// colour lit by the surface's slope, or the domain's own colour lit so.
vec3 modeColour(float value, vec3 normal, vec3 neutral, vec3 tint)
{
    if (renderMode == 1)
        return neutral * lambert(normal);
    if (renderMode == 2)
        return tint * lambert(normal);
    return rampColour(value);
}

bool underFinerDomain(vec2 place)
{
    for (int i = 0; i < coveredCount; ++i)
    {
        vec4 r = coveredRects[i];
        if (place.x > r.x && place.x < r.z && place.y > r.y && place.y < r.w)
            return true;
    }
    return false;
}
)";

// Depth is positive down, so the height changes sign: with a vertical scale of 0.001, depth 100
// and a depth multiplier of 2 give z -0.2, while depth -50 and a surface multiplier of 3 give
// +0.15. depthValue carries the unscaled depth, so the multipliers change the relief but not the
// ramp colours. The out names must match the in names of the fragment stage.
const char* const kTerrainVertexMain = R"(
out vec3 worldPosition;
out float depthValue;
out vec3 surfaceNormal;

void main()
{
    ivec2 cell = meshCell();
    float z = groundHeight(cell);
    worldPosition = vec3(worldPlace(cell), z);
    depthValue = fetchValue(bathymetry, cell);
    surfaceNormal = SURFACE_NORMAL(groundHeight, cell);
    gl_Position = viewProjection * vec4(worldPosition, 1.0);
}
)";

// The cut-out test compares strictly, so fragments exactly on a finer domain's edge are still
// drawn. The ramp blends neighbouring stops: with 3 stops, a value three quarters of the way from
// minimum to maximum lands at 1.5, halfway between stops 1 and 2. A rampInverse of 0 turns the
// ramp into a step at rampMin.
const char* const kTerrainFragmentMain = R"(
in vec3 worldPosition;
in float depthValue;
in vec3 surfaceNormal;
out vec4 fragmentColour;

void main()
{
    if (underFinerDomain(worldPosition.xy))
        discard;
    fragmentColour = vec4(modeColour(depthValue, surfaceNormal, vec3(0.8), domainColour), 1.0);
}
)";

// The raw value is read apart from fetchValue, which turns NaN into 0 and would make an unknown
// cell look like calm water. A water level is wet where level plus depth is above zero: on land at
// depth -0.3, level 0.5 is wet and 0.2 is dry. Other fields count as wet wherever the depth is
// positive. Taking the larger of water and ground height keeps the surface from dropping below the
// terrain at dry cells, which share triangles with wet ones.
const char* const kWaterVertexMain = R"(
uniform float waterScale;
uniform bool waterLevel;

out vec3 worldPosition;
out float surfaceValue;
out float wetness;
out vec3 surfaceNormal;

float rawSnapshot(ivec2 cell)
{
    return texelFetch(snapshot, clamp(cell, ivec2(0), gridSize - 1), 0).r;
}

// A water level is drawn at its height where the cell holds water; any other
// field lies flat on the sea.
float waterHeight(ivec2 cell)
{
    if (!waterLevel)
        return 0.0;
    return max(fetchValue(snapshot, cell) * waterScale, groundHeight(cell));
}

void main()
{
    ivec2 cell = meshCell();
    float raw = rawSnapshot(cell);
    float depth = fetchValue(bathymetry, cell);
    bool known = isFiniteValue(raw);
    bool wet = waterLevel ? raw + depth > 0.0 : depth > 0.0;
    wetness = known && wet ? 1.0 : 0.0;
    surfaceValue = known ? raw : 0.0;
    worldPosition = vec3(worldPlace(cell), waterHeight(cell));
    surfaceNormal = SURFACE_NORMAL(waterHeight, cell);
    gl_Position = viewProjection * vec4(worldPosition, 1.0);
}
)";

// Wetness is 0 or 1 at the vertices and interpolated between them, so the 0.5 limit puts the
// shoreline halfway between a wet and a dry vertex. The tint is half domain colour and half blue,
// so that water stands apart from its own terrain: a domain colour of (1, 0, 0) becomes (0.6,
// 0.225, 0.5).
const char* const kWaterFragmentMain = R"(
in vec3 worldPosition;
in float surfaceValue;
in float wetness;
in vec3 surfaceNormal;
out vec4 fragmentColour;

void main()
{
    if (wetness < 0.5 || underFinerDomain(worldPosition.xy))
        discard;
    vec3 tint = mix(domainColour, vec3(0.2, 0.45, 1.0), 0.5);
    fragmentColour = vec4(modeColour(surfaceValue, surfaceNormal, vec3(0.55, 0.7, 0.95), tint), 1.0);
}
)";

RuvoShaders::Program Compose(const char* vertexMain, const char* fragmentMain)
{
    // The common part must come first because it opens with the #version line, which GLSL requires
    // before any other statement. It also declares the uniforms and functions that the mains use.
    return {std::string(kVertexCommon) + vertexMain, std::string(kFragmentCommon) + fragmentMain};
}
} // namespace

namespace RuvoShaders
{
const Program& Terrain()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls join no strings.
    static const Program program = Compose(kTerrainVertexMain, kTerrainFragmentMain);
    return program;
}

const Program& Water()
{
    // Shares both prefixes with the terrain, so water and ground vertices of the same cell get the
    // same horizontal place when grid, stride and rectangle are equal.
    static const Program program = Compose(kWaterVertexMain, kWaterFragmentMain);
    return program;
}
} // namespace RuvoShaders
