// Logins by key: a TLS client certificate, and a challenge signed by gpg, checked by the server.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"
#include "tests/support/context.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace VYR::test {
namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// The first key of a key text, read by the crypto layer into a database of its own.
struct ImportedKey {
    explicit ImportedKey(const std::string& text)
    {
        VYRContext* context = sharedContext();
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // step is only recorded and the next one still runs.
        EXPECT_EQ(VYRImport(context, out(db), VYROInputBuffer(context, text.data(), text.size()),
                            VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)),
                  0);
        Owned<VYRKeyIter, VYRFreeKeyIter> keys;
        EXPECT_EQ(VYRNewKeyIterFromKeyDB(db.get(), out(keys)), 0);
        EXPECT_EQ(VYRKeyIterNextKeyDBObj(keys.get(), kVYRKeyDBObjKind_Key, &key), 0);
    }

    // Held for as long as key is in use: key is a pointer obtained from this database and is not
    // freed here, while the iterator that found it is gone once the constructor returns.
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
};

/// A self-signed RSA certificate and its key, made by the openssl program.
struct ClientIdentity {
    ClientIdentity()
    {
        const ScratchFolder folder;
        const auto certificatePath = (folder.path() / "cert.pem").string();
        const auto keyPath = (folder.path() / "key.pem").string();
        // With -nodes the private key is written unencrypted, so the TLS context can load it
        // without a passphrase.
        outputOf({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath,
                  "-out", certificatePath, "-days", "2", "-subj", "/CN=test client"});
        certificate = readFile(certificatePath);
        key = readFile(keyPath);
    }

    std::string certificate, key;
};

/// A user's OpenPGP key in a scratch gpg home, which signs as gpg signs.
class GpgUser {
public:
    explicit GpgUser(const std::string& name)
    {
        // The scratch home holds just this one key, so the export below needs no name to select
        // it, and neither does sign.
        gpg({"--quick-generate-key", name + " <" + name + "@example.invalid>", "ed25519", "sign",
             "never"});
        publicKey = gpg({"--armor", "--export"});
    }

    std::string sign(const std::string& text) { return gpg({"--armor", "--detach-sign"}, text); }

    std::string publicKey;

private:
    std::string gpg(std::vector<std::string> arguments, std::string_view input = {})
    {
        // The common options go in front of the command. Batch mode, loopback pinentry and the
        // empty passphrase together let gpg run without prompting.
        arguments.insert(arguments.begin(), {"gpg", "--homedir", home_.path().string(), "--batch",
                                             "--pinentry-mode", "loopback", "--passphrase", ""});
        return outputOf(arguments, input);
    }

    ScratchFolder home_;
};

std::string challengeOf(const Response& response)
{
    static const std::regex kCookie("[\\s\\S]*<cookie>([A-Za-z0-9]+)</cookie>[\\s\\S]*");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(response.body(), match, kCookie)) << response.body();
    // After a failed match there are no groups to read, so an empty challenge is returned and the
    // test goes on with the failure recorded.
    return match.size() > 1 ? match[1].str() : std::string();
}

std::string escaped(const std::string& armor)
{
    // Line ends travel as character references, which the XML parser turns back: "a\nb" is sent as
    // "a&#xA;b". Nothing else is escaped, so a text with "&" or "<" would not survive.
    return std::regex_replace(armor, std::regex("\n"), "&#xA;");
}

// Built during static initialization by a function from another source file. That works because
// soapRequest and post use only literals and their arguments, and no global object that might not
// exist yet.
const std::string kNeedsLogin = soapRequest("GetAuthenticationCookie", "");

TEST(KeyServerKeyLogins, TheClientCertificateOfTheUsersKeyLogsIn)
{
    // Both certificates carry the same subject, "/CN=test client", so the name cannot tell them
    // apart and only the key can.
    const ClientIdentity carol, stranger;
    const ImportedKey carolsKey(carol.certificate + carol.key);
    KeyServer server;
    server.addUserKey("carol", carolsKey.key);
    const auto login = soapRequest("AuthenticateSSL", "<username>carol</username>");

    const struct {
        const ClientIdentity* presented;
        bool succeeds;
    } cases[] = {{&carol, true}, {&stranger, false}, {nullptr, false}};
    for (const auto& [presented, succeeds] : cases) {
        ClientTls tls{.anchor = server.certificatePem()};
        if (presented) {
            tls.certificate = presented->certificate;
            tls.key = presented->key;
        }
        // The handshake has to succeed in all three cases, even with a strange certificate or
        // none, since a failure would throw here. The refusal comes only as the answer to the
        // login.
        TestClient client(server.port(), tls);
        const auto response = client.call(login);
        EXPECT_EQ(response.result_int(), succeeds ? 200 : 500) << response.body();
        // Sent over the same connection, this shows whether the login took hold there, and that a
        // refused login leaves the connection usable.
        EXPECT_EQ(client.call(kNeedsLogin).result_int(), succeeds ? 200 : 500);
    }
}

TEST(KeyServerKeyLogins, AChallengeSignedByTheUsersKeyLogsInOnce)
{
    GpgUser dave("dave"), eve("eve");
    const ImportedKey davesKey(dave.publicKey);
    KeyServer server;
    server.addUserKey("dave", davesKey.key);
    TestClient client(server.port(), server.certificatePem());
    const auto challenge = [&] {
        return challengeOf(client.call(
            soapRequest("GetPublicKeyAuthenticationChallenge", "<username>dave</username>")));
    };
    const auto answer = [&](const std::string& cookie, const std::string& signature) {
        return client.call(soapRequest("AuthenticatePublicKeyChallenge",
                                       "<cookie>" + cookie + "</cookie><signature>" +
                                           escaped(signature) + "</signature>"));
    };

    const auto forged = challenge();
    // Eve's signature is genuine but made with a key that is not dave's. The failed attempt also
    // uses up the challenge, so dave's own signature on it is refused next.
    EXPECT_EQ(faultDetail(answer(forged, eve.sign(forged))), "-11500");
    EXPECT_EQ(faultDetail(answer(forged, dave.sign(forged))), "-11500") << "spent";
    const auto other = challenge();
    // This signature is dave's, but over a text with one more character than the challenge.
    EXPECT_EQ(faultDetail(answer(other, dave.sign(other + "x"))), "-11500");
    // None of the failed attempts may have logged this connection in.
    EXPECT_EQ(faultDetail(client.call(kNeedsLogin)), "-11969");

    const auto good = challenge();
    // Kept in a variable so that the replay below sends exactly the same signature, which is
    // refused although the connection is logged in by then.
    const auto signature = dave.sign(good);
    EXPECT_EQ(answer(good, signature).result_int(), 200);
    EXPECT_EQ(client.call(kNeedsLogin).result_int(), 200);
    EXPECT_EQ(faultDetail(answer(good, signature)), "-11500") << "replayed";
}

} // namespace
} // namespace VYR::test
