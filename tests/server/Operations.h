// The operations that the test server serves: one handler each, found by the request's name.

#pragma once

#include "common/owned.h"
#include "tests/server/State.h"
#include "tests/server/Xml.h"

#include <openssl/x509.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace VYR::test::keyserver {

/// What the server knows of one accepted socket.
struct Peer {
    std::size_t socket = 0;             ///< counts the accepted sockets from 1
    std::string login;                  ///< session cookie of the login tied to the socket
    Owned<X509, X509_free> certificate; ///< what the client presented in its TLS handshake
};

/// One request being served: what it asks, where its answer goes, and who asks.
class Call {
public:
    Call(State& state, Peer& peer, const xml::Element& request)
        : state(state), request(request), peer_(peer)
    {}

    /// The user logged in on the socket or by the request's cookie; empty when there is none.
    std::string user() const;

    /// Logs the user in, on the socket and by a new session cookie.
    void logIn(const std::string& user);

    /// The session cookie of a login made by this call; empty when it made none.
    const std::string& newLogin() const { return newLogin_; }

    const Peer& peer() const { return peer_; }

    State& state;
    const xml::Element& request;
    xml::Writer answer;

private:
    Peer& peer_;
    std::string newLogin_;
};

enum class Access { Open, LoggedIn };

struct Operation {
    std::string_view name; ///< the request body's element
    Access access;
    void (*serve)(Call&);
    std::string_view answer; ///< the answer's element, when it is not the name and "Response"
};

/// The operation that a request body names, or null.
const Operation* findOperation(std::string_view name);

// Session and server operations.
void serveAuthenticateCookie(Call& call);
void serveAuthenticatePassphrase(Call& call);
void serveAuthenticateSSL(Call& call);
void serveGetPublicKeyAuthenticationChallenge(Call& call);
void serveAuthenticatePublicKeyChallenge(Call& call);
void serveGetAuthenticationCookie(Call& call);
void serveGetVersion(Call& call);
void serveGetCapabilities(Call& call);

// Consumers, permissions and searches.
void serveCreateConsumer(Call& call);
void serveSaveConsumerChanges(Call& call);
/// Any kind's: the rules are kept by the object's UUID.
void serveGetPermissions(Call& call);
void serveSetPermissions(Call& call);
void serveConsumerSearch(Call& call);
void serveMAKSearchExternalLocations(Call& call);
void serveGetSearchLocations(Call& call);

// MAKs, MSDs, MEK series and MEKs, and certificates.
void serveCreateMAK(Call& call);
void serveCreateMAKCustom(Call& call);
void serveImportMAK(Call& call);
void serveSaveMAKChanges(Call& call);
void serveRemoveMAK(Call& call);
void serveMAKSearch(Call& call);
void serveCreateMSD(Call& call);
void serveImportMSD(Call& call);
void serveSaveMSDChanges(Call& call);
void serveRemoveMSD(Call& call);
void serveMSDSearch(Call& call);
void serveCreateMEKSeries(Call& call);
void serveSaveMEKSeriesChanges(Call& call);
void serveRemoveMEKSeries(Call& call);
void serveMEKSeriesSearch(Call& call);
void serveCreateMEK(Call& call);
void serveImportMEK(Call& call);
void serveGetCurrentMEK(Call& call);
void serveGetAllMEKs(Call& call);
void serveGetMEKData(Call& call);
void serveSaveMEKData(Call& call);
void serveSaveMEKChanges(Call& call);
void serveResizeMEK(Call& call);
void serveMEKSearch(Call& call);
void serveGetCertificateSettings(Call& call);
void serveVerifyCertificate(Call& call);
void serveDecodeESK(Call& call);

} // namespace VYR::test::keyserver
