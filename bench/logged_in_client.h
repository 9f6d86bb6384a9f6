// A key server and a client logged in to it over TLS, for the benchmarks that go through the whole
// client.

#pragma once

#include "common/owned.h"
#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Connection.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <memory>
#include <string>

namespace VYR::test {

/// A key server on this host with the user "bench", and a connection that trusts the server's
/// certificate and has logged in as that user. Throws what the login throws.
struct LoggedInClient {
    LoggedInClient()
    {
        server.addUser(kUser, kPassphrase);
        VYRNewTLSContext(sharedContext(), out(tls));
        const std::string& anchor = server.certificatePem();
        VYRtlsAddTrustedCertificates(tls.get(), anchor.data(), anchor.size());
        connection = std::make_unique<qel::internal::Connection>(sharedContext(), tls.get(),
                                                                 "localhost", server.port());
        qel::internal::AuthenticationManager(*connection)
            .authenticatePassphrase(kUser, kPassphrase);
    }

    static constexpr const char* kUser = "bench";
    static constexpr const char* kPassphrase = "secret";

    KeyServer server;
    Owned<VYRtlsContext, VYRFreeTLSContext> tls;
    std::unique_ptr<qel::internal::Connection> connection;
};

} // namespace VYR::test
