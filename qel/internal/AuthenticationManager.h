// Logging a connection in: by session cookie, TLS client key, passphrase or signed challenge.

#pragma once

#include "common/owned.h"

#include <vyr/sdk/options.h>

#include <string>

namespace VYR::qel::internal {

class Connection;

using PassphraseOptions = Owned<VYROptionList, VYRFreeOptionList>;

/// Holds nothing but its connection, which must outlive it. A login binds whatever the
/// connection carries from call to call (its kept-alive socket and cookies) on the server's side;
/// the client keeps no state of it. Every failed call throws SoapException: its err() is the
/// server's code, or kVYRError_ServerRequestFailed.
class AuthenticationManager {
public:
    explicit AuthenticationManager(Connection& connection) : connection_(connection) {}

    /// A cookie with which a later connection can log in as this one.
    std::string getAuthenticationCookie();
    void authenticateCookie(const std::string& cookie);
    /// Logs in as `user`, proved by the client key of the connection's TLS handshake.
    void authenticateSSL(const std::string& user);
    void authenticatePassphrase(const std::string& user, const std::string& passphrase);
    /// Answers the server's challenge with an armored detached signature by `key`, unlocked by
    /// the passphrase options `passphrase` (null tries the empty passphrase). They are taken as
    /// every crypto call takes options: one made by a VYRO... function is consumed, also when the
    /// login fails before signing, and a list is borrowed. A failure to sign throws VYRException
    /// with the crypto layer's code, and sends no answer.
    void authenticatePublicKey(const std::string& user, VYRKeyDBObj* key,
                               VYROptionList* passphrase);

    /// The passphrase options as authenticatePublicKey takes them, held in a list of their own,
    /// for a caller that has work to do before the login. Throws
    /// VYRException(kVYRError_OutOfMemory).
    PassphraseOptions holdPassphrase(VYROptionList* passphrase);

private:
    Connection& connection_;
};

} // namespace VYR::qel::internal
