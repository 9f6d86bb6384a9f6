// The public connection, logins, server information, exceptions and String, against the test key
// server and through the public headers alone.

#include "tests/qel/api/session.h"
#include "tests/qel/faces.h"
#include "tests/qel/internal/proxy.h"
#include "tests/qel/internal/testKeys.h"
#include "tests/support/sleeping.h"

#include <pthread.h>

#include <string>
#include <type_traits>

using namespace VYR;
using namespace VYR::test;

namespace {

// A handler for std::exception misses every qel exception, and a handler for VYRException misses a
// SoapException. The tests below therefore name the exact class they expect.
static_assert(!std::is_base_of_v<std::exception, qel::Exception>);
static_assert(!std::is_base_of_v<qel::VYRException, qel::SoapException>);
// Neither type can be copied, so a manager cannot take its connection by value and the
// capabilities are handled through pointers.
static_assert(!std::is_copy_constructible_v<qel::Connection>);
static_assert(!std::is_copy_constructible_v<qel::ServerInfoManager::ServerCapabilities>);

/// A new Curve25519 key, which a TLS handshake presents with a certificate of its own making.
TestKey curveKey(const char* userID, const char* passphrase)
{
    VYRContext* context = sharedContext();
    TestKey made;
    // The database is made first because the key is generated into it, and the returned TestKey
    // carries both together. These checks are EXPECT because gtest's ASSERT macros return without
    // a value, which a function returning a TestKey cannot do.
    EXPECT_EQ(VYRNewKeyDB(context, out(made.db)), 0);
    EXPECT_EQ(VYRGenerateKey(made.db.get(), &made.key,
                             VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                             VYROUserID(context, userID), VYROPassphrase(context, passphrase),
                             VYROLastOption(context)),
              0);
    return made;
}

} // namespace

TEST(PublicConnection, LogsInByPassphraseAndCookieInBothTextForms)
{
    Served served;
    served.connection->connect();
    EXPECT_NE(served.connection->getTLSSession(), nullptr);
    // The address bytes 127, 0, 0, 1 kept in network order read as 0x0100007F on a little-endian
    // machine.
    EXPECT_EQ(served.connection->getConnectedIp(), 0x0100007Fu);

    qel::AuthenticationManager logins(*served.connection);
    // A refused login throws, so these two calls pass simply by returning: the same credentials
    // must work as UTF-16 and as UTF-8.
    logins.authenticatePassphrase(utf16("alice").data(), utf16("secret").data());
    logins.authenticatePassphrase("alice", "secret");
    const qel::String cookie = logins.getAuthenticationCookie();
    // Stops the test here if there is no cookie, because the second connection below has nothing
    // else to log in with.
    ASSERT_STRNE(cookie.getUTF8(), "");

    // The port counts only in its low 16 bits. With a server on 40000 the argument is 105536, and
    // the login below succeeds only if the extra 0x10000 is dropped.
    qel::Connection again(sharedContext(), served.tls.get(), utf16("127.0.0.1").data(),
                          served.server.port() + 0x10000);
    qel::AuthenticationManager(again).authenticateCookie(cookie.getUTF16());
    // Both refusals are the server's own answer, so they arrive as SoapException and carry the
    // fault's code.
    EXPECT_EQ(thrown<qel::SoapException>([&] { logins.authenticateCookie("stale"); }),
              kKeyServerFault_LoginRefused);
    EXPECT_EQ(thrown<qel::SoapException>([&] { logins.authenticatePassphrase("alice", "wrong"); }),
              kKeyServerFault_LoginRefused);
}

TEST(PublicConnection, LogsInByClientKeyAndSignedChallenge)
{
    Served served;
    const TestKey edna = curveKey("Edna <edna@example.org>", "edna's");
    // The server knows the key under the login name "edna", which is separate from the user ID
    // text inside the key.
    served.server.addUserKey("edna", edna.key);

    qel::Connection byKey(sharedContext(), served.tls.get(), "localhost", served.server.port());
    // The key is locked by its passphrase, which must be handed over with it before the first
    // request, since the handshake needs the key to sign.
    byKey.setSSLAuthentication(edna.key, utf16("edna's").data());
    qel::AuthenticationManager tls(byKey);
    tls.authenticateSSL(utf16("edna").data());
    EXPECT_STRNE(tls.getAuthenticationCookie().getUTF8(), "");
    // Starts at 0 so that the 1 expected below can only have been written by getServerKey.
    unsigned char valid = 0;
    EXPECT_NE(byKey.getServerKey(valid), nullptr);
    EXPECT_EQ(valid, 1);

    qel::AuthenticationManager challenged(*served.connection);
    // Without a passphrase the key cannot sign, and this is found out locally: the class is
    // VYRException, and the count below shows that no challenge was asked for.
    EXPECT_EQ(thrown<qel::VYRException>(
                  [&] { challenged.authenticatePublicKey("edna", edna.key, nullptr); }),
              kVYRError_BadPassphrase);
    EXPECT_EQ(served.count("AuthenticatePublicKeyChallenge"), 0u);
    // This list stays with the caller, so the same pointer can serve both calls below, unlike the
    // options made inline further down.
    const auto passphrase = passphraseList("edna's");
    challenged.authenticatePublicKey(utf16("edna").data(), edna.key, passphrase.get());
    EXPECT_STRNE(challenged.getAuthenticationCookie().getUTF8(), "");
    EXPECT_EQ(thrown<qel::SoapException>(
                  [&] { challenged.authenticatePublicKey("carol", edna.key, passphrase.get()); }),
              kKeyServerFault_LoginRefused);

    // A made option is consumed on every path: refused before signing, without a user, or
    // signed (the leak checker sees what is left).
    VYRContext* context = sharedContext();
    EXPECT_EQ(thrown<qel::SoapException>([&] {
                  challenged.authenticatePublicKey("carol", edna.key,
                                                   VYROPassphrase(context, "edna's"));
              }),
              kKeyServerFault_LoginRefused);
    // The typed variable selects the UTF-8 overload; a bare nullptr would fit the UTF-16 one
    // equally well and not compile.
    const char* noUser = nullptr;
    EXPECT_EQ(thrown<qel::Exception>([&] {
                  challenged.authenticatePublicKey(noUser, edna.key, VYROPassphrase(context, "x"));
              }),
              kVYRError_UnknownError);
    challenged.authenticatePublicKey("edna", edna.key, VYROPassphrase(context, "edna's"));
    EXPECT_STRNE(challenged.getAuthenticationCookie().getUTF8(), "");
}

TEST(PublicConnection, GoesThroughAProxyNamedInUtf16WithCredentialsForItAlone)
{
    Served served;
    const TunnelProxy proxy;
    qel::Connection tunnelled(sharedContext(), served.tls.get(), "localhost", served.server.port());
    // The proxy and its credentials are set before the login, which is the first call here to open
    // the connection.
    tunnelled.setProxyServer(utf16("127.0.0.1").data(), proxy.port());
    tunnelled.setProxyAuthentication(utf16("user").data(), utf16("pass").data());
    qel::AuthenticationManager logins(tunnelled);
    logins.authenticatePassphrase("alice", "secret");
    const std::string authority = "localhost:" + std::to_string(served.server.port());
    // The whole head is compared, so an added header, a changed order or a second tunnel fails.
    // The host goes to the proxy by name, not resolved to an address first.
    EXPECT_EQ(proxy.heads(), "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                 "\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // The login went through the tunnel as a single request, and the proxy's credentials must stay
    // in the CONNECT head and not travel on to the key server.
    const auto requests = served.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("Proxy-Authorization"), std::string::npos);
}

TEST(PublicConnection, NullTextIsRefusedInUtf8AndEmptyInUtf16)
{
    Served served;
    qel::AuthenticationManager logins(*served.connection);
    // The first argument already selects the UTF-8 overload, so the plain nullptr is unambiguous
    // here, while the single-argument call below needs its cast.
    EXPECT_EQ(thrown<qel::Exception>([&] { logins.authenticatePassphrase("alice", nullptr); }),
              kVYRError_UnknownError);
    EXPECT_EQ(thrown<qel::Exception>([&] { logins.authenticateSSL(static_cast<char*>(nullptr)); }),
              kVYRError_UnknownError);
    EXPECT_TRUE(served.server.requests().empty());

    // Null UTF-16 text counts as an empty string. The login is therefore sent with an empty name
    // and passphrase, and it is the server that refuses it, as the count of one request confirms.
    const unsigned short* none = nullptr;
    EXPECT_EQ(thrown<qel::SoapException>([&] { logins.authenticatePassphrase(none, none); }),
              kKeyServerFault_LoginRefused);
    ASSERT_EQ(served.server.requests().size(), 1u);
}

TEST(PublicConnection, TellsTheServersVersionAndCapabilities)
{
    // Both settings are tried, so a fixed answer about password logins would fail one of the
    // rounds.
    for (const bool allowed : {true, false}) {
        Served served({.passwordAuth = allowed, .version = "2.5.\xF0\x9F\x94\x91"});
        qel::ServerInfoManager info(*served.connection);
        const qel::String version = info.getVersion();
        EXPECT_STREQ(version.getUTF8(), "2.5.\xF0\x9F\x94\x91");
        // The four UTF-8 bytes above are U+1F511, which needs a surrogate pair: 0x1F511 - 0x10000
        // = 0xF511, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x111 give 0xDD11.
        const unsigned short expected[] = {'2', '.', '5', '.', 0xD83D, 0xDD11, 0};
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(version.getUTF16())),
                  std::u16string(reinterpret_cast<const char16_t*>(expected)));

        // Each call returns a new object that the caller owns. Both are kept alive while the
        // addresses are compared, since a freed one could have its address used again.
        const std::unique_ptr<qel::ServerInfoManager::ServerCapabilities> first(
            info.getCapabilities());
        const std::unique_ptr<qel::ServerInfoManager::ServerCapabilities> second(
            info.getCapabilities());
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->isPasswordAuthenticationAllowed(), allowed);
    }
}

TEST(PublicExceptions, ArriveByClassWithTheirCodes)
{
    // 0xE9 opens a three-byte UTF-8 sequence that never follows, so the text is malformed.
    // Fetching it still succeeds, and only the conversion to UTF-16 throws.
    Served served({.version = "caf\xE9"});
    qel::ServerInfoManager info(*served.connection);

    const qel::String version = info.getVersion();
    EXPECT_EQ(thrown<qel::VYRException>([&] { version.getUTF16(); }), kVYRError_BadUTF8);

    for (const auto& [detail, code] : faces::kServerFaults) {
        // One fault is planned per round and consumed by the next GetVersion. An exception of
        // neither class below leaves the loop and fails the test.
        served.server.plan({.operation = "GetVersion", .detail = detail});
        try {
            info.getVersion();
            ADD_FAILURE() << detail;
        } catch (const qel::VYRException&) {
            ADD_FAILURE() << "a server fault caught as a VYRException";
        } catch (const qel::SoapException& failure) {
            EXPECT_EQ(failure.errorCode(), code);
            EXPECT_STREQ(failure.what(), "The test server was told to fail");
        }
    }

    // Nothing is expected to listen on port 1. A failure to connect is a SoapException too,
    // although its code comes from the kVYRError range.
    qel::Connection closed(sharedContext(), served.tls.get(), "localhost", 1);
    EXPECT_EQ(thrown<qel::SoapException>([&] { closed.connect(); }), kVYRError_SocketsNotConnected);
    // Starts at 1 so that the 0 below shows that the call writes the flag even when there is no
    // key to return.
    unsigned char valid = 1;
    EXPECT_EQ(closed.getServerKey(valid), nullptr);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(closed.getTLSSession(), nullptr);
}

TEST(PublicExceptions, LetThreadCancellationThrough)
{
    Served served({.tls = false});
    // The client must be switched to plain text as well, to match a server started without TLS.
    served.connection->setTLS(false);
    served.server.plan({.action = Mishap::Action::Stall, .operation = "GetVersion"});
    qel::ServerInfoManager info(*served.connection);
    // Set only if cancellation was turned into a qel exception. With glibc a cancelled thread
    // unwinds by a forced unwind, which has to pass through the library's handlers and reach the
    // end of the thread.
    bool translated = false;
    // Cancelled while it waits for the answer, the thread unwinds from that wait.
    void* result = cancelledAsleep(
        [&] {
            try {
                info.getVersion();
            } catch (const qel::Exception&) {
                translated = true;
            }
        },
        [&] { return !served.server.requests().empty(); });
    // Joining gives this value only for a cancelled thread, so a normal return from the body would
    // show here.
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_FALSE(translated);
}

TEST(PublicString, CopiesAssignsAndConverts)
{
    qel::String text("abc");
    // Assigning through a reference tests self-assignment without the compiler warning that a
    // plain text = text can raise.
    const qel::String& same = text;
    text = same;
    EXPECT_STREQ(text.getUTF8(), "abc");

    const unsigned short key[] = {'k', 0xD83D, 0xDD11, 0};
    qel::String copy(key);
    text = copy;
    // Overwriting the copy must leave text as it was, which fails if the two share a buffer.
    copy = qel::String();
    EXPECT_STREQ(text.getUTF8(), "k\xF0\x9F\x94\x91");
    EXPECT_STREQ(copy.getUTF8(), "");
    // 0xC3 opens a two-byte sequence and nothing follows it, so construction passes and the
    // conversion throws.
    EXPECT_EQ(thrown<qel::VYRException>([] { qel::String("\xC3").getUTF16(); }), kVYRError_BadUTF8);

    // The test ends on init, not cleanup, so that tests run later in the same process find the
    // library ready. The second init checks that a repeat is accepted.
    qel::Library::cleanup();
    qel::Library::init();
    qel::Library::init();
}
