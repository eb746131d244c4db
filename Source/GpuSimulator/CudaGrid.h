#pragma once

#include "RuvoCudaCompat.h"

#include <cstdint>

enum class CudaGridKind : std::uint32_t
{
    Float = 0,  // one 32-bit float per texel
    Float4 = 1, // four 32-bit floats per texel
};

// A 2-D (or, with a height of 1, a 1-D) device array with a texture object
// for filtered reads and a surface object for writes. Textures filter
// linearly, clamp at the border and take unnormalised coordinates: texel
// (i, j) has its centre at (i + 0.5, j + 0.5), so one fetch at (i + 1, j + 0.5)
// is the mean of texels i and i + 1, and one at (i + 1, j + 1) the mean of the
// four texels around that corner. A default-made grid is empty: a valid
// placeholder that releases nothing.
class CudaGrid
{
public:
    CudaGrid() = default;
    // Allocates, copies width * height texels from host when given, makes the views.
    CudaGrid(CudaGridKind kind, std::uint32_t width, std::uint32_t height, const void* host = nullptr);
    CudaGrid(const CudaGrid& other);
    CudaGrid(CudaGrid&& other) noexcept;
    CudaGrid& operator=(const CudaGrid& other);
    CudaGrid& operator=(CudaGrid&& other) noexcept;
    ~CudaGrid() { Release(); }

    // Destroys any texture and surface object and makes both anew.
    void CreateViews();
    void Release();

    // Copies all texels in from host, or out to host, in the order of stream.
    void UploadAsync(const void* host, cudaStream_t stream);
    void DownloadAsync(void* host, cudaStream_t stream) const;

    CudaGridKind Kind() const { return kind; }
    std::uint32_t Width() const { return width; }
    std::uint32_t Height() const { return height; }
    cudaTextureObject_t Texture() const { return texture; }
    cudaSurfaceObject_t Surface() const { return surface; }
    bool IsEmpty() const { return array == nullptr; }
    std::size_t TexelBytes() const;

private:
    void Allocate();
    void DestroyViews();
    void Swap(CudaGrid& other) noexcept;

    CudaGridKind kind = CudaGridKind::Float;
    cudaArray_t array = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    cudaTextureObject_t texture = 0;
    cudaSurfaceObject_t surface = 0;
};
