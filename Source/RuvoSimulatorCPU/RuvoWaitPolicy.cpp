// Compiled into every executable that links an engine.
//
// OpenMP threads that wait at a barrier or for the next step spin by
// default. On a machine whose processors are all busy, the spinning threads
// take the time slices that the threads still computing need, and every step
// waits for the slowest of them: runs slow down many times over. Waiting
// threads that sleep cost a few microseconds per barrier on an idle machine,
// against steps of milliseconds. The runtime reads its wait policy once, in
// its own initialiser, before any of ours runs; a function in the
// executable's pre-initialisation array runs earlier still. A policy the user
// chose is kept.
#include <cstdlib>

namespace
{
void SleepWhileWaitingUnlessChosen(int, char**, char**)
{
    if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr)
    {
        setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
    }
}
} // namespace

__attribute__((section(".preinit_array"), used)) static void (*const ruvoWaitPolicy)(int, char**, char**) =
    &SleepWhileWaitingUnlessChosen;
