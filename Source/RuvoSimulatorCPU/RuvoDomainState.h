#pragma once

#include "Ruvo2DArray.h"

#include <cstdint>

// The staggered grid of the CPU engine (an Arakawa C grid on the bathymetry's
// nodes). For a domain of nx columns and ny rows, every grid below has nx x ny
// values in row order, row 0 at the grid's lowest y:
//
//        eta(x,y+1)
//            |
//        N(x,y)                 eta  water level at the cell centre (x, y)
//            |                  M    flux on the face between (x, y) and (x+1, y)
//   eta(x,y) --- M(x,y) --- eta(x+1,y)
//                               N    flux on the face between (x, y) and (x, y+1)
//                               h    still-water depth at the cell centre,
//                                    positive below the datum, negative on land
//
// The face depths DX (total water depth at M's face) and DY (at N's face) are
// the means, at the face, of the still-water depth plus the old and new water
// levels; the solver computes them where it needs them instead of storing them.
//
// Cells 0 and nx - 1 (and rows 0 and ny - 1) are the open edge: their water
// level radiates outward; a neighbour read outside the grid reads the nearest
// edge cell (clamp), never a margin. A time step reads one state (time level n)
// and writes the other (level n + 1); the two then trade roles.
struct RuvoDomainState
{
    RuvoDomainState(std::uint32_t nx, std::uint32_t ny) : eta(nx, ny), fluxX(nx, ny), fluxY(nx, ny) {}

    Ruvo2DArray<float> eta;   // m
    Ruvo2DArray<float> fluxX; // M, m^2/s
    Ruvo2DArray<float> fluxY; // N, m^2/s
};
