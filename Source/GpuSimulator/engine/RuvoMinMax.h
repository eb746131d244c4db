#pragma once

// Minimum and maximum reductions on the device. Values that are not finite
// (a velocity over a dry cell) are skipped, so a header reports the range of
// the real values; a range without any finite value reduces to the identity.
// The functions are asynchronous on the stream given: synchronise it before
// reading the results. Temporaries are device buffers; an allocation that
// fails raises GPUOutOfMemory.

#include "CudaGrid.h"
#include "CudaVector.h"
#include "RuvoCudaCompat.h"

#include <cstddef>

void ReduceMin(float* result, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
               float identity, cudaStream_t stream);
void ReduceMax(float* result, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
               float identity, cudaStream_t stream);

// Over the elements in use.
void MinMax(float* min, float* max, const CudaVector<float>& buffer, cudaStream_t stream);
// Over count elements from offset.
void MinMax(float* min, float* max, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
            cudaStream_t stream);
// Over the texels of a Float grid.
void MinMaxTex(float* min, float* max, const CudaGrid& grid, cudaStream_t stream);
