#pragma once

// Host emulation of the part of the CUDA runtime and device language that the
// GPU engine uses, so that the engine builds and runs on machines without a
// device. Only RuvoCudaCompat.h includes this file; it is chosen per build.
//
// What it models:
// - one device ("Host emulation") whose count, compute capability and memory
//   budget tests can set (RuvoHostControl.h);
// - linear memory and CUDA arrays in host memory, copies of every kind used;
// - texture objects with linear or point filtering, clamped, unnormalised
//   coordinates; surface objects whose writes are bounds-checked and record a
//   sticky launch error instead of writing outside;
// - streams that run their work synchronously (a correct order); host threads
//   that issue work still run concurrently;
// - kernel launches (RuvoHostLaunch.h): blocks run in parallel on a pool,
//   threads of a block in order, or as fibers for kernels that cooperate
//   through __shared__, __syncthreads and __shfl_down_sync.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <math.h>

// ---------------------------------------------------------------------------
// Qualifiers of the device language.
#define __global__
#define __device__
#define __host__
#define __forceinline__ inline __attribute__((always_inline))
#define __shared__ static thread_local
#define __constant__

#if defined(__GNUC__)
#define RUVO_HOST_TLS __attribute__((tls_model("initial-exec")))
#else
#define RUVO_HOST_TLS
#endif

// ---------------------------------------------------------------------------
// Vector types.
struct uint3
{
    unsigned int x, y, z;
};

struct dim3
{
    unsigned int x = 1, y = 1, z = 1;
    constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
    constexpr dim3(uint3 v) : x(v.x), y(v.y), z(v.z) {}
    constexpr operator uint3() const { return uint3{x, y, z}; }
};

struct uint2
{
    unsigned int x, y;
};

struct alignas(16) float4
{
    float x, y, z, w;
};

struct alignas(8) float2
{
    float x, y;
};

struct alignas(16) double2
{
    double x, y;
};

inline uint2 make_uint2(unsigned int x, unsigned int y)
{
    return uint2{x, y};
}
inline float2 make_float2(float x, float y)
{
    return float2{x, y};
}
inline float4 make_float4(float x, float y, float z, float w)
{
    return float4{x, y, z, w};
}
inline double2 make_double2(double x, double y)
{
    return double2{x, y};
}

// Built-in indices. They are per host thread; the launcher (and, for fibers,
// the block scheduler) sets them before it runs a device thread.
extern thread_local uint3 threadIdx RUVO_HOST_TLS;
extern thread_local uint3 blockIdx RUVO_HOST_TLS;
extern thread_local dim3 blockDim RUVO_HOST_TLS;
extern thread_local dim3 gridDim RUVO_HOST_TLS;
constexpr int warpSize = 32;

// ---------------------------------------------------------------------------
// Results.
enum cudaError
{
    cudaSuccess = 0,
    cudaErrorInvalidValue = 1,
    cudaErrorMemoryAllocation = 2,
    cudaErrorInitializationError = 3,
    cudaErrorInvalidConfiguration = 9,
    cudaErrorInvalidDevicePointer = 17,
    cudaErrorInvalidMemcpyDirection = 21,
    cudaErrorInvalidChannelDescriptor = 20,
    cudaErrorInsufficientDriver = 35,
    cudaErrorNoDevice = 100,
    cudaErrorInvalidDevice = 101,
    cudaErrorInvalidResourceHandle = 400,
    cudaErrorIllegalAddress = 700,
    cudaErrorLaunchFailure = 719,
    cudaErrorNotSupported = 801,
};
typedef cudaError cudaError_t;

cudaError_t cudaGetLastError();
cudaError_t cudaPeekAtLastError();
const char* cudaGetErrorString(cudaError_t error);
const char* cudaGetErrorName(cudaError_t error);

// ---------------------------------------------------------------------------
// Device.
struct cudaDeviceProp
{
    char name[256];
    size_t totalGlobalMem;
    size_t sharedMemPerBlock;
    size_t sharedMemPerMultiprocessor;
    int warpSize;
    int maxThreadsPerBlock;
    int maxTexture1D;
    int maxTexture2D[2];
    int major;
    int minor;
    int multiProcessorCount;
    int concurrentKernels;
    int asyncEngineCount;
};

cudaError_t cudaGetDeviceCount(int* count);
cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device);
cudaError_t cudaSetDevice(int device);
cudaError_t cudaGetDevice(int* device);
cudaError_t cudaDeviceSynchronize();
cudaError_t cudaDeviceReset();
cudaError_t cudaMemGetInfo(size_t* freeBytes, size_t* totalBytes);

// ---------------------------------------------------------------------------
// Streams.
struct RuvoHostStream;
typedef RuvoHostStream* cudaStream_t;

cudaError_t cudaStreamCreate(cudaStream_t* stream);
cudaError_t cudaStreamDestroy(cudaStream_t stream);
cudaError_t cudaStreamSynchronize(cudaStream_t stream);

// ---------------------------------------------------------------------------
// Linear memory.
enum cudaMemcpyKind
{
    cudaMemcpyHostToHost = 0,
    cudaMemcpyHostToDevice = 1,
    cudaMemcpyDeviceToHost = 2,
    cudaMemcpyDeviceToDevice = 3,
    cudaMemcpyDefault = 4,
};

cudaError_t cudaMalloc(void** pointer, size_t bytes);
template <typename T> cudaError_t cudaMalloc(T** pointer, size_t bytes)
{
    return cudaMalloc(reinterpret_cast<void**>(pointer), bytes);
}
cudaError_t cudaFree(void* pointer);
cudaError_t cudaMemcpy(void* dst, const void* src, size_t bytes, cudaMemcpyKind kind);
cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t bytes, cudaMemcpyKind kind,
                            cudaStream_t stream = nullptr);
cudaError_t cudaMemset(void* pointer, int value, size_t bytes);
cudaError_t cudaMemsetAsync(void* pointer, int value, size_t bytes, cudaStream_t stream = nullptr);

// ---------------------------------------------------------------------------
// Arrays and channel formats.
enum cudaChannelFormatKind
{
    cudaChannelFormatKindSigned = 0,
    cudaChannelFormatKindUnsigned = 1,
    cudaChannelFormatKindFloat = 2,
    cudaChannelFormatKindNone = 3,
};

struct cudaChannelFormatDesc
{
    int x;
    int y;
    int z;
    int w;
    cudaChannelFormatKind f;
};

cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f);
template <typename T> cudaChannelFormatDesc cudaCreateChannelDesc();
template <> inline cudaChannelFormatDesc cudaCreateChannelDesc<float>()
{
    return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
}
template <> inline cudaChannelFormatDesc cudaCreateChannelDesc<float4>()
{
    return cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
}

constexpr unsigned int cudaArrayDefault = 0x00;
constexpr unsigned int cudaArraySurfaceLoadStore = 0x02;

struct RuvoHostArray;
typedef RuvoHostArray* cudaArray_t;
typedef const RuvoHostArray* cudaArray_const_t;

// A height of 0 makes a 1-D array.
cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width,
                            size_t height = 0, unsigned int flags = 0);
cudaError_t cudaFreeArray(cudaArray_t array);
// Offsets and widths in bytes, heights in rows, pitches in bytes.
cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                size_t spitch, size_t width, size_t height, cudaMemcpyKind kind);
cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                     size_t spitch, size_t width, size_t height, cudaMemcpyKind kind,
                                     cudaStream_t stream = nullptr);
cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                  size_t hOffset, size_t width, size_t height, cudaMemcpyKind kind);
cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                       size_t hOffset, size_t width, size_t height, cudaMemcpyKind kind,
                                       cudaStream_t stream = nullptr);
cudaError_t cudaMemcpy2DArrayToArray(cudaArray_t dst, size_t wOffsetDst, size_t hOffsetDst,
                                     cudaArray_const_t src, size_t wOffsetSrc, size_t hOffsetSrc,
                                     size_t width, size_t height,
                                     cudaMemcpyKind kind = cudaMemcpyDeviceToDevice);

// ---------------------------------------------------------------------------
// Texture and surface objects.
typedef unsigned long long cudaTextureObject_t;
typedef unsigned long long cudaSurfaceObject_t;

enum cudaResourceType
{
    cudaResourceTypeArray = 0,
    cudaResourceTypeMipmappedArray = 1,
    cudaResourceTypeLinear = 2,
    cudaResourceTypePitch2D = 3,
};

struct cudaResourceDesc
{
    cudaResourceType resType;
    union
    {
        struct
        {
            cudaArray_t array;
        } array;
    } res;
};

enum cudaTextureAddressMode
{
    cudaAddressModeWrap = 0,
    cudaAddressModeClamp = 1,
    cudaAddressModeMirror = 2,
    cudaAddressModeBorder = 3,
};

enum cudaTextureFilterMode
{
    cudaFilterModePoint = 0,
    cudaFilterModeLinear = 1,
};

enum cudaTextureReadMode
{
    cudaReadModeElementType = 0,
    cudaReadModeNormalizedFloat = 1,
};

struct cudaTextureDesc
{
    cudaTextureAddressMode addressMode[3];
    cudaTextureFilterMode filterMode;
    cudaTextureReadMode readMode;
    int sRGB;
    float borderColor[4];
    int normalizedCoords;
};

struct cudaResourceViewDesc;

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* texture, const cudaResourceDesc* resource,
                                    const cudaTextureDesc* desc, const cudaResourceViewDesc* view);
cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texture);
cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* surface, const cudaResourceDesc* resource);
cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surface);

enum cudaSurfaceBoundaryMode
{
    cudaBoundaryModeZero = 0,
    cudaBoundaryModeClamp = 1,
    cudaBoundaryModeTrap = 2,
};

// ---------------------------------------------------------------------------
// What texture and surface handles point to. Kernels read these inline, so
// the records are visible here; nothing outside the emulation touches them.
namespace RuvoHost
{
struct ArrayView
{
    unsigned char* data = nullptr;
    unsigned int width = 0;  // texels
    unsigned int height = 0; // rows (1 for a 1-D array)
    unsigned int channels = 0;
    unsigned int texelBytes = 0;
};

struct TextureRecord
{
    ArrayView view;
    bool linear = true;
};

struct SurfaceRecord
{
    ArrayView view;
};

// Interpolation weights: exact floats (the default), or the hardware's
// 8-bit fixed-point fractions. Half-way weights are the same in both.
enum class FilterWeights
{
    Exact,
    Hardware8Bit,
};
extern FilterWeights gFilterWeights;

// A write outside a surface: records the sticky error, writes nothing.
void RecordOutOfBoundsWrite();

inline const TextureRecord& TextureOf(cudaTextureObject_t t)
{
    return *reinterpret_cast<const TextureRecord*>(static_cast<std::uintptr_t>(t));
}

inline const SurfaceRecord& SurfaceOf(cudaSurfaceObject_t s)
{
    return *reinterpret_cast<const SurfaceRecord*>(static_cast<std::uintptr_t>(s));
}

inline int ClampIndex(int i, unsigned int count)
{
    return i < 0 ? 0 : (i >= static_cast<int>(count) ? static_cast<int>(count) - 1 : i);
}

inline float FilterFraction(float fraction)
{
    if (gFilterWeights == FilterWeights::Hardware8Bit)
    {
        return std::nearbyint(fraction * 256.0f) / 256.0f;
    }
    return fraction;
}

template <typename T> inline T TexelAt(const ArrayView& v, int i, int j)
{
    T value;
    std::memcpy(&value, v.data + (static_cast<size_t>(j) * v.width + static_cast<size_t>(i)) * sizeof(T),
                sizeof(T));
    return value;
}

inline float Blend(float a, float b, float w)
{
    return (1.0f - w) * a + w * b;
}

inline float4 Blend(const float4& a, const float4& b, float w)
{
    return float4{Blend(a.x, b.x, w), Blend(a.y, b.y, w), Blend(a.z, b.z, w), Blend(a.w, b.w, w)};
}

// Texels i0 and i1 of row j blended by w. A weight of 0 returns texel i0
// itself, so a fetch at a centre is exact even beside a texel that is not
// finite (and reads one texel only).
template <typename T> inline T RowSample(const ArrayView& v, int i0, int i1, int j, float w)
{
    const T a = TexelAt<T>(v, i0, j);
    return w == 0.0f ? a : Blend(a, TexelAt<T>(v, i1, j), w);
}

// Unnormalised coordinates: texel (i, j) has its centre at (i + 0.5, j + 0.5).
// Linear filtering takes xB = x - 0.5, i = floor(xB), alpha = frac(xB) and
// blends texels i and i + 1 (and rows likewise), each index clamped.
template <typename T> inline T Fetch2D(cudaTextureObject_t t, float x, float y)
{
    const TextureRecord& tex = TextureOf(t);
    const ArrayView& v = tex.view;
    if (!tex.linear)
    {
        return TexelAt<T>(v, ClampIndex(static_cast<int>(std::floor(x)), v.width),
                          ClampIndex(static_cast<int>(std::floor(y)), v.height));
    }
    const float xb = x - 0.5f;
    const float yb = y - 0.5f;
    const float fx = std::floor(xb);
    const float fy = std::floor(yb);
    const float alpha = FilterFraction(xb - fx);
    const float beta = FilterFraction(yb - fy);
    const int i0 = ClampIndex(static_cast<int>(fx), v.width);
    const int i1 = ClampIndex(static_cast<int>(fx) + 1, v.width);
    const int j0 = ClampIndex(static_cast<int>(fy), v.height);
    const int j1 = ClampIndex(static_cast<int>(fy) + 1, v.height);
    const T low = RowSample<T>(v, i0, i1, j0, alpha);
    if (beta == 0.0f)
    {
        return low;
    }
    return Blend(low, RowSample<T>(v, i0, i1, j1, alpha), beta);
}

template <typename T>
inline bool SurfaceIndex(cudaSurfaceObject_t s, int xBytes, int y, unsigned char*& target)
{
    const ArrayView& v = SurfaceOf(s).view;
    if (sizeof(T) != v.texelBytes || xBytes < 0 || y < 0 || xBytes % static_cast<int>(sizeof(T)) != 0 ||
        static_cast<unsigned int>(xBytes) / sizeof(T) >= v.width || static_cast<unsigned int>(y) >= v.height)
    {
        RecordOutOfBoundsWrite();
        return false;
    }
    target = v.data + static_cast<size_t>(y) * v.width * sizeof(T) + static_cast<size_t>(xBytes);
    return true;
}
} // namespace RuvoHost

// ---------------------------------------------------------------------------
// Device functions on textures and surfaces.
template <typename T> inline T tex2D(cudaTextureObject_t texture, float x, float y)
{
    return RuvoHost::Fetch2D<T>(texture, x, y);
}

template <typename T> inline T tex1D(cudaTextureObject_t texture, float x)
{
    return RuvoHost::Fetch2D<T>(texture, x, 0.5f);
}

// x is a byte offset, as on the device.
template <typename T>
inline void surf2Dwrite(T value, cudaSurfaceObject_t surface, int x, int y,
                        cudaSurfaceBoundaryMode = cudaBoundaryModeTrap)
{
    unsigned char* target = nullptr;
    if (RuvoHost::SurfaceIndex<T>(surface, x, y, target))
    {
        std::memcpy(target, &value, sizeof(T));
    }
}

template <typename T>
inline void surf1Dwrite(T value, cudaSurfaceObject_t surface, int x,
                        cudaSurfaceBoundaryMode mode = cudaBoundaryModeTrap)
{
    surf2Dwrite(value, surface, x, 0, mode);
}

// ---------------------------------------------------------------------------
// Block cooperation (valid only in kernels launched cooperatively).
void __syncthreads();
float __shfl_down_sync(unsigned int mask, float value, unsigned int delta, int width = warpSize);
int __shfl_down_sync(unsigned int mask, int value, unsigned int delta, int width = warpSize);
unsigned int __shfl_down_sync(unsigned int mask, unsigned int value, unsigned int delta,
                              int width = warpSize);
double __shfl_down_sync(unsigned int mask, double value, unsigned int delta, int width = warpSize);

// ---------------------------------------------------------------------------
// Device intrinsics used by the kernels.
inline unsigned int __float_as_uint(float value)
{
    unsigned int bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float __uint_as_float(unsigned int bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

#include "RuvoHostLaunch.h"
