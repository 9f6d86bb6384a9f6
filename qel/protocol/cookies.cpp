// The cookies that the key server sets. The runtime's own reader of Set-Cookie lines splits a date
// at its comma and takes the next attribute for an empty value, so that a cookie the server
// deletes is sent on; this reader takes each line whole and leaves the storing to the runtime.

// The runtime's cookie functions are declared only under this name.
#define WITH_COOKIES

#include "qel/protocol/cookies.h"

#include "common/ascii.h"

#include <stdsoap2.h>

#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace VYR::qel::protocol {

namespace {

constexpr time_t kExpired = 1; // the runtime takes 0 for a cookie of the session
constexpr int kDaysInLongestMonth = 31;
constexpr int kFirstYear = 1601;
constexpr int kCenturyOfShortYears = 1900; // 70 to 99
constexpr int kLastShortYearOfNext = 69;   // 00 to 69 are 2000 to 2069

/// A cookie as its line gives it.
struct Cookie {
    std::string name;
    std::string value;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::optional<time_t> expires;
    std::optional<long long> maxAge;
    bool secure = false;
};

std::optional<int> sNumber(std::string_view digits)
{
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool sAllDigits(std::string_view text, std::size_t least, std::size_t most)
{
    if (text.size() < least || text.size() > most)
        return false;
    for (const char c : text)
        if (!ascii::isDigit(c))
            return false;
    return true;
}

/// A time of day "h:m:s", one or two digits each.
bool sTimeOfDay(std::string_view token, std::array<int, 3>& fields)
{
    for (std::size_t field = 0; field < fields.size(); ++field) {
        const std::size_t end = field + 1 < fields.size() ? token.find(':') : token.size();
        if (end == std::string_view::npos || !sAllDigits(token.substr(0, end), 1, 2))
            return false;
        fields[field] = *sNumber(token.substr(0, end));
        token.remove_prefix(end == token.size() ? end : end + 1);
    }
    return true;
}

std::optional<int> sMonth(std::string_view token)
{
    constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t month = 0; month < kMonths.size(); ++month)
        if (ascii::istartsWith(token, kMonths[month]))
            return static_cast<int>(month);
    return std::nullopt;
}

/// A value as the runtime keeps it, which it encodes again when it returns it: without the quotes
/// around it, and with every escape "%hh" decoded but one of the zero byte.
std::string sKeptValue(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    std::string kept;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const bool escape = value[at] == '%' && at + 2 < value.size();
        const int high = escape ? ascii::hexValue(value[at + 1]) : -1;
        const int low = escape ? ascii::hexValue(value[at + 2]) : -1;
        if (high >= 0 && low >= 0 && (high | low) != 0) {
            kept += static_cast<char>(high * 16 + low);
            at += 2;
        } else {
            kept += value[at];
        }
    }
    return kept;
}

bool sDelimiter(char c)
{
    return !(ascii::isAlnum(c) || c == ':');
}

Cookie sParse(std::string_view line)
{
    Cookie cookie;
    const std::size_t pairEnd = line.find(';');
    const std::string_view pair = line.substr(0, pairEnd);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return cookie;
    cookie.name = ascii::trimmed(pair.substr(0, equals));
    cookie.value = sKeptValue(ascii::trimmed(pair.substr(equals + 1)));
    line.remove_prefix(pairEnd == std::string_view::npos ? line.size() : pairEnd + 1);
    while (!line.empty()) {
        const std::size_t end = line.find(';');
        const std::string_view attribute = line.substr(0, end);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
        const std::size_t is = attribute.find('=');
        const std::string_view key = ascii::trimmed(attribute.substr(0, is));
        const std::string_view value = is == std::string_view::npos
                                           ? std::string_view()
                                           : ascii::trimmed(attribute.substr(is + 1));
        if (ascii::iequals(key, "expires")) {
            if (const auto date = cookieDate(value))
                cookie.expires = date;
        } else if (ascii::iequals(key, "max-age")) {
            long long seconds = 0;
            const auto [last, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc() && last == value.data() + value.size())
                cookie.maxAge = seconds;
        } else if (ascii::iequals(key, "domain") && !value.empty()) {
            cookie.domain = value.front() == '.' ? value.substr(1) : value;
        } else if (ascii::iequals(key, "path") && value.starts_with('/')) {
            cookie.path = value;
        } else if (ascii::iequals(key, "secure")) {
            cookie.secure = true;
        }
    }
    return cookie;
}

/// When the cookie expires: 0 at the end of the session, kExpired when it has already.
time_t sExpiry(const Cookie& cookie)
{
    const time_t now = time(nullptr);
    if (cookie.maxAge) {
        if (*cookie.maxAge <= 0)
            return kExpired;
        const time_t left = std::numeric_limits<time_t>::max() - now;
        return *cookie.maxAge >= left ? std::numeric_limits<time_t>::max()
                                      : now + static_cast<time_t>(*cookie.maxAge);
    }
    if (cookie.expires)
        return *cookie.expires <= now ? kExpired : *cookie.expires;
    return 0;
}

} // namespace

std::optional<time_t> cookieDate(std::string_view text)
{
    std::optional<std::array<int, 3>> timeOfDay;
    std::optional<int> day, month, year;
    while (!text.empty()) {
        while (!text.empty() && sDelimiter(text.front()))
            text.remove_prefix(1);
        std::size_t length = 0;
        while (length < text.size() && !sDelimiter(text[length]))
            ++length;
        const std::string_view token = text.substr(0, length);
        text.remove_prefix(length);
        std::array<int, 3> fields{};
        if (!timeOfDay && sTimeOfDay(token, fields))
            timeOfDay = fields;
        else if (!day && sAllDigits(token, 1, 2))
            day = sNumber(token);
        else if (!month && (month = sMonth(token)))
            continue;
        else if (!year && sAllDigits(token, 2, 4))
            year = sNumber(token);
    }
    if (!timeOfDay || !day || !month || !year)
        return std::nullopt;
    if (*year < 100)
        *year += *year <= kLastShortYearOfNext ? 2000 : kCenturyOfShortYears;
    const auto [hour, minute, second] = *timeOfDay;
    if (*day < 1 || *day > kDaysInLongestMonth || *year < kFirstYear || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = *year - 1900;
    fields.tm_mon = *month;
    fields.tm_mday = *day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
}

void takeCookie(soap* soap, std::string_view line)
{
    const Cookie cookie = sParse(line);
    if (cookie.name.empty())
        return;
    // The runtime names a function after the type, hence the keyword.
    struct soap_cookie* stored = soap_set_cookie(soap, cookie.name.c_str(), cookie.value.c_str(),
                                                 cookie.domain ? cookie.domain->c_str() : nullptr,
                                                 cookie.path ? cookie.path->c_str() : nullptr);
    if (!stored)
        return;
    // As the runtime's reader stores a cookie: without a version, so that none is sent back.
    stored->version = 0;
    stored->expire = static_cast<ULONG64>(sExpiry(cookie));
    stored->secure = cookie.secure ? 1 : 0;
}

} // namespace VYR::qel::protocol
