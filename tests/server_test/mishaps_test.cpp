// The mishaps that tests plan: faults, drops, stalls, raw answers and closes of idle sockets.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace VYR::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// Plans misbehaviour on a test server and checks what a client on the socket sees of it. A plan is
// queued before the request it is to strike and is used up by it, after which the server answers
// normally again. Each test runs twice, with TLS and over plain TCP, and the two differ where the
// end of a connection shows.
const std::string kGetVersion = soapRequest("GetVersion", "");
const std::string kGetCapabilities = soapRequest("GetCapabilities", "");
// Longer than the 250 ms idle limit set below, so a socket that stays open this long without that
// limit shows that idle sockets are not closed by default.
constexpr auto kQuiet = 300ms;

bool isVersion(const Response& response)
{
    return response.result_int() == 200 &&
           response.body().find("<version>1.0.0</version>") != std::string::npos;
}

class KeyServerMishaps : public testing::TestWithParam<bool> {
protected:
    KeyServerMishaps() : server({.tls = GetParam()}) {}

    TestClient connect()
    {
        // The client gets the certificate only when the server was built with TLS.
        return TestClient(server.port(), GetParam() ? server.certificatePem() : std::string());
    }

    KeyServer server;
};

TEST_P(KeyServerMishaps, AFaultAnswersTheNextRequestOfItsOperationOnce)
{
    server.plan({.action = Mishap::Action::Fault, .operation = "GetVersion", .detail = -11313});
    auto client = connect();

    // The plan names GetVersion, so this other operation passes and leaves the plan waiting.
    EXPECT_EQ(client.call(kGetCapabilities).result_int(), 200);
    const auto fault = client.call(kGetVersion);
    EXPECT_EQ(fault.result_int(), 500);
    EXPECT_EQ(faultDetail(fault), "-11313");
    EXPECT_THAT(fault.body(), HasSubstr("<faultcode>SOAP-ENV:Server</faultcode>"));
    EXPECT_TRUE(isVersion(client.call(kGetVersion)));
}

TEST_P(KeyServerMishaps, ADropClosesWithoutAnswerOrCloseAlert)
{
    server.plan({.action = Mishap::Action::Drop});
    auto client = connect();
    client.send(kGetVersion);

    // TLS announces its end with a close alert, so a stream that stops without one counts as
    // truncated. Plain TCP has no such alert and just looks closed.
    EXPECT_EQ(client.await(5s), GetParam() ? SocketEnd::Truncated : SocketEnd::Closed);
    // The server records the request even though it never answers it.
    EXPECT_EQ(server.requests(), std::vector<std::string>{kGetVersion});
}

TEST_P(KeyServerMishaps, ARawAnswerGoesOutAsItStands)
{
    const std::string unavailable = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n"
                                    "X-Mishap: yes\r\n\r\nbusy";
    server.plan({.action = Mishap::Action::Answer, .answer = unavailable});
    // Plans are taken in order. The first answer leaves the socket open for the second call, and
    // the second closes it, which the await after the loop sees.
    server.plan({.action = Mishap::Action::Answer, .answer = unavailable, .closeAfter = true});
    auto client = connect();

    for (int time = 0; time < 2; ++time) {
        const auto response = client.call(kGetVersion);
        EXPECT_EQ(response.result_int(), 503);
        EXPECT_EQ(response["X-Mishap"], "yes");
        EXPECT_EQ(response.body(), "busy");
    }
    EXPECT_EQ(client.await(5s), SocketEnd::Closed);
}

TEST_P(KeyServerMishaps, AStallHoldsTheAnswerBack)
{
    server.plan({.action = Mishap::Action::Stall, .delay = 400ms});
    auto client = connect();
    client.send(kGetVersion);
    // At 100 ms the 400 ms delay is still running. Sending and receiving apart lets the test look
    // at the socket in between.
    EXPECT_EQ(client.await(100ms), SocketEnd::Open);
    EXPECT_TRUE(isVersion(client.receive()));

    server.plan({.action = Mishap::Action::Stall});
    client.send(kGetVersion);
    EXPECT_EQ(client.await(kQuiet), SocketEnd::Open);
    // The second stall has no delay and holds its own socket only: a new connection is still
    // served meanwhile.
    EXPECT_TRUE(isVersion(connect().call(kGetVersion)));
}

TEST_P(KeyServerMishaps, IdleSocketsCloseInOrderWhenTold)
{
    auto kept = connect();
    EXPECT_TRUE(isVersion(kept.call(kGetVersion)));
    EXPECT_EQ(kept.await(kQuiet), SocketEnd::Open);

    server.closeWhenIdle(250ms);
    auto idle = connect();
    EXPECT_TRUE(isVersion(idle.call(kGetVersion)));
    // Closed rather than Truncated: over TLS this close sends its alert, unlike a drop.
    EXPECT_EQ(idle.await(5s), SocketEnd::Closed);
    EXPECT_TRUE(idle.tcpEndsWithin(kQuiet)) << "the TCP stream stays open after the close";

    auto busy = connect();
    for (int call = 0; call < 3; ++call) {
        EXPECT_TRUE(isVersion(busy.call(kGetVersion)));
        // Pauses of 20 ms stay well below the 250 ms limit, so the socket must survive between
        // calls.
        std::this_thread::sleep_for(20ms);
    }
    // One connection each for kept, idle and busy. A higher count would mean that a client had to
    // connect again.
    EXPECT_EQ(server.connectionsAccepted(), 3u);
}

INSTANTIATE_TEST_SUITE_P(TlsAndPlain, KeyServerMishaps, testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace VYR::test
