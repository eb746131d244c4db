#include "RuvoHostFiber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define RUVO_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVO_FIBER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define RUVO_FIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RUVO_FIBER_TSAN 1
#endif
#endif

#if defined(RUVO_FIBER_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(RUVO_FIBER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

#if defined(RUVO_HOST_FIBER_SWITCH_ASM)
// RuvoFiberSwitch(void** save, void* load): pushes the callee-saved registers,
// stores the stack pointer in *save, loads load and pops the registers of the
// context saved there; the ret resumes that context.
extern "C" void RuvoFiberSwitch(void** save, void* load);
asm(R"(
    .text
    .p2align 4
    .globl RuvoFiberSwitch
    .hidden RuvoFiberSwitch
    .type RuvoFiberSwitch, @function
RuvoFiberSwitch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size RuvoFiberSwitch, .-RuvoFiberSwitch
)");
#endif

namespace RuvoHost
{
namespace
{
std::size_t PageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

void BeforeSwitch(FiberContext& from, FiberContext& to, bool fromEnds)
{
#if defined(RUVO_FIBER_ASAN)
    __sanitizer_start_switch_fiber(fromEnds ? nullptr : &from.fakeStack, to.stackBottom, to.stackSize);
#else
    (void)from;
    (void)fromEnds;
#endif
#if defined(RUVO_FIBER_TSAN)
    __tsan_switch_to_fiber(to.sanitizerFiber, 0);
#else
    (void)to;
#endif
}

void AfterSwitch(FiberContext& resumed)
{
#if defined(RUVO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(resumed.fakeStack, nullptr, nullptr);
#else
    (void)resumed;
#endif
}

void RawSwitch(FiberContext& from, FiberContext& to)
{
#if defined(RUVO_HOST_FIBER_SWITCH_ASM)
    RuvoFiberSwitch(&from.stackPointer, to.stackPointer);
#else
    swapcontext(&from.context, &to.context);
#endif
}
} // namespace

FiberStack::FiberStack(std::size_t bytes)
{
    const std::size_t page = PageSize();
    usableBytes = (bytes + page - 1) / page * page;
    mappedBytes = usableBytes + page;
    mapping = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
    {
        std::fprintf(stderr, "Host emulation: cannot map a fiber stack of %zu bytes\n", mappedBytes);
        std::abort();
    }
    // The lowest page stays inaccessible, so an overflowing device thread
    // faults instead of writing over its neighbour's stack.
    mprotect(mapping, page, PROT_NONE);
    usable = static_cast<char*>(mapping) + page;
}

FiberStack::~FiberStack()
{
    munmap(mapping, mappedBytes);
}

void InitMainContext(FiberContext& context)
{
#if defined(RUVO_FIBER_TSAN)
    context.sanitizerFiber = __tsan_get_current_fiber();
#else
    (void)context;
#endif
}

void PrepareFiber(FiberContext& context, FiberStack& stack, FiberEntry entry)
{
    context.stackBottom = stack.Bottom();
    context.stackSize = stack.Size();
#if defined(RUVO_FIBER_TSAN)
    if (context.sanitizerFiber == nullptr)
    {
        context.sanitizerFiber = __tsan_create_fiber(0);
    }
#endif
#if defined(RUVO_HOST_FIBER_SWITCH_ASM)
    // Initial frame, from the top: a zero return address for entry (so that
    // entry starts with the stack aligned as after a call), entry as the
    // address that RuvoFiberSwitch returns to, six zero registers.
    auto top = reinterpret_cast<std::uintptr_t>(stack.Bottom()) + stack.Size();
    top &= ~static_cast<std::uintptr_t>(15);
    auto* slot = reinterpret_cast<void**>(top);
    *--slot = nullptr;
    *--slot = reinterpret_cast<void*>(entry);
    for (int r = 0; r < 6; ++r)
    {
        *--slot = nullptr;
    }
    context.stackPointer = slot;
#else
    getcontext(&context.context);
    context.context.uc_stack.ss_sp = stack.Bottom();
    context.context.uc_stack.ss_size = stack.Size();
    context.context.uc_link = nullptr;
    makecontext(&context.context, entry, 0);
#endif
}

void FiberStarted(FiberContext& from)
{
#if defined(RUVO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &from.stackBottom, &from.stackSize);
#else
    (void)from;
#endif
}

void SwitchFiber(FiberContext& from, FiberContext& to)
{
    BeforeSwitch(from, to, false);
    RawSwitch(from, to);
    AfterSwitch(from);
}

void ExitFiber(FiberContext& from, FiberContext& to)
{
    BeforeSwitch(from, to, true);
    RawSwitch(from, to);
    std::abort(); // a finished fiber is never resumed
}

void DestroyFiber(FiberContext& context)
{
#if defined(RUVO_FIBER_TSAN)
    if (context.sanitizerFiber != nullptr)
    {
        __tsan_destroy_fiber(context.sanitizerFiber);
        context.sanitizerFiber = nullptr;
    }
#else
    (void)context;
#endif
}

std::size_t FiberStackBytes()
{
#if defined(RUVO_FIBER_ASAN)
    return 256 * 1024; // room for the red zones around every frame
#else
    return 64 * 1024;
#endif
}
} // namespace RuvoHost
