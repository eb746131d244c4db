// The column kernels of one instruction set: the build compiles this file
// once per set with that set's flags, naming the set's table in
// RUVO_MORVIK_KERNEL_TABLE.
//
// Everything that this file compiles is built for that set. The lane
// helpers are always inlined; an inline function from elsewhere that a
// build without optimisation emits here may be the copy that the linker
// keeps for every caller, so nothing here may call one that works on
// floating-point values (the grids' column lookups, which the debug build
// emits, are integer code).
#include "RuvoMorvikColumnKernels.h"

#include "RuvoMorvikFaceLanes.h"
#include "RuvoMorvikFluxLanes.h"
#include "RuvoMorvikMassLanes.h"

#ifndef RUVO_MORVIK_KERNEL_TABLE
#error "RUVO_MORVIK_KERNEL_TABLE names the table of the instruction set this file is built for"
#endif

namespace RuvoMorvik
{
namespace
{
template <bool kSpherical>
int FluxKernel(RuvoMorvikDomain& d, const StepParams& p, const RuvoMorvikLanes::FluxConstants& k, int i)
{
    return RuvoMorvikLanes::FluxColumnLanes<kSpherical>(d, p, k, i, 2, d.ny + 1, FlowBearing);
}

template <bool kSpherical>
int MassKernel(RuvoMorvikDomain& d, const StepParams& p, double ratio, int i, int jBegin, int jEnd,
               int fluxLevel)
{
    return RuvoMorvikLanes::MassColumnLanes<kSpherical>(d, p, ratio, i, jBegin, jEnd, fluxLevel);
}

template <bool kSpherical> int FaceColumn(RuvoMorvikDomain& d, int i, float& report)
{
    return RuvoMorvikLanes::FaceDepthLanes<kSpherical>(d, i, report);
}

int WallColumn(RuvoMorvikDomain& d, int i, float wallDepthLimit)
{
    return RuvoMorvikLanes::WallLanes(d, i, wallDepthLimit);
}
} // namespace

const ColumnKernelSet RUVO_MORVIK_KERNEL_TABLE = {{&FluxKernel<false>, &FluxKernel<true>},
                                                  {&MassKernel<false>, &MassKernel<true>},
                                                  {&FaceColumn<false>, &FaceColumn<true>},
                                                  &WallColumn};
} // namespace RuvoMorvik
