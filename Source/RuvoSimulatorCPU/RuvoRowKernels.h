#pragma once

#include "RuvoScheme.h"

// The per-row loops of the step, built once for each instruction set and
// chosen at run time for the processor at hand: the program a user installs
// uses the widest vector unit the machine has. Every path gives the same bits.
namespace RuvoRowKernels
{
enum class CodePath
{
    Baseline, // SSE2, every x86-64 processor
    Avx2,     // AVX2 and FMA
    Avx512,   // AVX-512 F, VL, BW and DQ, and PREFETCHW
    Scalar    // the formulas cell by cell: the reference the others are held to
};

const char* CodePathName(CodePath path);
// The widest path this processor runs.
CodePath BestCodePath();
// The path the kernels take; BestCodePath unless one was forced.
CodePath ActiveCodePath();
// Makes every kernel take `path` (tests and benchmarks compare the paths);
// false, and nothing changes, when the processor cannot run it.
bool ForceCodePath(CodePath path);

// Everything the row kernels read of one domain and step.
struct RowGrids
{
    RuvoScheme::View<false> view;
    const float* friction; // per-cell coefficients, or null for the constant
    RuvoScheme::LinearSettings settings;
    // Faces below this row of the view are this row's: a face outside the
    // grid is the nearest one inside, and a view of rows copied around the
    // low edge row has a copy of that row below it.
    int lowestFaceRow = 0;
    // Fetched line by line as the full formulas go along the row.
    RuvoScheme::RowAhead ahead{};
};

// Both new fluxes of cells [xBegin, xEnd) of row y by the full formulas,
// into the rows of fluxXOut and fluxYOut. The row and its stencil (two cells
// and two rows around every cell) lie inside the grid.
void FullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                int xBegin, int xEnd, float* fluxXOut, float* fluxYOut);

// The same with the terms of rows y - 1 to y + 1 (TermsRow) already
// computed at columns [xBegin - 1, xEnd + 1), M's quads from xBegin - 2 on,
// as a caller that steps row after row keeps them.
void FullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                int xBegin, int xEnd, const RuvoScheme::RowTermRows& terms, float* fluxXOut, float* fluxYOut);

// FullFluxes (the first) of a linear domain without Coriolis, with the same
// bits: cells too deep for advection, most of those with friction on a shelf,
// are spared the row terms.
void LinearFullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                      int xBegin, int xEnd, float* fluxXOut, float* fluxYOut);

// The terms of cells [xBegin, xEnd) of row j (RuvoScheme::RowTerm), and M's
// quads from column xBegin - 1 on, into out[t * kTermColumns + x - origin],
// origin at most xBegin - 1 and xEnd - origin at most kTermColumns: with the
// face depths of row faceRow (j but below the grid, where the faces are row
// 0's) and j's row factor c. Rows j - 1 to j + 1 and columns xBegin - 1 to
// xEnd lie inside the grid. True when no face depth is NaN.
bool TermsRow(const RuvoScheme::View<false>& view, int j, int faceRow, float c, int xBegin, int xEnd,
              float* out, int origin);

// RuvoScheme::LinearFluxes of cells [xBegin, xEnd) of row y; true when it
// finished every cell.
bool LinearFluxes(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,
                  const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s, int xBegin, int xEnd,
                  float* fluxXOut, float* fluxYOut, int* done);

// The mass update of cells [begin, end) of an interior row (row pointers).
void InteriorLevels(const float* e, const float* h, const float* m, const float* n, const float* nBelow,
                    const RuvoScheme::Row& r, int begin, int end, float* out);
} // namespace RuvoRowKernels
