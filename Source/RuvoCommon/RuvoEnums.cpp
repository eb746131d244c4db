#include "RuvoEnums.h"

#include <array>
#include <cassert>
#include <stdexcept>

namespace
{
constexpr std::array<const char*, RUVO_EQUATION_SIZE> kEquationNames = {"NL_Cartesian", "L_Cartesian",
                                                                        "NL_Spherical", "L_Spherical"};
constexpr std::array<const char*, RUVO_SIMULATOR_SIZE> kSimulatorNames = {"Legacy_Simulator", "CPU_Simulator",
                                                                          "GPU_Simulator"};
constexpr std::array<const char*, RUVO_SAVE_SIZE> kSaveNames = {"GRD", "GRD_Binary", "NetCDF", "ASC"};
constexpr std::array<const char*, RUVO_FRICT_SIZE> kFrictionNames = {"File", "Constant"};
constexpr std::array<const char*, RUVO_PERIOD_SIZE> kPeriodNames = {"X_Axis", "Y_Axis", "Both"};

template <typename Enum, std::size_t N>
Enum FindName(const std::array<const char*, N>& table, const std::string& name, const char* error)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (name == table[i])
        {
            return static_cast<Enum>(i);
        }
    }
    throw std::domain_error(error);
}
} // namespace

namespace RuvoUtility
{
std::string EquationToString(RuvoDomainEquationType t)
{
    assert(static_cast<int>(t) < RUVO_EQUATION_SIZE);
    return kEquationNames[static_cast<std::size_t>(t)];
}

RuvoDomainEquationType StringToEquation(const std::string& name)
{
    return FindName<RuvoDomainEquationType>(kEquationNames, name, "Corrupted Equation Name");
}

std::string SimulatorToString(RuvoSimulatorType t)
{
    assert(static_cast<int>(t) < RUVO_SIMULATOR_SIZE);
    return kSimulatorNames[static_cast<std::size_t>(t)];
}

RuvoSimulatorType StringToSimulator(const std::string& name)
{
    return FindName<RuvoSimulatorType>(kSimulatorNames, name, "Corrputed Simulator Name");
}

std::string SaveTypeToString(RuvoSaveFileType t)
{
    assert(static_cast<int>(t) < RUVO_SAVE_SIZE);
    return kSaveNames[static_cast<std::size_t>(t)];
}

RuvoSaveFileType StringToSaveType(const std::string& name)
{
    return FindName<RuvoSaveFileType>(kSaveNames, name, "Corrputed Save Name");
}

std::string FrictionToString(RuvoFrictionType t)
{
    assert(static_cast<int>(t) < RUVO_FRICT_SIZE);
    return kFrictionNames[static_cast<std::size_t>(t)];
}

RuvoFrictionType StringToFriction(const std::string& name)
{
    return FindName<RuvoFrictionType>(kFrictionNames, name, "Corrputed Frict Name");
}

std::string PeriodAxisToString(RuvoPeriodAxis t)
{
    assert(static_cast<int>(t) < RUVO_PERIOD_SIZE);
    return kPeriodNames[static_cast<std::size_t>(t)];
}

RuvoPeriodAxis StringToPeriodAxis(const std::string& name)
{
    return FindName<RuvoPeriodAxis>(kPeriodNames, name, "Corrputed Period Axis Name");
}
} // namespace RuvoUtility
