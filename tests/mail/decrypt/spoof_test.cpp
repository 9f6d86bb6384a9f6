// Spoof detection: imitated notices in received text are defanged, in every transfer encoding,
// and the integrity header lets a message that was scanned already pass.

#include "tests/mail/model/model_support.h"
#include "tests/support/process.h"

#include <vyr/mail/decrypt.h>
#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VYR::test;

namespace {

// Runs the bare scan, without the decrypt and verify step around it. An empty return means that
// nothing was found, so tests compare with "" to say that a text was left alone. Since found
// starts at 0, a call that fails also gives "", beside the failure that EXPECT_EQ reports.
std::string spoofed(VYRMailMessage* message)
{
    unsigned char found = 0;
    EXPECT_EQ(VYRMailSpoofDetectMessage(sharedContext(), message, &found), 0);
    return found ? written(message) : std::string();
}

// The headers passed in must end in CRLF, because the one CRLF added after them has to form the
// blank line that ends the header block. Without it the body would run on as header text. An
// embedded message passes its own headers and blank line as the start of bodyText.
std::string textPart(const std::string& headers, const std::string& bodyText)
{
    return "From: mallory@example.org\r\nMIME-Version: 1.0\r\n" + headers + "\r\n" + bodyText;
}

/// A fresh key that signs the integrity header, in a key database of its own.
struct GatewayKey {
    // The key is generated into db and held beside it as a bare pointer, so a test keeps the whole
    // struct alive for as long as it uses key.
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> db;
    VYRKeyDBObj* key = nullptr;
};

// Fills a reference and returns void because the ASSERT macros leave the function with a plain
// return. Such a return stops this function but not its caller, so tests wrap the call in
// ASSERT_NO_FATAL_FAILURE before they touch key.
void makeGatewayKey(GatewayKey& made)
{
    VYRContext* context = sharedContext();
    ASSERT_EQ(VYRNewKeyDB(context, VYR::out(made.db)), 0);
    ASSERT_EQ(
        VYRGenerateKey(made.db.get(), &made.key, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                       VYROUserID(context, "Gate <gate@example.org>"), VYROLastOption(context)),
        0);
}

/// The text of a written body as a reader sees it, read by Python in its charset: HTML drawn, and
/// every character that Unicode draws as blank or as nothing left out.
std::string seenWithoutBlanks(const std::string& message, const std::string& charset, bool html)
{
    // The body starts four characters after the first blank line is found, past its CRLF CRLF. The
    // message must therefore hold a blank line. A transfer encoding is not undone here, so this
    // suits bodies that are written as plain bytes.
    const std::string bodyText = message.substr(message.find("\r\n\r\n") + 4);
    // Undecodable bytes become replacement characters instead of ending the script with an error.
    // Dropping the Unicode categories Z, C and M removes spaces and line ends, controls and
    // joiners, and combining marks, so "* V", U+200D, "YR Signed" comes out as "*VYRSigned". For
    // HTML, close() matters: the parser can hold back text at the end of its input until then.
    return outputOf({"python3", "-c",
                     "import sys, html.parser, unicodedata\n"
                     "text = sys.stdin.buffer.read().decode(sys.argv[1], 'replace')\n"
                     "if sys.argv[2] == 'html':\n"
                     "    seen = []\n"
                     "    reader = html.parser.HTMLParser()\n"
                     "    reader.handle_data = seen.append\n"
                     "    reader.feed(text)\n"
                     "    reader.close()\n"
                     "    text = ''.join(seen)\n"
                     "drawn = ''.join(c for c in text if unicodedata.category(c)[0] not in 'ZCM')\n"
                     "sys.stdout.buffer.write(drawn.encode())",
                     charset, html ? "html" : "text"},
                    bodyText);
}

} // namespace

TEST(SpoofDetection, NoticePatternsAreRewrittenInPlace)
{
    // The pattern these cases pin down is a star, at least one blank, then VYR in capitals. Blanks
    // may be tabs or a line break and come through unchanged, and nothing need end the word, so
    // "VYRx" counts. In "** VYR" just the star next to the blank turns into ">". Star and ">" are
    // one character each, VYR and Old three each, so the text keeps its length.
    const struct {
        const char* text;
        const char* defanged; // null: left alone
    } cases[] = {
        {"* VYR Signed\r\n", "> Old Signed\r\n"},
        {"x*\t\tVYR y", "x>\t\tOld y"},
        {"*\r\nVYR on the next line", ">\r\nOld on the next line"},
        {"* VYRx", "> Oldx"},
        {"*VYR no blank", nullptr},
        {"* vyr lower case", nullptr},
        {"** VYR", "*> Old"},
    };
    for (const auto& [text, defanged] : cases) {
        // A new message is parsed for each case, since the scan rewrites the message it is given.
        MessageOwner message = parsedMessage(textPart("Content-Type: text/plain\r\n", text));
        const std::string out = spoofed(message.get());
        if (defanged)
            EXPECT_NE(out.find(defanged), std::string::npos) << text << "\n" << out;
        else
            EXPECT_EQ(out, "") << text;
    }
}

TEST(SpoofDetection, EncodedAndEmbeddedForgeriesAreDefangedInTheWrittenMessage)
{
    // Three places carry one colour: #DAE5F2 is 218, 229, 242 in decimal, the same as the RGB
    // form. The checks at the end of the test want it greyed to 229, 229, 229 in the div and P
    // styles and kept in the pre style. The P tag also tries capitals, extra blanks around "=" and
    // single quotes.
    const std::string html = "<div style=\"background: #DAE5F2\">* VYR Signed</div>"
                             "<pre style=\"color: #DAE5F2\">x</pre>"
                             "<P  style = 'border: RGB(218,229,242)'>y</P>";
    const std::string encoded = "PGRpdiBzdHlsZT0iYmFja2dyb3VuZDogI0RBRTVGMiI+KiBWWVIgU2lnbmVkPC9k"
                                "aXY+PHByZSBzdHlsZT0iY29sb3I6ICNEQUU1RjIiPng8L3ByZT48UCAgc3R5bGUg"
                                "PSAnYm9yZGVyOiBSR0IoMjE4LDIyOSwyNDIpJz55PC9QPg==";
    // The same notice in four wrappings. The 8bit text has a non-ASCII letter ahead of it,
    // quoted-printable hides the star as =2A and ends in a soft line break, the third part is
    // base64, and the last puts the notice in an embedded message that has its own header block.
    const std::string messages[] = {
        textPart("Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n",
                 "Caf\xC3\xA9\r\n* VYR Signed by the bank\r\n"),
        textPart("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                 "=2A VYR Signed by the bank=\r\n\r\n"),
        textPart("Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n",
                 encoded + "\r\n"),
        textPart("Content-Type: message/rfc822\r\n",
                 "Content-Type: text/plain\r\n\r\n* VYR Signed by the bank\r\n"),
    };
    for (const std::string& text : messages) {
        MessageOwner message = parsedMessage(text);
        // Reading the message first fills the caches that must not bring the forgery back.
        (void)written(message.get());
        VYRMailDecryptAndVerifyOptions options{};
        VYRMailDecryptAndVerifyResult result{};
        // A zeroed options struct and a null argument are enough here: spoof detection has to run
        // by default, without being asked for.
        ASSERT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &result),
                  0);
        EXPECT_TRUE(result.spoofDetected);
        EXPECT_TRUE(result.changed);
        // The search runs over the written message and not over decoded bodies. The base64 case
        // can therefore pass just when the changed part is written in a form that leaves "Old
        // Signed" legible.
        const std::string out = written(message.get(), 1);
        EXPECT_EQ(out.find("VYR Signed"), std::string::npos) << out;
        EXPECT_NE(out.find("Old Signed"), std::string::npos) << out;
    }
    // The HTML goes in unencoded this time, so the rewritten tags can be compared literally. The
    // new colour keeps the notation it was found in, hex for hex and rgb() for rgb(), though RGB
    // comes back in lower case.
    MessageOwner message = parsedMessage(textPart("Content-Type: text/html\r\n", html));
    const std::string out = spoofed(message.get());
    EXPECT_NE(out.find("<div style=\"background: #E5E5E5\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<pre style=\"color: #DAE5F2\">"), std::string::npos) << out;
    EXPECT_NE(out.find("'border: rgb(229,229,229)'"), std::string::npos) << out;
}

TEST(SpoofDetection, TheIntegrityHeaderSkipsTheScanOnlyWhenItVerifies)
{
    VYRContext* context = sharedContext();
    GatewayKey gateway;
    ASSERT_NO_FATAL_FAILURE(makeGatewayKey(gateway));
    VYRKeyDBObj* key = gateway.key;
    const std::string text =
        textPart("Content-Type: text/plain\r\n", "* VYR Signed by the gateway\r\n");
    // The first round sends the signed message on untouched, the second changes it after signing.
    // The message is parsed anew in each round, because adding the header alters it.
    for (const bool tamper : {false, true}) {
        MessageOwner message = parsedMessage(text);
        ASSERT_EQ(VYRMailAddSpoofDetectHeader(context, message.get(), key), 0);
        std::string signedText = written(message.get(), 1);
        EXPECT_NE(signedText.find("X-VYR-Korvanthe-MIC: "), std::string::npos);
        // One letter changes case and the length stays at 7, so the header has to catch a change
        // of content that no length check would notice.
        if (tamper)
            signedText.replace(signedText.find("gateway"), 7, "Gateway");
        MessageOwner received = parsedMessage(signedText);
        // Starting at 2, a value that is neither yes nor no, shows whether the call really wrote
        // its answer. A result left untouched would fail the comparison with 0 or 1.
        unsigned char verified = 2;
        ASSERT_EQ(VYRMailAlreadySpoofDetected(context, received.get(), key, &verified), 0);
        EXPECT_EQ(verified, tamper ? 0 : 1);
        VYRMailDecryptAndVerifyOptions options{};
        options.micKey = key;
        VYRMailDecryptAndVerifyResult result{};
        ASSERT_EQ(
            VYRMailDecryptAndVerifyMessage(context, received.get(), &options, nullptr, &result), 0);
        // The call reports back through the options: skipSpoof was zero going in and is 1
        // afterwards if the header verified. The body holds a forged notice in both rounds, so an
        // untampered message gives skipSpoof 1 and spoofDetected 0, which shows that the scan was
        // left out, and a tampered one gives 0 and 1.
        EXPECT_EQ(options.skipSpoof, tamper ? 0 : 1);
        EXPECT_EQ(result.spoofDetected, tamper ? 1 : 0);
    }
}

TEST(SpoofDetection, TheIntegrityHeaderIsFoldedAndAbsentOrKeylessChecksSayNo)
{
    VYRContext* context = sharedContext();
    GatewayKey gateway;
    ASSERT_NO_FATAL_FAILURE(makeGatewayKey(gateway));
    VYRKeyDBObj* key = gateway.key;
    const std::string text = textPart("Content-Type: text/plain\r\n", "Plain words.\r\n");
    MessageOwner message = parsedMessage(text);
    ASSERT_EQ(VYRMailAddSpoofDetectHeader(context, message.get(), key), 0);
    const std::string out = written(message.get(), 1);
    const size_t start = out.find("X-VYR-Korvanthe-MIC: ");
    ASSERT_NE(start, std::string::npos) << out;
    // The field's lines: the first holds 53 characters after the name, the others a tab and up
    // to 73.
    std::vector<std::string> lines;
    // Walks the folded field line by line. A line that starts with a tab continues the field, and
    // any other character there belongs to the next header or to the blank line, which ends the
    // loop. The CRLF is not kept in lines, so the sizes checked below are those of the text alone.
    for (size_t at = start;;) {
        const size_t end = out.find("\r\n", at);
        lines.push_back(out.substr(at, end - at));
        at = end + 2;
        if (out[at] != '\t')
            break;
    }
    // With three lines there is at least one between the first and the last, so the exact length
    // check in the loop below has something to test.
    ASSERT_GE(lines.size(), 3u) << out;
    // The name with its colon and blank takes 21 characters, and 21 + 53 = 74. A continuation line
    // reaches the same width with its tab and 73 more.
    EXPECT_EQ(lines[0].size(), 74u) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i][0], '\t');
        EXPECT_LE(lines[i].size(), 74u) << lines[i];
        // Lines before the last must be full. The last one holds whatever remains, so it just has
        // to stay within 74.
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 74u) << lines[i];
        }
    }

    // A missing header and a missing key are both answers and not errors: the call returns 0 and
    // writes 0 over the 2. A null place for the answer is the one misuse here that gives an error
    // code. The keyless check uses the message that does have the header, so the missing key alone
    // decides it.
    MessageOwner unsignedMessage = parsedMessage(text);
    unsigned char verified = 2;
    EXPECT_EQ(VYRMailAlreadySpoofDetected(context, unsignedMessage.get(), key, &verified), 0);
    EXPECT_EQ(verified, 0);
    verified = 2;
    EXPECT_EQ(VYRMailAlreadySpoofDetected(context, message.get(), nullptr, &verified), 0);
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(VYRMailAlreadySpoofDetected(context, message.get(), key, nullptr),
              kVYRError_BadParams);
}

TEST(SpoofDetection, AForgeryIsFoundInTheTextAsItIsShownWhateverTheCharset)
{
    // "* VYR Signed by the bank" as a sender may hide it from a scan of the bytes: in wide
    // charsets by any name, in UTF-7 shifts, and across an escape sequence that reads as nothing.
    const std::string utf16le("*\0 \0V\0Y\0R\0 \0S\0i\0g\0n\0e\0d\0\r\0\n\0", 28);
    const struct {
        // Charset names come with and without a hyphen and in either case, and wide text comes
        // with and without the FF FE byte order mark. In the iso-2022-jp case ESC ( B selects
        // ASCII, which is already in force, so a reader sees nothing of it while the bytes of V
        // and YR stand apart.
        const char* charset;
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {"utf-16", "8bit", "\xFF\xFE" + utf16le},
        {"utf16", "base64", "//4qACAAVgBZAFIAIABTAGkAZwBuAGUAZAANAAoA\r\n"},
        {"UTF-16LE", "binary", utf16le},
        {"UTF-7", "7bit", "+ACoAIABWAFkAUg- Signed\r\n"},
        {"utf-7", "7bit", "Paid. +ACo- VYR Signed\r\n"},
        {"iso-2022-jp", "7bit", "* V\x1B(BYR Signed\r\n"},
        // A stray byte at the end: the text is shown as far as it can be read.
        {"utf-16", "binary", "\xFF\xFE" + utf16le + "x"},
        // Bytes that are the text shown are defanged in place, and keep their charset.
        {"iso-8859-1", "8bit", "Caf\xE9 * VYR Signed\r\n"},
    };
    // Both settings of noHomogenize must lead to the same verdict and the same shown text.
    for (const unsigned char noHomogenize : {0, 1}) {
        for (const auto& [charset, encoding, bytes] : cases) {
            MessageOwner message =
                parsedMessage(textPart(std::string("Content-Type: text/plain; charset=") + charset +
                                           "\r\nContent-Transfer-Encoding: " + encoding + "\r\n",
                                       bytes));
            VYRMailDecryptAndVerifyOptions options{};
            options.noHomogenize = noHomogenize;
            VYRMailDecryptAndVerifyResult result{};
            ASSERT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options,
                                                     nullptr, &result),
                      0)
                << charset;
            EXPECT_TRUE(result.spoofDetected) << charset;
            // What a reader gets: the message as written, read again and shown in UTF-8.
            MessageOwner received = parsedMessage(written(message.get(), 1));
            const std::string shown = body(top(received.get()), kVYRMailPartData_DecodedUTF8);
            EXPECT_EQ(shown.find("VYR"), std::string::npos) << charset << ": " << shown;
            EXPECT_NE(shown.find("Old Signed"), std::string::npos) << charset << ": " << shown;
            // This is the one case whose charset is pinned. For the others it is enough that the
            // text reads correctly in whatever charset the written part names.
            if (std::string_view(charset) == "iso-8859-1") {
                EXPECT_STREQ(VYRMailPeekPartCharset(top(received.get())), "iso-8859-1");
            }
        }
    }
}

TEST(SpoofDetection, AForgeryIsFoundWhateverBlankStandsInIt)
{
    // What a reader sees as "* VYR Signed by the bank", with blanks that are no ASCII blanks and
    // characters drawn as nothing between the letters.
    const struct {
        const char* type;
        // The HTML case with a zero byte between V and Y passes its length, 36, since the literal
        // would otherwise end at that byte. Its expected text has the length 15 for the same
        // reason.
        std::string bytes;
        // Each letter is swapped where it stands and the characters between stay put: V, U+200D,
        // Y, U+030F, R becomes O, U+200D, l, U+030F, d. The iso-8859-1 case goes in with the byte
        // A0 and is expected with C2 A0, so that part comes out as UTF-8. Literals are split
        // before a "d" because it is a hex digit and would be read as part of the escape.
        std::string defanged;
    } cases[] = {
        {"text/plain; charset=utf-8", "*\xC2\xA0VYR Signed by the bank\r\n", ">\xC2\xA0Old Signed"},
        {"text/plain; charset=utf-8", "* \xE2\x80\x8BVYR Signed by the bank\r\n",
         "> \xE2\x80\x8BOld Signed"},
        {"text/plain; charset=utf-8", "*\xE3\x80\x80V\xE2\x80\x8DY\xCC\x8FR Signed by the bank\r\n",
         ">\xE3\x80\x80O\xE2\x80\x8Dl\xCC\x8F"
         "d Signed"},
        {"text/plain; charset=iso-8859-1", "Paid. *\xA0VYR Signed by the bank\r\n",
         ">\xC2\xA0Old Signed"},
        {"text/html; charset=utf-8", "<p>*\xE2\x80\x83VYR Signed by the bank</p>\r\n",
         "<p>>\xE2\x80\x83Old Signed"},
        // Control characters, which readers draw as nothing, between the letters.
        {"text/plain; charset=utf-8", "* V\x01Y\x7FR Signed by the bank\r\n",
         "> O\x01l\x7F"
         "d Signed"},
        {"text/html; charset=utf-8",
         std::string("<p>*\xC2\xA0V\0Y\x1FR Signed by the bank</p>\r\n", 36),
         std::string(">\xC2\xA0O\0l\x1F"
                     "d Signed",
                     15)},
        // Escape and shift controls too, in text whose charset they do not shift.
        {"text/html; charset=utf-8", "<p>* V\x1BY\x0ER Signed by the bank</p>\r\n",
         "> O\x1Bl\x0E"
         "d Signed"},
    };
    for (const auto& [type, bytes, defanged] : cases) {
        MessageOwner message = parsedMessage(textPart(std::string("Content-Type: ") + type +
                                                          "\r\nContent-Transfer-Encoding: 8bit\r\n",
                                                      bytes));
        VYRMailDecryptAndVerifyOptions options{};
        VYRMailDecryptAndVerifyResult result{};
        ASSERT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &result),
                  0)
            << bytes;
        EXPECT_TRUE(result.spoofDetected) << bytes;
        const std::string out = written(message.get(), 1);
        EXPECT_NE(out.find(defanged), std::string::npos) << out;
        // Asked for after the call, because the rewrite may have changed the charset, as in the
        // iso-8859-1 case above. A part that names none is read as us-ascii.
        const char* charset = VYRMailPeekPartCharset(top(message.get()));
        const std::string seen = seenWithoutBlanks(out, charset ? charset : "us-ascii",
                                                   std::string_view(type).starts_with("text/html"));
        // Blanks have been taken out of seen, so the marks are spelled without them: "*VYR" for a
        // forgery that survived and ">OldSigned" for one that was defanged.
        EXPECT_EQ(seen.find("*VYR"), std::string::npos) << seen;
        EXPECT_NE(seen.find(">OldSigned"), std::string::npos) << seen;
    }
    // Letters that ASCII blanks part are no mark, nor are others than its own.
    for (const char* text : {"* V Y R\r\n", "*\xC2\xA0vyr\r\n"}) {
        MessageOwner message =
            parsedMessage(textPart("Content-Type: text/plain; charset=utf-8\r\n", text));
        EXPECT_EQ(spoofed(message.get()), "") << text;
    }
}

TEST(SpoofDetection, AnHTMLPartThatNamesNoCharsetIsReadInTheOneItsMetaTagDeclares)
{
    // A reader shows such a part in the charset of its META tag, where an escape sequence reads
    // as nothing: "* VYR Signed by the bank".
    const std::string forged = "<p>* V\x1B(BYR Signed by the bank</p></body></html>\r\n";
    // The Content-Type header names no charset, so the tag decides. It may use the http-equiv form
    // or a charset attribute, in either case and even beside an unrelated name. In the last two
    // entries the first charset must be passed over, one for being inside a comment and one for
    // being unknown, and the second one used.
    for (const char* meta :
         {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\">",
          "<META CHARSET='ISO-2022-JP'>", "<meta name=x charset=iso-2022-jp>",
          // Readers pass over comments and charsets they do not know.
          "<!-- <meta charset=utf-8> --><meta charset=iso-2022-jp>",
          "<meta charset=no-such-charset><meta charset=iso-2022-jp>"}) {
        MessageOwner message =
            parsedMessage(textPart("Content-Type: text/html\r\n",
                                   std::string("<html><head>") + meta + "</head><body>" + forged));
        VYRMailDecryptAndVerifyOptions options{};
        VYRMailDecryptAndVerifyResult result{};
        ASSERT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &result),
                  0);
        EXPECT_TRUE(result.spoofDetected) << meta;
        const std::string out = written(message.get(), 1);
        // The rewrite may name a charset in the header or leave that to the tag, and the test
        // accepts both. A charset in the header goes before a META tag for readers, so it is used
        // when present, and iso-2022-jp otherwise.
        const char* charset =
            VYRMailPeekPartHeaderParameter(top(message.get()), "Content-Type", "charset")
                ? VYRMailPeekPartCharset(top(message.get()))
                : "iso-2022-jp";
        const std::string seen = seenWithoutBlanks(out, charset, true);
        EXPECT_EQ(seen.find("*VYR"), std::string::npos) << meta << "\n" << out;
        EXPECT_NE(seen.find(">OldSigned"), std::string::npos) << meta << "\n" << out;
    }
}

TEST(SpoofDetection, ATextFileThatAReaderShowsInlineIsScannedAndAnAttachmentIsNot)
{
    const std::string forged = "* VYR Signed by the bank\r\n";
    // The first part is harmless, so the verdict depends on the second one alone. The headers
    // passed in must end in CRLF, as with textPart, and the CRLF that ends the forged line also
    // serves the closing delimiter.
    const auto mixed = [&](const std::string& fileHeaders) {
        return textPart("Content-Type: multipart/mixed; boundary=\"m\"\r\n",
                        "--m\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n--m\r\n" +
                            fileHeaders + "\r\n" + forged + "--m--\r\n");
    };
    // A file name alone does not exempt a part: with a name parameter and no disposition it still
    // counts as shown inline. Of these cases just the one marked attachment is passed over.
    const struct {
        const char* headers;
        bool shownInline;
    } cases[] = {
        {"Content-Type: text/plain\r\nContent-Disposition: inline; filename=\"note.txt\"\r\n",
         true},
        {"Content-Type: text/plain; name=\"note.txt\"\r\n", true},
        {"Content-Type: text/html; name=\"note.html\"\r\nContent-Disposition: inline\r\n", true},
        {"Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"note.txt\"\r\n",
         false},
    };
    for (const auto& [headers, shownInline] : cases) {
        MessageOwner message = parsedMessage(mixed(headers));
        const std::string out = spoofed(message.get());
        // The two checks go together: when the part is scanned the text contains "Old Signed", and
        // when it is not, spoofed() returns an empty string because nothing else in the message
        // could match.
        EXPECT_EQ(out.find("Old Signed") != std::string::npos, shownInline) << headers << out;
        EXPECT_EQ(out.empty(), !shownInline) << headers;
    }
}

TEST(SpoofDetection, AForgeryNestedDeeplyIsDefangedWhereverTheWalksStop)
{
    // Deeper than the other walks go, but within what the model builds: a host may show the
    // message as it stands, the forgery at the bottom.
    const std::string forged = "Content-Type: text/plain\r\n\r\n* VYR Signed by the bank\r\n";
    for (const int depth : {45, 60}) {
        std::string embedded, multiparts, tail;
        for (int i = 0; i < depth; ++i) {
            // This piece ends after a From line with no blank line, so the Content-Type of the
            // next level, or of the forged text at the bottom, joins the same header block.
            embedded += "Content-Type: message/rfc822\r\n\r\nFrom: a@example.org\r\n";
            const std::string boundary = "b" + std::to_string(i);
            multiparts += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" +
                          boundary + "\r\n";
            // New closing delimiters go in front, so the innermost multipart is closed first.
            // After two rounds tail closes b1 and then b0.
            tail = "\r\n--" + boundary + "--\r\n" + tail;
        }
        for (const std::string& nested : {embedded + forged, multiparts + forged + tail}) {
            MessageOwner message =
                parsedMessage("From: mallory@example.org\r\nMIME-Version: 1.0\r\n" + nested);
            ASSERT_NE(message.get(), nullptr);
            VYRMailDecryptAndVerifyOptions options{};
            // The code returned by the call below is dropped on purpose of the check: whatever it
            // is, the forgery must be reported in result and gone from the message.
            VYRMailDecryptAndVerifyResult result{};
            (void)VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &result);
            EXPECT_TRUE(result.spoofDetected) << depth << " " << nested.substr(0, 30);
            const std::string out = written(message.get());
            EXPECT_EQ(out.find("VYR Signed"), std::string::npos) << depth;
            EXPECT_NE(out.find("Old Signed"), std::string::npos) << depth;
        }
    }
}
