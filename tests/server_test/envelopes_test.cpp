// The test server's answers, byte for byte, and its faults for requests it will not serve.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

namespace VYR::test {
namespace {

using testing::HasSubstr;

// Sends requests over a socket to a KeyServer that each test starts for itself, and checks the
// status, the body and the server's log of requests. Expected envelopes are built from this shared
// start, which leaves the Envelope tag open: answer adds the qel namespace before closing the tag,
// while a fault closes it at once. A connection outlives a SOAP fault, so one client can carry
// several cases, but it does not outlive a request that cannot be read as HTTP.
constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

std::string answer(std::string_view body)
{
    return std::string(kEnvelopeStart) + " xmlns:qel=\"urn:vyr:qel\"><SOAP-ENV:Body>" +
           std::string(body) + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST(KeyServerEnvelopes, GetVersionIsAnsweredExactlyAndLogged)
{
    // The version is given as Latin-1 bytes. The answer declares UTF-8, so the single byte \xE9
    // has to come back as the pair \xC3\xA9.
    KeyServer server({.version = "2.5 \xE9"});
    TestClient client(server.port(), server.certificatePem());
    const auto request = soapRequest("GetVersion", "");

    const auto response = client.call(request);

    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(response["Content-Type"], "text/xml; charset=utf-8");
    EXPECT_TRUE(response.keep_alive());
    EXPECT_EQ(response.body(), answer("<qel:GetVersionResponse><version>2.5 \xC3\xA9</version>"
                                      "</qel:GetVersionResponse>"));
    // The log holds the whole HTTP request, with its request line and headers, and not just the
    // envelope.
    EXPECT_EQ(server.requests(), std::vector<std::string>{request});
}

TEST(KeyServerEnvelopes, AServerToldToKeepNoRequestsLogsNone)
{
    KeyServer server({.keepRequests = false});
    TestClient client(server.port(), server.certificatePem());

    EXPECT_EQ(client.call(soapRequest("GetVersion", "")).result_int(), 200);
    EXPECT_TRUE(server.requests().empty());
}

TEST(KeyServerEnvelopes, GetCapabilitiesTellsTheTimeAndWhetherPassphrasesServe)
{
    for (const bool passwordAuth : {true, false}) {
        KeyServer server({.passwordAuth = passwordAuth});
        TestClient client(server.port(), server.certificatePem());

        const auto before = std::time(nullptr);
        const auto response = client.call(soapRequest("GetCapabilities", ""));

        // The pattern has to match the whole body, and [\s\S] also covers the line end after the
        // XML declaration, which a dot would not.
        static const std::regex kAnswer(
            "[\\s\\S]*<qel:GetCapabilitiesResponse><now>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
            "\\d\\dZ)</now>"
            "<password-auth>(true|false)</password-auth></qel:GetCapabilitiesResponse>[\\s\\S]*");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(response.body(), match, kAnswer)) << response.body();
        // strptime sets only the fields that it parses, so the rest must start at zero.
        std::tm now{};
        ASSERT_TRUE(strptime(match[1].str().c_str(), "%Y-%m-%dT%H:%M:%SZ", &now));
        // timegm reads the fields as UTC, as the Z in the text says. The answer is made after
        // before was taken, and five seconds leave room for a slow run.
        EXPECT_NEAR(static_cast<double>(timegm(&now)), static_cast<double>(before), 5);
        EXPECT_EQ(match[2].str(), passwordAuth ? "true" : "false");
    }
}

TEST(KeyServerEnvelopes, RequestsThatNoOperationServesAreFaults)
{
    // "<unclosed>" is malformed because </qel:GetVersion> arrives while it is still open. The lone
    // \xE9 opens a three-byte UTF-8 sequence, which the "<" after it cannot continue.
    const struct {
        const char* what;
        std::string request;
        const char* detail;
    } cases[] = {
        {"needs a login", soapRequest("GetAuthenticationCookie", ""), "-11969"},
        {"unknown operation", soapRequest("GetWeather", "<city>Bern</city>"), "-11975"},
        {"malformed XML", soapRequest("GetVersion", "<unclosed>"), "-12000"},
        {"text that is no UTF-8", soapRequest("AuthenticateCookie", "<cookie>\xE9</cookie>"),
         "-12000"},
        {"another namespace",
         post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
              "<GetVersion xmlns=\"urn:other\"/></e:Body></e:Envelope>"),
         "-12000"},
        {"no SOAP envelope", post("<GetVersion/>"), "-12000"},
    };
    KeyServer server;
    TestClient client(server.port(), server.certificatePem());
    for (const auto& [what, request, detail] : cases) {
        const auto response = client.call(request);
        EXPECT_EQ(response.result_int(), 500) << what;
        EXPECT_EQ(faultDetail(response), detail) << what;
        EXPECT_THAT(response.body(), HasSubstr("<faultcode>SOAP-ENV:Client</faultcode>")) << what;
    }
    // Refused requests are logged as well, and all of them came over the same connection, so no
    // fault closed it.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST(KeyServerEnvelopes, AFaultIsAnEnvelopeWithABareDecimalDetail)
{
    KeyServer server;
    TestClient client(server.port(), server.certificatePem());

    const auto response = client.call(soapRequest("GetAuthenticationCookie", ""));

    // A fault's envelope declares no qel namespace, so the shared start is followed directly by
    // ">".
    EXPECT_EQ(response.body(),
              std::string(kEnvelopeStart) +
                  "><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                  "<faultstring>Not logged in</faultstring><detail>-11969</detail>"
                  "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(KeyServerEnvelopes, OnlyPostsToTheServiceAreServed)
{
    KeyServer server;
    TestClient client(server.port(), server.certificatePem());
    auto elsewhere = soapRequest("GetVersion", "");
    // The nine characters of "POST /qel" are replaced, which leaves the rest of the request line,
    // " HTTP/1.1", intact.
    elsewhere.replace(0, 9, "POST /other");

    EXPECT_EQ(client.call(elsewhere).result_int(), 404);
    EXPECT_EQ(client.call("GET /qel HTTP/1.1\r\nHost: localhost\r\n\r\n").result_int(), 405);

    auto broken = soapRequest("GetVersion", "");
    // The request line becomes "PO ST /qel HTTP/1.1", where "/qel" stands in the place of the HTTP
    // version, so it cannot be parsed.
    broken.replace(0, 4, "PO ST");
    const auto refusal = client.call(broken);
    EXPECT_EQ(refusal.result_int(), 400);
    EXPECT_FALSE(refusal.keep_alive());

    // The refusal above ended keep-alive on the first connection, so the next request needs a new
    // one.
    TestClient next(server.port(), server.certificatePem());
    auto proxied = soapRequest("GetVersion", "");
    // This is the absolute form of a request target, as sent to proxies. The server has to find
    // the path /qel inside it.
    proxied.replace(0, 9, "POST http://localhost:1234/qel");
    EXPECT_EQ(next.call(proxied).result_int(), 200);
}

TEST(KeyServerEnvelopes, PlainTcpServesWithoutTls)
{
    KeyServer server({.tls = false, .version = "plain"});
    // An empty anchor makes the client skip TLS, to match the server's setting.
    TestClient client(server.port(), "");

    EXPECT_THAT(client.call(soapRequest("GetVersion", "")).body(),
                HasSubstr("<version>plain</version>"));
}

} // namespace
} // namespace VYR::test
