// Logins by passphrase and by cookie, tied to their socket and to a session cookie.

#include "tests/server/KeyServer.h"
#include "tests/server_test/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace VYR::test {
namespace {

using testing::HasSubstr;

// Logs in to a test server by passphrase and by cookie, and checks on which sockets a request for
// a login cookie then succeeds. The helpers build a passphrase request, take the session cookie
// from an answer's header and the login cookie from its body; the tests send those back on fresh
// connections. Fault detail -11969 marks a call that lacked a login, and -11500 a login that was
// refused. passphraseLogin puts its arguments into the XML unescaped, so callers pass text that is
// already escaped.
std::string passphraseLogin(std::string_view user, std::string_view passphrase)
{
    return soapRequest("AuthenticatePassphrase", "<username>" + std::string(user) +
                                                     "</username><passphrase>" +
                                                     std::string(passphrase) + "</passphrase>");
}

/// The value of the session cookie that an answer sets, checking its form.
std::string sessionCookie(const Response& response)
{
    static const std::regex kCookie("VYRSESSION=([A-Za-z0-9]{32}); Path=/qel");
    // The match keeps iterators into the string it searched, so the header value is copied into a
    // variable that outlives it.
    const std::string field(response["Set-Cookie"]);
    std::smatch match;
    EXPECT_TRUE(std::regex_match(field, match, kCookie)) << field;
    // EXPECT_TRUE lets the function go on after a mismatch. The match is then empty, so its size
    // is tested before group 1 is read, and the caller gets an empty string.
    return match.size() > 1 ? match[1].str() : std::string();
}

/// The login cookie that a GetAuthenticationCookie answer carries.
std::string loginCookie(const Response& response)
{
    // regex_match must cover the whole body, line breaks included. A dot would stop at a line
    // break, while [\s\S] matches any character.
    static const std::regex kCookie("[\\s\\S]*<cookie>([A-Za-z0-9]+)</cookie>[\\s\\S]*");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(response.body(), match, kCookie)) << response.body();
    return match.size() > 1 ? match[1].str() : std::string();
}

const std::string kNeedsLogin = soapRequest("GetAuthenticationCookie", "");

// The server member is built before the constructor body runs, so users can be added there. Each
// test gets a fixture, and so a server, of its own.
class KeyServerLogins : public testing::Test {
protected:
    KeyServerLogins()
    {
        server.addUser("alice", "correct horse");
        // The name ends in the two UTF-8 bytes of an e with an acute accent. The passphrase holds
        // markup characters and a line feed, so it matches only if escapes in a request are
        // undone.
        server.addUser("Jos\xC3\xA9", "a&b<c>\nd");
    }

    TestClient connect() { return TestClient(server.port(), server.certificatePem()); }

    KeyServer server;
};

TEST_F(KeyServerLogins, APassphraseLoginHoldsForItsSocketAndItsCookie)
{
    auto client = connect();
    const auto login = client.call(passphraseLogin("alice", "correct horse"));
    ASSERT_EQ(login.result_int(), 200);
    EXPECT_THAT(login.body(), HasSubstr("<qel:AuthenticatePassphraseResponse>"
                                        "</qel:AuthenticatePassphraseResponse>"));
    const auto cookie = sessionCookie(login);

    // No cookie is sent here, so the login must come from the socket itself.
    EXPECT_EQ(client.call(kNeedsLogin).result_int(), 200);

    auto other = connect();
    EXPECT_EQ(faultDetail(other.call(kNeedsLogin)), "-11969");
    // The cookie goes back with a $Path attribute behind a semicolon, so the server has to
    // separate the value from what follows it.
    const auto returned = soapRequest("GetAuthenticationCookie", "",
                                      "Cookie: VYRSESSION=" + cookie + ";$Path=\"/qel\"\r\n");
    EXPECT_EQ(other.call(returned).result_int(), 200);
    // The cookie sent one call earlier has logged this socket in as well, so the same request now
    // passes without it.
    EXPECT_EQ(other.call(kNeedsLogin).result_int(), 200);

    auto stranger = connect();
    // This value has the right form, 32 letters, but no answer handed it out.
    const auto forged = soapRequest("GetAuthenticationCookie", "",
                                    "Cookie: VYRSESSION=" + std::string(32, 'A') + "\r\n");
    EXPECT_EQ(faultDetail(stranger.call(forged)), "-11969");
}

TEST_F(KeyServerLogins, WrongSecretsAreRefused)
{
    // The fourth case sends the user name as plain UTF-8, which decodes to one character and so to
    // one byte, E9, not the two bytes stored. The fifth encodes the name as the server expects but
    // leaves the line feed out of the passphrase.
    const struct {
        const char* user;
        const char* passphrase;
    } cases[] = {
        {"alice", "correct horse "},
        {"alice", ""},
        {"bob", "correct horse"},
        {"Jos\xC3\xA9", "a&amp;b&lt;c&gt;&#xA;d"},
        {"Jos\xC3\x83\xC2\xA9", "a&amp;b&lt;c&gt;d"},
    };
    // All cases share one connection, so the last check also shows that none of the refused
    // attempts logged the socket in.
    auto client = connect();
    for (const auto& [user, passphrase] : cases) {
        const auto response = client.call(passphraseLogin(user, passphrase));
        EXPECT_EQ(faultDetail(response), "-11500") << user << ' ' << passphrase;
        EXPECT_FALSE(response.count("Set-Cookie"));
    }
    EXPECT_EQ(faultDetail(client.call(kNeedsLogin)), "-11969");
}

// Each byte of the stored name becomes a character of its own: C3 is U+00C3, sent as C3 83, and A9
// is U+00A9, sent as C2 A9. The server must turn the four bytes back into two.
TEST_F(KeyServerLogins, TextTravelsAsOneCharacterForEachByte)
{
    auto client = connect();
    const auto response =
        client.call(passphraseLogin("Jos\xC3\x83\xC2\xA9", "a&amp;b&lt;c&gt;&#xA;d"));
    EXPECT_EQ(response.result_int(), 200) << response.body();
}

TEST_F(KeyServerLogins, ALoginCookieLogsInAgainOnAnotherSocket)
{
    auto first = connect();
    first.call(passphraseLogin("alice", "correct horse"));
    const auto cookie = loginCookie(first.call(kNeedsLogin));

    auto second = connect();
    // One character too many is enough for a refusal. The right cookie still works on the same
    // socket afterwards, so a failed try neither uses it up nor blocks the connection.
    EXPECT_EQ(faultDetail(second.call(
                  soapRequest("AuthenticateCookie", "<cookie>" + cookie + "x</cookie>"))),
              "-11500");
    const auto login =
        second.call(soapRequest("AuthenticateCookie", "<cookie>" + cookie + "</cookie>"));
    EXPECT_EQ(login.result_int(), 200);
    EXPECT_FALSE(sessionCookie(login).empty());
    EXPECT_EQ(second.call(kNeedsLogin).result_int(), 200);
}

TEST_F(KeyServerLogins, KeyLoginsWithoutTheKeyAreRefused)
{
    // A known and an unknown user must get the same fault, so the answer does not tell which names
    // exist. The last request pairs a made-up cookie with an empty signature.
    const std::string requests[] = {
        soapRequest("AuthenticateSSL", "<username>alice</username>"),
        soapRequest("AuthenticateSSL", "<username>nobody</username>"),
        soapRequest("GetPublicKeyAuthenticationChallenge", "<username>alice</username>"),
        soapRequest("AuthenticatePublicKeyChallenge",
                    "<cookie>" + std::string(32, 'A') + "</cookie><signature></signature>"),
    };
    auto client = connect();
    for (const auto& request : requests) {
        const auto response = client.call(request);
        EXPECT_EQ(faultDetail(response), "-11500") << request;
        EXPECT_FALSE(response.count("Set-Cookie"));
    }
}

// Builds its own server, since the fixture's takes passphrases. The credentials are right, so only
// the switched-off option can cause the refusal.
TEST(KeyServerLoginsOff, PassphrasesAreRefusedWhenTheServerTakesNone)
{
    KeyServer server({.passwordAuth = false});
    server.addUser("alice", "correct horse");
    TestClient client(server.port(), server.certificatePem());

    EXPECT_EQ(faultDetail(client.call(passphraseLogin("alice", "correct horse"))), "-11500");
}

} // namespace
} // namespace VYR::test
