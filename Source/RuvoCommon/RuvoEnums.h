#pragma once

#include <cstdint>
#include <string>

// The project enums. Each value's name is its text in the project file and its
// value is the index of that name in the enum's table.

enum class RuvoDomainEquationType : std::int32_t
{
    NL_Cartesian = 0,
    L_Cartesian = 1,
    NL_Spherical = 2,
    L_Spherical = 3,
};
constexpr int RUVO_EQUATION_SIZE = 4;

enum class RuvoSimulatorType : std::int32_t
{
    Legacy_Simulator = 0, // the second CPU engine, RuvoSimulatorMorvik
    CPU_Simulator = 1,
    GPU_Simulator = 2,
};
constexpr int RUVO_SIMULATOR_SIZE = 3;

enum class RuvoSaveFileType : std::int32_t
{
    GRD = 0,
    GRD_Binary = 1,
    NetCDF = 2,
    ASC = 3,
};
constexpr int RUVO_SAVE_SIZE = 4;

enum class RuvoFrictionType : std::int32_t
{
    File = 0,
    Constant = 1,
};
constexpr int RUVO_FRICT_SIZE = 2;

enum class RuvoPeriodAxis : std::int32_t
{
    X_Axis = 0,
    Y_Axis = 1,
    Both = 2,
};
constexpr int RUVO_PERIOD_SIZE = 3;

// Kind of an input file by its extension.
enum class RuvoFileType : std::int32_t
{
    Unknown_File = 0,
    GRD_File = 1,
    ASC_File = 2,
    NetCDF_File = 3,
    Project_File = 4,
};

constexpr bool IsNonLinear(RuvoDomainEquationType t)
{
    return t == RuvoDomainEquationType::NL_Cartesian || t == RuvoDomainEquationType::NL_Spherical;
}

constexpr bool IsSpherical(RuvoDomainEquationType t)
{
    return t == RuvoDomainEquationType::NL_Spherical || t == RuvoDomainEquationType::L_Spherical;
}

namespace RuvoUtility
{
// Names out of range are programming errors (assertions); names in that match
// no table entry exactly throw std::domain_error.
std::string EquationToString(RuvoDomainEquationType t);
RuvoDomainEquationType StringToEquation(const std::string& name);

std::string SimulatorToString(RuvoSimulatorType t);
RuvoSimulatorType StringToSimulator(const std::string& name);

std::string SaveTypeToString(RuvoSaveFileType t);
RuvoSaveFileType StringToSaveType(const std::string& name);

std::string FrictionToString(RuvoFrictionType t);
RuvoFrictionType StringToFriction(const std::string& name);

std::string PeriodAxisToString(RuvoPeriodAxis t);
RuvoPeriodAxis StringToPeriodAxis(const std::string& name);
} // namespace RuvoUtility
