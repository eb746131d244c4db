/*
 * Owns one block of device memory through data, with size counting the elements in use and
 * capacity those allocated. Resize and Upload replace the block only when the request exceeds
 * capacity. Copies get a block of their own, while moves hand over the pointer and leave the
 * source empty. Runtime results go through RuvoCudaCheck, except that of cudaFree.
 */
#pragma once

#include "RuvoCudaCheck.h"
#include "RuvoCudaCompat.h"

#include <cstddef>
#include <utility>

// A linear device buffer of T. The capacity grows in steps of 256 elements
// and never shrinks; contents of a fresh block are undefined.
template <typename T> class CudaVector
{
public:
    static constexpr std::size_t kGranule = 256;

    // The mask rounds up only because kGranule is a power of two: 0 stays 0, 1 and 256 give 256,
    // 257 gives 512.
    static std::size_t CapacityFor(std::size_t n) { return (n + kGranule - 1) & ~(kGranule - 1); }

    CudaVector() = default;

    // data is declared before capacity, so its initialiser would run first; allocating in the body
    // ensures that capacity is set.
    explicit CudaVector(std::size_t n) : size(n), capacity(CapacityFor(n)) { data = Allocate(capacity); }

    CudaVector(const CudaVector& other) : size(other.size), capacity(other.capacity)
    {
        data = Allocate(capacity);
        CopyDeviceToDevice(data, other.data, size);
    }

    CudaVector(CudaVector&& other) noexcept
        : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
          capacity(std::exchange(other.capacity, 0))
    {
    }

    CudaVector& operator=(const CudaVector& other)
    {
        if (this != &other)
        {
            // The old block goes to the temporary in the swap and is freed when that leaves scope.
            CudaVector copy(other);
            Swap(copy);
        }
        return *this;
    }

    CudaVector& operator=(CudaVector&& other) noexcept
    {
        CudaVector moved(std::move(other));
        Swap(moved);
        return *this;
    }

    ~CudaVector() { Release(); }

    // Grows the block when n exceeds the capacity, keeping the elements in use.
    void Resize(std::size_t n)
    {
        if (n > capacity)
        {
            const std::size_t grown = CapacityFor(n);
            T* block = Allocate(grown);
            // Must precede Free; elements from the old size up to n stay undefined.
            CopyDeviceToDevice(block, data, size);
            Free(data);
            data = block;
            capacity = grown;
        }
        size = n;
    }

    // Copies k host elements in (synchronously), replacing the block when k
    // exceeds the capacity.
    void Upload(const T* host, std::size_t k)
    {
        if (k > capacity)
        {
            // The old elements are not carried over, since an upload starts at element 0 and sets
            // size to k.
            const std::size_t grown = CapacityFor(k);
            T* block = Allocate(grown);
            Free(data);
            data = block;
            capacity = grown;
        }
        if (k > 0)
        {
            RuvoCudaCheck::Check(cudaMemcpy(data, host, k * sizeof(T), cudaMemcpyHostToDevice),
                                 "CudaVector upload");
        }
        size = k;
    }

    // Copies count elements from offset out to host, in the order of stream.
    void DownloadAsync(T* host, std::size_t offset, std::size_t count, cudaStream_t stream) const
    {
        // offset counts elements, and offset + count must lie within the block. host must stay
        // valid until stream has done the copy.
        if (count > 0)
        {
            RuvoCudaCheck::Check(
                cudaMemcpyAsync(host, data + offset, count * sizeof(T), cudaMemcpyDeviceToHost, stream),
                "CudaVector download");
        }
    }

    void Release()
    {
        // Resetting the fields makes a repeated Release harmless and lets a later Resize or Upload
        // allocate afresh.
        Free(data);
        data = nullptr;
        size = 0;
        capacity = 0;
    }

    T* Data() { return data; }
    const T* Data() const { return data; }
    std::size_t Size() const { return size; }
    std::size_t Capacity() const { return capacity; }

private:
    static T* Allocate(std::size_t elements)
    {
        T* block = nullptr;
        if (elements > 0)
        {
            RuvoCudaCheck::Check(cudaMalloc(reinterpret_cast<void**>(&block), elements * sizeof(T)),
                                 "CudaVector allocation");
        }
        return block;
    }

    static void Free(T* block)
    {
        if (block != nullptr)
        {
            static_cast<void>(cudaFree(block));
        }
    }

    static void CopyDeviceToDevice(T* to, const T* from, std::size_t count)
    {
        // Skipping zero keeps the null pointers of empty vectors away from cudaMemcpy.
        if (count > 0)
        {
            RuvoCudaCheck::Check(cudaMemcpy(to, from, count * sizeof(T), cudaMemcpyDeviceToDevice),
                                 "CudaVector copy");
        }
    }

    void Swap(CudaVector& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(size, other.size);
        std::swap(capacity, other.capacity);
    }

    T* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};
