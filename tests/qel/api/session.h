// A test key server with an open public connection to it, and the small helpers that the tests
// of the public interface share.

#pragma once

#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/trust.h"

#include <vyr/qel.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VYR::test {

struct OptionListFree {
    void operator()(VYROptionList* list) const { VYRFreeOptionList(list); }
};

/// A reusable list of one passphrase, which the calls it is given to only borrow.
inline std::unique_ptr<VYROptionList, OptionListFree> passphraseList(const char* passphrase)
{
    VYRContext* context = sharedContext();
    VYROptionList* list = nullptr;
    EXPECT_EQ(VYRBuildOptionList(context, &list, VYROPassphrase(context, passphrase),
                                 VYROLastOption(context)),
              0);
    return std::unique_ptr<VYROptionList, OptionListFree>(list);
}

/// A server that knows the user "alice" (passphrase "secret"), a TLS context that trusts it and a
/// public connection to it, not yet opened.
struct Served {
    explicit Served(KeyServerOptions options = {})
        : server(std::move(options)), tls(trusting(server.certificatePem()))
    {
        server.addUser("alice", "secret");
        connection = std::make_unique<qel::Connection>(sharedContext(), tls.get(), "localhost",
                                                       server.port());
    }

    /// Logs the connection in as alice.
    void logIn()
    {
        qel::AuthenticationManager(*connection).authenticatePassphrase("alice", "secret");
    }

    /// How many requests so far name the operation.
    size_t count(const std::string& operation) const
    {
        size_t found = 0;
        for (const auto& request : server.requests())
            found += request.find("<qel:" + operation + ">") != std::string::npos ||
                     request.find("<qel:" + operation + " ") != std::string::npos;
        return found;
    }

    KeyServer server;
    TlsContext tls;
    std::unique_ptr<qel::Connection> connection;
};

/// The UTF-16 form of ASCII text, zero-terminated.
inline std::vector<unsigned short> utf16(const std::string& text)
{
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

/// The code of the public exception of class `Caught` that `body` throws.
template <class Caught, class Body>
int32_t thrown(Body&& body)
{
    try {
        body();
    } catch (const Caught& failure) {
        return failure.errorCode();
    }
    ADD_FAILURE() << "nothing thrown";
    return 0;
}

inline std::string text(const qel::String& value)
{
    return value.getUTF8();
}

} // namespace VYR::test
