// TLS on the server: its certificate as a checking client sees it, clients' own, and resumption.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"
#include "tests/support/tlsPeer.h"

#include "common/owned.h"

#include <gtest/gtest.h>

namespace VYR::test {
namespace {

// Checks the server's TLS through real handshakes: which certificate and host name pairs a
// checking client accepts, that a client may present its own certificate, and that a second
// connection can resume the session of the first. Refused handshakes show as exceptions from the
// TestClient constructor, and resumptions are read from the server's counters.
TEST(KeyServerTls, OnlyTheValidCertificateNamesLocalhostUnderTheAnchor)
{
    const struct {
        ServerCertificate kind;
        const char* host;
        bool verifies;
    } cases[] = {
        {ServerCertificate::Valid, "localhost", true},
        {ServerCertificate::Valid, "127.0.0.1", true},
        {ServerCertificate::Valid, "localhost.localdomain", false},
        {ServerCertificate::Misnamed, "localhost", false},
        {ServerCertificate::Misnamed, "127.0.0.1", false},
        {ServerCertificate::Untrusted, "localhost", false},
        {ServerCertificate::Untrusted, "127.0.0.1", false},
    };
    // Each case gets a fresh server, since the certificate kind is fixed when the server is built.
    for (const auto& [kind, host, verifies] : cases) {
        KeyServer server({.certificate = kind});
        bool connected = false;
        // A failed handshake throws from the constructor and leaves connected false. Exceptions of
        // other types are not caught and fail the test.
        try {
            TestClient client(server.port(), server.certificatePem(), host);
            connected = true;
        } catch (const boost::system::system_error&) {
        }
        EXPECT_EQ(connected, verifies) << static_cast<int>(kind) << ' ' << host;
        // Holds for the accepted cases too, because the client connects without sending a request.
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(KeyServerTls, AClientMayPresentACertificateOfItsOwn)
{
    KeyServer server;
    const auto own = PeerCertificate::make("DNS:client.invalid");
    TestClient client(
        server.port(),
        {.anchor = server.certificatePem(), .certificate = own.certificatePem, .key = own.keyPem});

    EXPECT_EQ(client.call(soapRequest("GetVersion", "")).result_int(), 200);
}

TEST(KeyServerTls, SessionsResume)
{
    KeyServer server;
    TestClient first(server.port(), server.certificatePem());
    // Under TLS 1.3 the tickets for resumption arrive after the handshake, so an answer is read
    // before the session is taken.
    first.call(soapRequest("GetVersion", ""));
    // Owned frees the session at the end of the test; the second client is only lent the pointer.
    const Owned<SSL_SESSION, SSL_SESSION_free> session(first.session());
    EXPECT_EQ(server.tlsResumptions(), 0u);

    TestClient second(server.port(), {.anchor = server.certificatePem(), .resume = session.get()});

    EXPECT_EQ(second.call(soapRequest("GetVersion", "")).result_int(), 200);
    EXPECT_EQ(server.tlsResumptions(), 1u);
    // A resumed session still uses a new TCP connection, so both are counted.
    EXPECT_EQ(server.connectionsAccepted(), 2u);
}

} // namespace
} // namespace VYR::test
