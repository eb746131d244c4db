#pragma once

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

// Words and numbers of the text files (grids, gauge lists, time series).
// Locale-independent, so a program that switches the C locale (as a desktop
// toolkit does at start-up) reads and writes the same files.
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

// The blanks between words: a CR counts, so files with CR LF line ends read
// as well as those with LF.
constexpr bool IsTextBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

// The blank-separated words of a text held in memory (the caller keeps the
// text alive).
class RuvoTextTokens
{
public:
    explicit RuvoTextTokens(std::string_view text) : text_(text) {}

    // The next word; false (and an empty word) at the end of the text.
    bool Next(std::string_view& token)
    {
        while (pos_ < text_.size() && IsTextBlank(text_[pos_]))
        {
            ++pos_;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsTextBlank(text_[pos_]))
        {
            ++pos_;
        }
        token = text_.substr(start, pos_ - start);
        return pos_ > start;
    }

    bool Peek(std::string_view& token) const
    {
        RuvoTextTokens ahead = *this;
        return ahead.Next(token);
    }

    // The next word as a number by ParseFiniteNumber; the word is used up
    // either way.
    template <typename T> bool NextNumber(T& value)
    {
        std::string_view token;
        return Next(token) && ParseFiniteNumber(token, value);
    }

    // Bytes after the last word taken.
    std::uint64_t Remaining() const { return text_.size() - pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// v in fixed notation with `decimals` decimals (at most 100), as "%.*f"
// prints it in the C locale.
inline void AppendFixed(std::string& out, double v, int decimals)
{
    assert(decimals >= 0 && decimals <= 100);
    char buf[512]; // the widest double, 309 digits, with its sign, point and decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}
} // namespace RuvoUtility
