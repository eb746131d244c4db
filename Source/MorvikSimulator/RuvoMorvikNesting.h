#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikGrid.h"

#include <string>

// Exchange between a parent domain and its nested child, whose cells are a
// third of the parent's. The child's place in the parent is counted in parent
// cells from the parent's lower-left corner; only the child's lower-left
// corner and size enter, never its extent.
namespace RuvoMorvik
{
struct RuvoNestPlacement
{
    int parentNx = 0, parentNy = 0;
    int childNx = 0, childNy = 0;
    double ox = 0.0, oy = 0.0; // child corner in parent cells
    int c0 = 0, r0 = 0;        // parent cell of the child's first column and row
    int i0 = 0, j0 = 0;        // first parent column and row of the footprint
    int iE = 0, jE = 0;        // one beyond the footprint's last column and row
};

RuvoNestPlacement PlaceChild(const RuvoMorvikDomain& parent, const RuvoMorvikDomain& child);

// Why the exchange cannot serve this pair (empty when it can): the child's
// cells must be a third of the parent's and the whole child inside the
// parent.
std::string NestingFault(const RuvoMorvikDomain& parent, const RuvoMorvikDomain& child);

// Adds the parent field P, interpolated bilinearly onto the child's cells, to
// the child field C.
void InterpolateSourceToChild(const RuvoMorvikGrid& P, RuvoMorvikGrid& C, const RuvoNestPlacement& place);

// Sets the child's fluxes on its four edges from the parent's current fluxes,
// where the child is wet.
void ParentToChildFluxes(const RuvoMorvikGrid& childDepth, RuvoMorvikGrid& childN, RuvoMorvikGrid& childM,
                         const RuvoMorvikGrid& parentM, const RuvoMorvikGrid& parentN,
                         const RuvoNestPlacement& place);
// The same in child column `column` only.
void ParentToChildFluxes(const RuvoMorvikGrid& childDepth, RuvoMorvikGrid& childN, RuvoMorvikGrid& childM,
                         const RuvoMorvikGrid& parentM, const RuvoMorvikGrid& parentN,
                         const RuvoNestPlacement& place, int column);

// Sets the parent's level on the four edge lines of the child's footprint to
// the mean of the wet child cells beneath each (0 where five or fewer are
// wet); the parent cells inside the footprint keep their own values. The
// parent's next total depth follows each level it sets, so that the parent's
// next step sees the exchanged water.
void ChildToParentLevels(const RuvoMorvikGrid& childEta, const RuvoMorvikGrid& childEtaNext,
                         RuvoMorvikGrid& parentEtaNext, const RuvoMorvikGrid& childDepth,
                         const RuvoMorvikGrid& parentDepth, RuvoMorvikGrid& parentTotalNext,
                         const RuvoNestPlacement& place);
} // namespace RuvoMorvik
