// Addresses, look-ups and plain connects of the crypto layer's sockets.

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs the VYR socket calls beside the platform's own socket API, using loopback for the connects.
// Addresses are compared in network byte order, and refused text has to come back as 0xFFFFFFFF.
// The connect test uses one bound socket twice, first without listening and then listening, so its
// steps rely on their order.
TEST(SocketAddresses, DottedTextIsReadStrictly)
{
    const struct {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", htonl(0x7F000001)},
        {"10.1.2.3", htonl(0x0A010203)},
        {"localhost", 0xFFFFFFFF},
        {"127.0.0.1 ", 0xFFFFFFFF},
        {"1.2.3", 0xFFFFFFFF},
        {"256.0.0.1", 0xFFFFFFFF},
        {"", 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VYRDottedToInternetAddress(c.text), c.address) << c.text;
    EXPECT_EQ(VYRHostToNetShort(0x1234), htons(0x1234));
}

TEST(SocketAddresses, NamesResolveOrFailWithHostNotFound)
{
    VYRHostEntry* entry = nullptr;
    ASSERT_EQ(VYRGetHostByName("localhost", &entry), 0);
    ASSERT_GE(entry->count, 1u);
    EXPECT_EQ(ntohl(entry->addresses[0]) >> 24, 127u);
    VYRFreeHostEntry(entry);
    EXPECT_EQ(VYRGetHostByName("no-such-host.invalid", &entry), kVYRError_HostNotFound);
}

TEST(PlainSockets, ARefusedConnectFailsAndAnOpenOneCarriesBytes)
{
    // A port that was just free is refused.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    // Port 0 in the zeroed address lets the kernel choose, so getsockname must follow to learn the
    // number.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&bound), size), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &size), 0);

    VYRSocketAddress address{
        .family = kVYRAddressFamily_IPv4, .port = bound.sin_port, .address = bound.sin_addr.s_addr};
    const VYRSocket refused = VYROpenSocket(kVYRAddressFamily_IPv4, kVYRSocketType_Stream, 0);
    EXPECT_EQ(VYRConnect(refused, &address, sizeof address), kVYRError_SocketsNotConnected);
    VYRCloseSocket(refused);

    // The same socket starts listening, so the address refused above now connects.
    ASSERT_EQ(listen(probe, 1), 0);
    const VYRSocket client = VYROpenSocket(kVYRAddressFamily_IPv4, kVYRSocketType_Stream, 0);
    ASSERT_EQ(VYRConnect(client, &address, sizeof address), 0);
    const int server = accept(probe, nullptr, nullptr);
    // Starting at -1 means that a 0 below was written by the call.
    int32_t pending = -1;
    uint32_t length = sizeof pending;
    EXPECT_EQ(VYRGetSocketOptions(client, kVYRSocketLevel_Socket, kVYRSocketOption_Error, &pending,
                                  &length),
              0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(VYRSend(client, "hello", 5, 0), 5);
    char seen[8] = {};
    EXPECT_EQ(recv(server, seen, sizeof seen, 0), 5);
    close(server);
    EXPECT_EQ(VYRReceive(client, seen, sizeof seen, 0), 0);
    VYRCloseSocket(client);
    close(probe);
}
