#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

// Numbers of the text inputs (gauge lists, time series). Locale-independent,
// so a program that switches the C locale reads the same files.
namespace RuvoUtility
{
// True when the whole token is one finite number that fits T; value is left
// unchanged otherwise. The token reads as stream extraction reads it: one
// leading "+" is allowed, and a value too small for T becomes a subnormal or
// zero (files written in double precision hold such tails) instead of an error.
template <typename T> bool ParseFiniteNumber(std::string_view token, T& value)
{
    if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-')
    {
        token.remove_prefix(1);
    }
    const char* end = token.data() + token.size();
    T parsed{};
    const auto [stop, error] = std::from_chars(token.data(), end, parsed);
    if (stop != end)
    {
        return false;
    }
    if (error == std::errc::result_out_of_range)
    {
        long double wide = 0.0L;
        const auto [wideStop, wideError] = std::from_chars(token.data(), end, wide);
        if (wideError != std::errc() || wideStop != end ||
            !(std::fabs(wide) <= static_cast<long double>(std::numeric_limits<T>::max())))
        {
            return false;
        }
        parsed = static_cast<T>(wide);
    }
    else if (error != std::errc() || !std::isfinite(parsed))
    {
        return false;
    }
    value = parsed;
    return true;
}
} // namespace RuvoUtility
