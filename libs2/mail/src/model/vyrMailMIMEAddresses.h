// Comparing addresses and matching them against the user IDs of a key, for the engine's areas.

#pragma once

#include <vyr/sdk/keys.h>

#include <optional>
#include <string>
#include <string_view>

namespace VYRMail {

/// Whether two addresses are the same: equal ignoring case, or directory-style names
/// ("CN=x/O=y@d" and "x/y@d") of the same person. A name without a domain is the same only as a
/// name without one.
bool sameNotesAddress(std::string_view a, std::string_view b);

/// How an address matches the user IDs of a key.
struct KeyMatch {
    bool matched = false;            ///< a user ID names the whole address
    bool partial = false;            ///< a user ID came close (its domain agrees)
    VYRKeyDBObj* userID = nullptr;   ///< the user ID that matched or came closest
    std::optional<std::string> text; ///< the last text examined: the matching one on a match
};

/// Matches an address against the user IDs (or with `useX509` their certificates' e-mails) of
/// the key that `keyObject` belongs to. Stops at the first match.
KeyMatch matchEmailToKey(std::string_view address, VYRKeyDBObj* keyObject, bool useX509);

} // namespace VYRMail
