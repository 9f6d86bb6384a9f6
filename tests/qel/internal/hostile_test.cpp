// The transport against hostile peers on loopback: proxies whose settings change under a kept
// socket, answers framed two ways, peers that trickle, and failures that must say what failed.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Connection.h"
#include "qel/internal/ServerInfoManager.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/SoapException.h"
#include "qel/protocol/stubs.h"

#include "tests/qel/internal/proxy.h"
#include "tests/qel/internal/resolver.h"
#include "tests/qel/internal/scripted.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/freed_blocks.h"
#include "tests/support/tlsPeer.h"
#include "tests/support/trust.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <openssl/tls1.h>

#include <stdsoap2.h>

#include <zlib.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;
using namespace std::chrono_literals;

namespace {

/// The code of a failed piece of work, 0 when it succeeds.
int32_t codeOf(auto&& work)
{
    // Exception and the types derived from it become a code. Anything else escapes and fails the
    // calling test.
    try {
        work();
    } catch (const Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

/// Whether a peer comes to see something within a few seconds of the client's doing.
bool eventually(auto&& seen)
{
    // 200 looks with 10 ms between them give about two seconds. The condition is asked once more
    // after the loop, so a change during the last sleep still counts.
    for (int look = 0; look < 200 && !seen(); ++look)
        std::this_thread::sleep_for(10ms);
    return seen();
}

// The version is inserted without escaping, so callers pass plain text that holds no markup.
std::string versionBody(const std::string& version)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:qel=\"" VYR_QEL_NAMESPACE "\"><SOAP-ENV:Body><qel:GetVersionResponse><version>" +
           version + "</version></qel:GetVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

/// A whole answer of GetVersion, with header lines of its own in place of the usual framing when
/// `framing` is given.
std::string versionAnswer(const std::string& version, const std::string& framing = "")
{
    const std::string body = versionBody(version);
    // `framing` must end each of its lines with CRLF, because the blank line that closes the
    // header follows it directly. It is not checked against the body, which lets a test state a
    // length that does not match. An empty one means the usual Content-Length, not an answer
    // without framing.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n" +
           (framing.empty() ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : framing) +
           "\r\n" + body;
}

/// A body compressed as gzip (window bits 31) or as zlib's deflate stream (15).
std::string compressed(const std::string& text, int windowBits)
{
    z_stream stream{};
    // A negative value such as -15 gives a bare deflate stream without header or trailer, which
    // gzipWithFields() wraps by hand.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() needs the initialised stream, as the bound depends on its settings. With that
    // much room, the one deflate() call with Z_FINISH below can write the whole stream.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case. Without this cut the zero bytes behind the stream
    // would be sent and counted in Content-Length.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// A whole answer of GetVersion with its body compressed, and `length` as its Content-Length
/// when given.
std::string compressedAnswer(const std::string& version, int windowBits,
                             std::optional<std::size_t> length = std::nullopt)
{
    // The true compressed size is the default length; a test passes a smaller one to make the
    // header disagree with the body.
    const std::string body = compressed(versionBody(version), windowBits);
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Encoding: " +
           std::string(windowBits == 31 ? "gzip" : "deflate") +
           "\r\nContent-Length: " + std::to_string(length.value_or(body.size())) + "\r\n\r\n" +
           body;
}

/// A gzip stream whose header carries an extra field, a file name and a comment, as a gzip header
/// may, around `text` deflated.
std::string gzipWithFields(const std::string& text, std::size_t fieldSize)
{
    constexpr char kAllFields = 0x04 | 0x08 | 0x10; // an extra field, a name and a comment
    std::string out = {'\x1f', '\x8b', '\x08', kAllFields, 0, 0, 0, 0, 0, '\x03'};
    // The size of the extra field takes two bytes, low byte first, so `fieldSize` can be at most
    // 65535. For 200 they are 0xC8 and 0x00.
    out += static_cast<char>(fieldSize & 0xFF);
    out += static_cast<char>(fieldSize >> 8);
    out += std::string(fieldSize, 'e');
    // The name and the comment have no size and end at a zero byte instead. The order extra field,
    // name, comment is fixed by the format; a reader would misread the stream if they were
    // swapped.
    out += std::string(fieldSize, 'n') + '\0' + std::string(fieldSize, 'c') + '\0';
    // Bare deflate, because the header above and the trailer below are written here.
    out += compressed(text, -15);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    // The trailer is the checksum of the uncompressed text and then its size, four bytes each, low
    // byte first.
    for (const uLong word : {crc, static_cast<uLong>(text.size())})
        for (int at = 0; at < 4; ++at)
            out += static_cast<char>((word >> (8 * at)) & 0xFF);
    return out;
}

/// A whole answer of GetVersion in a gzip stream with header fields, and `cut` bytes less than
/// its size as its Content-Length.
std::string gzipFieldsAnswer(const std::string& version, std::size_t cut)
{
    // With fields of 200 bytes, 10 + 2 + 200 + 201 + 201 = 614 bytes stand before the compressed
    // data. `cut` has to stay below the size of the body, or the subtraction would wrap around.
    const std::string body = gzipWithFields(versionBody(version), 200);
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: gzip\r\n"
           "Content-Length: " +
           std::to_string(body.size() - cut) + "\r\n\r\n" + body;
}

/// The header line of Basic credentials, encoded here on its own.
std::string basic(const std::string& user, const std::string& password)
{
    // Encoding the pair here keeps the tests from comparing the client's encoder with itself.
    std::string pair = user;
    pair += ':';
    pair += password;
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes become four characters: "a:b" gives "YTpi". A last group with one or two bytes
    // is filled up with "==" or "=".
    for (std::size_t at = 0; at < pair.size(); at += 3) {
        // The cast keeps a byte above 0x7F from being sign-extended, which would set the upper
        // bits of the group.
        uint32_t group = static_cast<unsigned char>(pair[at]) << 16;
        if (at + 1 < pair.size())
            group |= static_cast<unsigned char>(pair[at + 1]) << 8;
        if (at + 2 < pair.size())
            group |= static_cast<unsigned char>(pair[at + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += at + 1 < pair.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += at + 2 < pair.size() ? kAlphabet[group & 63] : '=';
    }
    return "Proxy-Authorization: Basic " + text + "\r\n";
}

/// A plain connection to a key server that a scripted peer stands in for, or a proxy does.
struct PlainLink {
    PlainLink() : connection(sharedContext(), tls.get(), "127.0.0.1", peer.port())
    {
        // The scripted peer answers with plain bytes, so TLS is off from the start. A test that
        // wants a CONNECT turns it on again.
        connection.setTLS(false);
    }

    // The order of the members matters: the connection is built from the peer's port and the TLS
    // context, so both must come before it. It is also destroyed before them.
    ScriptedPeer peer;
    // The temporary key server lends its certificate and is gone once this member is initialised;
    // nothing connects to it.
    TlsContext tls = trusting(KeyServer().certificatePem());
    Connection connection;
};

} // namespace

TEST(ProxySettings, ThatChangeUnderAKeptSocketReachTheNextRequestWhole)
{
    // Texts too long to be kept inside the connection's strings, and later ones too long for the
    // room the first ones took, so that a freed one shows.
    const std::string firstUser = "the-first-proxy-user", firstPassword = "its-first-password";
    const std::string laterUser = "a-later-proxy-user-whose-name-is-longer-still";
    const std::string laterPassword = "a-later-password-that-is-longer-than-the-first";
    const std::string proxyName = "a-proxy-with-a-long-name.test";
    // Makes the proxy's name lead to the loopback address, where the scripted peer listens. The
    // third call depends on it.
    const ResolvedName proxyAddress(proxyName, {htonl(INADDR_LOOPBACK)});
    PlainLink link;
    Connection& connection = link.connection;
    // The same peer plays the proxy and the key server, so its list of requests shows what went
    // out whichever way they were sent.
    connection.setProxyServer("127.0.0.1", link.peer.port());
    for (int answer = 0; answer < 4; ++answer)
        link.peer.reply({.bytes = versionAnswer("1.0")});
    ServerInfoManager info(connection);

    connection.setProxyAuthentication(firstUser, firstPassword);
    EXPECT_EQ(info.getVersion(), "1.0");
    connection.setProxyAuthentication(laterUser, laterPassword);
    EXPECT_EQ(info.getVersion(), "1.0");
    // The proxy changes and the credentials do not, so the next request must still carry the later
    // ones.
    connection.setProxyServer(proxyName, link.peer.port());
    EXPECT_EQ(info.getVersion(), "1.0");
    connection.setProxyServer("127.0.0.1", link.peer.port());
    // Empty credentials take the header line away altogether, as the check of the last request
    // shows.
    connection.setProxyAuthentication("", "");
    EXPECT_EQ(info.getVersion(), "1.0");

    const auto requests = link.peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[0].find(basic(firstUser, firstPassword)), std::string::npos);
    // Request 1 follows the change of credentials, request 2 the change of the proxy's name.
    for (int at : {1, 2})
        EXPECT_NE(requests[at].find(basic(laterUser, laterPassword)), std::string::npos)
            << requests[at];
    EXPECT_EQ(requests[3].find("Proxy-Authorization"), std::string::npos) << requests[3];
    // Each change of the proxy or its credentials took a socket of its own.
    EXPECT_EQ(link.peer.connections(), 4);
}

TEST(AnswerFraming, ThatIsAmbiguousIsRefusedAndLeavesTheNextCallItsOwnAnswer)
{
    const std::string body = versionBody("framed");
    const std::string length = std::to_string(body.size());
    // Puts the whole text in one chunk, with its size in hexadecimal, followed by the empty chunk
    // that ends the body. A text of 300 bytes starts with "12c".
    const auto inChunks = [&](const std::string& text) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx", text.size());
        return std::string(size) + "\r\n" + text + "\r\n0\r\n\r\n";
    };
    // Appending "0" to the digits makes the second length ten times the first, 450 against 4500.
    // The compressed rows cut the length and send the stream whole, so the text could still be
    // unpacked; the refusal has to come from comparing the sizes. In the row cut by 500, the
    // header fields take 604 bytes, so a count that left them out would still fit the stated
    // length.
    const struct {
        const char* label;
        std::string answer;
    } cases[] = {
        {"a length shorter than the body", versionAnswer("framed", "Content-Length: 120\r\n")},
        {"two lengths", versionAnswer("framed", "Content-Length: " + length +
                                                    "\r\nContent-Length: " + length + "0\r\n")},
        {"a list of two lengths",
         versionAnswer("framed", "Content-Length: " + length + ", " + length + "0\r\n")},
        {"a length beside chunks",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n"
         "Content-Length: " +
             length + "\r\n\r\n" + inChunks(body)},
        {"chunks beside a length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             inChunks(body)},
        {"a length shorter than the gzip body", compressedAnswer("framed", 31, 20)},
        {"a length short of the gzip trailer",
         compressedAnswer("framed", 31, compressed(body, 31).size() - 1)},
        {"a length shorter than the deflate body",
         compressedAnswer("framed", 15, compressed(body, 15).size() - 1)},
        {"a length that the fields of the gzip header would hide", gzipFieldsAnswer("framed", 500)},
        {"a length short of the gzip trailer after header fields", gzipFieldsAnswer("framed", 1)},
    };
    for (const auto& c : cases) {
        // Each row has a peer and a connection of its own, so bytes left over from one cannot
        // reach the next.
        PlainLink link;
        link.peer.reply({.bytes = c.answer});
        link.peer.reply({.bytes = versionAnswer("next")});
        link.peer.reply({.bytes = versionAnswer("next")});
        ServerInfoManager info(link.connection);
        std::string version;
        // The version is kept outside the lambda so that a wrongly accepted answer appears in the
        // failure message.
        EXPECT_EQ(codeOf([&] { version = info.getVersion(); }), kVYRError_ServerRequestFailed)
            << c.label << ": " << version;
        // The same connection has to work again. If bytes of the refused answer were still waiting
        // on its socket, they would be taken for this call's answer.
        EXPECT_EQ(info.getVersion(), "next") << c.label;
    }
}

TEST(AnswerFraming, OneLengthTwiceOrPlainChunksAreRead)
{
    const std::string body = versionBody("framed");
    const std::string lengthLine = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    // The counterparts of the refused answers: the same length stated twice, both compressions
    // with their true size, gzip header fields with nothing cut off, and chunks without a length.
    for (const std::string& answer :
         {versionAnswer("framed", lengthLine + lengthLine), compressedAnswer("framed", 31),
          compressedAnswer("framed", 15), gzipFieldsAnswer("framed", 0),
          "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
              std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"}) {
        PlainLink link;
        link.peer.reply({.bytes = answer});
        link.peer.reply({.bytes = versionAnswer("next")});
        ServerInfoManager info(link.connection);
        EXPECT_EQ(info.getVersion(), "framed") << answer;
        EXPECT_EQ(info.getVersion(), "next");
        // Both calls went over one socket. So the first answer was read exactly to its end, and
        // the checks on framing do not cost an ordinary answer its connection.
        EXPECT_EQ(link.peer.connections(), 1);
    }
}

TEST(ErrorPages, AreReadAsFarAsTheyCameAndNoFurtherThanTheirBound)
{
    // A page is the fault's detail: a length it never meant to fill, or a page that runs on,
    // must not make the client reserve or keep it whole.
    const std::string page = "<html>hello</html>";
    // Three MiB of filling and the opening tag, well past the 1 MiB that the fault may keep.
    const std::string runOn = "<html>" + std::string(3 << 20, 'a');
    char size[16];
    std::snprintf(size, sizeof size, "%zx", runOn.size());
    const struct {
        const char* label;
        std::string answer;
        // The 18 bytes that came for the short page, and exactly 1 << 20 for the long ones,
        // whether chunks or a length frame them.
        std::size_t detail; // of the fault
    } cases[] = {
        {"a length beyond any memory",
         "HTTP/1.1 500 Oops\r\nContent-Type: text/html\r\nContent-Length: 999999999999999999"
         "\r\n\r\n" +
             page,
         page.size()},
        {"a page in chunks that runs on",
         "HTTP/1.1 500 Oops\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" +
             std::string(size) + "\r\n" + runOn + "\r\n0\r\n\r\n",
         1 << 20},
        {"a long page of its length",
         "HTTP/1.1 500 Oops\r\nContent-Type: text/html\r\nContent-Length: " +
             std::to_string(runOn.size()) + "\r\n\r\n" + runOn,
         1 << 20},
    };
    for (const auto& c : cases) {
        PlainLink link;
        // The close ends the first page, whose stated length is not reached. Without it the client
        // would have to wait for the rest.
        link.peer.reply({.bytes = c.answer, .close = true});
        ServerInfoManager info(link.connection);
        // codeOf() would not do here, as the fault's text and detail are checked as well as its
        // code.
        try {
            info.getVersion();
            ADD_FAILURE() << c.label;
        } catch (const SoapException& failure) {
            EXPECT_EQ(failure.err(), kVYRError_ServerRequestFailed) << c.label;
            EXPECT_EQ(failure.getFaultString(), "HTTP Error") << c.label;
            EXPECT_EQ(failure.getFaultDetail().size(), c.detail) << c.label;
            // What is kept is the beginning of the page, not its end.
            EXPECT_TRUE(failure.getFaultDetail().starts_with("<html>")) << c.label;
        }
    }
}

TEST(CookieLines, ThatTheRuntimeReadsOtherwiseLeaveTheAnswerRead)
{
    // Lines that look like cookies to the client but that the runtime reads otherwise (here its
    // name, with a blank before the colon) before the cookie lines that it reads;
    // bench_soap_answers shows that each later line costs no look at them.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    for (int line = 0; line < 5000; ++line)
        head += "Set-Cookie :x\r\n";
    // One cookie name with the values 0 to 9 in turn.
    for (int line = 0; line < 3000; ++line)
        head += "Set-Cookie: b=" + std::to_string(line % 10) + "\r\n";
    const std::string body = versionBody("fed");
    // The length stands behind all 8000 lines, so a reader that gave up on the header early would
    // not learn how the body is framed.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    PlainLink link;
    link.peer.reply({.bytes = head});
    ServerInfoManager info(link.connection);
    EXPECT_EQ(info.getVersion(), "fed");
}

TEST(KeptSockets, WhoseAnswerEndedShortOfItsLengthAreNotUsedAgain)
{
    // The rest of the length belongs to the answer: the peer may send it after the next request,
    // which would take it for its own answer.
    const std::string body = versionBody("short");
    // One byte is the smallest shortfall. The size of a whole answer is the case in which the rest
    // could pass for a reply of its own.
    for (const std::size_t missing : {std::size_t(1), versionAnswer("forged").size()}) {
        PlainLink link;
        link.peer.reply({.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                  std::to_string(body.size() + missing) + "\r\n\r\n" + body});
        link.peer.reply({.bytes = versionAnswer("own")});
        ServerInfoManager info(link.connection);
        // The envelope itself is complete, so the call succeeds; the missing bytes count against
        // the socket and not against the answer.
        EXPECT_EQ(info.getVersion(), "short");
        EXPECT_EQ(info.getVersion(), "own");
        // The second request took a new connection.
        EXPECT_EQ(link.peer.connections(), 2) << missing;
    }
}

TEST(KeptSockets, ThatHoldAnUnaskedAnswerAreClosedBeforeTheNextRequest)
{
    const std::string unasked = versionAnswer("unasked");
    // The surplus comes 100 ms later, together with the answer, as the first ten bytes of another
    // answer, or as a bare line end. Even two stray bytes must cost the socket.
    const ScriptedPeer::Reply replies[] = {
        {.bytes = versionAnswer("asked"), .unasked = unasked, .unaskedAfter = 100ms},
        {.bytes = versionAnswer("asked") + unasked},
        {.bytes = versionAnswer("asked") + unasked.substr(0, 10)},
        {.bytes = versionAnswer("asked") + "\r\n"},
    };
    for (const auto& reply : replies) {
        PlainLink link;
        link.peer.reply(reply);
        link.peer.reply({.bytes = versionAnswer("own")});
        ServerInfoManager info(link.connection);
        EXPECT_EQ(info.getVersion(), "asked");
        // Longer than the 100 ms of the first reply, so its surplus has arrived before the next
        // request is due.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(info.getVersion(), "own") << reply.bytes;
        EXPECT_EQ(link.peer.connections(), 2) << reply.bytes;
    }
}

TEST(Trickles, EndACallOnceItsTimeOutsHavePassedInTotal)
{
    // These lines come to 2890 bytes. They take the place of Content-Length in the first case,
    // where the call is to end before the header does.
    std::string filler;
    for (int line = 0; line < 200; ++line)
        filler += "X-Filler: " + std::to_string(line) + "\r\n";

    // An answer's header, one line at a time.
    {
        PlainLink link;
        link.connection.setReceiveTimeout(1);
        // At 14 bytes every 50 ms the filler alone takes more than ten seconds. No single wait
        // comes near the one second allowed, so a limit on each read would not end the call; a
        // limit on the total does.
        link.peer.reply({.bytes = versionAnswer("slow", filler), .piece = 14, .pace = 50ms});
        ServerInfoManager info(link.connection);
        EXPECT_EQ(codeOf([&] { info.getVersion(); }), kVYRError_ServerRequestFailed);
        // The peer may notice the closed socket a little later than the client reports its
        // failure, hence the wait.
        EXPECT_TRUE(eventually([&] { return link.peer.leftWhilePaced(); }));
    }
    // A request read slowly, a little at a time.
    {
        PlainLink link;
        link.connection.setSendTimeout(1);
        // 32 MiB in steps of 64 KiB are 512 steps, which at 10 ms each take over five seconds
        // against a send time-out of one.
        link.peer.readSlowly(65536, 10ms);
        link.peer.reply({.bytes = versionAnswer("read")});
        AuthenticationManager login(link.connection);
        // Far more than socket buffers usually take, so that sending really has to wait for the
        // peer.
        const std::string passphrase(32 << 20, 'p');
        EXPECT_EQ(codeOf([&] { login.authenticatePassphrase("ann", passphrase); }),
                  kVYRError_ServerRequestFailed);
        EXPECT_TRUE(eventually([&] { return link.peer.leftWhilePaced(); }));
    }
    // A proxy's answer to the CONNECT, one byte at a time.
    {
        PlainLink link;
        // The proxy is asked for a tunnel when the connection uses TLS, which PlainLink had turned
        // off.
        link.connection.setTLS(true);
        link.connection.setConnectTimeout(1);
        link.connection.setProxyServer("127.0.0.1", link.peer.port());
        // 337 bytes at 20 ms each last more than six seconds, and the blank line that would end
        // the header is not among them.
        link.peer.reply({.bytes = "HTTP/1.1 200 Connection established\r\n" + filler.substr(0, 300),
                         .piece = 1,
                         .pace = 20ms});
        EXPECT_NE(codeOf([&] { link.connection.connect(); }), kVYRError_NoErr);
        EXPECT_TRUE(eventually([&] { return link.peer.leftWhilePaced(); }));
    }
    // A TLS handshake, a few bytes at a time.
    {
        const KeyServer server;
        const TlsContext tls = trusting(server.certificatePem());
        // 16 bytes every 20 ms let about 800 bytes through in the second allowed, which must stay
        // less than the handshake needs.
        const TricklingRelay relay(server.port(), 16, 20ms, 20s);
        Connection connection(sharedContext(), tls.get(), "localhost", relay.port());
        connection.setConnectTimeout(1);
        EXPECT_NE(codeOf([&] { connection.connect(); }), kVYRError_NoErr);
        EXPECT_TRUE(eventually([&] { return relay.leftWhileTrickling(); }));
    }
    // An answer inside TLS records, a byte at a time, after a handshake at full speed.
    {
        const KeyServer server;
        const TlsContext tls = trusting(server.certificatePem());
        // The last argument is the time at full speed, which lets connect() finish before the
        // relay slows down.
        const TricklingRelay relay(server.port(), 1, 50ms, 20s, 500ms);
        Connection connection(sharedContext(), tls.get(), "localhost", relay.port());
        connection.setReceiveTimeout(1);
        connection.connect();
        // Waits out the 500 ms at full speed, so that the whole answer falls into the slow part.
        // At one byte every 50 ms about 20 bytes arrive before the time-out.
        std::this_thread::sleep_for(700ms);
        ServerInfoManager info(connection);
        EXPECT_EQ(codeOf([&] { info.getVersion(); }), kVYRError_ServerRequestFailed);
        EXPECT_TRUE(eventually([&] { return relay.leftWhileTrickling(); }));
    }
}

TEST(ConnectFailures, SayWhatFailedInTheirCodeAndText)
{
    // A connection that succeeds gives kVYRError_NoErr and an empty text, which no row expects.
    const auto failureOf = [](Connection& connection) {
        try {
            connection.connect();
        } catch (const SoapException& failure) {
            return std::pair<int32_t, std::string>(failure.err(), failure.what());
        }
        return std::pair<int32_t, std::string>(kVYRError_NoErr, "");
    };
    const auto textOf = [](int32_t code) {
        char text[256] = {};
        // One byte less than the buffer is offered and the buffer starts zeroed, so the text is
        // terminated even when it fills the room.
        VYRGetErrorString(code, sizeof text - 1, text);
        return std::string(text);
    };
    const KeyServer untrusted({.certificate = ServerCertificate::Untrusted});
    const KeyServer misnamed({.certificate = ServerCertificate::Misnamed});
    const KeyServer valid;
    const PeerCertificate peerCertificate = PeerCertificate::make("DNS:localhost,IP:127.0.0.1");
    const TlsPeer oldTls(peerCertificate, TlsPeer::Conduct::Echo, TLS1_1_VERSION);
    const TunnelProxy refusingProxy("HTTP/1.1 403 Forbidden");
    uint16_t closedPort = 0;
    {
        // Borrows a port that was free a moment ago. The server closes it at the end of this
        // block, and the number stays behind as a port where nobody listens.
        const KeyServer gone;
        closedPort = gone.port();
    }
    // Each row spoils one thing. The misnamed server's certificate is the trusted anchor, so the
    // name is what is left to refuse, and the refusing proxy stands before a server that would be
    // accepted. A proxy port of 0 means a direct connection.
    const struct {
        const char* label;
        const std::string& anchor;
        const char* host;
        uint16_t port;
        int32_t code;
        uint16_t proxyPort = 0;
    } cases[] = {
        {"an untrusted certificate", untrusted.certificatePem(), "localhost", untrusted.port(),
         kVYRError_TLSPeerRejected},
        {"a certificate for another name", misnamed.certificatePem(), "localhost", misnamed.port(),
         kVYRError_TLSPeerRejected},
        {"an old TLS version", peerCertificate.certificatePem, "localhost", oldTls.port(),
         kVYRError_TLSHandshakeFailed},
        {"a closed port", valid.certificatePem(), "127.0.0.1", closedPort,
         kVYRError_SocketsNotConnected},
        {"an unknown host", valid.certificatePem(), "no-such-host.invalid", valid.port(),
         kVYRError_HostNotFound},
        {"a proxy that refuses", valid.certificatePem(), "localhost", valid.port(),
         kVYRError_SocketsNotConnected, refusingProxy.port()},
    };
    for (const auto& c : cases) {
        const TlsContext tls = trusting(c.anchor);
        Connection connection(sharedContext(), tls.get(), c.host, c.port);
        if (c.proxyPort)
            connection.setProxyServer("127.0.0.1", c.proxyPort);
        const auto [code, text] = failureOf(connection);
        EXPECT_EQ(code, c.code) << c.label;
        // The exception must carry the library's own text for the code, not a general one.
        EXPECT_EQ(text, textOf(c.code)) << c.label;
        EXPECT_FALSE(text.empty()) << c.label;
        // A later failure of another kind says its own.
        ServerInfoManager info(connection);
        // The call finds no open connection and has to make one, so the same cause must come
        // through with its own code and not as kVYRError_ServerRequestFailed.
        EXPECT_EQ(codeOf([&] { info.getVersion(); }), c.code) << c.label;
    }
}

TEST(Secrets, ThatACallCarriedAreNotLeftInTheContext)
{
    const std::string passphrase = "the-passphrase-that-ann-logs-in-with";
    const std::string proxyUser = "proxy-user", proxyPassword = "the-password-of-the-proxy";
    const std::string proxyCredentials = basic(proxyUser, proxyPassword);
    // The credentials as they went on the wire, without the line around them.
    const std::string encoded =
        proxyCredentials.substr(std::string("Proxy-Authorization: Basic ").size(), 20);
    for (const bool proxied : {false, true}) {
        PlainLink link;
        if (proxied) {
            link.connection.setProxyServer("127.0.0.1", link.peer.port());
            link.connection.setProxyAuthentication(proxyUser, proxyPassword);
        }
        // A short answer leaves the rest of the request where the runtime wrote it.
        link.peer.reply({.bytes = versionAnswer("1.0")});
        AuthenticationManager login(link.connection);
        // The peer answers with a version, which is no answer to a login, so the call fails. That
        // does not matter here: the request has been written by then.
        EXPECT_NE(codeOf([&] { login.authenticatePassphrase("ann", passphrase); }),
                  kVYRError_NoErr);
        ASSERT_EQ(link.peer.requests().size(), 1u);
        // Shows that the passphrase did go out in this form. Otherwise its absence from the
        // context below would prove nothing.
        EXPECT_NE(link.peer.requests()[0].find(passphrase), std::string::npos);
        EXPECT_EQ(link.peer.requests()[0].find(proxyCredentials) != std::string::npos, proxied);

        const soap* context = link.connection.getSOAP();
        // Looks at the context as raw bytes, which covers the buffers inside the structure but not
        // memory it points to.
        const std::string_view held(reinterpret_cast<const char*>(context), sizeof *context);
        // The first 12 characters are enough, so a remnant whose end was overwritten is found too.
        EXPECT_EQ(held.find(passphrase.substr(0, 12)), std::string_view::npos) << proxied;
        EXPECT_EQ(held.find(encoded), std::string_view::npos) << proxied;
    }
}

TEST(Secrets, ThatAnAnswerCarriedAreNotLeftInTheContext)
{
    // "session-key-of-the-message-0123456789" as the server sends it.
    const std::string sessionKey = "c2Vzc2lvbi1rZXktb2YtdGhlLW1lc3NhZ2UtMDEyMzQ1Njc4OQ==";
    const std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:qel=\"" VYR_QEL_NAMESPACE "\"><SOAP-ENV:Body><qel:DecodeESKResponse><session-key>" +
        sessionKey + "</session-key></qel:DecodeESKResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    PlainLink link;
    link.peer.reply({.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body});
    unsigned char esks[] = {1, 2, 3};
    // Declared outside the block so that it outlives the call, which has to be over before the
    // context is searched.
    qel__DecodeESKResponse answer;
    {
        SoapCall call(link.connection);
        call(soap_call_qel__DecodeESK, xsd__base64Binary{esks, 3}, std::vector<std::string>{},
             answer);
        // The 37 bytes of the decoded key show that the answer was really read.
        ASSERT_EQ(answer.session_key.__size, 37);
    }
    const soap* context = link.connection.getSOAP();
    const std::string_view held(reinterpret_cast<const char*>(context), sizeof *context);
    EXPECT_EQ(held.find(sessionKey.substr(0, 16)), std::string_view::npos);
    // The runtime collects text in this buffer, which it allocates apart from the structure, so
    // the search above does not reach it. A null buffer would leave nothing to search, hence the
    // assertion.
    ASSERT_NE(context->labbuf, nullptr);
    const std::string_view lookAside(context->labbuf, context->lablen);
    EXPECT_EQ(lookAside.find(sessionKey.substr(0, 16)), std::string_view::npos);
}

namespace {

/// What the watch of freed blocks looks for, on the thread that frees them, and whether it saw it.
std::atomic<const std::string*> gWatchedFor{nullptr};
// The scripted peer holds the same texts and may free them on a thread of its own. Those copies
// are not the client's, so blocks freed by other threads are passed over.
std::atomic<std::thread::id> gWatchedThread;
std::atomic<bool> gSeenFreed{false};

// Runs while a block is being freed. It works through a view and allocates nothing, so it does not
// set off further calls of itself.
void sWatchFree(const char* block, std::size_t size)
{
    // Loaded once, so that the null check and the search use the same pointer even if the watch
    // ends in between.
    const std::string* secret = gWatchedFor.load();
    if (!secret || std::this_thread::get_id() != gWatchedThread.load())
        return;
    if (std::string_view(block, size).find(*secret) != std::string_view::npos)
        gSeenFreed = true;
}

/// Watches what this thread frees for `secret` until the watch ends.
class FreedWatch {
public:
    // Keeps the address of `secret` and not a copy, so the string must outlive the watch and must
    // not be freed while it lasts.
    explicit FreedWatch(const std::string& secret)
    {
        gSeenFreed = false;
        gWatchedThread = std::this_thread::get_id();
        // Set after the flag and the thread, since a null pointer here is what keeps sWatchFree()
        // idle.
        gWatchedFor = &secret;
        // If the watch could not be installed, an unset flag would mean nothing, so that fails the
        // test.
        EXPECT_TRUE(watchFreedBlocks(sWatchFree));
    }
    // The state is global, so one watch can run at a time and a copy would end it early.
    FreedWatch(const FreedWatch&) = delete;
    FreedWatch& operator=(const FreedWatch&) = delete;
    ~FreedWatch()
    {
        // The callback goes first and the pointer after it, the reverse of the constructor. The
        // flag keeps its value and can be read after the watch has ended.
        watchFreedBlocks(nullptr);
        gWatchedFor = nullptr;
    }
};

} // namespace

TEST(Secrets, ThatACallCarriedAreWipedBeforeTheirMemoryIsFreed)
{
    // The text goes escaped on the wire; the watch looks for what stays as it is.
    const std::string passphrase = "ann's passphrase & <more> 0123456789-0123456789";
    // The tail of the passphrase, free of characters that XML escapes, so one search finds both
    // the text as given and the text as sent.
    const std::string unescaped = " 0123456789-0123456789";
    const std::string cookie = "the-login-cookie-of-ann-0123456789";
    const std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:qel=\"" VYR_QEL_NAMESPACE "\"><SOAP-ENV:Body><qel:GetAuthenticationCookieResponse>"
        "<cookie>" +
        cookie +
        "</cookie></qel:GetAuthenticationCookieResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    PlainLink link;
    // A version is no answer to a login, here and in the third reply. The results of those calls
    // are dropped, as the test is about the memory they used.
    link.peer.reply({.bytes = versionAnswer("1.0")});
    link.peer.reply({.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body});
    link.peer.reply({.bytes = versionAnswer("1.0")});
    AuthenticationManager login(link.connection);
    {
        const FreedWatch watch(unescaped);
        codeOf([&] { login.authenticatePassphrase("ann", passphrase); });
        EXPECT_FALSE(gSeenFreed) << "the passphrase";
    }
    // Outlives the watch, because the caller's own copy is freed without being wiped and would set
    // the flag.
    std::string handedOut;
    {
        const FreedWatch watch(cookie);
        handedOut = login.getAuthenticationCookie();
        EXPECT_FALSE(gSeenFreed) << "the cookie handed out";
    }
    EXPECT_EQ(handedOut, cookie);
    {
        const FreedWatch watch(cookie);
        codeOf([&] { login.authenticateCookie(handedOut); });
        EXPECT_FALSE(gSeenFreed) << "the cookie logged in with";
    }
    // These checks come after the watches, since they copy requests that contain the secrets. They
    // show that both secrets were sent, the passphrase with its special characters escaped.
    ASSERT_EQ(link.peer.requests().size(), 3u);
    EXPECT_NE(link.peer.requests()[0].find("&amp; &lt;more&gt;" + unescaped), std::string::npos);
    EXPECT_NE(link.peer.requests()[2].find(cookie), std::string::npos);
}

TEST(Secrets, ThatAnAnswerCarriedAreWipedBeforeTheirMemoryIsFreed)
{
    const std::string sessionKey = "session-key-of-the-message-0123456789";
    const std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:qel=\"" VYR_QEL_NAMESPACE "\"><SOAP-ENV:Body><qel:DecodeESKResponse><session-key>"
        "c2Vzc2lvbi1rZXktb2YtdGhlLW1lc3NhZ2UtMDEyMzQ1Njc4OQ==</session-key>"
        "</qel:DecodeESKResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    PlainLink link;
    link.peer.reply({.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body});
    unsigned char esks[] = {1, 2, 3};
    qel__DecodeESKResponse answer;
    // Optional, so that the watch can begin inside the block below and end after it.
    std::optional<FreedWatch> watch;
    {
        SoapCall call(link.connection);
        call(soap_call_qel__DecodeESK, xsd__base64Binary{esks, 3}, std::vector<std::string>{},
             answer);
        // Compared before the watch starts: the temporary string built here holds the key, and
        // freeing it under the watch would set the flag.
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(answer.session_key.__ptr),
                              static_cast<std::size_t>(answer.session_key.__size)),
                  sessionKey);
        // Started as the last step of the block, so the watch covers what the end of the SoapCall
        // frees. It looks for the decoded key, not the encoded text.
        watch.emplace(sessionKey);
    }
    // Ends before the strings and the answer of this test are destroyed, so that their memory does
    // not count.
    watch.reset();
    EXPECT_FALSE(gSeenFreed);
}
