// A key server with a user, and logged-in connections to it, for the tests of managed objects.

#pragma once

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Exception.h"
#include "qel/internal/KMSManager.h"

#include "common/owned.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/trust.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace VYR::test {

inline constexpr const char* kUser = "alice";
inline constexpr const char* kSecret = "secret";
inline constexpr const char* kKeyPassphrase = "key passphrase";

/// A connection to a server, logged in.
struct Client {
    explicit Client(KeyServer& server)
        : tls(trusting(server.certificatePem())),
          connection(sharedContext(), tls.get(), "localhost", server.port())
    {
        qel::internal::AuthenticationManager(connection).authenticatePassphrase(kUser, kSecret);
    }

    TlsContext tls;
    qel::internal::Connection connection;
};

/// A server with a user, and a first client.
struct Session {
    Session() : client(withUser(server)) {}

    static KeyServer& withUser(KeyServer& server)
    {
        server.addUser(kUser, kSecret);
        return server;
    }

    qel::internal::KMSManager kms() { return qel::internal::KMSManager(client.connection); }

    /// The requests so far whose body names `operation`.
    size_t count(const std::string& operation) const
    {
        const auto all = server.requests();
        return std::ranges::count_if(all, [&](const std::string& request) {
            return request.find("<qel:" + operation + ">") != std::string::npos ||
                   request.find("<qel:" + operation + " ") != std::string::npos;
        });
    }

    std::string lastRequest() const { return server.requests().back(); }

    KeyServer server;
    Client client;
};

inline int32_t codeOf(auto&& work)
{
    try {
        work();
    } catch (const qel::internal::Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

} // namespace VYR::test
