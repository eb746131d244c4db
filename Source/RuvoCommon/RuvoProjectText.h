#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The text form of a project file. The library's own printer writes floats by
// the shortest round trip ("600.0"); project files hold them with 15
// significant digits ("600"), so that files stay byte-identical to the ones
// users already keep under version control.
namespace RuvoUtility
{
// 15 significant digits, the shorter of plain and exponent notation ("%.15g"
// in the C locale), no decimal point for whole numbers; zeros are "0.0" and
// "-0.0". Not for non-finite values.
std::string FormatProjectNumber(double value);

// Pretty-printed, 4 blanks per level, keys in the object's (sorted) order, no
// final line end. Strings are escaped by the library, which throws
// nlohmann::json::type_error for text that is not UTF-8; a non-finite float is
// written as null.
std::string ProjectJsonText(const nlohmann::json& value);
} // namespace RuvoUtility
