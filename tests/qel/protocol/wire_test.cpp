// Requests go out byte for byte as the key service expects them, and answers are read whatever
// order, extra children, encoding and framing they come in.

#include "context.h"
#include "peer.h"

#include "qel/protocol/envelope.h"
#include "tests/support/stack.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <tuple>

namespace VYR::test {
namespace {

std::string request(uint16_t port, const std::string& operation)
{
    const std::string body = requestEnvelope(operation);
    return "POST /qel HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUser-Agent: gSOAP/2.7\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\nConnection: keep-alive\r\nAccept-Encoding: gzip, deflate\r\nSOAPAction: "
           "\"\"\r\n\r\n" +
           body;
}

/// Compresses a body as gzip (window bits 31) or as zlib's deflate stream (15).
std::string compressed(const std::string& text, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// An envelope with a header before the Body.
std::string headed(const std::string& header, const std::string& body)
{
    std::string text = envelope(body);
    const std::string bodyTag = "<SOAP-ENV:Body>";
    return text.insert(text.find(bodyTag), "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>");
}

std::string chunked(const std::string& body)
{
    const std::size_t half = body.size() / 2;
    const auto chunk = [](const std::string& part) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        return std::string(size) + "\r\n" + part + "\r\n";
    };
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunk(body.substr(0, half)) + chunk(body.substr(half)) + "0\r\n\r\n";
}

TEST(Requests, AreByteExact)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (int i = 0; i < 3; ++i)
        peer.answer(httpAnswer(envelope("<qel:X/>")));

    std::string version;
    soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version);
    qel__CreateMAKResponse created;
    soap_call_qel__CreateMAK(context.get(), endpoint.c_str(), nullptr, "caf\xC3\xA9 & <\"\t\r\n>",
                             created);
    qel__MSD msd;
    msd.uuid = "u";
    msd.attribute = {{"a", "b"}};
    qel__SaveMSDChangesResponse saved;
    soap_call_qel__SaveMSDChanges(context.get(), endpoint.c_str(), nullptr, msd, saved);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], request(peer.port(), "<qel:GetVersion></qel:GetVersion>"));
    EXPECT_EQ(requests[1], request(peer.port(), "<qel:CreateMAK><name>caf\xC3\x83\xC2\xA9 &amp; "
                                                "&lt;\"\t&#xD;&#xA;&gt;</name></qel:CreateMAK>"));
    EXPECT_EQ(requests[2],
              request(peer.port(),
                      "<qel:SaveMSDChanges><msd><uuid>u</uuid><name></name><mime-type></mime-type>"
                      "<parent-mak-uuid></parent-mak-uuid><unencrypted-size>0</unencrypted-size>"
                      "<encrypted-to-mak>false</encrypted-to-mak><attribute><attribute>a"
                      "</attribute><value>b</value></attribute></msd></qel:SaveMSDChanges>"));
}

TEST(Requests, ReturnTheServersCookiesButNotTheSecureOnes)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    peer.answer(
        httpAnswer(envelope("<qel:AuthenticatePassphraseResponse/>"),
                   "Set-Cookie: session=\"a%20bc\"; Path=/\r\nSet-Cookie: secret=s; Path=/; "
                   "Secure\r\n"));
    peer.answer(httpAnswer(envelope("<qel:GetVersionResponse/>")));
    qel__AuthenticatePassphraseResponse authenticated;
    ASSERT_EQ(soap_call_qel__AuthenticatePassphrase(context.get(), endpoint.c_str(), nullptr, "u",
                                                    "p", authenticated),
              0);
    std::string version;
    ASSERT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version), 0);
    const std::string second = peer.requests().at(1);
    EXPECT_NE(second.find(
                  "\r\nAccept-Encoding: gzip, deflate\r\nCookie: session=\"a%20bc\";$Path=\"/\"\r\n"
                  "SOAPAction: \"\"\r\n\r\n"),
              std::string::npos)
        << second;
    EXPECT_EQ(second.find("secret"), std::string::npos);
}

TEST(Requests, NoLongerReturnACookieOnceItExpired)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    peer.answer(httpAnswer(envelope("<qel:GetVersionResponse/>"),
                           "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; Path=/\r\n"
                           "Set-Cookie: c=3; Path=/\r\nSet-Cookie: d=4; Path=/\r\n"));
    peer.answer(httpAnswer(envelope("<qel:GetVersionResponse/>"),
                           "Set-Cookie: a=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/\r\n"
                           "Set-Cookie: b=; Path=/; expires=Wed, 01-Jan-2020 10:00:00 GMT\r\n"
                           "Set-Cookie: c=; Max-Age=0; Path=/\r\n"
                           "Set-Cookie: e=5; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/\r\n"
                           "Set-Cookie: f=6; Max-Age=9223372036854775807; Path=/\r\n"));
    peer.answer(httpAnswer(envelope("<qel:GetVersionResponse/>")));
    std::string version;
    for (int call = 0; call < 3; ++call)
        ASSERT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version), 0);
    const std::string third = peer.requests().at(2);
    for (const char* gone : {"a=", "b=", "c="})
        EXPECT_EQ(third.find(gone), std::string::npos) << gone << " in " << third;
    EXPECT_NE(third.find("\r\nCookie: d=4;$Path=\"/\";e=5;$Path=\"/\";f=6;$Path=\"/\"\r\n"),
              std::string::npos)
        << third;
}

/// One answer to GetCapabilities, and what the call gives for it.
struct Answer {
    const char* name;
    std::string bytes;
    int error;
    bool passwordAuth;
    time_t now;
};

TEST(Answers, AreReadWhateverTheirFormAndEachCallGetsItsOwn)
{
    const std::string full = "<qel:GetCapabilitiesResponse><now>2009-03-01T10:00:00.250+01:00</now>"
                             "<password-auth>true</password-auth></qel:GetCapabilitiesResponse>";
    const time_t nine = 1235898000;
    const Answer answers[] = {
        {"in order", httpAnswer(envelope(full)), 0, true, nine},
        {"reordered",
         httpAnswer(envelope("<qel:GetCapabilitiesResponse><password-auth>1</password-auth>"
                             "<now>2009-03-01T09:00:00Z</now></qel:GetCapabilitiesResponse>")),
         0, true, nine},
        {"doubled",
         httpAnswer(envelope("<qel:GetCapabilitiesResponse><password-auth>true</password-auth>"
                             "<password-auth>false</password-auth></qel:GetCapabilitiesResponse>")),
         0, true, 0},
        {"prefixed",
         httpAnswer("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                    "xmlns:k=\"" VYR_QEL_NAMESPACE "\" xmlns:o=\"urn:other\"><e:Body><k:"
                    "GetCapabilitiesResponse><o:password-auth>true</o:password-auth></k:"
                    "GetCapabilitiesResponse></e:Body></e:Envelope>"),
         0, true, 0},
        {"unknown children",
         httpAnswer(envelope("<qel:GetCapabilitiesResponse><x><y>1</y><now>1</now></x>"
                             "<password-auth>true</password-auth><z/></qel:"
                             "GetCapabilitiesResponse>")),
         0, true, 0},
        {"gzip", httpAnswer(compressed(envelope(full), 31), "Content-Encoding: gzip\r\n"), 0, true,
         nine},
        {"deflate", httpAnswer(compressed(envelope(full), 15), "Content-Encoding: deflate\r\n"), 0,
         true, nine},
        {"chunked", chunked(envelope(full)), 0, true, nine},
        {"under a header", httpAnswer(headed("<h:trace xmlns:h=\"urn:h\">1</h:trace>", full)), 0,
         true, nine},
        {"under a header to understand",
         httpAnswer(headed("<h:trace xmlns:h=\"urn:h\" SOAP-ENV:mustUnderstand=\"1\"/>", full)),
         SOAP_MUSTUNDERSTAND, false, 0},
        {"then a MAK", httpAnswer(envelope(full + "<qel:MAK><uuid>x</uuid></qel:MAK>")), 0, true,
         nine},
        {"then another element", httpAnswer(envelope(full + "<qel:Other/>")), SOAP_TAG_MISMATCH,
         false, 0},
        {"an envelope child",
         httpAnswer(envelope("<qel:GetCapabilitiesResponse><SOAP-ENV:now/>"
                             "</qel:GetCapabilitiesResponse>")),
         SOAP_TAG_MISMATCH, false, 0},
        {"empty Body", httpAnswer(envelope("")), SOAP_TAG_MISMATCH, false, 0},
        {"another element", httpAnswer(envelope("<qel:GetVersionResponse/>")), SOAP_TAG_MISMATCH,
         false, 0},
        {"in another namespace",
         httpAnswer(envelope("<o:GetCapabilitiesResponse xmlns:o=\"urn:other\"/>")),
         SOAP_TAG_MISMATCH, false, 0},
        {"bad boolean",
         httpAnswer(envelope("<qel:GetCapabilitiesResponse><password-auth>yes</password-auth>"
                             "</qel:GetCapabilitiesResponse>")),
         SOAP_TYPE, false, 0},
        {"HTML",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n"
         "<html><b>sorry</b></html>\r\n",
         SOAP_HTTP_ERROR, false, 0},
        {"not an envelope",
         httpAnswer("<qel:GetCapabilitiesResponse" + std::string(" xmlns:qel=\"") +
                    VYR_QEL_NAMESPACE + "\"/>"),
         SOAP_VERSIONMISMATCH, false, 0},
        {"503", httpAnswer("busy", "", "503 Service Unavailable"), 503, false, 0},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + envelope(full),
         SOAP_LENGTH, false, 0},
        {"a negative length under a name the runtime takes for it",
         "HTTP/1.1 200 OK\r\nContentiLength: -608\r\n\r\n" + envelope(full), SOAP_LENGTH, false, 0},
        {"truncated", httpAnswer(envelope(full)).substr(0, 300), SOAP_EOF, false, 0},
    };
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (const auto& answer : answers) {
        const bool truncated = answer.error == SOAP_EOF;
        peer.answer(answer.bytes, truncated);
        peer.answer(
            httpAnswer(envelope("<qel:GetVersionResponse><version>" + std::string(answer.name) +
                                "</version></qel:GetVersionResponse>")));
        qel__GetCapabilitiesResponse capabilities;
        capabilities.now = 77;
        const int error =
            soap_call_qel__GetCapabilities(context.get(), endpoint.c_str(), nullptr, capabilities);
        EXPECT_EQ(error, answer.error) << answer.name;
        if (answer.error == SOAP_HTTP_ERROR) {
            EXPECT_STREQ(*soap_faultcode(context.get()), "SOAP-ENV:Server");
            EXPECT_STREQ(*soap_faultstring(context.get()), "HTTP Error");
            EXPECT_STREQ(*soap_faultdetail(context.get()), "<html><b>sorry</b></html>\r\n");
        }
        if (!error) {
            EXPECT_EQ(capabilities.password_auth, answer.passwordAuth) << answer.name;
            EXPECT_EQ(capabilities.now, answer.now) << answer.name;
        }
        std::string version;
        EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version), 0)
            << answer.name;
        EXPECT_EQ(version, answer.name);
        soap_destroy(context.get());
        soap_end(context.get());
    }
}

TEST(Faults, CarryTheirCodeStringAndDetail)
{
    const struct {
        std::string fault;
        int error;
        const char *code, *detail;
    } faults[] = {
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>no such key"
         "</faultstring><detail>-11313</detail></SOAP-ENV:Fault>",
         SOAP_SVR_FAULT, "SOAP-ENV:Server", "-11313"},
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>no such key"
         "</faultstring></SOAP-ENV:Fault>",
         SOAP_CLI_FAULT, "SOAP-ENV:Client", nullptr},
        {"<SOAP-ENV:Fault><faultcode>x:Other</faultcode><faultstring>no such key</faultstring>"
         "</SOAP-ENV:Fault>",
         SOAP_FAULT, nullptr, nullptr},
    };
    const std::string soap12Fault =
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault><e:Code>"
        "<e:Value>e:Sender</e:Value></e:Code><e:Reason><e:Text xml:lang=\"en\">no such key"
        "</e:Text></e:Reason><e:Detail>-12000</e:Detail></e:Fault></e:Body></e:Envelope>";
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (const auto& fault : faults) {
        peer.answer(httpAnswer(envelope(fault.fault), "", "500 Internal Server Error"));
        peer.answer(httpAnswer("gone", "", "404 Not Found"));
        std::string version = "old";
        EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version),
                  fault.error);
        EXPECT_EQ(version, "");
        EXPECT_STREQ(*soap_faultstring(context.get()), "no such key");
        if (fault.code) {
            EXPECT_STREQ(*soap_faultcode(context.get()), fault.code);
        }
        if (fault.detail) {
            EXPECT_STREQ(*soap_faultdetail(context.get()), fault.detail);
        } else {
            EXPECT_EQ(*soap_faultdetail(context.get()), nullptr);
        }

        EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version),
                  404);
        EXPECT_STREQ(*soap_faultcode(context.get()), "SOAP-ENV:Server");
        EXPECT_STREQ(*soap_faultstring(context.get()), "HTTP Error");
        EXPECT_STREQ(*soap_faultdetail(context.get()), "HTTP/1.1 404 Not Found");
    }
    peer.answer(httpAnswer(soap12Fault, "", "400 Bad Request"));
    std::string version;
    EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version),
              SOAP_CLI_FAULT);
    EXPECT_STREQ(*soap_faultstring(context.get()), "no such key");
    EXPECT_STREQ(*soap_faultcode(context.get()), "SOAP-ENV:Sender");
    EXPECT_STREQ(*soap_faultdetail(context.get()), "-12000");
    EXPECT_EQ(peer.connections(), 4) << "a fully read fault keeps the connection, an error not";
}

TEST(Faults, ADetailThatNamesASchemaTypeIsReadAsThatTypeAndAnyOtherAsText)
{
    const auto fault = [](const std::string& detail) {
        return envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>"
                        "refused</faultstring><detail>" +
                        detail + "</detail></SOAP-ENV:Fault>");
    };
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    std::string version;

    peer.answer(httpAnswer(fault("\r\n <qel:MAK><uuid>u</uuid></qel:MAK><more/>"), "",
                           "500 Internal Server Error"));
    EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version),
              SOAP_SVR_FAULT);
    EXPECT_EQ(*soap_faultdetail(context.get()), nullptr);
    const SOAP_ENV__Detail& typed = *context->fault->detail;
    ASSERT_EQ(typed.type, VYR::qel::protocol::Type<qel__MAK>::kId);
    EXPECT_EQ(static_cast<const qel__MAK*>(typed.value)->uuid, "u");
    EXPECT_STREQ(*soap_faultstring(context.get()), "refused");

    const struct {
        std::string detail, text;
    } texts[] = {
        {" 42", " 42"},
        {"<other>5</other>", "<other>5</other>"},
    };
    for (const auto& [detail, text] : texts) {
        peer.answer(httpAnswer(fault(detail), "", "500 Internal Server Error"));
        EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version),
                  SOAP_SVR_FAULT);
        ASSERT_NE(*soap_faultdetail(context.get()), nullptr) << detail;
        EXPECT_EQ(std::string(*soap_faultdetail(context.get())), text);
        EXPECT_EQ(context->fault->detail->value, nullptr);
    }
}

TEST(Answers, ResolveReferencesInDocumentOrder)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    peer.answer(httpAnswer(
        envelope("<qel:GetAllMEKsResponse><meks><uuid>k1</uuid></meks><meks href=\"#b\"/><meks>"
                 "<uuid>k3</uuid></meks></qel:GetAllMEKsResponse><qel:MEK id=\"b\"><uuid>k2</uuid>"
                 "</qel:MEK>")));
    qel__GetAllMEKsResponse meks;
    ASSERT_EQ(soap_call_qel__GetAllMEKs(context.get(), endpoint.c_str(), nullptr, "s", meks), 0);
    ASSERT_EQ(meks.meks.size(), 3u);
    EXPECT_EQ(meks.meks[2].uuid, "k2") << "a referred item comes after those read in place";

    peer.answer(httpAnswer(envelope("<qel:CreateMAKResponse><mak href=\"#m\"/>"
                                    "</qel:CreateMAKResponse><qel:MAK id=\"m\"><uuid>u</uuid>"
                                    "</qel:MAK>")));
    qel__CreateMAKResponse created;
    ASSERT_EQ(soap_call_qel__CreateMAK(context.get(), endpoint.c_str(), nullptr, "n", created), 0);
    EXPECT_EQ(created.mak.uuid, "u");
}

TEST(Answers, RefuseReferencesThatPointIntoAListItem)
{
    // A list item moves as its list grows, so nothing inside one may be referred to or refer.
    const std::string answers[] = {
        "<qel:GetAllMEKsResponse><meks id=\"a\"><uuid>k1</uuid></meks><meks href=\"#a\"/>"
        "</qel:GetAllMEKsResponse>",
        "<qel:GetAllMEKsResponse><meks><uuid>k1</uuid></meks><meks id=\"a\"><uuid>k2</uuid>"
        "</meks></qel:GetAllMEKsResponse><qel:MEK href=\"#a\"/>",
    };
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (const std::string& answer : answers) {
        peer.answer(httpAnswer(envelope(answer)));
        qel__GetAllMEKsResponse meks;
        EXPECT_EQ(soap_call_qel__GetAllMEKs(context.get(), endpoint.c_str(), nullptr, "s", meks),
                  SOAP_HREF)
            << answer;
        soap_destroy(context.get());
        soap_end(context.get());
    }
}

TEST(Answers, RefuseASecondReferenceToOneElement)
{
    // Each reference copies the element it names whole: many to one, and many again inside
    // that one, would copy a small answer far past its size.
    constexpr int kMany = 300;
    std::string amplified = "<qel:MAKSearchResponse>";
    for (int i = 0; i < kMany; ++i)
        amplified += "<mak href=\"#m\"/>";
    amplified += "</qel:MAKSearchResponse><qel:MAK id=\"m\">";
    for (int i = 0; i < kMany; ++i)
        amplified += "<attribute href=\"#a\"/>";
    amplified += "</qel:MAK><qel:AttributeValue id=\"a\"><attribute>x</attribute><value>" +
                 std::string(1000, 'v') + "</value></qel:AttributeValue>";
    const std::string answers[] = {
        amplified,
        "<qel:MAKSearchResponse><mak href=\"#m\"/><mak href=\"#m\"/></qel:MAKSearchResponse>"
        "<qel:MAK id=\"m\"><uuid>u</uuid></qel:MAK>",
        "<qel:MAKSearchResponse><mak href=\"#m\"/></qel:MAKSearchResponse><qel:MAK id=\"m\">"
        "<attribute href=\"#a\"/><attribute href=\"#a\"/></qel:MAK><qel:AttributeValue "
        "id=\"a\"><attribute>x</attribute></qel:AttributeValue>",
        "<qel:MAKSearchResponse><mak href=\"#m\"/></qel:MAKSearchResponse><qel:MAK id=\"m\">"
        "<uuid>u</uuid></qel:MAK><qel:MAK href=\"#m\"/>",
    };
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (const std::string& answer : answers) {
        peer.answer(httpAnswer(envelope(answer)));
        qel__MAKSearchResponse found;
        EXPECT_EQ(
            soap_call_qel__MAKSearch(context.get(), endpoint.c_str(), nullptr, "", 0, 0, found),
            SOAP_HREF)
            << answer.substr(0, 120);
        soap_destroy(context.get());
        soap_end(context.get());
    }
    // One reference to each element is read.
    peer.answer(httpAnswer(envelope(
        "<qel:MAKSearchResponse><mak href=\"#m\"/><mak href=\"#n\"/></qel:MAKSearchResponse>"
        "<qel:MAK id=\"m\"><uuid>u</uuid><attribute href=\"#a\"/></qel:MAK><qel:MAK id=\"n\">"
        "<uuid>v</uuid></qel:MAK><qel:AttributeValue id=\"a\"><attribute>x</attribute>"
        "</qel:AttributeValue>")));
    qel__MAKSearchResponse found;
    ASSERT_EQ(soap_call_qel__MAKSearch(context.get(), endpoint.c_str(), nullptr, "", 0, 0, found),
              0);
    ASSERT_EQ(found.mak.size(), 2u);
    EXPECT_EQ(found.mak[0].uuid, "u");
    ASSERT_EQ(found.mak[0].attribute.size(), 1u);
    EXPECT_EQ(found.mak[0].attribute[0].attribute, "x");
    EXPECT_EQ(found.mak[1].uuid, "v");
}

TEST(Answers, WithTooManyReferencesOrIdsFailBeforeTheRuntimeResolvesThem)
{
    // The runtime resolves references in time that grows with their square, and ids whose names
    // fall into one slot of its table are looked up so as well: tens of thousands of either would
    // hold a worker for minutes.
    const auto references = [](int count, const char* attribute) {
        std::string answer = "<qel:MAKSearchResponse>";
        for (int i = 0; i < count; ++i) {
            answer += attribute
                          ? std::string("<mak ") + attribute + "=\"#m" + std::to_string(i) + "\"/>"
                          : std::string(i == 0 ? "<mak><uuid>u</uuid></mak>" : "");
        }
        answer += "</qel:MAKSearchResponse>";
        for (int i = 0; i < count; ++i)
            answer += "<qel:MAK id=\"m" + std::to_string(i) + "\"><uuid>u</uuid></qel:MAK>";
        return answer;
    };
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (const auto& [count, attribute, error] :
         {std::tuple{5000, "href", SOAP_HREF}, std::tuple{5000, "SOAP-ENC:href", SOAP_HREF},
          std::tuple{5000, static_cast<const char*>(nullptr), SOAP_HREF},
          std::tuple{4000, "href", SOAP_OK},
          std::tuple{4000, static_cast<const char*>(nullptr), SOAP_OK}}) {
        peer.answer(httpAnswer(envelope(references(count, attribute))));
        qel__MAKSearchResponse found;
        EXPECT_EQ(
            soap_call_qel__MAKSearch(context.get(), endpoint.c_str(), nullptr, "", 0, 0, found),
            error)
            << count << " " << (attribute ? attribute : "ids");
        if (error == SOAP_OK) {
            EXPECT_EQ(found.mak.size(), attribute ? std::size_t(count) : 1u);
        }
        soap_destroy(context.get());
        soap_end(context.get());
    }
}

TEST(Answers, AskingToCloseMakesTheNextCallReconnect)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    const std::string version =
        envelope("<qel:GetVersionResponse><version>1</version></qel:GetVersionResponse>");
    peer.answer(httpAnswer(version));
    peer.answer(httpAnswer(version, "Connection: close\r\n"), true);
    peer.answer("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(version.size()) +
                    "\r\n\r\n" + version,
                true);
    peer.answer(httpAnswer(version));
    std::string text;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, text), 0);
    EXPECT_EQ(peer.connections(), 3);
}

/// Elements nested `depth` deep: the opening tags that `open` gives for 0, 1 ..., then as many
/// times `close`.
std::string nested(int depth, const std::function<std::string(int)>& open, const std::string& close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open(i);
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(Answers, NestedDeeperThanTheBoundFailWithoutExhaustingAWorkersStack)
{
    constexpr int kNearTheBound = 190; // the elements around them make it nearly 200 levels
    const auto soap12Fault = [](const std::string& subcodes) {
        return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
               "<e:Code><e:Value>e:Sender</e:Value>" +
               subcodes +
               "</e:Code><e:Reason><e:Text>refused</e:Text></e:Reason></e:Fault></e:Body>"
               "</e:Envelope>";
    };
    const auto subcodes = [](int depth) {
        return nested(
            depth, [](int) { return "<e:Subcode><e:Value>e:Deeper</e:Value>"; }, "</e:Subcode>");
    };
    const auto identified = [](int depth) {
        return nested(
            depth, [](int i) { return "<qel:MAK id=\"m" + std::to_string(i) + "\">"; },
            "</qel:MAK>");
    };
    const struct {
        const char* name;
        std::string body;
        int near, beyond; // the call's result nested near the bound, and beyond it
    } shapes[] = {
        {"unknown children with an id",
         envelope("<qel:GetVersionResponse><version>v</version>%</qel:GetVersionResponse>"),
         SOAP_OK, SOAP_LEVEL},
        {"elements after the answer", envelope("<qel:GetVersionResponse/>%"), SOAP_OK, SOAP_LEVEL},
        {"a typed fault detail",
         envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail>%</detail>"
                  "</SOAP-ENV:Fault>"),
         SOAP_SVR_FAULT, SOAP_TAG_MISMATCH},
        {"subcodes of a fault", soap12Fault("%"), SOAP_CLI_FAULT, SOAP_TAG_MISMATCH},
    };
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (const auto& shape : shapes) {
        const bool ofSubcodes = shape.near == SOAP_CLI_FAULT;
        for (const int depth : {kNearTheBound, 10000}) {
            std::string body = shape.body;
            body.replace(body.find('%'), 1, ofSubcodes ? subcodes(depth) : identified(depth));
            peer.answer(httpAnswer(body));
            int result = SOAP_OK;
            std::string version;
            onStackOf(kWorkerStack, [&] {
                result =
                    soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version);
            });
            EXPECT_EQ(result, depth == kNearTheBound ? shape.near : shape.beyond) << shape.name;
            soap_destroy(context.get());
            soap_end(context.get());
        }
    }
}

TEST(Faults, OfAnEarlierCallDoNotSurvive)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    peer.answer(httpAnswer(envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                    "<faultstring>refused</faultstring><detail>7</detail>"
                                    "</SOAP-ENV:Fault>")));
    std::string version;
    EXPECT_EQ(soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, version), 2);
    EXPECT_NE(soap_call_qel__GetVersion(context.get(), "http://127.0.0.1:1/qel", nullptr, version),
              0);
    EXPECT_STRNE(*soap_faultdetail(context.get()), "7");
}

/// Many attributes of one shape: `each(i)` is the i-th attribute with its leading blank.
std::string attributes(int count, const std::function<std::string(int)>& each)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += each(i);
    return text;
}

/// Reads one GetVersion answer from a fresh peer; the call's result.
int readVersion(const std::string& answer, std::string* version = nullptr)
{
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    peer.answer(answer);
    std::string read;
    const int result = soap_call_qel__GetVersion(context.get(), endpoint.c_str(), nullptr, read);
    if (version)
        *version = read;
    return result;
}

TEST(Answers, WithTooManyAttributesOrDeclarationsFailBeforeTheRuntimeComparesThem)
{
    constexpr int kMany = 2000;
    const std::string open = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/"
                             "envelope/\" xmlns:qel=\"" VYR_QEL_NAMESPACE "\"";
    const std::string rest = "><SOAP-ENV:Body><qel:GetVersionResponse><version>1</version>"
                             "</qel:GetVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const auto inAnswer = [](const std::string& extra) {
        return envelope("<qel:GetVersionResponse" + extra +
                        "><version>1</version>"
                        "</qel:GetVersionResponse>");
    };
    const auto quoted = [](int i) { return " a" + std::to_string(i) + "=\"x>y\""; };
    const struct {
        const char* name;
        std::string body;
    } shapes[] = {
        {"attributes on the answer", inAnswer(attributes(kMany, quoted))},
        {"attributes in single quotes without blanks",
         inAnswer(" " + attributes(kMany, [](int i) { return "b" + std::to_string(i) + "='1'"; }))},
        {"attributes without values",
         inAnswer(attributes(kMany, [](int i) { return " c" + std::to_string(i); }))},
        {"declarations on the envelope", open +
                                             attributes(kMany,
                                                        [](int i) {
                                                            return " xmlns:n" + std::to_string(i) +
                                                                   "=\"urn:n" + std::to_string(i) +
                                                                   "\"";
                                                        }) +
                                             rest},
        {"default declarations on a child",
         envelope("<qel:GetVersionResponse><version" +
                  attributes(kMany, [](int) { return " xmlns=\"urn:x\""; }) +
                  ">1</version></qel:GetVersionResponse>")},
        {"declarations spread over nested elements",
         envelope("<qel:GetVersionResponse>" +
                  nested(
                      100,
                      [](int i) {
                          return "<x" +
                                 attributes(3,
                                            [i](int j) {
                                                return " xmlns:p" + std::to_string(i * 3 + j) +
                                                       "=\"urn:p\"";
                                            }) +
                                 ">";
                      },
                      "</x>") +
                  "<version>1</version></qel:GetVersionResponse>")},
        {"attributes after a declaration that begins as a comment would",
         envelope("<qel:GetVersionResponse><!-x >"
                  "<version" +
                  attributes(kMany, quoted) + ">1</version></qel:GetVersionResponse>")},
        {"attributes after an unquoted value that holds a >",
         envelope("<qel:GetVersionResponse v=a>\"" + attributes(kMany, quoted) +
                  "><version>1</version></qel:GetVersionResponse>")},
        {"attributes on an element after a comment that holds a tag",
         envelope("<qel:GetVersionResponse><!-- <a> -->"
                  "<version" +
                  attributes(kMany, quoted) + ">1</version></qel:GetVersionResponse>")},
    };
    for (const auto& shape : shapes) {
        for (const auto& [form, answer] :
             {std::pair{"plain", httpAnswer(shape.body)},
              std::pair{"gzip",
                        httpAnswer(compressed(shape.body, 31), "Content-Encoding: gzip\r\n")},
              std::pair{"chunked", chunked(shape.body)}})
            EXPECT_EQ(readVersion(answer), SOAP_OCCURS) << shape.name << ", " << form;
    }
}

TEST(Answers, WithAHandfulOfAttributesAndMarkupAroundThemAreRead)
{
    const std::string markup =
        "<?xml version=\"1.0\"?><!-- a > in a comment --><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:qel=\"" VYR_QEL_NAMESPACE "\"" +
        attributes(40, [](int i) { return " xmlns:n" + std::to_string(i) + "='urn:n'"; }) +
        "><SOAP-ENV:Body><qel:GetVersionResponse" +
        attributes(60, [](int i) { return " a" + std::to_string(i) + "=\"xmlns:a='/>'\""; }) +
        "><version><![CDATA[1 <b c=\"d\"> ]]></version></qel:GetVersionResponse></SOAP-ENV:Body>"
        "</SOAP-ENV:Envelope>";
    std::string version;
    EXPECT_EQ(readVersion(httpAnswer(markup), &version), SOAP_OK);
    EXPECT_EQ(version, "1 <b c=\"d\"> ");
    const std::string big = envelope("<qel:GetVersionResponse>" + std::string(23000, ' ') +
                                     "<version>3</version></qel:GetVersionResponse>");
    EXPECT_EQ(readVersion(chunked(big), &version), SOAP_OK);
    EXPECT_EQ(version, "3");
}

TEST(Answers, ThatInflatePastTheirBoundFail)
{
    // 64 MB of blanks between elements, which deflate packs into about 64 KB.
    const std::string bomb = envelope("<qel:GetVersionResponse>" + std::string(64 << 20, ' ') +
                                      "<version>1</version></qel:GetVersionResponse>");
    for (const auto& [form, bits] : {std::pair{"gzip", 31}, std::pair{"deflate", 15}}) {
        const std::string packed = compressed(bomb, bits);
        ASSERT_LT(packed.size(), 128u << 10);
        EXPECT_EQ(
            readVersion(httpAnswer(packed, std::string("Content-Encoding: ") + form + "\r\n")),
            SOAP_ZLIB_ERROR)
            << form;
    }
    // Empty elements pack tighter still, and each is a record of its own: 16 MB of them, from
    // 24 KB, would take a gigabyte once read.
    std::string empties = "<qel:MAKSearchResponse>";
    for (int i = 0; i < 2700000; ++i)
        empties += "<mak/>";
    const std::string packed = compressed(envelope(empties + "</qel:MAKSearchResponse>"), 31);
    ASSERT_LT(packed.size(), 32u << 10);
    {
        CannedPeer peer;
        auto context = newContext();
        peer.answer(httpAnswer(packed, "Content-Encoding: gzip\r\n"));
        qel__MAKSearchResponse found;
        EXPECT_EQ(soap_call_qel__MAKSearch(context.get(), peer.endpoint().c_str(), nullptr, "", 0,
                                           0, found),
                  SOAP_ZLIB_ERROR);
    }
    // What XML and its data inflate to passes, however long.
    std::string records;
    for (int i = 0; i < 200000; ++i)
        records += "<mak><uuid>" + std::to_string(i * 7919) + "</uuid></mak>";
    std::string version;
    EXPECT_EQ(readVersion(httpAnswer(compressed(envelope("<qel:GetVersionResponse>" + records +
                                                         "<version>2</version>"
                                                         "</qel:GetVersionResponse>"),
                                                31),
                                     "Content-Encoding: gzip\r\n"),
                          &version),
              SOAP_OK);
    EXPECT_EQ(version, "2");
}

} // namespace
} // namespace VYR::test
