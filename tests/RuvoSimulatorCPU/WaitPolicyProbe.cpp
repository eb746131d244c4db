// Prints its arguments and what the OpenMP runtime took as its settings, for
// WaitPolicyTest.
#include <omp.h>

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        std::printf("argument %d: %s\n", i, argv[i]);
    }
    std::fflush(stdout);
    omp_display_env(1);
    return 0;
}
