// Compiled into every executable that links an engine.
//
// OpenMP threads that wait at a barrier or for the next step spin, by
// default for milliseconds. On a machine whose processors are all busy, the
// spinning threads take the time slices that the threads still computing
// need, and every step waits for the slowest of them: runs slow down many
// times over. Threads that sleep at once lose the other way on an idle
// machine: waking a team costs tens of microseconds a time, and a processor
// woken from its idle state runs slower for a while. So a waiting thread
// spins for a bounded time, longer than the waits of a step on an idle
// machine (a block of rows finishing a little after the others, the run
// thread's work between two steps), then sleeps: an idle machine keeps its
// team awake through a run, a busy one soon has the processors back. A
// policy the user chose is kept.
//
// The runtime reads its policy once, in its own initialiser. Nothing set in
// this process reaches it: a function of the executable's pre-initialisation
// array runs early enough, but the C library's own initialiser then puts the
// environment the process started with back in place, and every later
// initialiser may run after the runtime's. So the program starts itself once
// more with the policy in its environment; the second start finds it set.
// Where that fails (no /proc), the run goes on with the runtime's own waits.
#include "RuvoSpinPause.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace
{
constexpr double kSpinSeconds = 500e-6;

bool Names(const char* entry, const char* name)
{
    const std::size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

bool PolicyChosen(char** environment)
{
    for (char** entry = environment; *entry != nullptr; ++entry)
    {
        if (Names(*entry, "OMP_WAIT_POLICY") || Names(*entry, "GOMP_SPINCOUNT"))
        {
            return true;
        }
    }
    return false;
}

double Seconds(const timespec& from, const timespec& to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           1e-9 * static_cast<double>(to.tv_nsec - from.tv_nsec);
}

// The runtime counts spins, each a load of the awaited word and a pause
// instruction, whose length differs many times between processors: the count
// that lasts kSpinSeconds is measured on this one with spins of that shape,
// the shortest of a few tries, as any try may be interrupted.
long long SpinCount()
{
    constexpr int kSpins = 2000;
    volatile int awaited = 0;
    double shortest = 1.0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        timespec from{};
        timespec to{};
        clock_gettime(CLOCK_MONOTONIC, &from);
        for (int i = 0; i < kSpins && awaited == 0; ++i)
        {
            RuvoSpinPause();
        }
        clock_gettime(CLOCK_MONOTONIC, &to);
        shortest = std::min(shortest, Seconds(from, to) / kSpins);
    }
    const double count = kSpinSeconds / std::max(shortest, 1e-10);
    return static_cast<long long>(std::clamp(count, 1e3, 1e6));
}

// "GOMP_SPINCOUNT=<count>" into a buffer that outlives the process image.
const char* SpinCountEntry(long long count)
{
    static char entry[48] = "GOMP_SPINCOUNT=";
    char digits[24];
    int n = 0;
    do
    {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    char* at = entry + std::strlen(entry);
    while (n > 0)
    {
        *at++ = digits[--n];
    }
    *at = '\0';
    return entry;
}

void SpinThenSleepUnlessChosen(int, char** arguments, char** environment)
{
    if (environment == nullptr || arguments == nullptr || PolicyChosen(environment))
    {
        return;
    }
    std::size_t count = 0;
    while (environment[count] != nullptr)
    {
        ++count;
    }
    char** withPolicy = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    if (withPolicy == nullptr)
    {
        return;
    }
    std::memcpy(withPolicy, environment, count * sizeof(char*));
    withPolicy[count] = const_cast<char*>(SpinCountEntry(SpinCount()));
    withPolicy[count + 1] = nullptr;
    execve("/proc/self/exe", arguments, withPolicy);
    std::free(withPolicy); // still this program: it runs with the runtime's own waits
}
} // namespace

__attribute__((section(".preinit_array"),
               used)) static void (*const ruvoWaitPolicy)(int, char**, char**) = &SpinThenSleepUnlessChosen;
