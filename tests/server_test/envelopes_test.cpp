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
    KeyServer server({.version = "2.5 \xE9"});
    TestClient client(server.port(), server.certificatePem());
    const auto request = soapRequest("GetVersion", "");

    const auto response = client.call(request);

    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(response["Content-Type"], "text/xml; charset=utf-8");
    EXPECT_TRUE(response.keep_alive());
    EXPECT_EQ(response.body(), answer("<qel:GetVersionResponse><version>2.5 \xC3\xA9</version>"
                                      "</qel:GetVersionResponse>"));
    EXPECT_EQ(server.requests(), std::vector<std::string>{request});
}

} // namespace
} // namespace VYR::test
