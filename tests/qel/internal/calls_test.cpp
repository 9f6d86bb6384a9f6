// Whole calls through the connection: logins, server information, faults and their codes, and
// what the kept-alive socket and the proxy carry.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Connection.h"
#include "qel/internal/ServerInfoManager.h"
#include "qel/internal/SoapException.h"

#include "common/owned.h"
#include "tests/qel/internal/proxy.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/trust.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <thread>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;
using namespace std::chrono_literals;

namespace {

/// A server and a connection to it by name.
struct Link {
    explicit Link(const KeyServerOptions& options = {})
        : server(options), tls(trusting(server.certificatePem())),
          connection(sharedContext(), tls.get(), "localhost", server.port())
    {
        connection.setTLS(options.tls);
    }

    KeyServer server;
    TlsContext tls;
    Connection connection;
};

/// The failure of a piece of work, or none.
struct Failure {
    int32_t code = kVYRError_NoErr;
    std::string message, detail;
};

Failure failureOf(auto&& work)
{
    try {
        work();
    } catch (const SoapException& failure) {
        return {failure.err(), failure.what(), failure.getFaultDetail()};
    }
    return {};
}

std::string faultAnswer(const std::string& detail)
{
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>told to "
        "fail</faultstring><detail>" +
        detail + "</detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string httpAnswer(const std::string& status, const std::string& type, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string versionAnswer(const std::string& version)
{
    return httpAnswer("200 OK", "text/xml; charset=utf-8",
                      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/"
                      "envelope/\" xmlns:qel=\"urn:vyr:qel\"><SOAP-ENV:Body><qel:"
                      "GetVersionResponse><version>" +
                          version +
                          "</version></qel:GetVersionResponse></SOAP-ENV:Body></"
                          "SOAP-ENV:Envelope>");
}

} // namespace

TEST(ServerInformation, ComesBackFromTheServer)
{
    for (const bool allowed : {true, false}) {
        Link link({.passwordAuth = allowed, .version = "4.2 test"});
        ServerInfoManager info(link.connection);
        EXPECT_EQ(info.getVersion(), "4.2 test");
        EXPECT_EQ(info.getCapabilities()->isPasswordAuthenticationAllowed(), allowed);
    }
}

TEST(Logins, APassphraseOrACookieLogsInAndAWrongOneIsRefused)
{
    Link link;
    link.server.addUser("alice", "secret");
    AuthenticationManager login(link.connection);
    EXPECT_EQ(failureOf([&] { login.authenticatePassphrase("alice", "wrong"); }).code,
              kKeyServerFault_LoginRefused);
    EXPECT_EQ(failureOf([&] { login.getAuthenticationCookie(); }).code,
              kKeyServerFault_NotLoggedIn);
    ASSERT_EQ(failureOf([&] { login.authenticatePassphrase("alice", "secret"); }).code, 0);
    const std::string cookie = login.getAuthenticationCookie();
    EXPECT_FALSE(cookie.empty());

    Connection later(sharedContext(), link.tls.get(), "localhost", link.server.port());
    AuthenticationManager laterLogin(later);
    EXPECT_EQ(failureOf([&] { laterLogin.authenticateCookie(cookie + "x"); }).code,
              kKeyServerFault_LoginRefused);
    EXPECT_EQ(failureOf([&] { laterLogin.authenticateCookie(cookie); }).code, 0);
    EXPECT_FALSE(laterLogin.getAuthenticationCookie().empty());
}

TEST(Faults, GiveTheirDecimalDetailAsTheCodeAndNothingElse)
{
    const struct {
        const char* detail;
        int32_t code;
    } cases[] = {
        {"-11313", -11313},
        {"+42", 42},
        {"42", 42},
        {"0", kVYRError_ServerRequestFailed},
        {"", kVYRError_ServerRequestFailed},
        {" 42", kVYRError_ServerRequestFailed},
        {"42 ", kVYRError_ServerRequestFailed},
        {"42abc", kVYRError_ServerRequestFailed},
        {"0x10", kVYRError_ServerRequestFailed},
        {"4294967296", kVYRError_ServerRequestFailed},
        {"+-1", kVYRError_ServerRequestFailed},
    };
    Link link;
    ServerInfoManager info(link.connection);
    for (const auto& [detail, code] : cases) {
        link.server.plan({.action = Mishap::Action::Answer, .answer = faultAnswer(detail)});
        const Failure failure = failureOf([&] { info.getVersion(); });
        EXPECT_EQ(failure.code, code) << detail;
        EXPECT_EQ(failure.message, "told to fail") << detail;
        EXPECT_EQ(failure.detail, detail);
    }
    // A detail that is a value of the schema is no text, so no number, whatever it holds.
    link.server.plan({.action = Mishap::Action::Answer,
                      .answer = faultAnswer("<qel:MAK xmlns:qel=\"" VYR_QEL_NAMESPACE
                                            "\"><uuid>-11313</uuid></qel:MAK>")});
    const Failure typed = failureOf([&] { info.getVersion(); });
    EXPECT_EQ(typed.code, kVYRError_ServerRequestFailed);
    EXPECT_EQ(typed.detail, "");
    // A fault read to its end leaves the socket to the next call.
    EXPECT_EQ(info.getVersion(), "1.0.0");
    EXPECT_EQ(link.server.connectionsAccepted(), 1u);
}

TEST(Faults, OfAnEarlierCallDoNotColourALaterFailure)
{
    Link link;
    ServerInfoManager info(link.connection);
    link.server.plan({.detail = kVYRError_ObjectNotFound});
    EXPECT_EQ(failureOf([&] { info.getVersion(); }).code, kVYRError_ObjectNotFound);

    link.server.plan({.action = Mishap::Action::Drop});
    const Failure dropped = failureOf([&] { info.getVersion(); });
    EXPECT_EQ(dropped.code, kVYRError_ServerRequestFailed);
    EXPECT_EQ(dropped.detail, "");

    // The broken socket was closed; the next call opens another and gets its own answer.
    EXPECT_EQ(info.getVersion(), "1.0.0");
    EXPECT_EQ(link.server.connectionsAccepted(), 2u);
    EXPECT_EQ(link.server.requests().size(), 3u);
}

TEST(KeptAliveSockets, GiveTheNextCallItsOwnAnswerAfterABrokenOne)
{
    const std::string whole = versionAnswer("first");
    std::string tooDeep = "first</version>";
    for (int level = 0; level < 1000; ++level)
        tooDeep += "<qel:MAK id=\"m" + std::to_string(level) + "\">";
    for (int level = 0; level < 1000; ++level)
        tooDeep += "</qel:MAK>";
    const struct {
        const char* label;
        std::string answer;
        bool closeAfter;
        const char* version; // of the broken call, or null when it fails
    } cases[] = {
        {"a 503 with a page", httpAnswer("503 Service Unavailable", "text/html", "<p>busy</p>"),
         false, nullptr},
        {"an HTML page", httpAnswer("200 OK", "text/html", "<html>hello</html>"), false, nullptr},
        {"a cut answer", whole.substr(0, whole.size() - 20), true, nullptr},
        {"an answer nested too deep", versionAnswer(tooDeep + "<version>"), false, nullptr},
        {"an answer and a stale one", whole + versionAnswer("stale"), false, "first"},
    };
    for (const auto& c : cases) {
        Link link;
        ServerInfoManager info(link.connection);
        link.server.plan(
            {.action = Mishap::Action::Answer, .answer = c.answer, .closeAfter = c.closeAfter});
        std::string version;
        const Failure failure = failureOf([&] { version = info.getVersion(); });
        if (c.version)
            EXPECT_EQ(version, c.version) << c.label;
        else
            EXPECT_EQ(failure.code, kVYRError_ServerRequestFailed) << c.label;
        EXPECT_EQ(info.getVersion(), "1.0.0") << c.label;
    }
}

TEST(KeptAliveSockets, CarryTheCallsAfterAConnect)
{
    Link link;
    link.connection.connect();
    ServerInfoManager info(link.connection);
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(info.getVersion(), "1.0.0");
    EXPECT_EQ(link.server.connectionsAccepted(), 1u);
}

TEST(KeptAliveSockets, AreReplacedAfterAnIdleCloseWithoutResending)
{
    Link link;
    link.server.closeWhenIdle(50ms);
    ServerInfoManager info(link.connection);
    EXPECT_EQ(info.getVersion(), "1.0.0");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(info.getVersion(), "1.0.0");
    EXPECT_EQ(link.server.connectionsAccepted(), 2u);
    EXPECT_EQ(link.server.requests().size(), 2u);
}

TEST(KeptAliveSockets, AStalledAnswerEndsAtTheReceiveTimeout)
{
    Link link;
    ServerInfoManager info(link.connection);
    EXPECT_EQ(info.getVersion(), "1.0.0");
    // A new time-out holds from the next wait, also on the socket already open.
    link.connection.setReceiveTimeout(1);
    link.server.plan({.action = Mishap::Action::Stall, .delay = 3s});
    EXPECT_EQ(failureOf([&] { info.getVersion(); }).code, kVYRError_ServerRequestFailed);
    EXPECT_EQ(info.getVersion(), "1.0.0");
}

TEST(KeptAliveSockets, LeaveTheirTlsSessionForTheNextConnectionOnlyWhenAllowed)
{
    Link link;
    const auto resumedAfter = [&](bool cache) {
        Connection connection(sharedContext(), link.tls.get(), "localhost", link.server.port());
        connection.setTLSSessionCache(cache);
        ServerInfoManager(connection).getVersion();
        return VYRtlsIsReusedSession(connection.getTLSSession());
    };
    EXPECT_EQ(resumedAfter(true), 0);
    EXPECT_EQ(resumedAfter(true), 1);
    // A connection that keeps nothing resumes nothing, and forgets what was kept.
    EXPECT_EQ(resumedAfter(false), 0);
    EXPECT_EQ(resumedAfter(true), 0);
}

TEST(UntrustedServers, ReceiveNoRequest)
{
    for (const ServerCertificate certificate :
         {ServerCertificate::Untrusted, ServerCertificate::Misnamed}) {
        Link link({.certificate = certificate});
        link.server.addUser("alice", "secret");
        AuthenticationManager login(link.connection);
        EXPECT_EQ(failureOf([&] { login.authenticatePassphrase("alice", "secret"); }).code,
                  kVYRError_TLSPeerRejected);
        EXPECT_TRUE(link.server.requests().empty());
    }
}

TEST(Proxies, SeeOnlyTheConnectAndCiphertextOfATlsCall)
{
    Link link;
    link.server.addUser("alice", "secret");
    const TunnelProxy proxy;
    link.connection.setProxyServer("127.0.0.1", proxy.port());
    link.connection.setProxyAuthentication("proxyuser", "proxypass");
    AuthenticationManager(link.connection).authenticatePassphrase("alice", "secret");
    EXPECT_TRUE(proxy.heads().starts_with("CONNECT localhost:"));
    EXPECT_EQ(proxy.tunnelled().find("alice"), std::string::npos);
    EXPECT_EQ(proxy.tunnelled().find("POST"), std::string::npos);
    ASSERT_EQ(link.server.requests().size(), 1u);
    EXPECT_EQ(link.server.requests()[0].find("Proxy-Authorization"), std::string::npos);
    EXPECT_NE(link.server.requests()[0].find("secret"), std::string::npos);
}

TEST(Proxies, GetThePlainCallsInTheirFormAndTheServerNeverTheCredentials)
{
    Link link({.tls = false});
    const TunnelProxy proxy("HTTP/1.1 403 Forbidden");
    link.connection.setProxyAuthentication("proxyuser", "proxypass");
    ServerInfoManager info(link.connection);
    // Without a proxy the credentials go nowhere.
    EXPECT_EQ(info.getVersion(), "1.0.0");
    EXPECT_EQ(link.server.requests()[0].find("Proxy-Authorization"), std::string::npos);

    link.connection.setProxyServer("127.0.0.1", proxy.port());
    EXPECT_EQ(failureOf([&] { info.getVersion(); }).code, kVYRError_ServerRequestFailed);
    const std::string head = proxy.heads();
    EXPECT_TRUE(head.starts_with("POST http://localhost:" + std::to_string(link.server.port()) +
                                 "/qel HTTP/1.1\r\n"))
        << head;
    EXPECT_NE(head.find("Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5cGFzcw=="),
              std::string::npos);
    EXPECT_EQ(link.server.connectionsAccepted(), 1u);
}
