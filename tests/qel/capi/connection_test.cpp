// Connections, logins and server information through the C interface, against the test server.

#include "tests/qel/capi/logins.h"

#include "tests/qel/capi/served.h"
#include "tests/qel/faces.h"
#include "tests/support/sleeping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pthread.h>

#include <string>

using namespace VYR;
using namespace VYR::test;

namespace {

/// A whole HTTP answer that carries a SOAP fault with the given detail element, or none.
std::string faultAnswer(const std::string& detail)
{
    // The detail goes in unescaped just before the end of the fault, so callers pass a complete
    // element or an empty string.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>refused"
        "</faultstring>" +
        detail + "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The length is computed from the finished body in bytes. A wrong number would make the client
    // cut the answer short or wait for more, and the test would then see a transport failure
    // instead of the fault.
    return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

TEST(CConnections, LogInFromCByEachMethodOverTls)
{
    Served served;
    const HeldKey zed = generatedKey("Zed <zed@example.org>", "zed's");
    served.server.addUserKey("zed", zed.key);
    // One list serves both signed-challenge rows, so a login must borrow it and leave it usable
    // for the next.
    OptionList zedsPassphrase;
    ASSERT_EQ(VYRBuildOptionList(sharedContext(), out(zedsPassphrase),
                                 VYROPassphrase(sharedContext(), "zed's"),
                                 VYROLastOption(sharedContext())),
              0);

    // Refusals stand beside successes of the same method, so a method that lets everybody in would
    // be noticed. With a TLS client key the passphrase column opens the key. With a signed
    // challenge it stays empty and the option list does that work.
    const struct {
        LoginMethod method;
        const char* user;
        const char* passphrase;
        VYROptionList* keyPassphrase;
        int32_t code;
    } cases[] = {
        {kLoginMethod_Passphrase, "ann", "ann's secret", nullptr, 0},
        {kLoginMethod_Passphrase, "ann", "wrong", nullptr, kKeyServerFault_LoginRefused},
        {kLoginMethod_TlsClientKey, "zed", "zed's", nullptr, 0},
        {kLoginMethod_TlsClientKey, "ann", "zed's", nullptr, kKeyServerFault_LoginRefused},
        {kLoginMethod_SignedChallenge, "zed", "", zedsPassphrase.get(), 0},
        {kLoginMethod_SignedChallenge, "ann", "", zedsPassphrase.get(),
         kKeyServerFault_LoginRefused},
        {kLoginMethod_Cookie, "ann", "ann's secret", nullptr, 0},
    };
    for (const auto& [method, user, passphrase, keyPassphrase, code] : cases) {
        // Every row gets zed's key, also those that log in as ann. With the key methods, ann is
        // therefore refused because the key is not hers, not because a key is missing.
        const LoginCase login = {
            sharedContext(), served.tls.get(), served.server.port(), method, user,
            passphrase,      zed.key,          keyPassphrase};
        // The method and user are printed on failure, since all rows share this one check.
        EXPECT_EQ(logInFromC(&login), code) << method << " " << user;
    }

    // A passphrase made by a VYRO... function is consumed, also when the challenge is refused
    // before anything is signed or the user is missing (the leak checker sees what is left).
    VYRContext* context = sharedContext();
    const Connection connection = served.connection();
    EXPECT_EQ(VYRqelAuthenticatePublicKey_UTF8(connection.get(), "ann", zed.key,
                                               VYROPassphrase(context, "zed's")),
              kKeyServerFault_LoginRefused);
    EXPECT_EQ(VYRqelAuthenticatePublicKey_UTF8(connection.get(), nullptr, zed.key,
                                               VYROPassphrase(context, "zed's")),
              kVYRError_UnknownError);
    // Succeeds on the connection that has just had two failed logins, so a refusal does not spoil
    // it.
    EXPECT_EQ(VYRqelAuthenticatePublicKey_UTF16(connection.get(), utf16(u"zed"), zed.key,
                                                VYROPassphrase(context, "zed's")),
              0);
}

TEST(CConnections, TextGoesInAndOutInBothForms)
{
    // Six UTF-16 units and nine UTF-8 bytes: U+1F511 takes a surrogate pair (D83D DD11) or four
    // bytes, and the accented letter one unit or two bytes. A conversion that counts one unit per
    // character would fail here.
    const std::u16string version = u"2.\U0001F511 \u00e9";
    std::string versionUtf8 = "2.\xF0\x9F\x94\x91 \xC3\xA9";
    // The server reports this text as its version, so both getters below must give the same
    // characters in their own encoding.
    Served served({.version = versionUtf8});
    const Connection connection = served.connection();

    Block<char> narrow;
    ASSERT_EQ(VYRqelGetVersion_UTF8(connection.get(), &narrow), 0);
    EXPECT_EQ(std::string(narrow.units), versionUtf8);
    Block<unsigned short> wide;
    ASSERT_EQ(VYRqelGetVersion_UTF16(connection.get(), &wide), 0);
    EXPECT_EQ(unitsOf(wide.units), version);

    // The user name crosses as UTF-16, surrogate pairs and all; a NULL passphrase is "".
    const std::u16string wideUser = u"b\U0001F511b";
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, \x91b would be read as a single escape, too large for a char.
    served.server.addUser("b\xF0\x9F\x94\x91"
                          "b",
                          "");
    // The user was added with an empty passphrase, so the login works only if NULL is read as
    // empty text. The UTF-8 function differs here and refuses NULL.
    EXPECT_EQ(VYRqelAuthenticatePassphrase_UTF16(connection.get(), utf16(wideUser), nullptr), 0);
    // A lone surrogate ends the text: "ann" logs in with what comes before it.
    const std::u16string cut = u"ann's secret\xD800tail";
    // The unit D800 has no low surrogate after it, so the conversion stops there and "ann's
    // secret" is what remains. The letter t is no hex digit, so it does not join the escape.
    EXPECT_EQ(VYRqelAuthenticatePassphrase_UTF16(connection.get(), utf16(u"ann"), utf16(cut)), 0);
}

TEST(CConnections, MissingArgumentsFailBeforeTheServerHearsOfThem)
{
    Served served;
    const Connection connection = served.connection();
    Block<char> text;
    // Starts at 7, which is neither 0 nor 1, so a later 0 must have been written by a call. Its
    // address also serves below as a non-null placeholder.
    unsigned char flag = 7;
    VYRKeyDBObj* key = nullptr;

    // Two codes are told apart in this test: missing text gives UnknownError, while a missing
    // connection or out pointer gives BadParams.
    EXPECT_EQ(VYRqelAuthenticatePassphrase_UTF8(connection.get(), "ann", nullptr),
              kVYRError_UnknownError);
    EXPECT_EQ(VYRqelAuthenticateCookie_UTF8(connection.get(), nullptr), kVYRError_UnknownError);
    EXPECT_EQ(VYRqelGetVersion_UTF8(nullptr, &text), kVYRError_BadParams);
    EXPECT_EQ(VYRqelGetVersion_UTF8(connection.get(), nullptr), kVYRError_BadParams);
    EXPECT_EQ(VYRqelConnectionGetServerKey(connection.get(), nullptr, &key), kVYRError_BadParams);
    // The connection was valid in most of these calls, so an empty request list shows that the
    // arguments are checked before anything is sent.
    EXPECT_TRUE(served.server.requests().empty());

    VYRqelConnectionRef none = nullptr;
    // Port 1 is never contacted, because the call fails on the missing host name.
    EXPECT_EQ(VYRNewQELConnection_UTF8(sharedContext(), served.tls.get(), nullptr, 1, &none),
              kVYRError_UnknownError);
    EXPECT_EQ(none, nullptr);
    // Without either context no connection could work: it is refused at once.
    EXPECT_EQ(VYRNewQELConnection_UTF8(sharedContext(), nullptr, "localhost", 1, &none),
              kVYRError_BadParams);
    EXPECT_EQ(VYRNewQELConnection_UTF8(nullptr, served.tls.get(), "localhost", 1, &none),
              kVYRError_BadParams);
    EXPECT_EQ(none, nullptr);
    // A connection that cannot be made says why.
    ASSERT_EQ(VYRNewQELConnection_UTF8(sharedContext(), served.tls.get(), "no-such-host.invalid", 1,
                                       &none),
              0);
    // Making the connection object succeeds without looking up the host, so the error appears at
    // connect. The .invalid domain is reserved and is not meant to resolve.
    EXPECT_EQ(VYRqelConnectionConnect(none), kVYRError_HostNotFound);
    // A connection that failed to connect still belongs to the caller and has to be freed.
    EXPECT_EQ(VYRFreeQELConnection(none), 0);

    // Before any handshake: no session and no server key, both outs written.
    VYRtlsSession* session = reinterpret_cast<VYRtlsSession*>(&flag);
    // The pointer holds a dummy address that is not read through. Finding null afterwards proves
    // that the call wrote it, which a null start value could not show.
    EXPECT_EQ(VYRqelConnectionGetTLSSession(connection.get(), &session), 0);
    EXPECT_EQ(session, nullptr);
    key = reinterpret_cast<VYRKeyDBObj*>(&flag);
    EXPECT_EQ(VYRqelConnectionGetServerKey(connection.get(), &flag, &key), 0);
    // Changes from 7 to 0: no server key is held, and the flag is written even so.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(key, nullptr);
}

TEST(CConnections, ConnectsWithThePortCutTo16BitsAndTellsWhatItReached)
{
    Served served;
    // Adding 0x10000 changes only bits above the lowest 16. For example, port 50000 becomes
    // 115536, which is cut back to 50000, so the connection must still reach the server.
    const Connection connection = served.connection(served.server.port() + 0x10000);
    ASSERT_EQ(VYRqelConnectionConnect(connection.get()), 0);
    uint32_t address = 0;
    EXPECT_EQ(VYRqelConnectionGetConnectedIp(connection.get(), &address), 0);
    // The address comes in network byte order, hence htonl on the host-order loopback constant.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    VYRtlsSession* session = nullptr;
    EXPECT_EQ(VYRqelConnectionGetTLSSession(connection.get(), &session), 0);
    // The session exists straight after connect, so the TLS handshake is part of connecting and
    // does not wait for the first request.
    EXPECT_NE(session, nullptr);
    unsigned char held = 0;
    VYRKeyDBObj* key = nullptr;
    EXPECT_EQ(VYRqelConnectionGetServerKey(connection.get(), &held, &key), 0);
    // Whether a server key is held is left open. What must hold is that the flag and the pointer
    // agree.
    EXPECT_EQ(held == 1, key != nullptr);

    // Plain TCP to a TLS server opens, and its first request fails with a code, never 0.
    const Connection plain = served.connection();
    // TLS has to be switched off before connecting, since connecting would otherwise perform the
    // handshake.
    EXPECT_EQ(VYRqelConnectionSetTLS(plain.get(), 0), 0);
    EXPECT_EQ(VYRqelConnectionConnect(plain.get()), 0);
    Block<char> version;
    // The server expects a TLS handshake and gets a plain request, so no usable answer can come
    // back.
    EXPECT_EQ(VYRqelGetVersion_UTF8(plain.get(), &version), kVYRError_ServerRequestFailed);
}

TEST(CConnections, ServerFaultsGiveTheirCodesAndLeaveOutsAndConnectionUsable)
{
    Served served;
    const Connection connection = served.loggedIn();
    // A numeric detail becomes the returned code, as -11313 gives ObjectNotFound. A missing detail
    // or a dropped connection gives ServerRequestFailed, and so does a detail of 0, which passed
    // on as it stands would look like success.
    const struct {
        Mishap mishap;
        int32_t code;
    } cases[] = {
        {{.action = Mishap::Action::Answer, .answer = faultAnswer("<detail>-11313</detail>")},
         kVYRError_ObjectNotFound},
        {{.action = Mishap::Action::Answer, .answer = faultAnswer("")},
         kVYRError_ServerRequestFailed},
        {{.action = Mishap::Action::Answer, .answer = faultAnswer("<detail>0</detail>")},
         kVYRError_ServerRequestFailed},
        {{.action = Mishap::Action::Drop}, kVYRError_ServerRequestFailed},
    };
    for (const auto& [mishap, code] : cases) {
        // Each plan is used up by one request, so the first call below meets the mishap and the
        // second gets a normal answer.
        served.server.plan(mishap);
        // A raw pointer, so that the test can see that the failed call stored nothing in it.
        char* untouched = nullptr;
        EXPECT_EQ(VYRqelGetAuthenticationCookie_UTF8(connection.get(), &untouched), code);
        EXPECT_EQ(untouched, nullptr);
        Block<char> cookie;
        // The same connection must work again without a new login, even after the server dropped
        // it.
        EXPECT_EQ(VYRqelGetAuthenticationCookie_UTF8(connection.get(), &cookie), 0);
        EXPECT_NE(cookie.units, nullptr);
    }

    // The same faults that the C++ interface throws with these codes.
    for (const auto& [detail, code] : faces::kServerFaults) {
        // No operation is named here, so the plan strikes the next request, which is the cookie
        // call below.
        served.server.plan({.detail = detail});
        char* untouched = nullptr;
        EXPECT_EQ(VYRqelGetAuthenticationCookie_UTF8(connection.get(), &untouched), code) << detail;
        EXPECT_EQ(untouched, nullptr);
    }
}

TEST(CConnections, CapabilitiesTellWhetherPassphrasesServe)
{
    for (const bool allowed : {true, false}) {
        // The setting is fixed when the server is made, so each value needs a server of its own.
        Served served({.passwordAuth = allowed});
        const Connection connection = served.connection();
        VYRqelServerCapabilitiesRef capabilities = nullptr;
        ASSERT_EQ(VYRqelGetCapabilities(connection.get(), &capabilities), 0);
        // Neither valid answer is 7, so in both rounds the check below can pass only if the call
        // writes the flag.
        unsigned char flag = 7;
        EXPECT_EQ(VYRqelServerCapabilitiesIsPasswordAuthenticationAllowed(capabilities, &flag), 0);
        EXPECT_EQ(flag, allowed ? 1 : 0);
        EXPECT_EQ(VYRFreeQELServerCapabilities(nullptr), 0);
        // The capabilities object belongs to the caller and is freed here. Freeing null, as just
        // before, is accepted and counts as success.
        EXPECT_EQ(VYRFreeQELServerCapabilities(capabilities), 0);
    }
}

TEST(CLibrary, StartsAndEndsInAnyOrder)
{
    // Cleanup comes before any init in this test, then two inits meet a single cleanup. Every call
    // must report success, so callers need not keep the numbers equal.
    EXPECT_EQ(VYRqelCleanup(), 0);
    EXPECT_EQ(VYRqelInit(), 0);
    EXPECT_EQ(VYRqelInit(), 0);
    EXPECT_EQ(VYRqelCleanup(), 0);
    // Freeing null must also succeed after the cleanup, when a program may still be releasing its
    // handles.
    EXPECT_EQ(VYRFreeQELData(nullptr), 0);
    EXPECT_EQ(VYRFreeQELConnection(nullptr), 0);
}

TEST(CConnections, LetThreadCancellationThroughTheFrame)
{
    Served served({.tls = false});
    const Connection connection = served.connection();
    // The server was started without TLS, so the client must leave it out too, or it would wait in
    // a handshake instead of in the request.
    ASSERT_EQ(VYRqelConnectionSetTLS(connection.get(), 0), 0);
    // Holds back the answer to GetVersion, which keeps the calling thread blocked until it is
    // cancelled.
    served.server.plan({.action = Mishap::Action::Stall, .operation = "GetVersion"});
    // Stays 1 unless the call returns and its result is assigned.
    int32_t code = 1;
    // Cancelled while it waits for the answer, the thread unwinds from that wait.
    void* result = cancelledAsleep(
        [&] {
            Block<char> version;
            // The cancellation has to pass through this call. With glibc it unwinds the stack much
            // like an exception, and a catch-all that swallowed it without rethrowing would end
            // the whole process.
            code = VYRqelGetVersion_UTF8(connection.get(), &version);
        },
        [&] { return !served.server.requests().empty(); });
    // The frame turned nothing into a code: the thread ended as cancelled.
    EXPECT_EQ(result, PTHREAD_CANCELED);
    // Still 1, so the call did not return to the lambda with any code, neither success nor error.
    EXPECT_EQ(code, 1);
}
