/*
 * Writes the settings of a run as text to a stdio stream, one labelled value per line. Each of the
 * three printers starts with a ruled heading and then only reads the structs it was given, with
 * small helpers turning enums and flags into text. They share nothing but the constant rule, so
 * they can be called in any order.
 */
#include "RuvoOptionPrint.h"

#include "RuvoEnums.h"
#include "RuvoPaths.h"

namespace
{
const char* const kRule = "------------------";

void PrintHeading(std::FILE* out, const char* title)
{
    std::fprintf(out, "%s\n%s\n%s\n", kRule, title, kRule);
}

// Every value other than File prints as "Constant", so a friction type added to the enum needs its
// own case here.
const char* FrictionTypeText(RuvoFrictionType type)
{
    return type == RuvoFrictionType::File ? "File" : "Constant";
}

// Every value other than X_Axis prints as "Y_AXIS".
const char* AxisText(RuvoPeriodAxis axis)
{
    return axis == RuvoPeriodAxis::X_Axis ? "X_AXIS" : "Y_AXIS";
}

int AsFlag(bool value)
{
    return value ? 1 : 0;
}
} // namespace

namespace RuvoUtility
{
// The conversions must match the field types: %f for floating-point values, %u for unsigned ones,
// %s for C strings. A field that changes its type needs a new format here. %f prints six decimals,
// so 0.5 shows as 0.500000 and 0.0000001 as 0.000000.
void PrintSimulationOptions(const RuvoSimulationOptions& options, std::FILE* out)
{
    PrintHeading(out, "Simulation Options");
    std::fprintf(out, "Timestep : %f sec\n", options.dt);
    std::fprintf(out, "Start Time : %f min\n", options.start);
    std::fprintf(out, "End Time : %f min\n", options.end);
    std::fprintf(out, "\n");
    std::fprintf(out, "File Out Interval : %f sec\n", options.fileInterval);
    std::fprintf(out, "Store gauge every : %u timestep\n", options.gaugeInterval);
    std::fprintf(out, "\n");
    std::fprintf(out, "Friction Omit : %f meters\n", options.frictOmitThreshold);
    std::fprintf(out, "Friction Type : %s\n", FrictionTypeText(options.frictionType));
    std::fprintf(out, "Friction Constant : %f\n", options.frictionConstant);
    // This path is printed in full, while the time eta file below is cut down to its file name.
    std::fprintf(out, "Friction File : %s\n", options.frictionFileName.c_str());
    std::fprintf(out, "\n");
    std::fprintf(out, "Flux Out : %d\n", AsFlag(options.outputFlux));
    std::fprintf(out, "Velocity Out : %d\n", AsFlag(options.outputVelocity));
    std::fprintf(out, "Square FR Out : %d\n", AsFlag(options.outputSquareFR));
    std::fprintf(out, "\n");
    std::fprintf(out, "Flux Output : %f\n", options.fluxInterval);
    std::fprintf(out, "Velocity Output : %f\n", options.velocityInterval);
    std::fprintf(out, "Square FR Output : %f\n", options.squareFRInterval);
    std::fprintf(out, "\n");
    std::fprintf(out, "Wall Depth : %f\n", options.wallDepthLimit);
    std::fprintf(out, "Velocity Limit : %f\n", options.velocityLimit);
    std::fprintf(out, "Flow Depth : %f\n", options.flowDepthLimit);
    std::fprintf(out, "\n");
    // GetFileName returns a temporary string, which lives until the end of the whole statement, so
    // c_str() stays valid while fprintf reads it.
    std::fprintf(out, "Time Eta File : %s\n", GetFileName(options.timeEtaFileName).c_str());
    std::fprintf(out, "Eta From : %u\n", options.periodicEtaFrom);
    std::fprintf(out, "Eta To : %u\n", options.periodicEtaTo);
    std::fprintf(out, "Axis : %s\n", AxisText(options.periodicInputAxis));
    std::fprintf(out, "Use Eta Only : %d\n", AsFlag(options.periodicFileUseOnlyEta));
}

// An indented rule closes each domain and a flush one closes the list. With no domains, just the
// heading and the flush rule are printed.
void PrintDomains(const std::vector<RuvoDomain>& domains, std::FILE* out)
{
    PrintHeading(out, "Bati/Gauge");
    for (const RuvoDomain& domain : domains)
    {
        std::fprintf(out, "   Bati File : %s\n", domain.bathyFileName.c_str());
        std::fprintf(out, "   Gauge File : %s\n", domain.gaugeFileName.c_str());
        std::fprintf(out, "   Folder : %s\n", domain.bathyFolder.c_str());
        std::fprintf(out, "   Type : %s\n", EquationToString(domain.equation).c_str());
        std::fprintf(out, "   Cariolis : %d\n", AsFlag(domain.coriolis));
        std::fprintf(out, "   Depth Threshold : %f\n", domain.depthThreshold);
        std::fprintf(out, "   \n");
        std::fprintf(out, "   Suggested Dt: %f\n", domain.suggestedDt);
        std::fprintf(out, "   Dx: %f\n", domain.dxMeters);
        std::fprintf(out, "   %s\n", kRule);
    }
    std::fprintf(out, "%s\n", kRule);
}

void PrintFaultInputs(const std::vector<RuvoFaultInput>& sources, std::FILE* out)
{
    PrintHeading(out, "Fault Input");
    for (const RuvoFaultInput& source : sources)
    {
        std::fprintf(out, "   Time : %f\n", source.time);
        // An empty path has no separator and comes back from GetFileName as it is, so an unset
        // file leaves its label with nothing after it.
        std::fprintf(out, "   Eta : %s\n", GetFileName(source.eta).c_str());
        std::fprintf(out, "   Flux X : %s\n", GetFileName(source.fluxX).c_str());
        std::fprintf(out, "   Flux Y : %s\n", GetFileName(source.fluxY).c_str());
        std::fprintf(out, "   %s\n", kRule);
    }
    std::fprintf(out, "%s\n", kRule);
}
} // namespace RuvoUtility
