#pragma once

#include <vector>

// Which parts of one state of a domain hold water exactly at rest: every
// level and flux +0, bit for bit. A row is cut into segments of kSegment
// cells; where a segment and every segment within two rows and one segment
// of it are at rest in the current state, the step would write +0 levels and
// fluxes into it (levels unchanged, no slope, no flow), so a step may leave a
// segment alone whose next state already holds them. The open ocean ahead of
// a wave is most of a run's cells.
//
// Flags start unknown (not at rest) and are set as the step writes each
// segment; whatever changes a state outside the step unsettles what it
// touched. Each row's flags are written only by the thread that steps it.
class RuvoRestMap
{
public:
    static constexpr int kSegment = 256;

    RuvoRestMap(int nx, int ny);

    int SegmentsPerRow() const { return segments; }
    int SegmentBegin(int s) const { return s * kSegment; }
    int SegmentEnd(int s) const;

    // Whether the next state's levels (fluxes) of a segment are all +0 and
    // may stay as they are.
    bool LevelsAtRest(int y, int s) const { return levels[Index(y, s)] != 0 && SkippingEnabled(); }
    bool FluxesAtRest(int y, int s) const { return fluxes[Index(y, s)] != 0 && SkippingEnabled(); }
    // The segment and its neighbourhood, the reach of the step's stencils.
    bool NeighbourhoodAtRest(int y, int s) const;
    // How many segments of row y a step may not leave alone: all of them
    // when skipping is off.
    int RestlessSegments(int y) const;

    void SetLevelsAtRest(int y, int s, bool atRest) { levels[Index(y, s)] = atRest ? 1 : 0; }
    void SetFluxesAtRest(int y, int s, bool atRest) { fluxes[Index(y, s)] = atRest ? 1 : 0; }

    // Marks everything unknown.
    void Unsettle();
    // Marks the segments holding cells [x0, x1) x [y0, y1) unknown.
    void Unsettle(int x0, int x1, int y0, int y1);

    // Whether steps leave segments at rest alone (on unless turned off, to
    // measure or check what skipping saves); process-wide.
    static void EnableSkipping(bool on);
    static bool SkippingEnabled();

    // True when all n values are +0.
    static bool AllPositiveZero(const float* values, int n);

private:
    int Index(int y, int s) const { return y * segments + s; }

    int nx;
    int ny;
    int segments;
    std::vector<unsigned char> levels;
    std::vector<unsigned char> fluxes;
};
