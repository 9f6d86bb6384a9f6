// What the test server remembers: its users and their keys, logins, cookies and challenges.

#pragma once

#include "tests/server/Consumers.h"
#include "tests/server/KeyServer.h"
#include "tests/server/Keys.h"
#include "tests/server/Managed.h"
#include "tests/server/ManagedKeys.h"
#include "tests/server/Store.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VYR::test::keyserver {

/// A secret kept as a salted digest, so that the state holds no passphrase in the clear.
class Secret {
public:
    explicit Secret(const std::string& passphrase);
    bool matches(const std::string& passphrase) const;

private:
    std::string salt_;
    std::string digest_;
};

struct User {
    std::optional<Secret> passphrase;
    std::string publicKey; ///< armored, for TLS client keys and signed challenges; empty for none
};

/// The state of one server. Operations run one at a time, under the server's lock.
struct State {
    explicit State(KeyServerOptions options) : options(std::move(options)) {}

    /// A new random text of letters and digits, long enough to be unguessable.
    static std::string newToken();
    /// A new random UUID in its usual text form.
    static std::string newUuid();

    KeyServerOptions options;
    KeyRing keyRing;
    std::map<std::string, User> users;
    std::map<std::string, std::string> logins;                ///< session cookie -> user
    std::map<std::string, std::string> authenticationCookies; ///< login cookie -> user
    std::map<std::string, std::string> challenges;            ///< open challenge -> user
    Store<StoredConsumer> consumers;
    std::map<std::string, std::vector<Permission>> permissions; ///< object UUID -> its rules
    std::vector<SearchLocation> searchLocations;
    KeyMaker keyMaker;
    Store<StoredMAK> maks;
    Store<StoredMEKSeries> mekSeries;
    Store<StoredMEK> meks;
    Store<StoredMSD> msds;
    CertificateSettings certificateSettings;
};

} // namespace VYR::test::keyserver
