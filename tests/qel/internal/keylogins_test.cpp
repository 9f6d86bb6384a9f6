// Logins that a key proves, by TLS client key and by signed challenge, and the key that the
// server proves.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Connection.h"
#include "qel/internal/ServerInfoManager.h"
#include "qel/internal/SoapException.h"

#include "common/owned.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <openssl/tls1.h>

#include <algorithm>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

using TlsContext = Owned<VYRtlsContext, VYRFreeTLSContext>;
using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using OptionList = Owned<VYROptionList, VYRFreeOptionList>;

/// A key in a database of its own.
struct HeldKey {
    // Holds the key that the pointer below refers to, so a HeldKey has to live for as long as its
    // key is in use. Returning one by value hands the database over together with the pointer.
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
};

/// An OpenPGP key made by the crypto layer, without any certificate.
HeldKey generatedKey(const char* userID, const char* passphrase)
{
    VYRContext* context = sharedContext();
    HeldKey made;
    // These checks are EXPECT rather than ASSERT because a GoogleTest ASSERT returns without a
    // value, which does not compile in a function that returns one. The same holds in the other
    // helpers here.
    EXPECT_EQ(VYRNewKeyDB(context, out(made.db)), 0);
    EXPECT_EQ(VYRGenerateKey(made.db.get(), &made.key,
                             VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                             VYROUserID(context, userID), VYROPassphrase(context, passphrase),
                             VYROLastOption(context)),
              0);
    return made;
}

/// A key with a self-signed X.509 certificate, made by the openssl program.
HeldKey certifiedKey()
{
    // Has to outlive the two reads below. From then on the key material is in memory and the files
    // are no longer needed.
    const ScratchFolder folder;
    const std::string certificate = (folder.path() / "cert.pem").string();
    const std::string key = (folder.path() / "key.pem").string();
    // With -nodes the private key is written unencrypted, which is why the tests pass an empty
    // passphrase for this key.
    outputOf({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
              certificate, "-days", "2", "-subj", "/CN=carol"});
    // Certificate and private key go into one buffer so that a single import brings in both.
    const std::string text = readFile(certificate) + readFile(key);
    VYRContext* context = sharedContext();
    HeldKey made;
    EXPECT_EQ(VYRImport(context, out(made.db), VYROInputBuffer(context, text.data(), text.size()),
                        VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)),
              0);
    Owned<VYRKeyIter, VYRFreeKeyIter> keys;
    EXPECT_EQ(VYRNewKeyIterFromKeyDB(made.db.get(), out(keys)), 0);
    // The import is expected to give one key, so the first one that the iterator yields is taken.
    EXPECT_EQ(VYRKeyIterNextKeyDBObj(keys.get(), kVYRKeyDBObjKind_Key, &made.key), 0);
    return made;
}

OptionList passphraseList(const char* passphrase)
{
    VYRContext* context = sharedContext();
    OptionList list;
    EXPECT_EQ(VYRBuildOptionList(context, out(list), VYROPassphrase(context, passphrase),
                                 VYROLastOption(context)),
              0);
    return list;
}

// Turns the outcome of a call into one number, so that tables can list success, SDK errors and
// server faults side by side. Only Exception is caught; anything else escapes and fails the test.
int32_t codeOf(auto&& work)
{
    try {
        work();
    } catch (const Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

// The server is declared first, so it is running before the constructor body reads its
// certificate, and it is destroyed after the TLS context.
struct Served {
    KeyServer server;
    TlsContext tls;

    explicit Served(const KeyServerOptions& options = {}) : server(options)
    {
        VYRNewTLSContext(sharedContext(), out(tls));
        const std::string& anchor = server.certificatePem();
        VYRtlsAddTrustedCertificates(tls.get(), anchor.data(), anchor.size());
    }

    // Each call gives a new connection, but all of them share the one TLS context. That sharing is
    // what lets a session left by one connection be resumed by a later one.
    std::unique_ptr<Connection> connection()
    {
        return std::make_unique<Connection>(sharedContext(), tls.get(), "localhost", server.port());
    }

    // Counts requests, not occurrences: a request with both an opening and a closing tag counts
    // once. The leading colon accepts whatever namespace prefix is used and keeps a longer name
    // that merely ends in the operation from matching. An element with attributes is still found
    // by its closing tag.
    size_t requestsNaming(const std::string& operation) const
    {
        const auto requests = server.requests();
        return std::ranges::count_if(requests, [&](const std::string& request) {
            return request.find(":" + operation + ">") != std::string::npos ||
                   request.find(":" + operation + "/>") != std::string::npos;
        });
    }
};

} // namespace

TEST(KeyLogins, ATlsClientKeyLogsInItsOwnUser)
{
    Served served;
    const HeldKey carol = certifiedKey();
    const HeldKey edna = generatedKey("Edna <edna@example.org>", "edna's");
    served.server.addUserKey("carol", carol.key);
    served.server.addUserKey("edna", edna.key);

    // The third row proves possession of a valid key but claims another user's name; the fourth
    // presents no key at all.
    const struct {
        const char* user;
        VYRKeyDBObj* key;
        const char* passphrase;
        int32_t code;
    } cases[] = {
        {"carol", carol.key, "", 0},
        {"edna", edna.key, "edna's", 0}, // presented with a certificate of its own making
        {"carol", edna.key, "edna's", kKeyServerFault_LoginRefused},
        {"edna", nullptr, "", kKeyServerFault_LoginRefused},
    };
    for (const auto& [user, key, passphrase, code] : cases) {
        const auto connection = served.connection();
        connection->setSSLAuthentication(key, passphrase);
        AuthenticationManager login(*connection);
        EXPECT_EQ(codeOf([&, user = user] { login.authenticateSSL(user); }), code) << user;
        // Asks for something that needs a login, so a refusal is seen to leave the connection
        // logged out and a success to leave it logged in.
        EXPECT_EQ(codeOf([&] { login.getAuthenticationCookie(); }),
                  code == 0 ? 0 : kKeyServerFault_NotLoggedIn)
            << user;
    }
}

TEST(KeyLogins, AKeptSessionServesOnlyTheSameClientKeyWithTheCacheOn)
{
    // TLS 1.2 and 1.3 resume sessions by different mechanisms. Each pass builds its own server and
    // TLS context, so no session carries over from the pass before.
    for (const int newestTls : {0, TLS1_2_VERSION}) {
        Served served({.newestTls = newestTls});
        const HeldKey carol = certifiedKey();
        const HeldKey edna = generatedKey("Edna <edna@example.org>", "edna's");
        served.server.addUserKey("carol", carol.key);
        served.server.addUserKey("edna", edna.key);
        const auto login = [&](VYRKeyDBObj* key, const char* passphrase, bool cache,
                               const char* user, bool& resumed) {
            const auto connection = served.connection();
            connection->setTLSSessionCache(cache);
            connection->setSSLAuthentication(key, passphrase);
            AuthenticationManager manager(*connection);
            // Both calls share one codeOf, so a refused login skips the cookie request and its own
            // code is returned.
            const int32_t code = codeOf([&] {
                manager.authenticateSSL(user);
                manager.getAuthenticationCookie();
            });
            // Read after the requests, because the handshake has to have happened, and while the
            // connection still exists.
            resumed = VYRtlsIsReusedSession(connection->getTLSSession()) == 1;
            return code;
        };
        bool resumed = false;
        // Carol leaves her session to the TLS context.
        ASSERT_EQ(login(carol.key, "", true, "carol", resumed), 0);

        // The order of the rows matters, since each leaves its session to the next. Edna's key
        // must not pick up Carol's session, so the first row handshakes in full; its login as
        // carol is refused, yet the session remains and the second row resumes it. Carol's own
        // session is still there for the fourth row, and the last shows that switching the cache
        // off ignores it.
        const struct {
            const char* label;
            VYRKeyDBObj* key;
            const char* passphrase;
            bool cache;
            const char* user;
            int32_t code;
            bool resumed;
        } cases[] = {
            {"another user's key", edna.key, "edna's", true, "carol", kKeyServerFault_LoginRefused,
             false},
            {"that user's own login", edna.key, "edna's", true, "edna", 0, true},
            {"no key", nullptr, "", true, "carol", kKeyServerFault_LoginRefused, false},
            {"the same key", carol.key, "", true, "carol", 0, true},
            {"the same key, cache off", carol.key, "", false, "carol", 0, false},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(login(c.key, c.passphrase, c.cache, c.user, resumed), c.code)
                << c.label << " " << newestTls;
            EXPECT_EQ(resumed, c.resumed) << c.label << " " << newestTls;
        }
    }
}

TEST(KeyLogins, AClientKeyThatDoesNotUnlockFailsTheOpenBeforeAnyRequest)
{
    Served served;
    const HeldKey edna = generatedKey("Edna <edna@example.org>", "edna's");
    const auto connection = served.connection();
    connection->setSSLAuthentication(edna.key, "wrong");
    AuthenticationManager login(*connection);
    EXPECT_EQ(codeOf([&] { login.authenticateSSL("edna"); }), kVYRError_BadPassphrase);
    // The TCP connection was accepted before the key failed to unlock, hence one connection and no
    // request.
    EXPECT_EQ(served.server.connectionsAccepted(), 1u);
    EXPECT_TRUE(served.server.requests().empty());
}

TEST(KeyLogins, ASignedChallengeLogsInAndAKeyThatCannotSignSendsNoAnswer)
{
    Served served;
    const HeldKey pat = generatedKey("Pat <pat@example.org>", "pat's");
    const HeldKey stranger = generatedKey("Sam <sam@example.org>", "");
    served.server.addUserKey("pat", pat.key);
    const OptionList right = passphraseList("pat's");

    const auto connection = served.connection();
    AuthenticationManager login(*connection);
    // No options means no passphrase, so signing fails on the client after the challenge has been
    // fetched. The count below shows that no answer followed.
    EXPECT_EQ(codeOf([&] { login.authenticatePublicKey("pat", pat.key, nullptr); }),
              kVYRError_BadPassphrase);
    EXPECT_EQ(served.requestsNaming("AuthenticatePublicKeyChallenge"), 0u);

    // This key has an empty passphrase and can sign, so an answer does go out, and it is the
    // server that refuses it.
    EXPECT_EQ(codeOf([&] { login.authenticatePublicKey("pat", stranger.key, nullptr); }),
              kKeyServerFault_LoginRefused);
    EXPECT_EQ(codeOf([&] { login.getAuthenticationCookie(); }), kKeyServerFault_NotLoggedIn);
    EXPECT_EQ(codeOf([&] { login.authenticatePublicKey("pat", pat.key, right.get()); }), 0);
    EXPECT_EQ(codeOf([&] { login.getAuthenticationCookie(); }), 0);

    // What went out: the challenge as fetched, and an armored signature beside it.
    const auto requests = served.server.requests();
    // The last request is the cookie request just above, so the answer is the one before it.
    // Another request added in between would shift this index.
    const std::string& answer = requests[requests.size() - 2];
    EXPECT_NE(answer.find("-----BEGIN PGP SIGNATURE-----"), std::string::npos);
    // One challenge for each of the three attempts, including the one that could not be signed.
    EXPECT_EQ(served.requestsNaming("GetPublicKeyAuthenticationChallenge"), 3u);
}

TEST(ServerKeys, AreLentForEachHandshakeAlsoAResumedOne)
{
    Served served;
    // The first pass handshakes in full and leaves its session in the shared TLS context; the
    // second resumes it. A resumed handshake does not send the server's certificate again, so the
    // key has to be available without it.
    for (const bool resumed : {false, true}) {
        const auto connection = served.connection();
        connection->setTLSSessionCache(true);
        // Starts at 1 so that the 0 expected below can only come from the call, which has no
        // handshake to report on yet.
        unsigned char valid = 1;
        EXPECT_EQ(connection->getServerKey(valid), nullptr);
        EXPECT_EQ(valid, 0);
        // Any request would do here: it is what opens the connection and runs the handshake.
        ServerInfoManager(*connection).getVersion();
        EXPECT_EQ(VYRtlsIsReusedSession(connection->getTLSSession()), resumed ? 1 : 0);
        VYRKeyDBObj* key = connection->getServerKey(valid);
        // An ASSERT, since the key is used right after and means nothing unless the flag is set.
        // The key is only lent, so the test does not free it.
        ASSERT_EQ(valid, 1);
        unsigned char certificateOnly = 0;
        EXPECT_EQ(
            VYRGetKeyDBObjBooleanProperty(key, kVYRKeyProperty_IsCertificateOnly, &certificateOnly),
            0);
        EXPECT_EQ(certificateOnly, 1);
    }
}
