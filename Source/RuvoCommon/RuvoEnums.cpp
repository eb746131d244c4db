/*
 * Converts the project enums to and from their text through one name table per enum. The public
 * functions only pick the table and the error text; two templates do the work, one indexing by the
 * enum's value, the other searching for the name and returning its index as the value.
 */
#include "RuvoEnums.h"

#include <array>
#include <cassert>
#include <stdexcept>

namespace
{
// The order must follow the enum's values, since the position is the value. Too many names do not
// compile, but too few leave null pointers at the end.
constexpr std::array<const char*, RUVO_EQUATION_SIZE> kEquationNames = {"NL_Cartesian", "L_Cartesian",
                                                                        "NL_Spherical", "L_Spherical"};
constexpr std::array<const char*, RUVO_SIMULATOR_SIZE> kSimulatorNames = {"Legacy_Simulator", "CPU_Simulator",
                                                                          "GPU_Simulator"};
constexpr std::array<const char*, RUVO_SAVE_SIZE> kSaveNames = {"GRD", "GRD_Binary", "NetCDF", "ASC"};
constexpr std::array<const char*, RUVO_FRICT_SIZE> kFrictionNames = {"File", "Constant"};
constexpr std::array<const char*, RUVO_PERIOD_SIZE> kPeriodNames = {"X_Axis", "Y_Axis", "Both"};

template <typename Enum, std::size_t N>
std::string NameOf(const std::array<const char*, N>& table, Enum value)
{
    const auto index = static_cast<std::size_t>(value);
    // Active only in builds without NDEBUG; otherwise the caller alone must keep the value in
    // range.
    assert(index < N);
    return table[index];
}

template <typename Enum, std::size_t N>
Enum FindName(const std::array<const char*, N>& table, const std::string& name, const char* error)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        // Compares the characters, not the pointers, and is case-sensitive: "grd" does not match
        // "GRD".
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
    return NameOf(kEquationNames, t);
}

RuvoDomainEquationType StringToEquation(const std::string& name)
{
    // The enum type is named because no argument reveals it; the table supplies N.
    return FindName<RuvoDomainEquationType>(kEquationNames, name, "Corrupted Equation Name");
}

std::string SimulatorToString(RuvoSimulatorType t)
{
    return NameOf(kSimulatorNames, t);
}

RuvoSimulatorType StringToSimulator(const std::string& name)
{
    return FindName<RuvoSimulatorType>(kSimulatorNames, name, "Corrputed Simulator Name");
}

std::string SaveTypeToString(RuvoSaveFileType t)
{
    return NameOf(kSaveNames, t);
}

RuvoSaveFileType StringToSaveType(const std::string& name)
{
    return FindName<RuvoSaveFileType>(kSaveNames, name, "Corrputed Save Name");
}

std::string FrictionToString(RuvoFrictionType t)
{
    return NameOf(kFrictionNames, t);
}

RuvoFrictionType StringToFriction(const std::string& name)
{
    return FindName<RuvoFrictionType>(kFrictionNames, name, "Corrputed Frict Name");
}

std::string PeriodAxisToString(RuvoPeriodAxis t)
{
    return NameOf(kPeriodNames, t);
}

RuvoPeriodAxis StringToPeriodAxis(const std::string& name)
{
    return FindName<RuvoPeriodAxis>(kPeriodNames, name, "Corrputed Period Axis Name");
}
} // namespace RuvoUtility
