#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// One turn of a busy wait. The hint lets the processor save power and give
// the core to its sibling thread while the awaited word does not change;
// where the instruction set has no such hint the turn is only the load.
inline void RuvoSpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
