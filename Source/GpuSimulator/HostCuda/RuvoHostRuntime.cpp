/*
 * Implements the CUDA runtime calls on host memory, with one Device record holding the settings,
 * the memory budget and the registries of live allocations and handles. Calls look a pointer or
 * handle up in those registries before using it, do their work before they return, and report
 * through two kinds of error. Fail stores an error for the calling host thread, which
 * cudaGetLastError hands out once; the sticky error belongs to the whole device and stays until it
 * is cleared. Creation reserves budget or enrols a record, and the matching free or destroy call
 * undoes exactly that.
 */
#include "RuvoHostControl.h"
#include "RuvoHostCuda.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <unistd.h>

// Owns view.data, which cudaFreeArray releases together with the record. bytes keeps the amount
// taken from the budget, so that the same amount goes back.
struct RuvoHostArray
{
    RuvoHost::ArrayView view;
    unsigned int flags = 0;
    bool floatChannels = false;
    std::size_t bytes = 0;
};

// Has no state because work is finished when the issuing call returns; a stream is just a distinct
// address to hand out and check.
struct RuvoHostStream
{
};

namespace RuvoHost
{
FilterWeights gFilterWeights = FilterWeights::Exact;

namespace
{
// Fresh device memory is filled with this byte: floats read from it before
// they are written are NaN, which shows uses of undefined contents.
constexpr int kUndefinedByte = 0xFF;
constexpr std::size_t kAllocationAlignment = 256;

// One instance serves every device ordinal. The mutex guards the settings, the registries and
// bytesInUse; sticky is atomic so that it can be set and read without the lock.
struct Device
{
    std::mutex mutex;
    DeviceSettings settings;
    std::map<const unsigned char*, std::size_t> allocations; // linear memory: base -> bytes
    std::set<const RuvoHostArray*> arrays;
    std::set<const TextureRecord*> textures;
    std::set<const SurfaceRecord*> surfaces;
    std::set<const RuvoHostStream*> streams;
    std::size_t bytesInUse = 0;
    std::atomic<int> sticky{cudaSuccess};
};

Device& TheDevice()
{
    static Device device;
    return device;
}

// Per host thread, so an error in one thread is not reported to, or cleared by, another.
thread_local cudaError_t tLastError = cudaSuccess;
thread_local int tCurrentDevice = 0;

cudaError_t Fail(cudaError_t error)
{
    tLastError = error;
    return error;
}

// Objects handed out by handle stay in a set of the device until destroyed,
// so that a handle destroyed twice, or never made, is refused and not freed.
template <typename Record> void Enrol(std::set<const Record*> Device::*registry, const Record* record)
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    (device.*registry).insert(record);
}

// The handle is looked up by address before anything is read through it. Erasing under the lock
// lets one caller win when two destroy the same handle; the other gets the error, and the record
// is deleted once.
template <typename Record> cudaError_t Retire(std::set<const Record*> Device::*registry, const Record* record)
{
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        if (record == nullptr || (device.*registry).erase(record) == 0)
        {
            return Fail(cudaErrorInvalidResourceHandle);
        }
    }
    delete record;
    return cudaSuccess;
}

// Copies and synchronise calls return this after doing their work, so a sticky error is reported
// without stopping them.
cudaError_t Sticky()
{
    return static_cast<cudaError_t>(TheDevice().sticky.load());
}

std::size_t PhysicalMemory()
{
    // sysconf gives -1 when it cannot tell; the size is then taken as 8 GiB.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                                     : std::size_t{8} << 30;
}

// A budget of 0 in the settings stands for the machine's physical memory.
std::size_t Budget(const DeviceSettings& settings)
{
    return settings.memoryBudget != 0 ? settings.memoryBudget : PhysicalMemory();
}

// Takes bytes from the budget; false when they do not fit. Caller holds the lock.
bool Reserve(Device& device, std::size_t bytes)
{
    // Compares with what is left and does not add to bytesInUse, so a huge request cannot wrap.
    // With a budget of 100 and 70 in use, 30 fits and 31 does not. If the budget is later lowered
    // to 50, the min makes the rest 0 where 50 - 70 would wrap to a huge number.
    if (bytes > Budget(device.settings) - std::min(device.bytesInUse, Budget(device.settings)))
    {
        return false;
    }
    device.bytesInUse += bytes;
    return true;
}

// True when [p, p + bytes) lies inside one allocation of linear memory.
bool InDeviceMemory(const void* p, std::size_t bytes)
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    const auto* pointer = static_cast<const unsigned char*>(p);
    // upper_bound finds the first base above the pointer, so the entry before it is the one
    // candidate. With 0x100 bytes at 0x1000, pointer 0x1080 may span up to 0x80 bytes; 0x81 would
    // pass the end and is refused.
    auto it = device.allocations.upper_bound(pointer);
    if (it == device.allocations.begin())
    {
        return false;
    }
    --it;
    return pointer >= it->first && pointer + bytes <= it->first + it->second;
}

// Compares addresses without reading through them, so a null or already freed handle simply gives
// false.
bool KnownArray(const RuvoHostArray* array)
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    return device.arrays.count(array) != 0;
}

bool KnownStream(cudaStream_t stream)
{
    // Null is CUDA's default stream, which needs no creation.
    if (stream == nullptr)
    {
        return true;
    }
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    return device.streams.count(stream) != 0;
}

// Checks the sides of a linear copy against its kind.
bool CopySidesValid(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind kind)
{
    // Only sides named as device memory can be checked. Host pointers are not tracked, and
    // cudaMemcpyDefault does not say which side is which.
    switch (kind)
    {
    case cudaMemcpyHostToHost:
        return true;
    case cudaMemcpyHostToDevice:
        return InDeviceMemory(dst, bytes);
    case cudaMemcpyDeviceToHost:
        return InDeviceMemory(src, bytes);
    case cudaMemcpyDeviceToDevice:
        return InDeviceMemory(dst, bytes) && InDeviceMemory(src, bytes);
    case cudaMemcpyDefault:
        return true;
    }
    return false;
}

std::size_t RowBytes(const RuvoHostArray* array)
{
    // Rows are packed without padding, so this is also the array's pitch: 640 texels of 16 bytes
    // make 10240.
    return static_cast<std::size_t>(array->view.width) * array->view.texelBytes;
}

bool RegionFits(const RuvoHostArray* array, std::size_t wOffset, std::size_t hOffset, std::size_t width,
                std::size_t height)
{
    // wOffset and width are in bytes, hOffset and height in rows. Each offset is checked first, so
    // the subtraction after it cannot wrap. In a row of 10240 bytes, offset 10000 leaves room for
    // 240.
    return wOffset <= RowBytes(array) && width <= RowBytes(array) - wOffset &&
           hOffset <= array->view.height && height <= array->view.height - hOffset;
}

unsigned char* RegionStart(const RuvoHostArray* array, std::size_t wOffset, std::size_t hOffset)
{
    // With rows of 10240 bytes, row 2 and byte offset 32 give 2 * 10240 + 32 = 20512.
    return array->view.data + hOffset * RowBytes(array) + wOffset;
}

// The checks of a copy between an array's region and linear memory, either
// way: hostKind is the direction from or to the host that the call allows.
cudaError_t CheckArrayCopy(cudaMemcpyKind kind, cudaMemcpyKind hostKind, const RuvoHostArray* array,
                           std::size_t wOffset, std::size_t hOffset, const void* linear, std::size_t pitch,
                           std::size_t width, std::size_t height)
{
    // A copy into an array passes cudaMemcpyHostToDevice as hostKind and thus refuses
    // DeviceToHost; a copy out of one does the reverse. HostToHost is refused both ways, as an
    // array is device memory.
    if (kind != hostKind && kind != cudaMemcpyDeviceToDevice && kind != cudaMemcpyDefault)
    {
        return Fail(cudaErrorInvalidMemcpyDirection);
    }
    // KnownArray must come before RegionFits, which reads the array's view. A pitch below the
    // width would make neighbouring rows overlap.
    if (!KnownArray(array) || linear == nullptr || pitch < width ||
        !RegionFits(array, wOffset, hOffset, width, height))
    {
        return Fail(cudaErrorInvalidValue);
    }
    // The last row needs only width bytes, not a full pitch: pitch 256, width 200 and height 3
    // span 2 * 256 + 200 = 712 bytes. The test for height > 0 keeps height - 1 from wrapping; a
    // copy of no rows touches nothing.
    if (kind == cudaMemcpyDeviceToDevice && height > 0 &&
        !InDeviceMemory(linear, pitch * (height - 1) + width))
    {
        return Fail(cudaErrorInvalidValue);
    }
    return cudaSuccess;
}

void CopyRows(unsigned char* dst, std::size_t dpitch, const unsigned char* src, std::size_t spitch,
              std::size_t width, std::size_t height)
{
    // Only width bytes of each row are written, so the padding between the rows of a pitched
    // destination keeps its contents.
    for (std::size_t row = 0; row < height; ++row)
    {
        std::memmove(dst + row * dpitch, src + row * spitch, width);
    }
}

bool ValidKind(cudaMemcpyKind kind)
{
    // Relies on the kinds being consecutive values from HostToHost to Default; a number cast to
    // the enum may lie outside them.
    return kind >= cudaMemcpyHostToHost && kind <= cudaMemcpyDefault;
}

// The name and the message of each error the device can give; an error
// without a message of its own is described by its name.
struct ErrorText
{
    cudaError_t code;
    const char* name;
    const char* message;
};
// The name is the code's own spelling.
// clang-format off
#define RUVO_ERROR_TEXT(code, message) ErrorText{code, #code, message}
// clang-format on
constexpr ErrorText kErrorTexts[] = {
    RUVO_ERROR_TEXT(cudaSuccess, "no error"),
    RUVO_ERROR_TEXT(cudaErrorInvalidValue, "invalid argument"),
    RUVO_ERROR_TEXT(cudaErrorMemoryAllocation, "out of memory"),
    RUVO_ERROR_TEXT(cudaErrorInitializationError, nullptr),
    RUVO_ERROR_TEXT(cudaErrorInvalidConfiguration, "invalid configuration argument"),
    RUVO_ERROR_TEXT(cudaErrorInvalidDevicePointer, nullptr),
    RUVO_ERROR_TEXT(cudaErrorInvalidChannelDescriptor, nullptr),
    RUVO_ERROR_TEXT(cudaErrorInvalidMemcpyDirection, nullptr),
    RUVO_ERROR_TEXT(cudaErrorInsufficientDriver, nullptr),
    RUVO_ERROR_TEXT(cudaErrorNoDevice, "no CUDA-capable device is detected"),
    RUVO_ERROR_TEXT(cudaErrorInvalidDevice, "invalid device ordinal"),
    RUVO_ERROR_TEXT(cudaErrorInvalidResourceHandle, "invalid resource handle"),
    RUVO_ERROR_TEXT(cudaErrorIllegalAddress, "an illegal memory access was encountered"),
    RUVO_ERROR_TEXT(cudaErrorLaunchFailure, nullptr),
    RUVO_ERROR_TEXT(cudaErrorNotSupported, "operation not supported"),
};
#undef RUVO_ERROR_TEXT

// Null for a code that is not in the table; the callers turn that into a fallback text.
const ErrorText* TextOf(cudaError_t error)
{
    for (const ErrorText& text : kErrorTexts)
    {
        if (text.code == error)
        {
            return &text;
        }
    }
    return nullptr;
}
} // namespace

void RecordOutOfBoundsWrite()
{
    int expected = cudaSuccess;
    // Swaps only if the value is still cudaSuccess, so the first error stays. Being atomic, it can
    // be called from several block threads at once without the device lock.
    TheDevice().sticky.compare_exchange_strong(expected, cudaErrorIllegalAddress);
}

void SetDeviceSettings(const DeviceSettings& settings)
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    // Memory already handed out stays valid even if the new budget is smaller; only later
    // reservations feel it. A changed hostThreads takes effect at the next launch that asks for
    // the pool.
    device.settings = settings;
}

DeviceSettings GetDeviceSettings()
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    // A copy made under the lock, so the caller sees one consistent set of settings even if
    // another thread replaces them.
    return device.settings;
}

void SetFilterWeights(FilterWeights weights)
{
    gFilterWeights = weights;
}

std::size_t DeviceBytesInUse()
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    // Counts the bytes asked for, not the rounded block sizes: a cudaMalloc of 1000 bytes adds
    // 1000.
    return device.bytesInUse;
}

void ClearStickyError()
{
    // Leaves the last errors of the host threads as they are.
    TheDevice().sticky.store(cudaSuccess);
}

void RecordLaunchError(cudaError_t error)
{
    // A refused launch returns nothing to its caller, so the error waits in the launching thread's
    // own slot for the next cudaGetLastError.
    tLastError = error;
}

unsigned int HostThreadSetting()
{
    return GetDeviceSettings().hostThreads;
}
} // namespace RuvoHost

using namespace RuvoHost;

// ---------------------------------------------------------------------------
// Results.
cudaError_t cudaGetLastError()
{
    // A sticky error hides the thread's own error and leaves it in place. Without one, the
    // thread's error is returned once and the next call gives cudaSuccess.
    if (Sticky() != cudaSuccess)
    {
        return Sticky();
    }
    const cudaError_t error = tLastError;
    tLastError = cudaSuccess;
    return error;
}

cudaError_t cudaPeekAtLastError()
{
    // Unlike cudaGetLastError this does not reset the thread's error, so repeated calls give the
    // same answer.
    return Sticky() != cudaSuccess ? Sticky() : tLastError;
}

const char* cudaGetErrorName(cudaError_t error)
{
    const ErrorText* text = TextOf(error);
    return text != nullptr ? text->name : "cudaErrorUnknown";
}

const char* cudaGetErrorString(cudaError_t error)
{
    const ErrorText* text = TextOf(error);
    // Falls back from the message to the name, and for a code missing from the table to
    // "cudaErrorUnknown".
    return text != nullptr && text->message != nullptr ? text->message : cudaGetErrorName(error);
}

// ---------------------------------------------------------------------------
// Device.
cudaError_t cudaGetDeviceCount(int* count)
{
    if (count == nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    // A negative setting counts as no devices. The count is written in that case as well, next to
    // the error.
    const int devices = std::max(0, GetDeviceSettings().deviceCount);
    *count = devices;
    return devices == 0 ? Fail(cudaErrorNoDevice) : cudaSuccess;
}

cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device)
{
    const DeviceSettings settings = GetDeviceSettings();
    if (prop == nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    // propertiesFail makes even a valid ordinal fail, so that callers' handling of a failed query
    // can be exercised.
    if (device < 0 || device >= settings.deviceCount || settings.propertiesFail)
    {
        return Fail(cudaErrorInvalidDevice);
    }
    // Fields not set below read as 0, and the cleared last byte of name ends the string, because
    // strncpy is given one byte less than the field holds.
    std::memset(prop, 0, sizeof(*prop));
    std::strncpy(prop->name, "Host emulation", sizeof(prop->name) - 1);
    prop->totalGlobalMem = Budget(settings);
    prop->sharedMemPerBlock = 48 * 1024;
    prop->sharedMemPerMultiprocessor = 64 * 1024;
    prop->warpSize = warpSize;
    // Has to agree with kMaxThreadsPerBlock, which CheckLaunch enforces.
    prop->maxThreadsPerBlock = 1024;
    // The 2D limits are the ones cudaMallocArray accepts: a width up to 131072 and a height up to
    // 65536.
    prop->maxTexture1D = 131072;
    prop->maxTexture2D[0] = 131072;
    prop->maxTexture2D[1] = 65536;
    prop->major = settings.major;
    prop->minor = settings.minor;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    prop->multiProcessorCount = processors > 0 ? static_cast<int>(processors) : 1;
    prop->concurrentKernels = 1;
    // Zero because copies are carried out inside the call, the Async ones included.
    prop->asyncEngineCount = 0;
    return cudaSuccess;
}

cudaError_t cudaSetDevice(int device)
{
    if (device < 0 || device >= GetDeviceSettings().deviceCount)
    {
        return Fail(cudaErrorInvalidDevice);
    }
    // Only remembered for cudaGetDevice: allocations, handles and the budget are shared by all
    // ordinals.
    tCurrentDevice = device;
    return cudaSuccess;
}

cudaError_t cudaGetDevice(int* device)
{
    if (device == nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    *device = tCurrentDevice;
    return cudaSuccess;
}

cudaError_t cudaDeviceSynchronize()
{
    // There is no pending work to wait for, since launches and copies end before they return; what
    // remains is to report the sticky error.
    return Sticky();
}

cudaError_t cudaDeviceReset()
{
    // Resets the error state only, and the last error only of the calling thread. Allocations,
    // handles and settings stay.
    ClearStickyError();
    tLastError = cudaSuccess;
    return cudaSuccess;
}

cudaError_t cudaMemGetInfo(std::size_t* freeBytes, std::size_t* totalBytes)
{
    if (freeBytes == nullptr || totalBytes == nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    Device& device = TheDevice();
    // Held over both results so that they belong together. The min gives 0 free bytes, not a
    // wrapped number, when more is in use than a lowered budget allows.
    std::lock_guard<std::mutex> lock(device.mutex);
    *totalBytes = Budget(device.settings);
    *freeBytes = *totalBytes - std::min(*totalBytes, device.bytesInUse);
    return cudaSuccess;
}

// ---------------------------------------------------------------------------
// Streams.
cudaError_t cudaStreamCreate(cudaStream_t* stream)
{
    if (stream == nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    auto* created = new RuvoHostStream;
    Enrol(&Device::streams, created);
    *stream = created;
    return cudaSuccess;
}

cudaError_t cudaStreamDestroy(cudaStream_t stream)
{
    // Null is accepted as a stream elsewhere but cannot be destroyed: Retire refuses it with
    // cudaErrorInvalidResourceHandle.
    return Retire<RuvoHostStream>(&Device::streams, stream);
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream)
{
    if (!KnownStream(stream))
    {
        return Fail(cudaErrorInvalidResourceHandle);
    }
    return Sticky();
}

// ---------------------------------------------------------------------------
// Linear memory.
cudaError_t cudaMalloc(void** pointer, std::size_t bytes)
{
    if (pointer == nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    *pointer = nullptr;
    // An empty request succeeds with a null pointer, which cudaFree accepts in turn.
    if (bytes == 0)
    {
        return cudaSuccess;
    }
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        // The budget is charged before the memory is requested, so concurrent calls cannot exceed
        // it together while the allocation itself runs without the lock.
        if (!Reserve(device, bytes))
        {
            return Fail(cudaErrorMemoryAllocation);
        }
    }
    // std::aligned_alloc is given a multiple of the alignment: 1000 bytes become 1255 / 256 * 256
    // = 1024.
    const std::size_t rounded =
        (bytes + kAllocationAlignment - 1) / kAllocationAlignment * kAllocationAlignment;
    void* block = std::aligned_alloc(kAllocationAlignment, rounded);
    std::lock_guard<std::mutex> lock(device.mutex);
    if (block == nullptr)
    {
        // Gives back the reservation made above, as nothing was allocated for it.
        device.bytesInUse -= bytes;
        return Fail(cudaErrorMemoryAllocation);
    }
    std::memset(block, kUndefinedByte, bytes);
    // Registers the requested size and not the rounded one, so a copy that runs into the rounding
    // tail is refused.
    device.allocations.emplace(static_cast<const unsigned char*>(block), bytes);
    *pointer = block;
    return cudaSuccess;
}

cudaError_t cudaFree(void* pointer)
{
    if (pointer == nullptr)
    {
        return cudaSuccess;
    }
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        // Needs the exact base address; a pointer into the middle of an allocation is not found.
        auto it = device.allocations.find(static_cast<const unsigned char*>(pointer));
        if (it == device.allocations.end())
        {
            return Fail(cudaErrorInvalidDevicePointer);
        }
        device.bytesInUse -= it->second;
        // The entry goes before std::free. Afterwards the allocator may give the same address to
        // another thread's cudaMalloc, whose emplace would do nothing if the old key were still
        // there.
        device.allocations.erase(it);
    }
    std::free(pointer);
    return cudaSuccess;
}

cudaError_t cudaMemcpy(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind kind)
{
    if (!ValidKind(kind))
    {
        return Fail(cudaErrorInvalidMemcpyDirection);
    }
    // An empty copy is accepted before the pointers are looked at, so they may be null; the kind
    // must still be valid.
    if (bytes == 0)
    {
        return Sticky();
    }
    if (dst == nullptr || src == nullptr || !CopySidesValid(dst, src, bytes, kind))
    {
        return Fail(cudaErrorInvalidValue);
    }
    // memmove, because source and destination may overlap within one allocation.
    std::memmove(dst, src, bytes);
    return Sticky();
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind kind,
                            cudaStream_t stream)
{
    if (!KnownStream(stream))
    {
        return Fail(cudaErrorInvalidResourceHandle);
    }
    // Runs at once on the calling thread, so the host buffer may be reused as soon as the call
    // returns. The stream is checked but orders nothing.
    return cudaMemcpy(dst, src, bytes, kind);
}

cudaError_t cudaMemset(void* pointer, int value, std::size_t bytes)
{
    if (bytes == 0)
    {
        return Sticky();
    }
    // The whole range must lie in one cudaMalloc allocation; array storage is not registered there
    // and is refused.
    if (pointer == nullptr || !InDeviceMemory(pointer, bytes))
    {
        return Fail(cudaErrorInvalidValue);
    }
    std::memset(pointer, value, bytes);
    return Sticky();
}

cudaError_t cudaMemsetAsync(void* pointer, int value, std::size_t bytes, cudaStream_t stream)
{
    if (!KnownStream(stream))
    {
        return Fail(cudaErrorInvalidResourceHandle);
    }
    return cudaMemset(pointer, value, bytes);
}

// ---------------------------------------------------------------------------
// Arrays.
cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f)
{
    return cudaChannelFormatDesc{x, y, z, w, f};
}

cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, std::size_t width,
                            std::size_t height, unsigned int flags)
{
    // A height of 0 is allowed and asks for a one-dimensional array.
    if (array == nullptr || desc == nullptr || width == 0 || width > 131072 || height > 65536)
    {
        return Fail(cudaErrorInvalidValue);
    }
    const int bits[4] = {desc->x, desc->y, desc->z, desc->w};
    unsigned int channels = 0;
    unsigned int texelBytes = 0;
    for (int b : bits)
    {
        // The sign needs its own test, since -8 % 8 is 0 and would pass the first one.
        if (b % 8 != 0 || b < 0)
        {
            return Fail(cudaErrorInvalidChannelDescriptor);
        }
        // A channel of 0 bits is absent. Four channels of 32 bits give channels 4 and texelBytes
        // 16.
        channels += b > 0 ? 1u : 0u;
        texelBytes += static_cast<unsigned int>(b / 8);
    }
    if (channels == 0 || desc->f == cudaChannelFormatKindNone)
    {
        return Fail(cudaErrorInvalidChannelDescriptor);
    }
    // A one-dimensional array is stored as one row, so the region checks work on it unchanged.
    const std::size_t rows = height == 0 ? 1 : height;
    // 640 x 480 texels of 16 bytes come to 4915200 bytes, which is what the budget is charged.
    const std::size_t bytes = width * rows * texelBytes;
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        if (!Reserve(device, bytes))
        {
            return Fail(cudaErrorMemoryAllocation);
        }
    }
    auto created = std::make_unique<RuvoHostArray>();
    // The nothrow form gives null on failure, so the reservation can be returned and the failure
    // reported as a CUDA error.
    created->view.data = new (std::nothrow) unsigned char[bytes];
    if (created->view.data == nullptr)
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        device.bytesInUse -= bytes;
        return Fail(cudaErrorMemoryAllocation);
    }
    std::memset(created->view.data, kUndefinedByte, bytes);
    created->view.width = static_cast<unsigned int>(width);
    created->view.height = static_cast<unsigned int>(rows);
    created->view.channels = channels;
    created->view.texelBytes = texelBytes;
    // Kept for cudaCreateSurfaceObject, which demands the load/store flag.
    created->flags = flags;
    created->floatChannels = desc->f == cudaChannelFormatKindFloat;
    created->bytes = bytes;
    std::lock_guard<std::mutex> lock(device.mutex);
    // Registered before release(), so the unique_ptr owns the record until the registry knows it.
    // From then on the caller's handle stands for it until cudaFreeArray.
    device.arrays.insert(created.get());
    *array = created.release();
    return cudaSuccess;
}

cudaError_t cudaFreeArray(cudaArray_t array)
{
    if (array == nullptr)
    {
        return cudaSuccess;
    }
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        // The erase doubles as the validity check, so array->bytes is read only for a live array,
        // and a second free of the same handle is refused.
        if (device.arrays.erase(array) == 0)
        {
            return Fail(cudaErrorInvalidResourceHandle);
        }
        device.bytesInUse -= array->bytes;
    }
    delete[] array->view.data;
    delete array;
    return cudaSuccess;
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, std::size_t wOffset, std::size_t hOffset, const void* src,
                                std::size_t spitch, std::size_t width, std::size_t height,
                                cudaMemcpyKind kind)
{
    const cudaError_t refused =
        CheckArrayCopy(kind, cudaMemcpyHostToDevice, dst, wOffset, hOffset, src, spitch, width, height);
    if (refused != cudaSuccess)
    {
        return refused;
    }
    // The array side steps by its packed row size and the linear side by the caller's pitch.
    CopyRows(RegionStart(dst, wOffset, hOffset), RowBytes(dst), static_cast<const unsigned char*>(src),
             spitch, width, height);
    return Sticky();
}

cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, std::size_t wOffset, std::size_t hOffset,
                                     const void* src, std::size_t spitch, std::size_t width,
                                     std::size_t height, cudaMemcpyKind kind, cudaStream_t stream)
{
    if (!KnownStream(stream))
    {
        return Fail(cudaErrorInvalidResourceHandle);
    }
    return cudaMemcpy2DToArray(dst, wOffset, hOffset, src, spitch, width, height, kind);
}

cudaError_t cudaMemcpy2DFromArray(void* dst, std::size_t dpitch, cudaArray_const_t src, std::size_t wOffset,
                                  std::size_t hOffset, std::size_t width, std::size_t height,
                                  cudaMemcpyKind kind)
{
    // The mirror of cudaMemcpy2DToArray: the linear side checked here is the destination.
    const cudaError_t refused =
        CheckArrayCopy(kind, cudaMemcpyDeviceToHost, src, wOffset, hOffset, dst, dpitch, width, height);
    if (refused != cudaSuccess)
    {
        return refused;
    }
    CopyRows(static_cast<unsigned char*>(dst), dpitch, RegionStart(src, wOffset, hOffset), RowBytes(src),
             width, height);
    return Sticky();
}

cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, std::size_t dpitch, cudaArray_const_t src,
                                       std::size_t wOffset, std::size_t hOffset, std::size_t width,
                                       std::size_t height, cudaMemcpyKind kind, cudaStream_t stream)
{
    if (!KnownStream(stream))
    {
        return Fail(cudaErrorInvalidResourceHandle);
    }
    return cudaMemcpy2DFromArray(dst, dpitch, src, wOffset, hOffset, width, height, kind);
}

cudaError_t cudaMemcpy2DArrayToArray(cudaArray_t dst, std::size_t wOffsetDst, std::size_t hOffsetDst,
                                     cudaArray_const_t src, std::size_t wOffsetSrc, std::size_t hOffsetSrc,
                                     std::size_t width, std::size_t height, cudaMemcpyKind kind)
{
    // Neither side is host memory, so kinds that name the host are refused.
    if (kind != cudaMemcpyDeviceToDevice && kind != cudaMemcpyDefault)
    {
        return Fail(cudaErrorInvalidMemcpyDirection);
    }
    if (!KnownArray(dst) || !KnownArray(src) || !RegionFits(dst, wOffsetDst, hOffsetDst, width, height) ||
        !RegionFits(src, wOffsetSrc, hOffsetSrc, width, height))
    {
        return Fail(cudaErrorInvalidValue);
    }
    // Offsets and width are bytes on both sides, so texels are moved as they are, without
    // conversion between formats.
    CopyRows(RegionStart(dst, wOffsetDst, hOffsetDst), RowBytes(dst),
             RegionStart(src, wOffsetSrc, hOffsetSrc), RowBytes(src), width, height);
    return Sticky();
}

// ---------------------------------------------------------------------------
// Texture and surface objects.
namespace
{
cudaArray_t ArrayOfResource(const cudaResourceDesc* resource)
{
    // The type is tested before the array member of res is read, as that member has meaning only
    // for array resources. Each failure gives null, which both callers report as
    // cudaErrorInvalidValue.
    if (resource == nullptr || resource->resType != cudaResourceTypeArray ||
        !KnownArray(resource->res.array.array))
    {
        return nullptr;
    }
    return resource->res.array.array;
}
} // namespace

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* texture, const cudaResourceDesc* resource,
                                    const cudaTextureDesc* desc, const cudaResourceViewDesc* view)
{
    cudaArray_t array = ArrayOfResource(resource);
    // Resource views are not supported, so view has to be null.
    if (texture == nullptr || desc == nullptr || array == nullptr || view != nullptr)
    {
        return Fail(cudaErrorInvalidValue);
    }
    // Only what the engine uses: clamped, unnormalised, element-type reads.
    if (desc->normalizedCoords != 0 || desc->addressMode[0] != cudaAddressModeClamp ||
        desc->addressMode[1] != cudaAddressModeClamp || desc->readMode != cudaReadModeElementType)
    {
        return Fail(cudaErrorNotSupported);
    }
    // Linear filtering blends neighbouring texels, which has no meaning for integer channels read
    // as their element type.
    if (desc->filterMode == cudaFilterModeLinear && !array->floatChannels)
    {
        return Fail(cudaErrorInvalidValue);
    }
    auto* record = new TextureRecord{array->view, desc->filterMode == cudaFilterModeLinear};
    // The handle is the record's address as an integer. Enrolling it is what lets
    // cudaDestroyTextureObject recognise it later.
    Enrol(&Device::textures, record);
    *texture = static_cast<cudaTextureObject_t>(reinterpret_cast<std::uintptr_t>(record));
    return cudaSuccess;
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texture)
{
    // Turns the integer back into a pointer that Retire only compares until it is found, so 0 or a
    // made-up number is refused and not followed.
    return Retire(&Device::textures,
                  reinterpret_cast<const TextureRecord*>(static_cast<std::uintptr_t>(texture)));
}

cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* surface, const cudaResourceDesc* resource)
{
    cudaArray_t array = ArrayOfResource(resource);
    // The array must have been created with cudaArraySurfaceLoadStore; an array made without it
    // can be bound as a texture but not as a surface.
    if (surface == nullptr || array == nullptr || (array->flags & cudaArraySurfaceLoadStore) == 0)
    {
        return Fail(cudaErrorInvalidValue);
    }
    auto* record = new SurfaceRecord{array->view};
    Enrol(&Device::surfaces, record);
    *surface = static_cast<cudaSurfaceObject_t>(reinterpret_cast<std::uintptr_t>(record));
    return cudaSuccess;
}

cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surface)
{
    // Surfaces have a registry of their own, so a texture handle passed here is not found and is
    // refused.
    return Retire(&Device::surfaces,
                  reinterpret_cast<const SurfaceRecord*>(static_cast<std::uintptr_t>(surface)));
}
