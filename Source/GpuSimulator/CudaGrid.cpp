/*
 * Manages a CUDA array together with a texture object for filtered reads and a surface object for
 * writes. Construction allocates the array, uploads host data if given, and then creates the two
 * views; Release takes them down again. A copy gets an array of its own, while moves and
 * assignments exchange handles through Swap. Failed CUDA calls go through RuvoCudaCheck, except
 * during cleanup.
 */
#include "CudaGrid.h"

#include "RuvoCudaCheck.h"

#include <cstring>
#include <utility>

namespace
{
cudaChannelFormatDesc ChannelsOf(CudaGridKind kind)
{
    // The channel layout has to agree with TexelBytes: 16 bytes for Float4, otherwise 4.
    return kind == CudaGridKind::Float4 ? cudaCreateChannelDesc<float4>() : cudaCreateChannelDesc<float>();
}

cudaResourceDesc ResourceOf(cudaArray_t array)
{
    cudaResourceDesc resource;
    std::memset(&resource, 0, sizeof(resource));
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    return resource;
}

cudaTextureDesc FilteredClamped()
{
    cudaTextureDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    // Reads beyond an edge return the border texel.
    desc.addressMode[0] = cudaAddressModeClamp;
    desc.addressMode[1] = cudaAddressModeClamp;
    desc.addressMode[2] = cudaAddressModeClamp;
    desc.filterMode = cudaFilterModeLinear;
    desc.readMode = cudaReadModeElementType;
    // Coordinates count texels, with centres at the halves: x = 2.5 reads column 2 alone, while x
    // = 3.0 blends columns 2 and 3 equally.
    desc.normalizedCoords = 0;
    return desc;
}
} // namespace

CudaGrid::CudaGrid(CudaGridKind gridKind, std::uint32_t gridWidth, std::uint32_t gridHeight, const void* host)
    : kind(gridKind), width(gridWidth), height(gridHeight)
{
    Allocate();
    try
    {
        if (host != nullptr)
        {
            UploadAsync(host, nullptr);
        }
        CreateViews();
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws, so the array must be freed
        // here.
        Release();
        throw;
    }
}

CudaGrid::CudaGrid(const CudaGrid& other) : kind(other.kind), width(other.width), height(other.height)
{
    // An empty source makes no CUDA call and gives a copy of zero size that keeps the kind.
    if (other.IsEmpty())
    {
        width = 0;
        height = 0;
        return;
    }
    Allocate();
    try
    {
        RuvoCudaCheck::Check(cudaMemcpy2DArrayToArray(array, 0, 0, other.array, 0, 0, width * TexelBytes(),
                                                      height, cudaMemcpyDeviceToDevice),
                             "CudaGrid copy");
        CreateViews();
    }
    catch (...)
    {
        Release();
        throw;
    }
}

CudaGrid::CudaGrid(CudaGrid&& other) noexcept
{
    Swap(other);
}

CudaGrid& CudaGrid::operator=(const CudaGrid& other)
{
    if (this != &other)
    {
        // The copy comes first: if it throws, this grid is unchanged.
        CudaGrid copy(other);
        Swap(copy);
    }
    return *this;
}

CudaGrid& CudaGrid::operator=(CudaGrid&& other) noexcept
{
    // The detour through a temporary makes self-move harmless, as the handles go to it and come
    // straight back.
    CudaGrid moved(std::move(other));
    Swap(moved);
    return *this;
}

std::size_t CudaGrid::TexelBytes() const
{
    return kind == CudaGridKind::Float4 ? 4 * sizeof(float) : sizeof(float);
}

void CudaGrid::Allocate()
{
    // The load/store flag below is what later allows a surface object on this array.
    const cudaChannelFormatDesc channels = ChannelsOf(kind);
    // A height of 1 makes a 1-D array.
    RuvoCudaCheck::Check(
        cudaMallocArray(&array, &channels, width, height == 1 ? 0 : height, cudaArraySurfaceLoadStore),
        "CudaGrid allocation");
}

void CudaGrid::CreateViews()
{
    // Existing views go first, or their handles would be overwritten and leak.
    DestroyViews();
    const cudaResourceDesc resource = ResourceOf(array);
    const cudaTextureDesc desc = FilteredClamped();
    RuvoCudaCheck::Check(cudaCreateTextureObject(&texture, &resource, &desc, nullptr), "CudaGrid texture");
    RuvoCudaCheck::Check(cudaCreateSurfaceObject(&surface, &resource), "CudaGrid surface");
}

void CudaGrid::DestroyViews()
{
    // Results are ignored because this also runs in catch blocks, where a new exception would hide
    // the first. Zeroed handles make a second call do nothing.
    if (texture != 0)
    {
        static_cast<void>(cudaDestroyTextureObject(texture));
        texture = 0;
    }
    if (surface != 0)
    {
        static_cast<void>(cudaDestroySurfaceObject(surface));
        surface = 0;
    }
}

void CudaGrid::Release()
{
    // The views refer to the array, so they go before it.
    DestroyViews();
    if (array != nullptr)
    {
        static_cast<void>(cudaFreeArray(array));
        array = nullptr;
    }
}

void CudaGrid::UploadAsync(const void* host, cudaStream_t stream)
{
    // Host rows are packed without padding, so pitch and row width are equal: 100 Float4 texels
    // take 1600 bytes.
    const std::size_t rowBytes = width * TexelBytes();
    RuvoCudaCheck::Check(cudaMemcpy2DToArrayAsync(array, 0, 0, host, rowBytes, rowBytes, height,
                                                  cudaMemcpyHostToDevice, stream),
                         "CudaGrid upload");
}

void CudaGrid::DownloadAsync(void* host, cudaStream_t stream) const
{
    // The call may return before the data is there; read the host buffer only after synchronising
    // the stream.
    const std::size_t rowBytes = width * TexelBytes();
    RuvoCudaCheck::Check(cudaMemcpy2DFromArrayAsync(host, rowBytes, array, 0, 0, rowBytes, height,
                                                    cudaMemcpyDeviceToHost, stream),
                         "CudaGrid download");
}

void CudaGrid::Swap(CudaGrid& other) noexcept
{
    std::swap(kind, other.kind);
    std::swap(array, other.array);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(texture, other.texture);
    std::swap(surface, other.surface);
}
