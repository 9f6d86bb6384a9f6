// TLS sessions of the crypto layer against a loopback OpenSSL server.

#include "common/owned.h"
#include "tests/support/context.h"
#include "tests/support/loopback.h"
#include "tests/support/tlsPeer.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace VYR;
using namespace VYR::test;

namespace {

using TlsContext = Owned<VYRtlsContext, VYRFreeTLSContext>;
using TlsSession = Owned<VYRtlsSession, VYRFreeTLSSession>;

// Drives TLS sessions through handshakes with a TlsPeer, a server whose certificate, Conduct and
// newest protocol version the tests choose. A context holds the trust anchors; Link then connects
// a socket, names the server, shakes hands and keeps the resulting code for the test to compare.
// After a good handshake, VYRSend and VYRReceive on the socket itself carry the session's bytes.
// Link closes the socket before its session, and the last test checks that this order never writes
// to a descriptor number that has since been reused.
constexpr const char* kLoopback = "127.0.0.1";

// Made once, on first use, and shared by reference for the rest of the run, so the certificate
// served and the one trusted are the same. It carries both a DNS name and an IP address, which the
// name checks below rely on.
const PeerCertificate& localCertificate()
{
    static const PeerCertificate made = PeerCertificate::make("DNS:localhost,IP:127.0.0.1");
    return made;
}

// The peer's own certificate acts as the anchor, since it is self-signed. Failures here are only
// recorded, and the context is returned regardless.
TlsContext trustingContext(const PeerCertificate& anchor)
{
    TlsContext tls;
    EXPECT_EQ(VYRNewTLSContext(sharedContext(), out(tls)), 0);
    EXPECT_EQ(VYRtlsAddTrustedCertificates(tls.get(), anchor.certificatePem.data(),
                                           anchor.certificatePem.size()),
              0);
    return tls;
}

/// A blocking TCP socket connected to the loopback port, with both time-outs set.
VYRSocket connectedSocket(uint16_t port, long timeoutSeconds = 5)
{
    const VYRSocket socket =
        VYROpenSocket(kVYRAddressFamily_IPv4, kVYRSocketType_Stream, kVYRSocketProtocol_Default);
    // Both fields are in network byte order. The dotted text is already converted that way, so
    // only the port needs swapping.
    VYRSocketAddress address{.family = kVYRAddressFamily_IPv4,
                             .port = VYRHostToNetShort(port),
                             .address = VYRDottedToInternetAddress(kLoopback)};
    EXPECT_EQ(VYRConnect(socket, &address, sizeof address), 0);
    // Set after the connect, the time-outs bound the handshake and later transfers but not the
    // connect itself.
    const timeval timeout{timeoutSeconds, 0};
    for (int32_t option : {kVYRSocketOption_SendTimeout, kVYRSocketOption_ReceiveTimeout})
        EXPECT_EQ(
            VYRSetSocketOptions(socket, kVYRSocketLevel_Socket, option, &timeout, sizeof timeout),
            0);
    return socket;
}

/// A session over a fresh socket, or the handshake's code.
struct Link {
    TlsSession session;
    VYRSocket socket = kVYRInvalidSocket;
    int32_t handshake = 0;

    // A failed handshake is not a test failure here; the code stays in the member, because several
    // tests expect one.
    Link(VYRtlsContext* tls, uint16_t port, const char* name, long timeoutSeconds = 5)
        : socket(connectedSocket(port, timeoutSeconds))
    {
        EXPECT_EQ(VYRNewTLSSession(tls, out(session)), 0);
        EXPECT_EQ(VYRtlsSetServerName(session.get(), name), 0);
        handshake = VYRSocketsEstablishTLSSession(socket, session.get());
    }
    // The 1 is the flag that the resumption test calls doNotCache, so a Link leaves no session
    // behind to resume. The session handle is released after this body, when the members are
    // destroyed.
    ~Link()
    {
        VYRCloseSocket(socket);
        VYRtlsClose(session.get(), 1);
    }

    // Needs a peer that echoes. One receive may return fewer bytes than asked, say 1 and then 3 of
    // "ping", so the loop collects until the full length. An end or error stops it early and gives
    // a shorter string, which fails the caller's comparison.
    std::string exchange(const std::string& text)
    {
        EXPECT_EQ(VYRSend(socket, text.data(), text.size(), 0), int64_t(text.size()));
        std::string answer(text.size(), '\0');
        size_t got = 0;
        while (got < answer.size()) {
            const int64_t read = VYRReceive(socket, answer.data() + got, answer.size() - got, 0);
            if (read <= 0)
                break;
            got += size_t(read);
        }
        return answer.substr(0, got);
    }

    bool readableNow()
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        // A zero time-out makes the select a poll that returns at once.
        const timeval now{0, 0};
        return VYRSelect(socket + 1, &readable, nullptr, nullptr, &now) == 1;
    }
};

// Changes only O_NONBLOCK and keeps the other descriptor flags.
void setBlocking(VYRSocket socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL);
    fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

} // namespace

TEST(TlsSessions, CarryBytesBothWaysAndCountDecryptedBytesAsReadable)
{
    TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo);
    const TlsContext tls = trustingContext(localCertificate());
    // The two names match different entries of the certificate, the first its IP address and the
    // second its DNS name.
    for (const char* name : {kLoopback, "localhost"}) {
        Link link(tls.get(), peer.port(), name);
        ASSERT_EQ(link.handshake, 0) << name;
        EXPECT_EQ(link.exchange("ping"), "ping");

        // Six bytes arrive in one record; after one is read, five wait inside the session.
        const std::string sent = "abcdef";
        ASSERT_EQ(VYRSend(link.socket, sent.data(), sent.size(), 0), 6);
        char first = 0;
        ASSERT_EQ(VYRReceive(link.socket, &first, 1, 0), 1);
        EXPECT_TRUE(link.readableNow());
        char rest[5];
        EXPECT_EQ(VYRReceive(link.socket, rest, sizeof rest, 0), 5);
    }
    // The peer outlives both links and adds up what they send: "ping" and "abcdef" for each name.
    EXPECT_EQ(peer.received(), "pingabcdefpingabcdef");
}

TEST(TlsSessions, RefuseAnUntrustedOrMisnamedServerBeforeAnyByte)
{
    const PeerCertificate stranger = PeerCertificate::make("DNS:other.example");
    const struct {
        const char* label;
        const PeerCertificate& served;
        const PeerCertificate& trusted;
        const char* name;
    } cases[] = {
        {"not trusted", localCertificate(), stranger, kLoopback},
        {"other name", stranger, stranger, "localhost"},
        {"other address", localCertificate(), localCertificate(), "127.0.0.2"},
    };
    for (const auto& c : cases) {
        TlsPeer peer(c.served, TlsPeer::Conduct::Echo);
        const TlsContext tls = trustingContext(c.trusted);
        Link link(tls.get(), peer.port(), c.name);
        EXPECT_EQ(link.handshake, kVYRError_TLSPeerRejected) << c.label;
        EXPECT_EQ(peer.received(), "") << c.label;
    }

    // Without added anchors the system's store decides, and it knows no self-signed peer.
    TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo);
    TlsContext system;
    ASSERT_EQ(VYRNewTLSContext(sharedContext(), out(system)), 0);
    // The temporary Link lives until the comparison ends, then closes its socket and session.
    EXPECT_EQ(Link(system.get(), peer.port(), kLoopback).handshake, kVYRError_TLSPeerRejected);
}

TEST(TlsSessions, SpeakTls12OrLaterOnly)
{
    const TlsContext tls = trustingContext(localCertificate());
    // The peer's newest version is capped. At TLS 1.1 the two sides share no version and the
    // handshake fails; at TLS 1.2 it succeeds, which places the lower limit between them.
    const struct {
        int newest;
        int32_t handshake;
    } cases[] = {{TLS1_1_VERSION, kVYRError_TLSHandshakeFailed}, {TLS1_2_VERSION, 0}};
    for (const auto& [newest, handshake] : cases) {
        TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo, newest);
        EXPECT_EQ(Link(tls.get(), peer.port(), kLoopback).handshake, handshake) << newest;
    }
}

TEST(TlsSessions, RefuseBrokenAnchorsAndAMissingName)
{
    TlsContext tls;
    ASSERT_EQ(VYRNewTLSContext(sharedContext(), out(tls)), 0);
    // The frame is well formed and AAAA is valid Base64, but its three zero bytes are no
    // certificate. The next call has no PEM frame at all.
    const std::string broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(VYRtlsAddTrustedCertificates(tls.get(), broken.data(), broken.size()),
              kVYRError_CorruptData);
    EXPECT_EQ(VYRtlsAddTrustedCertificates(tls.get(), "text", 4), kVYRError_CorruptData);

    TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo);
    const TlsContext trusting = trustingContext(localCertificate());
    TlsSession session;
    // The anchor is right but no server name is set, and that alone has to fail the handshake.
    ASSERT_EQ(VYRNewTLSSession(trusting.get(), out(session)), 0);
    const VYRSocket socket = connectedSocket(peer.port());
    EXPECT_EQ(VYRSocketsEstablishTLSSession(socket, session.get()), kVYRError_TLSHandshakeFailed);
    VYRCloseSocket(socket);
}

TEST(TlsSessions, AHandshakeWithASilentServerEndsAtTheReceiveTimeout)
{
    TlsPeer peer(localCertificate(), TlsPeer::Conduct::Stall);
    const TlsContext tls = trustingContext(localCertificate());
    // The last argument cuts both time-outs to one second. Running out of time in a handshake is
    // reported as a failed handshake, not as a socket time-out.
    EXPECT_EQ(Link(tls.get(), peer.port(), kLoopback, 1).handshake, kVYRError_TLSHandshakeFailed);
}

TEST(TlsSessions, HalfARecordEndsAReceiveAtItsTimeout)
{
    TlsPeer peer(localCertificate(), TlsPeer::Conduct::HalfRecord);
    const TlsContext tls = trustingContext(localCertificate());
    Link link(tls.get(), peer.port(), kLoopback, 1);
    ASSERT_EQ(link.handshake, 0);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(link.socket, &readable);
    const timeval wait{5, 0};
    // Waits up to five seconds for bytes to arrive. Readable does not promise a complete record,
    // so the receive below still has to give up after its own one second.
    ASSERT_EQ(VYRSelect(link.socket + 1, &readable, nullptr, nullptr, &wait), 1);
    char buffer[64];
    EXPECT_EQ(VYRReceive(link.socket, buffer, sizeof buffer, 0), kVYRError_SocketsTimedOut);
}

TEST(TlsSessions, ACloseNoticeReadsAsEndAndTicketsAloneAsNothingYet)
{
    const TlsContext tls = trustingContext(localCertificate());
    {
        TlsPeer peer(localCertificate(), TlsPeer::Conduct::CloseWhenIdle);
        // Declared after the peer, the link is destroyed first, while the server still exists.
        Link link(tls.get(), peer.port(), kLoopback);
        ASSERT_EQ(link.handshake, 0);
        char byte = 0;
        setBlocking(link.socket, false);
        // On a non-blocking socket this code means that nothing can be read yet. It is also the
        // start value, so that the loop runs at least once; the loop ends when the close notice
        // turns the answer into 0.
        int64_t peeked = kVYRError_SocketsTimedOut;
        while (peeked == kVYRError_SocketsTimedOut) {
            link.readableNow();
            peeked = VYRReceive(link.socket, &byte, 1, kVYRReceiveFlag_Peek);
        }
        EXPECT_EQ(peeked, 0);
    }
    {
        TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo);
        Link link(tls.get(), peer.port(), kLoopback);
        ASSERT_EQ(link.handshake, 0);
        setBlocking(link.socket, false);
        char byte = 0;
        // Nothing was sent, so the peer has nothing to echo. The answer must be "not yet" and not
        // 0, which a caller would take for the end of the stream.
        EXPECT_EQ(VYRReceive(link.socket, &byte, 1, kVYRReceiveFlag_Peek),
                  kVYRError_SocketsTimedOut);
        // Back in blocking mode, exchange can wait for its echo and shows that the peek left the
        // session usable.
        setBlocking(link.socket, true);
        EXPECT_EQ(link.exchange("still here"), "still here");
    }
}

TEST(TlsSessions, WritingToAGonePeerFailsWithoutASignal)
{
    struct sigaction before {};
    sigaction(SIGPIPE, nullptr, &before);
    // The default action for SIGPIPE ends the process, so the test proves something only if no
    // handler or ignore is in place beforehand.
    ASSERT_EQ(before.sa_handler, SIG_DFL);

    const TlsContext tls = trustingContext(localCertificate());
    auto peer = std::make_unique<TlsPeer>(localCertificate(), TlsPeer::Conduct::Echo);
    Link link(tls.get(), peer->port(), kLoopback);
    ASSERT_EQ(link.handshake, 0);
    EXPECT_EQ(link.exchange("one"), "one");
    peer.reset();

    const std::string block(16384, 'x');
    int64_t sent = 0;
    // The first sends may succeed, because the kernel accepts bytes before it learns that the peer
    // is gone. Up to 100 blocks of 16384 bytes give the error time to show.
    for (int attempt = 0; attempt < 100 && sent >= 0; ++attempt)
        sent = VYRSend(link.socket, block.data(), block.size(), 0);
    EXPECT_LT(sent, 0);

    // Comparing again rules out that the library avoided the signal by changing the handling for
    // the whole process.
    struct sigaction after {};
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(TlsSessions, ResumeOnlyWhatTheContextWasAllowedToKeep)
{
    TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo);
    const TlsContext tls = trustingContext(localCertificate());
    // Makes one full connection and returns whether it resumed an earlier session. doNotCache
    // decides at the close whether this one may be kept for the next.
    const auto handshake = [&](unsigned char doNotCache, unsigned char mayResume = 1) {
        TlsSession session;
        EXPECT_EQ(VYRNewTLSSession(tls.get(), out(session)), 0);
        EXPECT_EQ(VYRtlsSetServerName(session.get(), kLoopback), 0);
        EXPECT_EQ(VYRtlsAllowResumption(session.get(), mayResume), 0);
        const VYRSocket socket = connectedSocket(peer.port());
        EXPECT_EQ(VYRSocketsEstablishTLSSession(socket, session.get()), 0);
        const unsigned char reused = VYRtlsIsReusedSession(session.get());
        // The tickets come with the first answer.
        const std::string text = "x";
        char answer = 0;
        VYRSend(socket, text.data(), 1, 0);
        VYRReceive(socket, &answer, 1, 0);
        VYRCloseSocket(socket);
        EXPECT_EQ(VYRtlsClose(session.get(), doNotCache), 0);
        return reused;
    };
    // The first call has nothing to resume and leaves a session. The second resumes it but keeps
    // nothing, so the third starts afresh and the fourth resumes the third's.
    EXPECT_EQ(handshake(0), 0);
    EXPECT_EQ(handshake(1), 1);
    EXPECT_EQ(handshake(0), 0);
    EXPECT_EQ(handshake(0), 1);
    // A session told not to resume makes a full handshake, and may still leave its own.
    EXPECT_EQ(handshake(0, 0), 0);
    EXPECT_EQ(handshake(0), 1);
    // A session verified against other anchors serves no later handshake.
    const std::string& anchor = localCertificate().certificatePem;
    // Even adding the same anchor again counts as a change, so the next handshake is a full one
    // and only the one after it resumes.
    EXPECT_EQ(VYRtlsAddTrustedCertificates(tls.get(), anchor.data(), anchor.size()), 0);
    EXPECT_EQ(handshake(0), 0);
    EXPECT_EQ(handshake(0), 1);
}

TEST(TlsSessions, NeverWriteToTheDescriptorOfAClosedSocket)
{
    TlsPeer peer(localCertificate(), TlsPeer::Conduct::Echo);
    const TlsContext tls = trustingContext(localCertificate());
    TlsSession session;
    ASSERT_EQ(VYRNewTLSSession(tls.get(), out(session)), 0);
    ASSERT_EQ(VYRtlsSetServerName(session.get(), kLoopback), 0);
    const VYRSocket closed = connectedSocket(peer.port());
    ASSERT_EQ(VYRSocketsEstablishTLSSession(closed, session.get()), 0);

    // Opened before the close below; otherwise the listener would take the freed number, as the
    // system hands out the lowest one free.
    const auto [listener, port] = listenOnLoopback(1, "the listener");

    // The next socket gets the closed one's number.
    ASSERT_EQ(VYRCloseSocket(closed), 0);
    const VYRSocket next = connectedSocket(port);
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_EQ(next, closed);

    // Closing a session would normally send a notice, but its socket's number now belongs to
    // another connection.
    EXPECT_EQ(VYRtlsClose(session.get(), 0), 0);
    session.reset();
    EXPECT_EQ(VYRSend(next, "plain", 5, 0), 5);
    char seen[16] = {};
    // Stray TLS bytes would arrive ahead of "plain" and change the count or the text.
    EXPECT_EQ(recv(accepted, seen, sizeof seen, 0), 5);
    EXPECT_STREQ(seen, "plain");
    close(accepted);
    close(listener);
    VYRCloseSocket(next);
}
