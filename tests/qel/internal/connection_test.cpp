// The connection's transport against the test key server: verified TLS, addresses, proxies, the
// kept-alive socket and its time-outs.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Connection.h"
#include "qel/internal/SoapException.h"

#include "common/owned.h"
#include "tests/qel/internal/proxy.h"
#include "tests/qel/internal/resolver.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/loopback.h"
#include "tests/support/trust.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;
using namespace std::chrono_literals;

namespace {

// What getConnectedIp gives before a connect and after a failed one. All its bits are set, so it
// reads the same in network and host byte order and needs no htonl.
constexpr uint32_t kNoAddress = 0xFFFFFFFF;

/// The code that a failed connect reports, or 0.
int32_t connectFailure(Connection& connection)
{
    // Besides turning the exception into a code, this checks that the fault detail is the same
    // code in decimal. An exception of another type is not caught and fails the test that called.
    try {
        connection.connect();
    } catch (const SoapException& failure) {
        EXPECT_EQ(failure.getFaultDetail(), std::to_string(failure.err()));
        return failure.err();
    }
    return kVYRError_NoErr;
}

/// Takes each connection to a loopback address and port, and closes it at once, so that no TLS
/// handshake over it can succeed.
class Hangup {
public:
    // Takes the address in network byte order, as getConnectedIp gives it, but the port in host
    // order, since htons is applied here.
    Hangup(uint32_t address, uint16_t port) : listener_(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in at{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {address}};
        if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener_, 4) != 0)
            throw std::runtime_error("the hang-up cannot listen");
        // The loop runs until accept gives a negative result, which the destructor brings about. A
        // connection taken is closed without a byte read or written, so the client's TCP connect
        // succeeds and its handshake does not.
        thread_ = std::thread([this] {
            for (int taken; (taken = accept(listener_, nullptr, nullptr)) >= 0;)
                close(taken);
        });
    }
    // The thread keeps a pointer to this object and the descriptor has one owner, so a copy would
    // leave two objects closing the same listener.
    Hangup(const Hangup&) = delete;
    Hangup& operator=(const Hangup&) = delete;
    ~Hangup()
    {
        // The order matters: shutdown wakes the thread from accept, join waits until it no longer
        // uses the descriptor, and only then is the descriptor closed. Closing first could let
        // another socket take the number while the thread still accepts on it.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

private:
    int listener_;
    std::thread thread_;
};

/// A loopback port on which nobody listens.
uint16_t closedPort()
{
    // The server lives just long enough to be given a port. The number is read before the server
    // is destroyed at the return, after which its listener is gone.
    const KeyServer gone;
    return gone.port();
}

} // namespace

TEST(ConnectionTransport, OpensAVerifiedTlsSocketOnceAndKeepsIt)
{
    const KeyServer server;
    const TlsContext tls = trusting(server.certificatePem());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Connection connection(sharedContext(), tls.get(), host, server.port());
        EXPECT_EQ(connection.getConnectedIp(), kNoAddress);
        EXPECT_EQ(connection.getTLSSession(), nullptr);
        EXPECT_STREQ(
            connection.getSOAPEndpoint(),
            ("http://" + std::string(host) + ":" + std::to_string(server.port()) + "/qel").c_str());
        ASSERT_EQ(connectFailure(connection), 0) << host;
        EXPECT_EQ(connection.getConnectedIp(), htonl(INADDR_LOOPBACK));
        EXPECT_NE(connection.getTLSSession(), nullptr);
        ASSERT_EQ(connectFailure(connection), 0);
    }
    // Four connects, two for each host, make two sockets: the second call on a connection finds
    // the first one's socket still usable. Connecting by itself sends no request either.
    EXPECT_EQ(server.connectionsAccepted(), 2u);
    EXPECT_TRUE(server.requests().empty());
}

TEST(ConnectionTransport, AServerNotTrustedForTheHostGetsNoByte)
{
    for (const ServerCertificate certificate :
         {ServerCertificate::Untrusted, ServerCertificate::Misnamed}) {
        const KeyServer server({.certificate = certificate});
        const TlsContext tls = trusting(server.certificatePem());
        Connection connection(sharedContext(), tls.get(), "localhost", server.port());
        EXPECT_EQ(connectFailure(connection), kVYRError_TLSPeerRejected);
        // The certificate is seen only in the handshake, so the TCP connection does reach the
        // server. What must not follow is a request.
        EXPECT_EQ(server.connectionsAccepted(), 1u);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(ConnectionTransport, HostsThatAreNotPlainNamesOrAnswerNobodyFail)
{
    const KeyServer server;
    const TlsContext tls = trusting(server.certificatePem());
    for (const char* host : {"", "local host", "local\thost", "evil@127.0.0.1", "127.0.0.1/x",
                             "127.0.0.1?x", "local\nhost"}) {
        Connection connection(sharedContext(), tls.get(), host, server.port());
        EXPECT_EQ(connectFailure(connection), kVYRError_BadParams) << host;
    }
    EXPECT_EQ(server.connectionsAccepted(), 0u);

    // The top-level domain .invalid is reserved and never resolves, so the lookup itself fails, in
    // contrast to the refused address below.
    Connection unknown(sharedContext(), tls.get(), "no-such-host.invalid", server.port());
    EXPECT_EQ(connectFailure(unknown), kVYRError_HostNotFound);
    EXPECT_EQ(unknown.getConnectedIp(), kNoAddress);

    // An address that does not answer is no address connected, as for a name.
    Connection refused(sharedContext(), tls.get(), "127.0.0.1", closedPort());
    EXPECT_EQ(connectFailure(refused), kVYRError_SocketsNotConnected);
    EXPECT_EQ(refused.getConnectedIp(), kNoAddress);
    // Puts another value in place of kNoAddress, so that the last check proves that the failed
    // connect resets the address and does not merely leave it as it was.
    refused.setConnectedIp(0);
    EXPECT_EQ(connectFailure(refused), kVYRError_SocketsNotConnected);
    EXPECT_EQ(refused.getConnectedIp(), kNoAddress);
}

TEST(ConnectionTransport, AnAddressThatFailsItsConnectOrItsHandshakeGivesWayToTheNext)
{
    const KeyServer server;
    const TlsContext tls = trusting(server.certificatePem());
    const uint32_t first = htonl(INADDR_LOOPBACK + 1);
    const uint32_t second = htonl(INADDR_LOOPBACK);
    const ResolvedName twice("localhost", {first, second});
    for (const bool handshakeFails : {false, true}) {
        // Declared outside the if, so that the listener lasts for the whole pass and is gone
        // before the next.
        std::optional<Hangup> hangup;
        if (handshakeFails)
            hangup.emplace(first, server.port());
        Connection connection(sharedContext(), tls.get(), "localhost", server.port());
        ASSERT_EQ(connectFailure(connection), 0) << "the handshake fails: " << handshakeFails;
        EXPECT_EQ(connection.getConnectedIp(), second);
        unsigned char valid = 0;
        EXPECT_NE(connection.getServerKey(valid), nullptr);
    }
    EXPECT_EQ(server.connectionsAccepted(), 2u);
}

TEST(ConnectionTransport, ASocketBeyondTheWaitsDescriptorSetsIsRefused)
{
    const KeyServer server({.tls = false});
    // The second server exists only for its certificate. The connection needs a TLS context to be
    // constructed, even though TLS is turned off before it connects.
    const TlsContext tls = trusting(KeyServer().certificatePem());
    Connection connection(sharedContext(), tls.get(), "127.0.0.1", server.port());
    connection.setTLS(false);

    // Every descriptor below the sets' size is taken, so the next socket lies beyond them.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Raises the soft limit towards FD_SETSIZE as far as the hard limit allows and never lowers
    // it. With a soft limit of 256, a hard one of 4096 and an FD_SETSIZE of 1024 the result is
    // max(256, min(4096, 1024)) = 1024.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, FD_SETSIZE));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> taken;
    // dup gives the lowest free descriptor, so the gaps fill in rising order and the last one kept
    // is the highest. The loop ends when dup fails at the limit or gives a number outside the
    // sets, which is closed again.
    for (int fd = dup(STDERR_FILENO); fd >= 0; fd = dup(STDERR_FILENO)) {
        if (fd >= FD_SETSIZE) {
            close(fd);
            break;
        }
        taken.push_back(fd);
    }
    // Only stored here and checked after the descriptors are closed, so that neither a failed
    // assertion nor its report has to do without free descriptors.
    const int32_t code = connectFailure(connection);
    for (const int fd : taken)
        close(fd);
    ASSERT_FALSE(taken.empty());
    ASSERT_EQ(taken.back(), FD_SETSIZE - 1) << "the process may not open that many descriptors";
    EXPECT_EQ(code, kVYRError_SocketsNotConnected);
    // The same connection succeeds once low descriptors are free, so the refusal leaves nothing
    // behind in it.
    EXPECT_EQ(connectFailure(connection), 0);
}

TEST(ConnectionTransport, NeedsBothContextsAndCanTurnTlsOff)
{
    const KeyServer plain({.tls = false});
    const TlsContext tls = trusting(KeyServer().certificatePem());
    const auto made = [&](VYRContext* context, VYRtlsContext* tlsContext) {
        try {
            Connection(context, tlsContext, "127.0.0.1", plain.port());
        } catch (const VYRException& failure) {
            return failure.err();
        }
        // The braces make this an int32_t like the code returned from the handler. A lambda
        // without a declared return type needs both returns to agree.
        return int32_t{kVYRError_NoErr};
    };
    EXPECT_EQ(made(sharedContext(), nullptr), kVYRError_BadParams);
    EXPECT_EQ(made(nullptr, tls.get()), kVYRError_BadParams);

    Connection connection(sharedContext(), tls.get(), "127.0.0.1", plain.port());
    connection.setTLS(false);
    EXPECT_EQ(connectFailure(connection), 0);
    EXPECT_EQ(connection.getTLSSession(), nullptr);
    // Starts at 1 so that the 0 expected below can only have been written by getServerKey.
    unsigned char valid = 1;
    EXPECT_EQ(connection.getServerKey(valid), nullptr);
    EXPECT_EQ(valid, 0);
}

TEST(ConnectionTransport, TurningTlsOnNeverSendsOnThePlainSocket)
{
    KeyServer plain({.tls = false});
    plain.addUser("alice", "secret passphrase");
    const KeyServer trusted;
    const TlsContext tls = trusting(trusted.certificatePem());
    Connection connection(sharedContext(), tls.get(), "127.0.0.1", plain.port());
    connection.setTLS(false);
    ASSERT_EQ(connectFailure(connection), 0);

    // The plain socket is open at this moment. If the login went out on it, the passphrase would
    // be among the plain server's recorded requests.
    connection.setTLS(true);
    AuthenticationManager login(connection);
    EXPECT_THROW(login.authenticatePassphrase("alice", "secret passphrase"), SoapException);
    for (const std::string& request : plain.requests())
        EXPECT_EQ(request.find("secret passphrase"), std::string::npos) << request;
    EXPECT_EQ(plain.connectionsAccepted(), 2u) << "the handshake goes to a socket of its own";
}

TEST(ConnectionTransport, ASilentHandshakeEndsAtTheConnectTimeout)
{
    // The system completes the TCP connect of a listening socket that never accepts.
    const auto [silent, port] = listenOnLoopback(1, "the silent listener");
    const KeyServer server;
    const TlsContext tls = trusting(server.certificatePem());
    Connection connection(sharedContext(), tls.get(), "127.0.0.1", port);
    // Kept small because the test waits this time out. The TCP connect has succeeded by then, so
    // the code is that of the handshake and not of the socket.
    connection.setConnectTimeout(1);
    EXPECT_EQ(connectFailure(connection), kVYRError_TLSHandshakeFailed);
    close(silent);
}

TEST(ConnectionTransport, ASocketTheServerClosedWhileIdleIsReplaced)
{
    KeyServer server;
    server.closeWhenIdle(50ms);
    const TlsContext tls = trusting(server.certificatePem());
    Connection connection(sharedContext(), tls.get(), "localhost", server.port());
    ASSERT_EQ(connectFailure(connection), 0);
    // Far longer than the 50 ms after which the server closes an idle socket, so the close has
    // happened before the next connect. That call must notice it and open a second socket.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(connectFailure(connection), 0);
    EXPECT_EQ(server.connectionsAccepted(), 2u);
}

TEST(ConnectionProxy, TunnelsTlsWithTheCredentialsOnTheConnectAlone)
{
    const KeyServer server;
    const TunnelProxy proxy;
    const TlsContext tls = trusting(server.certificatePem());
    Connection connection(sharedContext(), tls.get(), "127.0.0.1", server.port());
    connection.setProxyServer("127.0.0.1", proxy.port());
    connection.setProxyAuthentication("user", "pass");
    ASSERT_EQ(connectFailure(connection), 0);
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    // Compared as a whole, so a further header or a second request head would fail the test. The
    // server's authority stands in it twice, as the target and as the Host.
    EXPECT_EQ(proxy.heads(), "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                 "\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    EXPECT_EQ(server.connectionsAccepted(), 1u);
}

TEST(ConnectionProxy, ARefusingProxyIsNeverBypassed)
{
    const KeyServer server;
    const TunnelProxy proxy("HTTP/1.1 407 Proxy Authentication Required");
    const TlsContext tls = trusting(server.certificatePem());
    Connection connection(sharedContext(), tls.get(), "127.0.0.1", server.port());
    connection.setProxyServer("127.0.0.1", proxy.port());
    EXPECT_EQ(connectFailure(connection), kVYRError_SocketsNotConnected);
    EXPECT_TRUE(proxy.heads().starts_with("CONNECT "));
    // No credentials were set on this connection, so none may be sent, even though the proxy
    // answers that it wants them.
    EXPECT_EQ(proxy.heads().find("Proxy-Authorization"), std::string::npos);

    Connection unreachable(sharedContext(), tls.get(), "127.0.0.1", server.port());
    unreachable.setProxyServer("127.0.0.1", closedPort());
    EXPECT_EQ(connectFailure(unreachable), kVYRError_SocketsNotConnected);
    // Covers both connections, the one whose proxy refuses and the one whose proxy is not there. A
    // direct connect in either case would have been counted.
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}
