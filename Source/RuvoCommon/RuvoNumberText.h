#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

// Numbers of the text inputs (gauge lists, time series). Locale-independent,
// so a program that switches the C locale reads the same files.
namespace RuvoUtility
{
// True when the whole token is one finite number that fits T; value is left
// unchanged otherwise.
template <typename T> bool ParseFiniteNumber(std::string_view token, T& value)
{
    T parsed{};
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, parsed);
    if (error != std::errc() || stop != end || !std::isfinite(parsed))
    {
        return false;
    }
    value = parsed;
    return true;
}
} // namespace RuvoUtility
