// The cookies that the key server sets, read from their Set-Cookie lines and returned in the
// Cookie line of the requests whose host and path they match.

#pragma once

#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VYR::qel::protocol {

/// The cookies of one context. A cookie is kept for the host that set it, or for the domain it
/// names when that host lies inside it, and returned with its value byte for byte as it was set.
class CookieJar {
public:
    /// Keeps the cookie of one Set-Cookie value that `host` sent in answer to a request for
    /// `path`, or, when it has expired already, forgets the kept cookie of its name, domain and
    /// path. A value without a name and an equals sign is ignored, and so is a cookie with
    /// control bytes, or one whose domain does not hold the host.
    void take(std::string_view line, std::string_view host, std::string_view path, time_t now);

    /// The value of the Cookie line of a request to `host` for `path`: every cookie that matches
    /// them and has not expired, in the order they were first set; empty when none does. Secure
    /// cookies are never returned, since the endpoint says plain http.
    std::string header(std::string_view host, std::string_view path, time_t now) const;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain; // lower case; the host itself for a cookie without a Domain
        bool hostOnly = true;
        std::string path;
        bool pathGiven = false;
        time_t expires = 0; // 0 for the end of the session
        bool secure = false;
    };

    std::vector<Cookie> cookies_;
};

/// The Set-Cookie values of a header as they came, in order, and how many of them the runtime
/// reads as each text.
struct CookieValuesAsSent {
    std::deque<std::string> values;
    std::unordered_map<std::string, std::size_t> readAs;
};

/// The Set-Cookie values of a header as they came: `header` is the text of the header from its
/// status line on, as much of it as the runtime holds; bytes of 0x80 and above that stand at either
/// end of a value, which the runtime's reader of header lines drops, are kept.
CookieValuesAsSent cookieValuesAsSent(std::string_view header);

/// The value as it came of a Set-Cookie value that the runtime read: the first of `sent` from which
/// the runtime reads `read`, taken out of `sent` with those before it; `read` itself when none is.
/// A value that none is read as costs no look at them, so that values which the runtime reads
/// otherwise than they came, and are never taken, cost nothing for every line after them.
std::string cookieValueAsSent(CookieValuesAsSent& sent, std::string_view read);

/// The time of a cookie's date in any of the forms that servers write ("Thu, 01 Jan 1970
/// 00:00:00 GMT", "Thursday, 01-Jan-70 ...", "Thu Jan  1 00:00:00 1970"), always in UTC; nothing
/// for a date that names no valid day and time.
std::optional<time_t> cookieDate(std::string_view text);

} // namespace VYR::qel::protocol
