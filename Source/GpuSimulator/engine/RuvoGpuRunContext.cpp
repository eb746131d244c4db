/*
 * Gives each engine worker its device footing: streams that are freed with their owner, and a
 * thread bound to the device before other work.
 */
#include "RuvoGpuRunContext.h"

#include "RuvoCudaCheck.h"

#include <utility>

RuvoCudaStream::RuvoCudaStream()
{
    RuvoCudaCheck::Check(cudaStreamCreate(&stream), "cudaStreamCreate");
}

RuvoCudaStream::~RuvoCudaStream()
{
    // A moved-from stream holds null and has nothing to destroy.
    if (stream != nullptr)
    {
        static_cast<void>(cudaStreamDestroy(stream));
    }
}

RuvoCudaStream::RuvoCudaStream(RuvoCudaStream&& other) noexcept : stream(std::exchange(other.stream, nullptr))
{
}

RuvoCudaStream& RuvoCudaStream::operator=(RuvoCudaStream&& other) noexcept
{
    // The old handle passes to other, whose destructor frees it.
    std::swap(stream, other.stream);
    return *this;
}

void RuvoCudaStream::Synchronize() const
{
    RuvoCudaCheck::Check(cudaStreamSynchronize(stream), "cudaStreamSynchronize");
}

RuvoGpuWorker::RuvoGpuWorker(const RuvoGpuRunContext& runContext) : context(runContext)
{
    Start();
    // CUDA keeps the current device per host thread, so the selection must run on the worker
    // itself.
    static_cast<void>(Enqueue([] { static_cast<void>(cudaSetDevice(0)); }));
}

std::vector<RuvoCudaStream> RuvoGpuWorker::MakeStreams(std::size_t count)
{
    std::vector<RuvoCudaStream> streams;
    streams.reserve(count);
    for (std::size_t d = 0; d < count; ++d)
    {
        streams.emplace_back();
    }
    return streams;
}
