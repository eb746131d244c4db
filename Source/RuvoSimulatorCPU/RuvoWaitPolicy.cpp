// Compiled into every executable that links an engine.
//
// OpenMP threads that wait at a barrier or for the next step spin by
// default. On a machine whose processors are all busy, the spinning threads
// take the time slices that the threads still computing need, and every step
// waits for the slowest of them: runs slow down many times over. Waiting
// threads that sleep cost a few microseconds per barrier on an idle machine,
// against steps of milliseconds. A policy the user chose is kept.
//
// The runtime reads its policy once, in its own initialiser. Nothing set in
// this process reaches it: a function of the executable's pre-initialisation
// array runs early enough, but the C library's own initialiser then puts the
// environment the process started with back in place, and every later
// initialiser may run after the runtime's. So the program starts itself once
// more with the policy in its environment; the second start finds it set.
// Where that fails (no /proc), the run goes on with spinning waits.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr char kPolicy[] = "OMP_WAIT_POLICY=PASSIVE";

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

void SleepWhileWaitingUnlessChosen(int, char** arguments, char** environment)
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
    withPolicy[count] = const_cast<char*>(kPolicy);
    withPolicy[count + 1] = nullptr;
    execve("/proc/self/exe", arguments, withPolicy);
    std::free(withPolicy); // still this program: it runs with spinning waits
}
} // namespace

__attribute__((section(".preinit_array"),
               used)) static void (*const ruvoWaitPolicy)(int, char**,
                                                          char**) = &SleepWhileWaitingUnlessChosen;
