#pragma once

// Execution contexts for the device threads of a cooperative block. On
// x86-64 a switch saves and restores the callee-saved registers and the stack
// pointer (no system call); elsewhere (or with RUVO_HOST_FIBER_UCONTEXT
// defined) ucontext does the work. Switches carry
// the sanitizer annotations, so AddressSanitizer and ThreadSanitizer follow
// the stacks.

#include <cstddef>

#if defined(__x86_64__) && !defined(RUVO_HOST_FIBER_UCONTEXT)
#define RUVO_HOST_FIBER_SWITCH_ASM 1
#else
#include <ucontext.h>
#endif

namespace RuvoHost
{
// A fiber stack with a guard page below it.
class FiberStack
{
public:
    explicit FiberStack(std::size_t bytes);
    ~FiberStack();
    FiberStack(const FiberStack&) = delete;
    FiberStack& operator=(const FiberStack&) = delete;

    void* Bottom() const { return usable; }
    std::size_t Size() const { return usableBytes; }

private:
    void* mapping = nullptr;
    std::size_t mappedBytes = 0;
    void* usable = nullptr;
    std::size_t usableBytes = 0;
};

struct FiberContext
{
#if defined(RUVO_HOST_FIBER_SWITCH_ASM)
    void* stackPointer = nullptr;
#else
    ucontext_t context;
#endif
    const void* stackBottom = nullptr;
    std::size_t stackSize = 0;
    void* sanitizerFiber = nullptr; // ThreadSanitizer's state of this context
    void* fakeStack = nullptr;      // AddressSanitizer's saved fake stack
};

using FiberEntry = void (*)();

// The context of the calling host thread, to which fibers return.
void InitMainContext(FiberContext& context);
// A fresh context that starts entry() on stack when first switched to.
void PrepareFiber(FiberContext& context, FiberStack& stack, FiberEntry entry);
// The first thing entry() calls: completes the switch into the new fiber and
// learns the stack of the context it came from.
void FiberStarted(FiberContext& from);
// Suspends from and resumes to; returns when something switches back to from.
void SwitchFiber(FiberContext& from, FiberContext& to);
// Leaves a finished fiber for good.
[[noreturn]] void ExitFiber(FiberContext& from, FiberContext& to);
// Releases what the sanitizers keep for a context made by PrepareFiber.
void DestroyFiber(FiberContext& context);

// Stack size of every fiber (larger under the sanitizers).
std::size_t FiberStackBytes();
} // namespace RuvoHost
