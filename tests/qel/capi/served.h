// What the tests of the C interface share: a test server with a user, and owners of handles.

#pragma once

#include "common/owned.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/trust.h"

#include <vyr/qel.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace VYR::test {

using OptionList = Owned<VYROptionList, VYRFreeOptionList>;
using Connection = Owned<VYRqelConnection, VYRFreeQELConnection>;
using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// A key in a database of its own.
struct HeldKey {
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
};

inline HeldKey generatedKey(const char* userID, const char* passphrase)
{
    VYRContext* context = sharedContext();
    HeldKey made;
    EXPECT_EQ(VYRNewKeyDB(context, out(made.db)), 0);
    EXPECT_EQ(VYRGenerateKey(made.db.get(), &made.key,
                             VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                             VYROUserID(context, userID), VYROPassphrase(context, passphrase),
                             VYROLastOption(context)),
              0);
    return made;
}

/// A test server with a user "ann" and a TLS context that trusts it.
struct Served {
    explicit Served(KeyServerOptions options = {}) : server(std::move(options))
    {
        server.addUser("ann", "ann's secret");
    }

    Connection connection(int port = -1) const
    {
        Connection made;
        EXPECT_EQ(VYRNewQELConnection_UTF8(sharedContext(), tls.get(), "localhost",
                                           port < 0 ? server.port() : port, out(made)),
                  0);
        return made;
    }

    Connection loggedIn() const
    {
        Connection made = connection();
        EXPECT_EQ(VYRqelAuthenticatePassphrase_UTF8(made.get(), "ann", "ann's secret"), 0);
        return made;
    }

    KeyServer server;
    TlsContext tls = trusting(server.certificatePem());
};

/// A text block of the crypto layer, freed whatever the call's code.
template <class Unit>
struct Block {
    ~Block() { VYRFreeData(units); }
    Unit** operator&() { return &units; }
    Unit* units = nullptr;
};

inline std::u16string unitsOf(const unsigned short* text)
{
    std::u16string units;
    for (; text != nullptr && *text != 0; ++text)
        units.push_back(static_cast<char16_t>(*text));
    return units;
}

inline const unsigned short* utf16(const std::u16string& text)
{
    return reinterpret_cast<const unsigned short*>(text.c_str());
}

} // namespace VYR::test
