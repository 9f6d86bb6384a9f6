// The server's certificate: what a client that checks chain and name makes of each kind.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"

#include <gtest/gtest.h>

namespace VYR::test {
namespace {

TEST(KeyServerCertificates, OnlyTheValidOneNamesLocalhostUnderTheAnchor)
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
    for (const auto& [kind, host, verifies] : cases) {
        KeyServer server({.certificate = kind});
        bool connected = false;
        try {
            TestClient client(server.port(), server.certificatePem(), host);
            connected = true;
        } catch (const boost::system::system_error&) {
        }
        EXPECT_EQ(connected, verifies) << static_cast<int>(kind) << ' ' << host;
        EXPECT_TRUE(server.requests().empty());
    }
}

} // namespace
} // namespace VYR::test
