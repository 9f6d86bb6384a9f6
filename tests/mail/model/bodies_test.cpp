// Bodies in their forms, transfer encodings for transport, and charset conversion.

#include "tests/mail/model/model_support.h"

#include <vyr/mail/options.h>

#include <cstring>

using namespace VYR::test;

namespace {

// Parses small literal messages and checks what their bodies, transfer encodings and charsets
// become. This helper puts MIME-Version in front of the given headers and the blank line behind
// them, so headers must come without a final line break. Tests take the root with top(), go down
// with child(), and read a body raw, decoded or as UTF-8. The transport and charset calls change
// the model in place, and later checks in a test read the same parts again, so the order of calls
// matters.
MessageOwner leafMessage(const std::string& headers, const std::string& text)
{
    return parsedMessage("MIME-Version: 1.0\r\n" + headers + "\r\n\r\n" + text);
}

// A missing header gives an empty string, so a comparison fails cleanly instead of building a
// string from null. A header that is there but empty looks the same.
std::string headerValue(VYRMailPart* part, const char* name)
{
    const char* value = VYRMailPeekHeaderValue(VYRMailPeekPartHeaders(part), name);
    return value ? value : "";
}

} // namespace

TEST(Bodies, ComeInTheirForms)
{
    // "Q2Fm" decodes to "Caf" and "6Q==" to the single byte E9, which is e-acute in ISO-8859-1 and
    // becomes C3 A9 in UTF-8.
    MessageOwner latin = leafMessage("Content-Type: text/plain; charset=iso-8859-1\r\n"
                                     "Content-Transfer-Encoding: base64",
                                     "Q2Fm6Q==");
    VYRMailPart* part = top(latin.get());
    EXPECT_EQ(body(part), "Q2Fm6Q==");
    EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "Caf\xE9");
    EXPECT_EQ(body(part, kVYRMailPartData_DecodedUTF8), "Caf\xC3\xA9");
    // The decoded form is read a second time because the UTF-8 read in between must not replace
    // the bytes kept for it.
    EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "Caf\xE9");

    const char* data = nullptr;
    uint32_t length = 0;
    // The part is a leaf whose body was just read, so the refusal comes from the form number and
    // not from the part.
    EXPECT_EQ(VYRMailPeekPartData(part, 2, &data, &length), kVYRError_BadParams);
    EXPECT_EQ(VYRMailPeekPartData(part, 4, &data, &length), kVYRError_BadParams);
    MessageOwner sample = parsedMessage(sampleMessage());
    // The top part here is a container with children, and asking it for data is an error rather
    // than an empty body.
    EXPECT_EQ(VYRMailPeekPartData(top(sample.get()), 1, &data, &length), kVYRError_BadParams);
    // The body of a forwarded message is its whole text, starting with its own header lines.
    VYRMailPart* forwarded = child(top(sample.get()), 1);
    EXPECT_TRUE(body(forwarded, kVYRMailPartData_DecodedUTF8).starts_with("From: Dave"));

    MessageOwner empty = leafMessage("Content-Type: text/plain", "");
    EXPECT_EQ(body(top(empty.get()), kVYRMailPartData_DecodedUTF8), "");
    // Starts at 0, so the 1 checked below must have been stored by the call. The return value is
    // the error code, not the answer.
    unsigned char blank = 0;
    ASSERT_EQ(VYRMailIsPartAllWhitespace(top(empty.get()), &blank), 0);
    EXPECT_EQ(blank, 1);
}

TEST(Bodies, UUEncodedMessagesAreRecognised)
{
    // White space and an empty line may stand before "begin", but the mode needs its three digits:
    // 644 passes and 64 does not. The third body is a proper "begin 644 file.txt" line once
    // decoded, yet it is not recognised beneath base64, and neither is a begin line in HTML.
    const struct {
        const char* headers;
        const char* body;
        bool uuencoded;
    } cases[] = {
        {"Content-Type: text/plain", "  \r\nbegin 644 file.txt\r\nM9&%T80``\r\nend\r\n", true},
        {"Content-Type: text/plain", "begin 64 file.txt\r\n", false},
        {"Content-Type: text/plain\r\nContent-Transfer-Encoding: base64",
         "YmVnaW4gNjQ0IGZpbGUudHh0DQo=", false},
        {"Content-Type: text/html", "begin 644 file.txt\r\n", false},
    };
    for (const auto& [headers, text, uuencoded] : cases) {
        MessageOwner message = leafMessage(headers, text);
        EXPECT_EQ(VYRMailIsMessageUUEncoded(message.get()), uuencoded) << text;
    }
}

TEST(Transport, EachLeafGetsTheEncodingItsBytesNeed)
{
    using namespace std::string_literals;
    // The s suffix makes the last literals a std::string with its full length. As a plain char
    // pointer the text would end at the zero byte inside the image.
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable"
        "\r\n\r\nshort=20lines\r\n--b\r\nContent-Type: image/png\r\n\r\n\x89PNG\x00\xFF\r\n--b\r\n"
        "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
        "--b--\r\n"s);
    VYRMailPart* mixed = top(message.get());
    VYRMailAnnotation* annotation = VYRMailNewAnnotation();
    VYRMailSetAnnotationEncodingFormat(annotation, kVYRMailSecurityFormat_MIME);
    // The same annotation goes on a leaf and on its container, to see below that encoding the
    // message clears it from both.
    ASSERT_EQ(VYRMailAddPartAnnotation(child(mixed, 0), annotation), 0);
    ASSERT_EQ(VYRMailAddPartAnnotation(mixed, annotation), 0);
    VYRMailFreeAnnotation(annotation);
    // Taken before the encoding, so that the leaf that is already base64 can be compared with
    // itself byte for byte.
    const std::string pdf = partText(child(mixed, 2));

    ASSERT_EQ(VYRMailEncodeMessageForInternet(sharedContext(), message.get(), 0, 0, 0), 0);
    // Already quoted-printable, so the header keeps its spelling. The image came without an
    // encoding and holds a zero byte and bytes above 7F, so it gets BASE64.
    EXPECT_EQ(headerValue(child(mixed, 0), "Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_EQ(headerValue(child(mixed, 1), "Content-Transfer-Encoding"), "BASE64");
    // The bytes 89 50 4E become "iVBO" and 47 00 FF become "RwD/".
    EXPECT_EQ(body(child(mixed, 1)), "iVBORwD/");
    // The length 6 is given because the expected bytes contain a zero, at which the string would
    // otherwise stop.
    EXPECT_EQ(body(child(mixed, 1), kVYRMailPartData_Decoded), std::string("\x89PNG\x00\xFF", 6));
    EXPECT_EQ(partText(child(mixed, 2)), pdf);
    EXPECT_FALSE(VYRMailIsPartAnnotated(child(mixed, 0)));
    EXPECT_FALSE(VYRMailIsPartAnnotated(mixed));
}

TEST(Transport, FixCharsetAndTheMIMEVersionOfPlainMessages)
{
    // The body is pure ASCII. With the last argument 0 the declared charset stays as it is, and
    // with 1 it is narrowed to US-ASCII.
    for (const unsigned char fix : {0, 1}) {
        MessageOwner message = leafMessage("Content-Type: text/plain; charset=iso-8859-1", "ascii");
        ASSERT_EQ(VYRMailEncodeMessageForInternet(sharedContext(), message.get(), 0, 0, fix), 0);
        EXPECT_STREQ(VYRMailPeekPartCharset(top(message.get())), fix ? "US-ASCII" : "iso-8859-1");
    }
    // A MIME-Version with no content field beside it says nothing about the body, and the message
    // goes out as plain mail without it.
    MessageOwner plain = parsedMessage("Subject: s\r\nMIME-Version: 1.0\r\n\r\nbody\r\n");
    ASSERT_EQ(VYRMailEncodeMessageForInternet(sharedContext(), plain.get(), 0, 0, 0), 0);
    EXPECT_EQ(written(plain.get()), "Subject: s\r\n\r\nbody\r\n");
}

TEST(Transport, ASignedBodyIsNotReencoded)
{
    // The two E9 bytes have no transfer encoding declared. The signature covers these exact bytes,
    // headers included, so giving the part an encoding would break it.
    const std::string signedText = "Content-Type: text/plain\r\n\r\n\xE9t\xE9";
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/signed; boundary=s\r\n\r\n--s\r\n" +
        signedText + "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\nsig\r\n--s--\r\n");
    ASSERT_EQ(VYRMailEncodeMessageForInternet(sharedContext(), message.get(), 0, 0, 0), 0);
    EXPECT_EQ(partText(child(top(message.get()), 0)), signedText);
}

TEST(Transport, DecodingALeafLeavesOneBinarySection)
{
    MessageOwner message = leafMessage("Content-Type: text/plain; charset=utf-8\r\n"
                                       "Content-Transfer-Encoding: base64",
                                       "w6k=");
    VYRMailPart* part = top(message.get());
    // The leaf now has two base64 sections, each with its own padding. They have to be decoded one
    // by one, since "w6k=w6k=" is not a single valid base64 text.
    ASSERT_EQ(
        VYRMailAppendLeafPartDataCopy(sharedContext(), part, "w6k=", 4, 0, nullptr, nullptr, 1), 0);
    ASSERT_EQ(VYRMailDecodeLeafPart(sharedContext(), part), 0);
    // Each "w6k=" gives C3 A9, so the raw body is now the decoded text, twice.
    EXPECT_EQ(body(part), "\xC3\xA9\xC3\xA9");
    // The header has to change with the body, or a reader would decode the bytes a second time.
    EXPECT_EQ(headerValue(part, "Content-Transfer-Encoding"), "BINARY");
    // An image leaf without a transfer encoding is refused with BadParams.
    PartOwner image = parsedPart("Content-Type: image/png\r\n\r\nx");
    EXPECT_EQ(VYRMailDecodeLeafPart(sharedContext(), image.get()), kVYRError_BadParams);
}

TEST(Charsets, PartsConvertIntoTheTargetOrTheFirstThatFits)
{
    MessageOwner message = leafMessage("Content-Type: text/plain; charset=iso-8859-1", "caf\xE9");
    VYRMailPart* part = top(message.get());
    unsigned char changed = 0;
    // The byte E9 becomes C3 A9 and the charset parameter follows, so that header and body still
    // agree.
    ASSERT_EQ(VYRMailConvertPartCharset(sharedContext(), part, "utf-8", &changed), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(body(part), "caf\xC3\xA9");
    EXPECT_STREQ(VYRMailPeekPartCharset(part), "utf-8");

    // Adds the euro sign, three bytes in UTF-8, for which ISO-8859-1 has no code.
    ASSERT_EQ(VYRMailAppendLeafPartDataCopy(sharedContext(), part, "\xE2\x82\xAC", 3, 0, nullptr,
                                            nullptr, 1),
              0);
    ASSERT_EQ(VYRMailConvertPartCharset(sharedContext(), part, "iso-8859-1", &changed),
              kVYRError_CharsetConversionFailed);
    // The failed attempt must have left the part whole, as this conversion starts from it.
    // ISO-8859-15 has both characters: e-acute stays E9 and the euro is A4.
    ASSERT_EQ(VYRMailConvertPartCharset(sharedContext(), part, "iso-8859-15", &changed), 0);
    EXPECT_EQ(body(part), "caf\xE9\xA4");

    MessageOwner japanese =
        leafMessage("Content-Type: text/plain; charset=utf-8", "\xE6\x97\xA5\xE6\x9C\xAC");
    // ISO-2022-JP-2 is the wider set. These two kanji already fit plain ISO-2022-JP, and the part
    // is labelled with that narrower name.
    ASSERT_EQ(
        VYRMailConvertPartCharset(sharedContext(), top(japanese.get()), "iso-2022-jp-2", &changed),
        0);
    EXPECT_EQ(VYRMailPeekPartCharset(top(japanese.get())), std::string("iso-2022-jp"));
}

TEST(Charsets, ASCIITextIsConvertedIntoAWideCharsetByAnyName)
{
    // ASCII bytes are not valid as they stand in the UTF-16 and UTF-32 families, so relabelling
    // alone would spoil the text however the name is spelt. UTF-7 is here for the plus sign in the
    // body, which opens a shifted run there and must be written in another way.
    for (const char* target : {"UTF-16", "utf16", "UTF32", "UCS4", "csUnicode", "UTF-7"}) {
        MessageOwner message =
            leafMessage("Content-Type: text/plain; charset=us-ascii", "plain + text\r\n");
        VYRMailPart* part = top(message.get());
        unsigned char changed = 0;
        ASSERT_EQ(VYRMailConvertPartCharset(sharedContext(), part, target, &changed), 0) << target;
        // The label is the name exactly as the caller wrote it, not a canonical form of it.
        EXPECT_STREQ(VYRMailPeekPartCharset(part), target);
        EXPECT_EQ(body(part, kVYRMailPartData_DecodedUTF8), "plain + text\r\n") << target;
    }
}

TEST(Charsets, HomogenisingGivesTheInlineTextOneCharset)
{
    MessageOwner message = parsedMessage(
        "Subject: =?iso-8859-1?q?caf=E9?=\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\n\r\ncaf\xE9\r\n--a\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n<p>caf\xC3\xA9</p>\r\n--a--\r\n");
    // One part is ISO-8859-1 and the other UTF-8, so the first is converted to match the second.
    ASSERT_EQ(VYRMailHomogenizeMessageCharsets(sharedContext(), message.get()), 0);
    VYRMailPart* plain = child(top(message.get()), 0);
    EXPECT_STREQ(VYRMailPeekPartCharset(plain), "utf-8");
    EXPECT_EQ(body(plain), "caf\xC3\xA9");
    // The subject joins in: its E9 is now C3 A9, and "Y2Fmw6k=" is the base64 of the five bytes of
    // the word.
    EXPECT_STREQ(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message.get()), "Subject"),
                 "=?utf-8?b?Y2Fmw6k=?=");
}

TEST(Charsets, JapaneseTextThatReadersOfTheMainCharsetWouldMisreadFallsBackToUtf8)
{
    // The hiragana vu, which Shift-JIS mail can hold as JIS X 0213 and ISO-2022-JP cannot.
    MessageOwner message = parsedMessage(
        "Subject: =?shift_jis?b?gvI=?=\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=a\r\n\r\n--a\r\n"
        "Content-Type: text/plain; charset=shift_jis\r\n\r\n\x82\xF2\r\n--a\r\n"
        "Content-Type: text/plain; charset=iso-2022-jp\r\n\r\n\x1B$B\x24\x22\x1B(B\r\n--a--\r\n");
    // The base64 "gvI=" in the subject is the same pair 82 F2 as in the first part, so subject and
    // body both hold the letter that ISO-2022-JP lacks.
    ASSERT_EQ(VYRMailHomogenizeMessageCharsets(sharedContext(), message.get()), 0);
    VYRMailPart* vu = child(top(message.get()), 0);
    VYRMailPart* a = child(top(message.get()), 1);
    EXPECT_STREQ(VYRMailPeekPartCharset(vu), "UTF-8");
    EXPECT_EQ(body(vu), "\xE3\x82\x94");
    // This part would fit ISO-2022-JP on its own, but the message gets one charset, so it moves
    // along. Its JIS code 24 22 is U+3042, which is E3 81 82 in UTF-8.
    EXPECT_STREQ(VYRMailPeekPartCharset(a), "UTF-8");
    EXPECT_EQ(body(a), "\xE3\x81\x82");
    EXPECT_STREQ(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message.get()), "Subject"),
                 "=?UTF-8?b?44KU?=");
}

TEST(Charsets, EightBitTextDeclaredASCIIIsRepaired)
{
    // E9 is e-acute in Windows-1252, while 81 has no character there. The repair keeps the first
    // byte and puts a question mark for the second.
    MessageOwner message = leafMessage("Content-Type: text/plain; charset=us-ascii", "caf\xE9\x81");
    VYRMailPart* part = top(message.get());
    ASSERT_EQ(VYRMailFixPartCharsetAssumeWindows1252(sharedContext(), part), 0);
    EXPECT_STREQ(VYRMailPeekPartCharset(part), "WINDOWS-1252");
    EXPECT_EQ(body(part), "caf\xE9?");
    EXPECT_EQ(body(part, kVYRMailPartData_DecodedUTF8), "caf\xC3\xA9?");

    // The same repair problem with bytes that form valid UTF-8. The first run leaves the wrong
    // label alone, because no default charset is set.
    MessageOwner utf8 = leafMessage("Content-Type: text/plain; charset=us-ascii", "caf\xC3\xA9");
    ASSERT_EQ(VYRMailHomogenizeMessageCharsets(sharedContext(), utf8.get()), 0);
    EXPECT_STREQ(VYRMailPeekPartCharset(top(utf8.get())), "us-ascii");
    // With a default charset set, the label is corrected. The result is UTF-8 and not the
    // ISO-8859-1 named here, since C3 A9 reads as UTF-8.
    ASSERT_EQ(VYRMailSetEsotericOptions("default-charset='iso-8859-1'"), 0);
    ASSERT_EQ(VYRMailHomogenizeMessageCharsets(sharedContext(), utf8.get()), 0);
    // The option is set without a context or message, so it is put back at once to keep it from
    // acting on the tests that follow.
    ASSERT_EQ(VYRMailSetEsotericOptions("default-charset=none"), 0);
    EXPECT_STREQ(VYRMailPeekPartCharset(top(utf8.get())), "UTF-8");
    EXPECT_EQ(body(top(utf8.get())), "caf\xC3\xA9");
}

TEST(Charsets, SectionsInOtherCharsetsJoinThePartsOrTheFirstThatFits)
{
    // The part is ISO-8859-1 and the added section UTF-8. E-acute fits the part's own charset and
    // becomes E9, with the label unchanged. The euro needs ISO-8859-15, where it is A4. The kanji
    // fits neither, so all goes to UTF-8 and the E9 that was there before becomes C3 A9.
    const struct {
        const char* added;
        const char* charset;
        const char* body;
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9", "iso-8859-1", "caf\xE9\xE9t\xE9"},
        {"\xE2\x82\xAC", "ISO-8859-15", "caf\xE9\xA4"},
        {"\xE6\x97\xA5", "UTF-8", "caf\xC3\xA9\xE6\x97\xA5"},
    };
    for (const auto& [added, charset, expected] : cases) {
        MessageOwner message =
            leafMessage("Content-Type: text/plain; charset=iso-8859-1", "caf\xE9");
        VYRMailPart* part = top(message.get());
        ASSERT_EQ(VYRMailAppendLeafPartDataCopy(sharedContext(), part, added,
                                                static_cast<uint32_t>(std::strlen(added)), 0,
                                                "utf-8", nullptr, 1),
                  0);
        unsigned char changed = 0;
        // A null target leaves the choice of charset to the call.
        ASSERT_EQ(VYRMailConvertPartCharset(sharedContext(), part, nullptr, &changed), 0) << added;
        // Set in the first case too, where the charset name stays the same but the sections were
        // brought into one charset.
        EXPECT_EQ(changed, 1);
        EXPECT_STREQ(VYRMailPeekPartCharset(part), charset) << added;
        EXPECT_EQ(body(part), expected) << added;
    }
}

TEST(Charsets, HTMLDeclaresTheCharsetItIsIn)
{
    MessageOwner message =
        leafMessage("Content-Type: text/html; charset=iso-8859-1",
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=iso-8859-1\"></head><body>caf\xE9</body></html>");
    VYRMailPart* part = top(message.get());
    unsigned char changed = 0;
    ASSERT_EQ(VYRMailConvertPartCharset(sharedContext(), part, "utf-8", &changed), 0);
    // The charset inside the meta element has to follow the conversion, or a reader that goes by
    // it would show C3 A9 as two characters.
    EXPECT_NE(body(part).find("charset=utf-8"), std::string::npos);
    EXPECT_NE(body(part).find("caf\xC3\xA9"), std::string::npos);

    // A declared charset is read from the body once the part exists, and an empty one is none.
    MessageOwner declared = leafMessage("Content-Type: text/plain",
                                        "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                        "charset=koi8-r\">x");
    VYRMailPart* html = top(declared.get());
    // The part was built as text/plain, where the meta element is just text. Turned into HTML
    // without a charset argument, it takes the one its body declares.
    ASSERT_EQ(VYRMailSetPartContentTypeHeader(sharedContext(), html, "text", "html", nullptr,
                                              nullptr, nullptr),
              0);
    EXPECT_STREQ(VYRMailPeekPartCharset(html), "koi8-r");
    MessageOwner empty = leafMessage("Content-Type: text/plain",
                                     "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                     "charset=\">x");
    ASSERT_EQ(VYRMailSetPartContentTypeHeader(sharedContext(), top(empty.get()), "text", "html",
                                              nullptr, nullptr, nullptr),
              0);
    // ISO-8859-1 is what HTML falls back to when no charset is found.
    EXPECT_STREQ(VYRMailPeekPartCharset(top(empty.get())), "ISO-8859-1");
}

TEST(Bodies, AnHTMLLeafWithoutCharsetReadsWhole)
{
    const std::string html = "<html><head><meta charset=\"utf-8\"></head><body>caf\xC3\xA9</body>"
                             "</html>";
    // The same HTML is placed as the root and as a child of a multipart, so both ways of building
    // a leaf are covered.
    MessageOwner alone = leafMessage("Content-Type: text/html", html);
    MessageOwner inside = parsedMessage("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                        "boundary=\"m\"\r\n\r\n--m\r\nContent-Type: text/html\r\n"
                                        "\r\n" +
                                        html + "\r\n--m--\r\n");
    for (VYRMailPart* part : {top(alone.get()), child(top(inside.get()), 0)}) {
        ASSERT_NE(part, nullptr);
        SCOPED_TRACE(part == top(alone.get()));
        // While it is built its body cannot be read, so no declared charset is found.
        EXPECT_STREQ(VYRMailPeekPartCharset(part), "ISO-8859-1");
        // Read first in each form, so that no other read fills the body in.
        EXPECT_EQ(body(part, kVYRMailPartData_Decoded), html);
    }
    // No transfer encoding is declared, so raw and decoded are the same bytes. The line break
    // before the closing delimiter belongs to the delimiter and not to the body.
    EXPECT_EQ(body(child(top(inside.get()), 0), kVYRMailPartData_Raw), html);
}
