// Logins by key, which the server checks through the crypto layer: a TLS client certificate.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"
#include "tests/support/context.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

namespace VYR::test {
namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// The first key of a key text, read by the crypto layer into a database of its own.
struct ImportedKey {
    explicit ImportedKey(const std::string& text)
    {
        VYRContext* context = sharedContext();
        EXPECT_EQ(VYRImport(context, out(db), VYROInputBuffer(context, text.data(), text.size()),
                            VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)),
                  0);
        Owned<VYRKeyIter, VYRFreeKeyIter> keys;
        EXPECT_EQ(VYRNewKeyIterFromKeyDB(db.get(), out(keys)), 0);
        EXPECT_EQ(VYRKeyIterNextKeyDBObj(keys.get(), kVYRKeyDBObjKind_Key, &key), 0);
    }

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
        outputOf({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath,
                  "-out", certificatePath, "-days", "2", "-subj", "/CN=test client"});
        certificate = readFile(certificatePath);
        key = readFile(keyPath);
    }

    std::string certificate, key;
};

const std::string kNeedsLogin = soapRequest("GetAuthenticationCookie", "");

TEST(KeyServerKeyLogins, TheClientCertificateOfTheUsersKeyLogsIn)
{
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
        TestClient client(server.port(), tls);
        const auto response = client.call(login);
        EXPECT_EQ(response.result_int(), succeeds ? 200 : 500) << response.body();
        EXPECT_EQ(client.call(kNeedsLogin).result_int(), succeeds ? 200 : 500);
    }
}

} // namespace
} // namespace VYR::test
