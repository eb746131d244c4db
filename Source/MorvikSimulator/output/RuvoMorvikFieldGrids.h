#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikGrid.h"
#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"

#include <string>
#include <vector>

// Field codes of the engine's grid output: 0 is the water level written
// during the run, 1 to 29 the end-of-run grids. The values are the codes
// that the files have always been known by.
enum class RuvoMorvikField : int
{
    Eta = 0,
    EtaMax = 1,
    EtaMin = 2,
    TimeMaxWave = 3,
    TimeFirstWave = 4,
    FlowDepthMax = 5,
    CurMaxAngle = 6,
    CurMax = 7,
    Froude2Max = 8,
    FlowDepthMaxLand = 9,
    CurAtFroude2Max = 10,
    DepthAtFroude2Max = 11,
    TimeAtFroude2Max = 12,
    DepthAtCurMax = 13,
    TimeAtCurMax = 14,
    Froude2U = 15,
    Froude2V = 16,
    FroudeMax = 17,
    DragMax = 18,
    MMax = 19,
    NMax = 20,
    DisFluxMax = 21,
    DisFluxMaxAngle = 22,
    MomentumFluxMax = 23,
    DisFluxMaxLand = 24,
    DisFluxMaxAngleLand = 25,
    CurMaxLand = 26,
    CurMaxAngleLand = 27,
    MomentumFluxMaxLand = 28,
    EtaMinDrySeaBorder = 29,
};

namespace RuvoMorvik
{
// File base name of an end-of-run code ("OUT-ETA-MAX"); null for Eta, whose
// names carry the time.
const char* FieldGridName(RuvoMorvikField code);

// The nx * ny output values of a field, row after row from yMin; `a` is the
// field's grid and the record's depth tells sea from land.
struct RuvoMorvikFieldValues
{
    std::vector<float> values;
    double minimum = 0.0;
    double maximum = 0.0;
};
RuvoMorvikFieldValues FillFieldValues(const RuvoMorvikDomain& domain, const RuvoMorvikGrid& a,
                                      RuvoMorvikField code, int threads);

// Writes one field grid of the record into its bathyFolder, in the format of
// options.saveType. Code Eta at time t (seconds): "t" + whole seconds
// ("%06d") as a grid file, handed afterwards to `display` (when set) as the
// domain's water level; as NetCDF, record `record` of "NETCDF_H.nc". Other
// codes: the code's name, or a single-record NetCDF file of that name.
// A failed write is reported on standard error and gives false.
bool WriteFieldGrid(const RuvoSimulationOptions& options, RuvoRealTimeDisplayI* display,
                    const RuvoMorvikDomain& domain, const RuvoMorvikGrid& a, RuvoMorvikField code, double t,
                    int record, int domainIndex);
} // namespace RuvoMorvik
