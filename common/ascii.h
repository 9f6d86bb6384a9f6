// Character classes and case-blind comparisons that do not depend on the host's locale.

#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace VYR::ascii {

// Sorts and compares bytes by fixed ASCII ranges, so a byte above 0x7F is in no class here and
// case folding leaves it as it is. The case-blind comparisons all rest on toLower, and trimming
// rests on isSpace. Trimming returns views into the caller's characters, which must outlive them;
// lowered returns its own string.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

constexpr bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isControl(char c)
{
    // Without the cast, bytes from 0x80 up would count as controls where char is signed.
    return static_cast<unsigned char>(c) < ' ' || c == '\x7F';
}

constexpr char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool isAlpha(char c)
{
    return toLower(c) >= 'a' && toLower(c) <= 'z';
}

constexpr bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}

/// The value of a hexadecimal digit of either case, or -1.
constexpr int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    // For 'F' this is 'f' - 'a' + 10 = 15.
    return toLower(c) >= 'a' && toLower(c) <= 'f' ? toLower(c) - 'a' + 10 : -1;
}

constexpr bool sameLetter(char a, char b)
{
    return toLower(a) == toLower(b);
}

constexpr bool iequals(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLetter);
}

constexpr bool istartsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, and iequals then fails on the unequal lengths.
    return iequals(text.substr(0, prefix.size()), prefix);
}

constexpr bool iendsWith(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would wrap for a longer suffix.
    return text.size() >= suffix.size() &&
           iequals(text.substr(text.size() - suffix.size()), suffix);
}

/// As `std::string_view::find`, ignoring case.
constexpr size_t ifind(std::string_view text, std::string_view needle, size_t from = 0)
{
    // The first test keeps the subtraction from wrapping when from lies past the end, which gives
    // npos. An empty needle matches at from, even at the very end.
    for (size_t at = from; at <= text.size() && text.size() - at >= needle.size(); ++at) {
        if (istartsWith(text.substr(at), needle))
            return at;
    }
    return std::string_view::npos;
}

constexpr std::string_view trimmedLeft(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

constexpr std::string_view trimmedRight(std::string_view text)
{
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr std::string_view trimmed(std::string_view text)
{
    return trimmedRight(trimmedLeft(text));
}

inline std::string lowered(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), toLower);
    return result;
}

} // namespace VYR::ascii
