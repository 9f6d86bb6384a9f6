// The cookies that the key server sets, read from their Set-Cookie lines into the runtime's store
// of the context, from which the runtime returns them.

#pragma once

#include <ctime>
#include <optional>
#include <string_view>

struct soap;

namespace VYR::qel::protocol {

/// Stores the cookie of one Set-Cookie value, or, when it has expired already, marks the stored
/// cookie of its name, domain and path expired, so that it is never returned again. A value
/// without a name and an equals sign is ignored, and so is a cookie that cannot be stored.
void takeCookie(soap* soap, std::string_view line);

/// The time of a cookie's date in any of the forms that servers write ("Thu, 01 Jan 1970
/// 00:00:00 GMT", "Thursday, 01-Jan-70 ...", "Thu Jan  1 00:00:00 1970"), always in UTC; nothing
/// for a date that names no valid day and time.
std::optional<time_t> cookieDate(std::string_view text);

} // namespace VYR::qel::protocol
