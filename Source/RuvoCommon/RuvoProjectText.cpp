#include "RuvoProjectText.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

namespace
{
using Json = nlohmann::json;
constexpr int kIndent = 4;

void AppendIndent(std::string& out, int depth)
{
    out.append(static_cast<std::size_t>(depth * kIndent), ' ');
}

void AppendValue(std::string& out, const Json& value, int depth);

// Members of an object or elements of an array, one per line.
template <typename Writer>
void AppendContainer(std::string& out, const Json& value, int depth, char open, char close, Writer writeItem)
{
    out += open;
    if (value.empty())
    {
        out += close;
        return;
    }
    out += '\n';
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        AppendIndent(out, depth + 1);
        writeItem(it);
        if (std::next(it) != value.end())
        {
            out += ',';
        }
        out += '\n';
    }
    AppendIndent(out, depth);
    out += close;
}

void AppendValue(std::string& out, const Json& value, int depth)
{
    switch (value.type())
    {
    case Json::value_t::object:
        AppendContainer(out, value, depth, '{', '}',
                        [&](Json::const_iterator it)
                        {
                            out += Json(it.key()).dump();
                            out += ": ";
                            AppendValue(out, it.value(), depth + 1);
                        });
        break;
    case Json::value_t::array:
        AppendContainer(out, value, depth, '[', ']',
                        [&](Json::const_iterator it) { AppendValue(out, *it, depth + 1); });
        break;
    case Json::value_t::number_float:
    {
        const double number = value.get<double>();
        out += std::isfinite(number) ? RuvoUtility::FormatProjectNumber(number) : "null";
        break;
    }
    default: // strings, integers, booleans and null print as the library prints them
        out += value.dump();
        break;
    }
}
} // namespace

namespace RuvoUtility
{
std::string FormatProjectNumber(double value)
{
    if (value == 0.0)
    {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // to_chars is bound to the C locale, unlike printf under a GUI that sets
    // the user's locale (a decimal comma would corrupt the file).
    char buffer[32];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

std::string ProjectJsonText(const nlohmann::json& value)
{
    std::string out;
    AppendValue(out, value, 0);
    return out;
}
} // namespace RuvoUtility
