// The cookies that the key server sets. Each Set-Cookie line is read whole (a date keeps its
// comma, an empty value stays empty), a domain is held to the host that names it, and a value
// goes back as the bytes it came as.

#include "qel/protocol/cookies.h"

#include "common/ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace VYR::qel::protocol {

namespace {

constexpr int kDaysInLongestMonth = 31;
constexpr int kFirstYear = 1601;
constexpr int kCenturyOfShortYears = 1900; // 70 to 99
constexpr int kLastShortYearOfNext = 69;   // 00 to 69 are 2000 to 2069
/// What a context keeps at most: a hostile server cannot grow it, nor every request after it.
constexpr std::size_t kMostCookies = 50;
constexpr std::size_t kLongestCookie = 4096; // name and value together

/// A Set-Cookie line as it reads.
struct Line {
    std::string name;
    std::string value;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::optional<time_t> expires;
    std::optional<long long> maxAge; // negative for any age below zero, however large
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

/// An age in seconds: digits with an optional minus sign, held within range, so that an age
/// below zero of any length expires the cookie and a long one keeps it for good.
std::optional<long long> sMaxAge(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, ascii::isDigit))
        return std::nullopt;
    constexpr long long kMost = std::numeric_limits<long long>::max();
    long long seconds = 0;
    for (const char digit : text)
        seconds = seconds > (kMost - (digit - '0')) / 10 ? kMost : seconds * 10 + (digit - '0');
    return negative && seconds > 0 ? -1 : seconds;
}

bool sHasControl(std::string_view text)
{
    return std::ranges::any_of(text, ascii::isControl);
}

/// Whether a host is written as an IPv4 or IPv6 address, which no domain but itself holds.
bool sIsAddress(std::string_view host)
{
    return host.find(':') != std::string_view::npos ||
           std::ranges::all_of(host, [](char c) { return ascii::isDigit(c) || c == '.'; });
}

/// Whether a (lower-case) host lies in a (lower-case) domain: it is the domain, or ends in it
/// after a dot and is a name.
bool sInDomain(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return !sIsAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

/// Whether a request's path lies under a cookie's path.
bool sOnPath(std::string_view requestPath, std::string_view cookiePath)
{
    if (!requestPath.starts_with(cookiePath))
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

/// The path of a cookie that gives none: the request's, up to its last slash.
std::string sDefaultPath(std::string_view requestPath)
{
    const std::size_t slash = requestPath.rfind('/');
    if (!requestPath.starts_with('/') || slash == 0 || slash == std::string_view::npos)
        return "/";
    return std::string(requestPath.substr(0, slash));
}

bool sDelimiter(char c)
{
    return !(ascii::isAlnum(c) || c == ':');
}

Line sParse(std::string_view line)
{
    Line cookie;
    const std::size_t pairEnd = line.find(';');
    const std::string_view pair = line.substr(0, pairEnd);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return cookie;
    cookie.name = ascii::trimmed(pair.substr(0, equals));
    cookie.value = ascii::trimmed(pair.substr(equals + 1));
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
            if (const auto seconds = sMaxAge(value))
                cookie.maxAge = seconds;
        } else if (ascii::iequals(key, "domain") && !value.empty()) {
            cookie.domain = ascii::lowered(value.front() == '.' ? value.substr(1) : value);
        } else if (ascii::iequals(key, "path") && value.starts_with('/') &&
                   value.find('"') == std::string_view::npos) {
            cookie.path = value;
        } else if (ascii::iequals(key, "secure")) {
            cookie.secure = true;
        }
    }
    return cookie;
}

/// When the cookie expires: 0 at the end of the session, nothing when it has already.
std::optional<time_t> sExpiry(const Line& cookie, time_t now)
{
    if (cookie.maxAge) {
        if (*cookie.maxAge <= 0)
            return std::nullopt;
        const time_t left = std::numeric_limits<time_t>::max() - now;
        return *cookie.maxAge >= left ? std::numeric_limits<time_t>::max()
                                      : now + static_cast<time_t>(*cookie.maxAge);
    }
    if (cookie.expires && *cookie.expires <= now)
        return std::nullopt;
    return cookie.expires.value_or(0);
}

/// What the runtime reads of a header value: it takes every byte up to a blank, and each of 0x80
/// and above, for white space at either end.
std::string_view sAsRuntimeReads(std::string_view value)
{
    const auto blankToRuntime = [](char c) { return static_cast<signed char>(c) <= ' '; };
    while (!value.empty() && blankToRuntime(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && blankToRuntime(value.back()))
        value.remove_suffix(1);
    return value;
}

} // namespace

CookieValuesAsSent cookieValuesAsSent(std::string_view header)
{
    CookieValuesAsSent sent;
    while (!header.empty()) {
        const std::size_t end = header.find('\n');
        std::string_view line = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = ascii::trimmed(line.substr(0, colon));
        if (ascii::iequals(key, "set-cookie") || ascii::iequals(key, "set-cookie2")) {
            sent.values.emplace_back(ascii::trimmed(line.substr(colon + 1)));
            ++sent.readAs[std::string(sAsRuntimeReads(sent.values.back()))];
        }
    }
    return sent;
}

std::string cookieValueAsSent(CookieValuesAsSent& sent, std::string_view read)
{
    if (!sent.readAs.contains(std::string(read)))
        return std::string(read);
    // Each value looked at is taken out, whether it is the one or one before it.
    while (!sent.values.empty()) {
        std::string value = std::move(sent.values.front());
        sent.values.pop_front();
        const std::string asRead(sAsRuntimeReads(value));
        if (const auto counted = sent.readAs.find(asRead); --counted->second == 0)
            sent.readAs.erase(counted);
        if (asRead == read)
            return value;
    }
    return std::string(read);
}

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

void CookieJar::take(std::string_view line, std::string_view host, std::string_view path,
                     time_t now)
{
    Line read = sParse(line);
    if (read.name.empty() || sHasControl(read.name) || sHasControl(read.value) ||
        read.name.size() + read.value.size() > kLongestCookie)
        return;
    const std::string requestHost = ascii::lowered(host);
    // A domain must hold the host that sets it, and be more than a last label: no host sets
    // cookies for "test", nor for "kms" or "127" of "kms.example.test" and "127.0.0.1".
    if (read.domain &&
        (!sInDomain(requestHost, *read.domain) ||
         (read.domain->find('.') == std::string::npos && *read.domain != requestHost)))
        return;
    Cookie cookie{
        .name = std::move(read.name),
        .value = std::move(read.value),
        .domain = read.domain.value_or(requestHost),
        .hostOnly = !read.domain,
        .path = read.path.value_or(sDefaultPath(path)),
        .pathGiven = read.path.has_value(),
        .secure = read.secure,
    };
    const auto same = std::ranges::find_if(cookies_, [&](const Cookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain &&
               kept.hostOnly == cookie.hostOnly && kept.path == cookie.path;
    });
    const std::optional<time_t> expires = sExpiry(read, now);
    if (!expires) {
        if (same != cookies_.end())
            cookies_.erase(same);
        return;
    }
    cookie.expires = *expires;
    if (same != cookies_.end()) {
        *same = std::move(cookie);
        return;
    }
    if (cookies_.size() >= kMostCookies)
        cookies_.erase(cookies_.begin());
    cookies_.push_back(std::move(cookie));
}

std::string CookieJar::header(std::string_view host, std::string_view path, time_t now) const
{
    const std::string requestHost = ascii::lowered(host);
    std::string line;
    for (const Cookie& cookie : cookies_) {
        const bool hostMatches =
            cookie.hostOnly ? requestHost == cookie.domain : sInDomain(requestHost, cookie.domain);
        if (cookie.secure || (cookie.expires != 0 && cookie.expires <= now) || !hostMatches ||
            !sOnPath(path, cookie.path))
            continue;
        if (!line.empty())
            line += ';';
        line += cookie.name + '=' + cookie.value;
        if (cookie.pathGiven)
            line += ";$Path=\"" + cookie.path + '"';
        if (!cookie.hostOnly)
            line += ";$Domain=\"" + cookie.domain + '"';
    }
    return line;
}

} // namespace VYR::qel::protocol
