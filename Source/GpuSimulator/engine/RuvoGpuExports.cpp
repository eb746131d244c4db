#include "RuvoGpuExports.h"

#include "RuvoCuda.h"

#include <new>

RuvoCudaI* CreateCudaEntry()
{
    // No exception crosses the C boundary: a probe that cannot be made is null.
    return new (std::nothrow) RuvoCuda();
}

void DeleteCudaEntry(RuvoCudaI* probe)
{
    delete probe;
}
