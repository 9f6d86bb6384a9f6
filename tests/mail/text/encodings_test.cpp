// Base64, quoted-printable, encoded words, the choice of a transfer encoding and media types.

#include "common/owned.h"
#include "tests/support/journal.h"
#include "tests/support/process.h"

#include <vyr/mail.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace VYR;

namespace {

using Coder = int32_t (*)(const char*, uint32_t, char**, uint32_t*);

struct Coded {
    int32_t result;
    std::string text;
    bool present;
};

Coded code(Coder coder, std::string_view in)
{
    const std::vector<char> bytes(in.begin(), in.end()); // exactly the input, for the sanitizer
    char* out = nullptr;
    uint32_t length = 0;
    const int32_t result = coder(bytes.data(), bytes.size(), &out, &length);
    const Malloced<char> owner(out);
    return {result, out ? std::string(out, length) : std::string(), out != nullptr};
}

int32_t base64Encode(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return VYRMailBase64Encode(in, len, 0, out, outLen);
}

int32_t base64EncodeLines(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return VYRMailBase64Encode(in, len, 1, out, outLen);
}

int32_t qpEncode(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return VYRMailQuotedPrintableEncode(in, len, out, outLen);
}

std::string coded(Coder coder, std::string_view in)
{
    const Coded outcome = code(coder, in);
    EXPECT_EQ(outcome.result, 0);
    return outcome.text;
}

std::string decodedHeader(const char* header)
{
    char* out = nullptr;
    EXPECT_EQ(VYRMailRFC2047Decode(header, &out), 0);
    return Malloced<char>(out).get();
}

std::string encodedHeader(const char* text, const char* charset)
{
    char* out = nullptr;
    EXPECT_EQ(VYRMailRFC2047Encode(text, &out, charset), 0);
    return out ? Malloced<char>(out).get() : "(failed)";
}

std::vector<std::string> samples()
{
    std::mt19937 random(2047);
    std::vector<std::string> texts = {"",
                                      "M",
                                      "Ma",
                                      "Man",
                                      "a \r\nb\t\r\n.\r\nFrom here\r\n=",
                                      std::string(200, 'x') + "\r\n" + std::string(3, ' ')};
    for (const size_t size : {57, 58, 1000}) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        texts.push_back(bytes);
    }
    return texts;
}

constexpr const char* kPythonBase64 =
    "import sys, base64; sys.stdout.buffer.write(base64.b64decode(sys.stdin.buffer.read()))";
constexpr const char* kPythonQpDecode =
    "import sys, binascii; sys.stdout.buffer.write(binascii.a2b_qp(sys.stdin.buffer.read()))";
constexpr const char* kPythonQpEncode =
    "import sys, binascii; data = binascii.b2a_qp(sys.stdin.buffer.read(), istext=False); "
    "sys.stdout.buffer.write(data.replace(b'=\\n', b'=\\r\\n'))";

} // namespace

TEST(Base64, EncodesInLinesOf76)
{
    const std::string line = coded(base64EncodeLines, std::string(57, 'a'));
    EXPECT_EQ(line.size(), 78u);
    EXPECT_TRUE(line.ends_with("YWFh\r\n"));
    const std::string more = coded(base64EncodeLines, std::string(58, 'a'));
    EXPECT_EQ(more.size(), 82u);
    EXPECT_EQ(more.substr(76), "\r\nYQ==");
    EXPECT_EQ(coded(base64Encode, "Ma"), "TWE=");
    EXPECT_EQ(coded(base64Encode, ""), "");
}

TEST(Base64, DecodesAcrossWhiteSpaceAndStopsAtPadding)
{
    const struct {
        const char *text, *bytes;
    } cases[] = {
        {"TWFu\r\nTWE=", "ManMa"},
        {"  T W\tFu", "Man"},
        {"TQ==TWFu", "M"},
        {"=TWFu", ""},
        {"TWE=x", "Ma"},
        {"", ""},
        {"TWFuTW\r\nFuTWFu\r\nTQ==", "ManManManM"}, // a group across a line break
    };
    for (const auto& [text, bytes] : cases) {
        const Coded outcome = code(VYRMailBase64Decode, text);
        EXPECT_EQ(outcome.result, 0) << text;
        EXPECT_EQ(outcome.text, bytes) << text;
    }
}

TEST(Base64, ReportsInputCutInsideAGroup)
{
    for (const char* text : {"TWF", "TWFuT", "TWFuTW", "TWFuTWE"}) {
        const Coded full = code(VYRMailBase64Decode, text);
        EXPECT_EQ(full.result, kVYRError_CorruptData) << text;
        EXPECT_FALSE(full.present);
        const Coded partial = code(VYRMailBase64DecodePartial, text);
        EXPECT_EQ(partial.result, kVYRError_CorruptData);
        EXPECT_TRUE(partial.present);
    }
    EXPECT_EQ(code(VYRMailBase64DecodePartial, "TWF").text, "M");
    EXPECT_EQ(code(VYRMailBase64DecodePartial, "TWFuTWE").text, "ManM");
}

TEST(Base64, TerminatesItsOutput)
{
    char* out = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VYRMailBase64Decode("TWFu", 4, &out, &length), 0);
    const Malloced<char> owner(out);
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(out, "Man");
}

TEST(Base64, RoundTripsAndAgreesWithAnIndependentDecoder)
{
    for (const std::string& bytes : samples()) {
        for (const Coder encoder : {base64Encode, base64EncodeLines}) {
            const std::string text = coded(encoder, bytes);
            EXPECT_EQ(coded(VYRMailBase64Decode, text), bytes);
            EXPECT_EQ(test::outputOf({"python3", "-c", kPythonBase64}, text), bytes);
        }
    }
    const std::string openssl = test::outputOf({"openssl", "base64", "-e"}, "any bytes\x80\xFF");
    EXPECT_EQ(coded(VYRMailBase64Decode, openssl), "any bytes\x80\xFF");
}

TEST(QuotedPrintable, DecodesEscapesAndDropsTrailingWhiteSpace)
{
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"a=20  \r\n", "a \r\n"},
        {"a =20\r\n", "a  \r\n"}, // the escape keeps the space before it
        {"soft=\r\nbreak", "softbreak"},
        {"caf=e9=C3=A9", "caf\xE9\xC3\xA9"},
        {"end   ", "end"},
        {"a b \t\r\nc d=\r\n e  ", "a b\r\nc d e"},
        {"tab\t\nx", "tab\nx"},
        {"a=", "a="},
        {"a=4", "a=4"},
        {"a=XYb", "a=XYb"},
        {"=\n", "=\n"},
        {std::string("nul=00", 6), std::string("nul\0", 4)},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(coded(VYRMailQuotedPrintableDecode, text), bytes) << text;
}

TEST(QuotedPrintable, EncodesWhatWouldNotSurviveTransport)
{
    const struct {
        std::string bytes, text;
    } cases[] = {
        {".", "=2E"},
        {"a\r\n.\r\nb", "a\r\n=2E\r\nb"},
        {"..", ".."},
        {"From here", "=46rom here"},
        {"x\r\nfrom here", "x\r\n=66rom here"},
        {"From", "From"},
        {"a \r\nb\t", "a=20\r\nb=09"},
        {"a b", "a b"},
        {"1=2\xE9", "1=3D2=E9"},
        {"cr\rlf\n", "cr=0Dlf=0A"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(coded(qpEncode, bytes), text) << bytes;

    const std::string letters = coded(qpEncode, std::string(100, 'x'));
    EXPECT_EQ(letters, std::string(75, 'x') + "=\r\n" + std::string(25, 'x'));
    const std::string escapes = coded(qpEncode, std::string(30, '\xFF'));
    EXPECT_EQ(escapes.find("=\r\n"), 75u);
}

TEST(QuotedPrintable, RoundTripsAndAgreesWithAnIndependentCoder)
{
    for (const std::string& bytes : samples()) {
        const std::string text = coded(qpEncode, bytes);
        for (size_t line = 0, end; line < text.size(); line = end + 2) {
            end = std::min(text.find("\r\n", line), text.size());
            EXPECT_LE(end - line, 76u);
        }
        EXPECT_EQ(coded(VYRMailQuotedPrintableDecode, text), bytes);
        EXPECT_EQ(test::outputOf({"python3", "-c", kPythonQpDecode}, text), bytes);
        const std::string theirs = test::outputOf({"python3", "-c", kPythonQpEncode}, bytes);
        EXPECT_EQ(coded(VYRMailQuotedPrintableDecode, theirs), bytes);
    }
}

TEST(QuotedPrintable, DropsBreaksInsideUtf8CharactersWhenAsked)
{
    const std::string text = "caf=C3\r\n=A9\r\n=C3=A9 x\r\n\xA9";
    EXPECT_EQ(coded(VYRMailQuotedPrintableDecodeForUTF8, text),
              "caf\xC3\r\n\xA9\r\n\xC3\xA9 x\r\n\xA9");
    ASSERT_EQ(VYRMailSetEsotericOptions("modified-qp-decoding-for-utf8=1"), 0);
    EXPECT_EQ(coded(VYRMailQuotedPrintableDecodeForUTF8, text), "caf\xC3\xA9\r\n\xC3\xA9 x\xA9");
    EXPECT_EQ(coded(VYRMailQuotedPrintableDecode, text), "caf\xC3\r\n\xA9\r\n\xC3\xA9 x\r\n\xA9");
    ASSERT_EQ(VYRMailSetEsotericOptions("modified-qp-decoding-for-utf8=0"), 0);
}

TEST(EncodedWords, DecodeToUtf8)
{
    const struct {
        const char *header, *text;
    } cases[] = {
        {"=?iso-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"=?utf-8?Q?Hello_?= =?utf-8?Q?World?=", "Hello World"},
        {"=?UTF-8?B?w6k=?= =?utf-8?b?w6k=?=", "\xC3\xA9\xC3\xA9"},
        {"=?utf-8?q?a?=  =?utf-8?q?b?=", "a  b"},
        {"Re: =?iso-8859-1?q?=E9t=E9?= ok", "Re: \xC3\xA9t\xC3\xA9 ok"},
        {"=?utf-8*en?Q?lang?=", "lang"},
        {"=?utf-8?Q?=3F=5F_?=", "?_ "},
        {"=?utf-8?Q?=?=", "="},
        {"a =?b", "a =?b"},
        {"=?utf-8?Q?x", "=?utf-8?Q?x"},
        {"=?us-ascii?Q?caf=E9?=", "caf"},
        {"", ""},
    };
    for (const auto& [header, text] : cases)
        EXPECT_EQ(decodedHeader(header), text) << header;
}

TEST(EncodedWords, ThatCannotBeDecodedAreWrittenBack)
{
    const struct {
        const char *header, *text;
    } cases[] = {
        {"=?utf-8?X?abc?=", "=?utf-8'X'abc?="},
        {"=?utf-8*de?X?abc?=", "=?utf-8*de'X'abc?="},
        {"=?utf-8?B?TWF?=", "=?utf-8'B'TWF?="},
        {"=?no-such-charset?Q?a?=", "=?no-such-charset'Q'a?="},
        {"=?utf-8//IGNORE?Q?a?=", "=?utf-8//IGNORE'Q'a?="},
        {"=?x?y =?utf-8?Q?ok?=", "=?x'y ='utf-8?Q?ok?="},
    };
    for (const auto& [header, text] : cases)
        EXPECT_EQ(decodedHeader(header), text) << header;
}

TEST(EncodedWords, AreCutIntoPieces)
{
    VYRMailRFC2047Iter* raw = nullptr;
    ASSERT_EQ(VYRMailNewRFC2047Iter("Re: =?utf-8*en?Q?a_b?= x", &raw), 0);
    const Owned<VYRMailRFC2047Iter, VYRMailFreeRFC2047Iter> iter(raw);
    struct Piece {
        const char *charset, *language, *encoding, *text;
    };
    std::vector<Piece> pieces;
    for (Piece piece; VYRMailRFC2047IterHasNext(iter.get());) {
        ASSERT_EQ(VYRMailRFC2047IterNext(iter.get(), &piece.charset, &piece.language,
                                         &piece.encoding, &piece.text),
                  0);
        pieces.push_back(piece);
        if (pieces.size() == 1) {
            EXPECT_STREQ(piece.text, "Re: "); // terminated until the next call
        }
    }
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].charset, nullptr);
    EXPECT_STREQ(pieces[1].charset, "utf-8");
    EXPECT_STREQ(pieces[1].language, "en");
    EXPECT_STREQ(pieces[1].encoding, "Q");
    EXPECT_STREQ(pieces[1].text, "a_b");
    EXPECT_STREQ(pieces[2].text, " x");
    EXPECT_EQ(pieces[2].encoding, nullptr);
    const char* text = "";
    EXPECT_EQ(VYRMailRFC2047IterNext(iter.get(), nullptr, nullptr, nullptr, &text), -11978);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(VYRMailRFC2047IterNext(nullptr, nullptr, nullptr, nullptr, &text), -11978);
}

TEST(EncodedWords, StayLinearOnManyUnclosedWords)
{
    std::string header;
    for (int i = 0; i < 200000; ++i)
        header += "=?a";
    EXPECT_EQ(decodedHeader(header.c_str()), header);
    std::string questions;
    for (int i = 0; i < 100000; ++i)
        questions += "=?a?b?c";
    EXPECT_EQ(decodedHeader(questions.c_str()), questions);
}

TEST(EncodedWords, NameTheirCharsets)
{
    const struct {
        const char* header;
        const char* charset;
        unsigned char mixed;
    } cases[] = {
        {"plain", nullptr, 0},
        {"=?UTF-8?B?w6k=?= and =?utf-8?Q?x?=", "UTF-8", 0},
        {"x =?iso-8859-1?Q?a?= =?utf-8?Q?x?=", "iso-8859-1", 1},
    };
    for (const auto& [header, charset, mixed] : cases) {
        char* found = reinterpret_cast<char*>(1);
        unsigned char isMixed = 7;
        EXPECT_EQ(VYRMailRFC2047GetCharset(header, &found, &isMixed), 0);
        const Malloced<char> owner(found);
        EXPECT_STREQ(found, charset);
        EXPECT_EQ(isMixed, mixed) << header;
    }
}

TEST(EncodedWords, EncodeTextThatIsNotPlainAscii)
{
    EXPECT_EQ(encodedHeader("plain text", nullptr), "plain text");
    EXPECT_EQ(encodedHeader("tab\there", "utf-8"), "=?utf-8?b?dGFiCWhlcmU=?=");
    EXPECT_EQ(encodedHeader("caf\xC3\xA9", nullptr), "=?UTF-8?b?Y2Fmw6k=?=");
    EXPECT_EQ(encodedHeader("caf\xC3\xA9", "iso-8859-1"), "=?iso-8859-1?b?Y2Fm6Q==?=");
    EXPECT_EQ(decodedHeader(encodedHeader("\xE3\x81\x82", "iso-2022-jp").c_str()), "\xE3\x81\x82");

    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(VYRMailRFC2047Encode("caf\xC3\xA9", &out, "us-ascii"),
              kVYRError_CharsetConversionFailed);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(VYRMailRFC2047Encode("caf\xC3\xA9", &out, "utf-8\r\nBcc: x"),
              kVYRError_CharsetConversionFailed);
    EXPECT_EQ(VYRMailRFC2047Decode(nullptr, &out), -12000);
}

TEST(TransferEncoding, IsChosenFromTheScan)
{
    const std::string tenth = std::string(90, 'a') + std::string(10, '\xE9');
    const std::string half = std::string(50, 'a') + std::string(50, '\xE9');
    const std::string longLine(1000, 'a');
    const struct {
        std::string body;
        const char* type;
        unsigned char strict;
        const char* current;
        const char* recommended;
    } cases[] = {
        {"plain", "text", 0, nullptr, "7BIT"},
        {"plain", "text", 0, "7bit", "7bit"},
        {tenth, "text", 0, "8BIT", "QUOTED-PRINTABLE"},
        {half, "text", 0, "8bit", "BASE64"},
        {half, "TEXT", 1, "binary", "QUOTED-PRINTABLE"},
        {half, "image", 0, "binary", "BASE64"},
        {half, nullptr, 0, nullptr, "BASE64"},
        {longLine, "text", 0, "7bit", "QUOTED-PRINTABLE"},
        {std::string(80, 'a'), "text", 1, "x-unknown", "QUOTED-PRINTABLE"},
        {std::string(80, 'a'), "text", 0, "x-unknown", "x-unknown"},
        {"plain", "text", 0, "8bit", "7BIT"},
    };
    for (const auto& [body, type, strict, current, recommended] : cases) {
        VYRMailBufferScan scan;
        ASSERT_EQ(VYRMailScanBuffer(body.data(), body.size(), &scan), 0);
        const char* out = nullptr;
        EXPECT_EQ(
            VYRMailGetBestTransferEncoding(&scan, type, "plain", "utf-8", 1, strict, current, &out),
            0);
        EXPECT_STREQ(out, recommended) << body.size() << ' ' << (current ? current : "-");
    }

    VYRMailBufferScan scan;
    ASSERT_EQ(VYRMailScanBuffer(half.data(), half.size(), &scan), 0);
    const char* current = "base64";
    const char* out = nullptr;
    EXPECT_EQ(VYRMailGetBestTransferEncoding(&scan, "image", "png", nullptr, 0, 0, current, &out),
              0);
    EXPECT_EQ(out, current);
    EXPECT_EQ(
        VYRMailGetBestTransferEncoding(nullptr, "text", "plain", nullptr, 0, 0, current, &out),
        -12000);
}

TEST(MediaTypes, FollowExtensions)
{
    const char* type = nullptr;
    const char* subtype = nullptr;
    EXPECT_EQ(VYRMailContentTypeForExtension(".PDF", &type, &subtype), 0);
    EXPECT_STREQ(type, "application");
    EXPECT_STREQ(subtype, "pdf");
    EXPECT_EQ(VYRMailContentTypeForExtension("ice", &type, &subtype), 0);
    EXPECT_STREQ(subtype, "x-cooltalk");
    EXPECT_NE(VYRMailContentTypeForExtension("..pdf", &type, &subtype), 0);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(subtype, nullptr);
    EXPECT_STREQ(VYRMailExtensionForContentType("Image", "JPEG"), "jpg");
    EXPECT_STREQ(VYRMailExtensionForContentType("audio", "x-pn-realaudio-plugin"), "rpm");
    EXPECT_EQ(VYRMailExtensionForContentType("image", "x-none"), nullptr);
}

TEST(Encodings, WriteTheirJournal)
{
    const test::Journal journal;
    code(VYRMailBase64Decode, "TWFu");
    code(qpEncode, "x=");
    const auto base64 = journal.named("Base64Decode");
    ASSERT_EQ(base64.size(), 1u);
    EXPECT_EQ(base64[0].values.at("read"), "4");
    EXPECT_EQ(base64[0].values.at("write"), "3");
    const auto qp = journal.named("QPEncode");
    ASSERT_EQ(qp.size(), 1u);
    EXPECT_EQ(qp[0].values.at("write"), "4");
}
