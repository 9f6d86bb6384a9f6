// The server's cookies come back as a cookie jar of a browser returns them: for the hosts and
// paths they name, with their values byte for byte, and no longer once they expired.

#include "context.h"
#include "peer.h"

#include "qel/protocol/cookies.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace VYR::test {
namespace {

using VYR::qel::protocol::cookieDate;

TEST(CookieDates, AreReadInEachFormAndInvalidOnesNot)
{
    const struct {
        const char* text;
        std::optional<time_t> time;
    } dates[] = {
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wednesday, 01-Jan-20 10:00:00 GMT", 1577872800},
        {"Thu Jan  1 00:00:01 1970", 1},
        {"Fri, 01 Jan 2100 00:00:00 GMT", 4102444800},
        {"Thu, 32 Jan 2020 00:00:00 GMT", std::nullopt},
        {"Thu, 01 Jan 2020 24:00:00 GMT", std::nullopt},
        {"Thu, 01 Jan 2020", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const auto& [text, time] : dates)
        EXPECT_EQ(cookieDate(text), time) << text;
}

/// Opens the socket of every endpoint to the canned peer on 127.0.0.1, whatever host it names,
/// so that the hosts of a balanced service can be told apart.
SOAP_SOCKET sOpenLoopback(soap*, const char*, const char*, int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        return SOAP_INVALID_SOCKET;
    }
    return socket;
}

/// The cookies of a Cookie line, each "name=value", without the attributes that follow them.
std::vector<std::string> sPairs(std::string_view line, std::string_view separator)
{
    std::vector<std::string> pairs;
    while (!line.empty()) {
        const std::size_t end = line.find(separator);
        const std::string_view pair = line.substr(0, end);
        if (!pair.starts_with('$'))
            pairs.emplace_back(pair);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + separator.size());
    }
    std::ranges::sort(pairs);
    return pairs;
}

/// What the client returns to `requestHost` after `setHost` answered with the Set-Cookie lines
/// of each answer in turn.
std::vector<std::string> sReturned(const std::string& setHost, const std::string& requestHost,
                                   const std::vector<std::string>& answers)
{
    CannedPeer peer;
    auto context = newContext();
    context->fopen = sOpenLoopback;
    const std::string port = std::to_string(peer.port());
    const std::string setEndpoint = "http://" + setHost + ":" + port + "/qel";
    const std::string requestEndpoint = "http://" + requestHost + ":" + port + "/qel";
    for (const std::string& lines : answers)
        peer.answer(httpAnswer(envelope("<qel:GetVersionResponse/>"), lines));
    peer.answer(httpAnswer(envelope("<qel:GetVersionResponse/>")));
    std::string version;
    for (std::size_t call = 0; call < answers.size(); ++call)
        EXPECT_EQ(soap_call_qel__GetVersion(context.get(), setEndpoint.c_str(), nullptr, version),
                  0);
    EXPECT_EQ(soap_call_qel__GetVersion(context.get(), requestEndpoint.c_str(), nullptr, version),
              0);
    const std::string request = peer.requests().back();
    const std::size_t field = request.find("\r\nCookie: ");
    if (field == std::string::npos)
        return {};
    const std::size_t start = field + 10;
    return sPairs(std::string_view(request).substr(start, request.find("\r\n", start) - start),
                  ";");
}

/// What the cookie jar of Python's standard library returns in the same exchange.
std::vector<std::string> sReturnedByPython(const std::string& setHost,
                                           const std::string& requestHost,
                                           const std::vector<std::string>& answers)
{
    constexpr char kJar[] = R"(
import email.message, http.cookiejar, sys, urllib.request
set_host, request_host = sys.argv[1], sys.argv[2]
jar = http.cookiejar.CookieJar()
class Answer:
    def __init__(self, lines):
        self.fields = email.message.Message()
        for line in lines.split('\r\n'):
            if line:
                self.fields['Set-Cookie'] = line.split(': ', 1)[1]
    def info(self):
        return self.fields
for lines in sys.stdin.buffer.read().decode('latin-1').split('\0'):
    jar.extract_cookies(Answer(lines), urllib.request.Request('http://%s:80/qel' % set_host))
request = urllib.request.Request('http://%s:80/qel' % request_host)
jar.add_cookie_header(request)
sys.stdout.buffer.write((request.get_header('Cookie') or '').encode('latin-1'))
)";
    std::string input;
    for (const std::string& lines : answers)
        input += (input.empty() ? "" : std::string(1, '\0')) + lines;
    return sPairs(outputOf({"python3", "-c", kJar, setHost, requestHost}, input), "; ");
}

TEST(Cookies, ComeBackToTheHostsOfTheirDomainWithTheirValuesAsSet)
{
    const struct Case {
        const char* setHost;
        const char* requestHost;
        std::vector<std::string> answers;
        std::vector<std::string> returned;
        bool asPython = true; // Python takes the tail of an address for a domain
    } cases[] = {
        // A balancer sets the session for the parent domain; any host of it gets it back.
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: sid=abc+/de==; Domain=.example.test; Path=/\r\n"},
         {"sid=abc+/de=="}},
        {"kms.example.test",
         "kms2.example.test",
         {"Set-Cookie: sid=s1; Domain=example.test\r\n"},
         {"sid=s1"}},
        {"KMS.example.test",
         "kms.example.TEST",
         {"Set-Cookie: sid=s2; Domain=Example.Test\r\n"},
         {"sid=s2"}},
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: sid=s3; domain=kms.example.test\r\n"},
         {"sid=s3"}},
        // A domain that does not hold the host, or is a last label alone, is refused.
        {"kms.example.test", "kms.example.test", {"Set-Cookie: sid=s; Domain=kms\r\n"}, {}},
        {"kms.example.test", "kms.example.test", {"Set-Cookie: sid=s; Domain=test\r\n"}, {}},
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: sid=s; Domain=ms.example.test\r\n"},
         {}},
        {"kms.example.test", "kms.example.test", {"Set-Cookie: sid=s; Domain=other.test\r\n"}, {}},
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: sid=s; Domain=a.kms.example.test\r\n"},
         {}},
        {"127.0.0.1", "127.0.0.1", {"Set-Cookie: sid=s; Domain=127\r\n"}, {}},
        {"127.0.0.1", "127.0.0.1", {"Set-Cookie: sid=s; Domain=0.0.1\r\n"}, {}, false},
        // A cookie without a domain is the setting host's alone.
        {"kms.example.test", "kms.example.test", {"Set-Cookie: sid=host\r\n"}, {"sid=host"}},
        {"kms.example.test", "kms2.example.test", {"Set-Cookie: sid=host\r\n"}, {}},
        {"127.0.0.1", "127.0.0.1", {"Set-Cookie: sid=ip; Path=/\r\n"}, {"sid=ip"}},
        // Values as they were set: quotes, escapes and high bytes stay as they came.
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: a=\"x y\"\r\nSet-Cookie: b=%41%2B\r\nSet-Cookie: c=a\x80\xFF\xC3\xA9"
          "b; Path=/  \r\n"
          "Set-Cookie: d=\r\n"},
         {"a=\"x y\"", "b=%41%2B",
          "c=a\x80\xFF\xC3\xA9"
          "b",
          "d="}},
        // High bytes at either end of a value, which the runtime's reader of header lines drops.
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: e=\xC3\xA9t\xC3\xA9\r\nSet-Cookie: f=x\xFF; Path=/\r\n"
          "Set-Cookie: \xC3\xA9=1\r\n"},
         {"e=\xC3\xA9t\xC3\xA9", "f=x\xFF", "\xC3\xA9=1"}},
        // An age at or below zero expires the cookie, however large; a later one keeps it.
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3\r\nSet-Cookie: d=4\r\n",
          "Set-Cookie: a=; Max-Age=-99999999999999999999999\r\nSet-Cookie: b=; Max-Age=-1\r\n"
          "Set-Cookie: c=; Max-Age=0\r\nSet-Cookie: d=5; Max-Age=99999999999999999999999\r\n"},
         {"d=5"}},
        {"kms.example.test",
         "kms.example.test",
         {"Set-Cookie: sid=1; Domain=example.test\r\n",
          "Set-Cookie: sid=; Domain=.example.test; Max-Age=-5\r\n"},
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.answers.back());
        const auto returned = sReturned(test.setHost, test.requestHost, test.answers);
        EXPECT_EQ(returned, test.returned) << test.setHost << " to " << test.requestHost;
        if (test.asPython) {
            EXPECT_EQ(returned, sReturnedByPython(test.setHost, test.requestHost, test.answers));
        }
    }
}

} // namespace
} // namespace VYR::test
