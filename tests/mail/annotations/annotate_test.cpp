// Annotating messages: notices written into plain, enriched, HTML and RTF text, bodies added to
// hold them, the gathered form, and trailers.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "tests/support/context.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/options.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using AnnotationOwner = std::unique_ptr<VYRMailAnnotation, decltype(&VYRMailFreeAnnotation)>;
using MessageOwner = std::unique_ptr<VYRMailMessage, decltype(&VYRMailDeleteMessage)>;

// Tests share one context, so a setting that outlives a single test, such as a mail option or the
// RTF writer, has to be put back by the test that changed it.
VYRContext* context()
{
    return VYR::test::sharedContext();
}

// Builds a signature that counts as good: the key is known, its validity is 3, and the check
// succeeded. Tests spoil a single field, such as keyRevoked, to get a problem case. The user ID
// and key ID must stay in step with kSignerLines, which spells out the footer they produce.
AnnotationOwner signature()
{
    AnnotationOwner annotation{VYRMailNewAnnotation(), &VYRMailFreeAnnotation};
    annotation->encodingFormat = kVYRMailSecurityFormat_MIME;
    annotation->isSigned = annotation->knownKey = annotation->checked = annotation->verified = true;
    annotation->keyValidity = 3;
    std::strcpy(annotation->keyIDString, "0x12345678");
    // The name is a heap copy because the annotation owns it; the tests replace it with reset() in
    // the same way.
    annotation->sigUserIDName.reset(strdup("Ann Example <ann@example.com>"));
    return annotation;
}

// Passes text.size() rather than relying on a terminator, so bodies with NUL bytes, such as the
// UTF-16 ones, arrive whole. EXPECT is used because an ASSERT cannot return from a function that
// has a result.
MessageOwner parse(const std::string& text)
{
    VYRMailMessage* message = nullptr;
    EXPECT_EQ(VYRMailNewMessageFromData(context(), text.data(), static_cast<uint32_t>(text.size()),
                                        nullptr, 1, &message),
              kVYRError_NoErr);
    return {message, &VYRMailDeleteMessage};
}

// Fetches the top part afresh on each call. Annotating can put a new multipart at the top, so a
// pointer taken before annotate() may no longer be the top part afterwards.
VYRMailPart* top(const MessageOwner& message)
{
    return VYRMailPeekMessageTopPart(message.get());
}

// Gives a leaf several stretches of text, each with its own annotation; a null annotation marks
// text without protection. The first entry replaces what was parsed and the later ones are
// appended, so the order of the list is the order in the body.
void setSections(VYRMailPart* part,
                 const std::vector<std::pair<std::string, const VYRMailAnnotation*>>& sections)
{
    bool first = true;
    for (const auto& [text, annotation] : sections) {
        auto call = first ? VYRMailSetLeafPartDataCopy : VYRMailAppendLeafPartDataCopy;
        // A failed ASSERT leaves this helper alone, not the test that called it; the test goes on
        // with the sections written so far.
        ASSERT_EQ(call(context(), part, text.data(), static_cast<uint32_t>(text.size()), 0, "utf-8",
                       annotation, 1),
                  kVYRError_NoErr);
        first = false;
    }
}

std::string body(VYRMailPart* part)
{
    const char* data = nullptr;
    uint32_t length = 0;
    // Raw: a part that received notices is in 8bit.
    EXPECT_EQ(VYRMailPeekPartData(part, kVYRMailPartData_Raw, &data, &length), kVYRError_NoErr);
    // A part may have no data at all, and a std::string must not be built from a null pointer, so
    // that case becomes an empty string.
    return data ? std::string(data, length) : std::string();
}

// Starts from the library's defaults and sets just the mode and mainBodyOnly. The result code is
// returned unchecked so that each test decides how to treat it.
int32_t annotate(const MessageOwner& message, uint32_t mode, unsigned char mainBodyOnly = 0)
{
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = mode;
    options.mainBodyOnly = mainBodyOnly;
    return VYRMailAnnotateMessage(context(), message.get(), &options);
}

/// The top part's body of a message once a good signature's full notices are put into it.
std::string signedInFull(const std::string& text)
{
    auto message = parse(text);
    auto good = signature();
    EXPECT_EQ(VYRMailSetPartAnnotation(top(message), good.get()), kVYRError_NoErr);
    EXPECT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    return body(top(message));
}

// The body is "x\r\n", which is what a test sees again when no notice was written.
const std::string kPlainMessage = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nx\r\n";
// The footer lines for signature() in plain text. HTML and enriched tests spell theirs out, since
// escaping and line ends differ there.
const std::string kSignerLines = "* Ann Example <ann@example.com>\r\n* 0x12345678\r\n";

/// Sets a mail option for the life of the object.
class OptionSetting {
public:
    // old_ is read in the initializer list, before the body overwrites the option; reading it
    // later would save the new value. The options are a global array, so a value left behind would
    // change the tests that run next.
    OptionSetting(int index, intptr_t value) : index_(index), old_(gVYRMailEsotericOptions[index])
    {
        gVYRMailEsotericOptions[index] = value;
    }
    // Runs on an early return from a failed ASSERT too, which a reset at the end of the test would
    // not.
    ~OptionSetting() { gVYRMailEsotericOptions[index_] = old_; }

private:
    int index_;
    intptr_t old_;
};

} // namespace

// The base64 text "Ym9keQ0K" is "body\r\n". Finding it readable in the raw data shows that the
// transfer encoding was undone before the notices were put around it.
TEST(AnnotateMessage, SignedPlainBody)
{
    auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nYm9keQ0K\r\n");
    auto good = signature();
    ASSERT_EQ(VYRMailSetPartAnnotation(top(message), good.get()), kVYRError_NoErr);
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    // One blank line separates the header from the text and another separates the text from the
    // signer lines.
    EXPECT_EQ(body(top(message)), "* VYR Signed\r\n\r\nbody\r\n\r\n" + kSignerLines);
    // Once its notices are written, the part no longer counts as annotated.
    EXPECT_FALSE(VYRMailIsPartAnnotated(top(message)));
}

// A good signature is no problem, so the problems-only mode leaves the body as untouched as mode 0
// does. A revoked key is one: the same mode then writes the full frame, and the key ID line gains
// " - Revoked".
TEST(AnnotateMessage, NothingForModeZeroOrProblemsOnlyWithAGoodSignature)
{
    for (const uint32_t mode : {0u, uint32_t(kVYRqelAnnotationType_ProblemsOnly)}) {
        auto message = parse(kPlainMessage);
        auto good = signature();
        ASSERT_EQ(VYRMailSetPartAnnotation(top(message), good.get()), kVYRError_NoErr);
        ASSERT_EQ(annotate(message, mode), kVYRError_NoErr);
        EXPECT_EQ(body(top(message)), "x\r\n") << mode;
    }
    auto message = parse(kPlainMessage);
    auto revoked = signature();
    revoked->keyRevoked = true;
    ASSERT_EQ(VYRMailSetPartAnnotation(top(message), revoked.get()), kVYRError_NoErr);
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_ProblemsOnly), kVYRError_NoErr);
    EXPECT_EQ(body(top(message)), "* VYR Signed by a revoked key\r\n\r\nx\r\n\r\n"
                                  "* Ann Example <ann@example.com>\r\n* 0x12345678 - Revoked\r\n");
}

// Compares whole bodies, so a blank line too many or too few fails. With the option at 1 the
// unsigned stretches carry no notice and "after" follows the signer lines directly; at 0 each
// stretch is headed "VYR Unprotected", with a blank line before the second heading.
TEST(AnnotateMessage, SignedTextBetweenUnsignedTextIsFramedExactly)
{
    auto good = signature();
    const struct {
        intptr_t span;
        std::string expected;
    } cases[] = {
        {1, "before\r\n\r\n* VYR Signed\r\n\r\nsigned\r\n\r\n" + kSignerLines + "after\r\n"},
        {0, "* VYR Unprotected\r\n\r\nbefore\r\n\r\n* VYR Signed\r\n\r\nsigned\r\n\r\n" +
                kSignerLines + "\r\n* VYR Unprotected\r\n\r\nafter\r\n"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that the option is restored before the next case sets its
        // own value.
        const OptionSetting span(kVYRMailEsotericOption_SpanAnnotations, c.span);
        auto message = parse(kPlainMessage);
        setSections(top(message),
                    {{"before\r\n", nullptr}, {"signed\r\n", good.get()}, {"after\r\n", nullptr}});
        ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
        EXPECT_EQ(body(top(message)), c.expected) << "span " << c.span;
    }
}

// In enriched text a literal "<" is written as "<<", and a single line break is read as a space
// while n breaks in a row show as n - 1. So the signer's address starts with "<<", and each footer
// line ends in two breaks to show as one.
TEST(AnnotateMessage, EnrichedTextIsEscaped)
{
    const std::string annotated =
        signedInFull("MIME-Version: 1.0\r\nContent-Type: text/enriched\r\n\r\nx\r\n");
    EXPECT_EQ(annotated, "* VYR Signed\r\n\r\n\r\nx\r\n\r\n\r\n"
                         "* Ann Example <<ann@example.com>\r\n\r\n* 0x12345678\r\n\r\n");
}

// HTML ignores the case of tag names, so the spelling can tell the boxes apart for a search:
// "<DiV" opens the header, "<DIv" the box around the text and "<dIV" the footer. Changing the case
// in the writer would break these searches though a browser would show the same page.
TEST(AnnotateMessage, HTMLNoticesFrameTheBody)
{
    const std::string html =
        signedInFull("MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                     "<html><body>text</body></html>");
    const size_t header = html.find("<DiV style='background: #DAE5F2;");
    const size_t box = html.find("<DIv style='border-style: solid; border-width: 1 2 1 2; "
                                 "border-color: #C3D4E5; padding: 1.2em 1.2em 1.2em 1.4em'>\r\n"
                                 "text</DIv>");
    const size_t footer = html.find("<dIV style='background: #DAE5F2;");
    EXPECT_TRUE(html.starts_with("<html><body><DiV")) << html;
    EXPECT_NE(html.find("* VYR Signed<BR>\r\n</DiV>"), std::string::npos) << html;
    // The angle brackets of the address must come out as entities, or a browser would take the
    // address for a tag and hide it.
    EXPECT_NE(html.find("* Ann Example &lt;ann@example.com&gt;<BR>\r\n"), std::string::npos);
    // A user ID too wide for the box is broken inside it rather than run out of the frame.
    EXPECT_NE(html.find("#C3D4E5; word-wrap: break-word'>\r\n* VYR Signed<BR>"), std::string::npos);
    EXPECT_NE(html.find("#C3D4E5; word-wrap: break-word'>\r\n* Ann Example"), std::string::npos);
    // A failed find gives npos, the largest size_t. A missing header or box fails the chain by
    // itself, but a missing footer would satisfy "box < footer", so it is checked separately.
    EXPECT_TRUE(header < box && box < footer && footer != std::string::npos) << html;
    // The footer goes inside the body element, just before its end tag, not after the document.
    EXPECT_TRUE(html.ends_with("</dIV>&nbsp;</body></html>")) << html;
}

// With no body tags to insert at, the header goes to the very start of the text and the footer to
// the very end.
TEST(AnnotateMessage, HTMLNoticesFrameADocumentWithoutABodyElement)
{
    const std::string html =
        signedInFull("MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                     "text only");
    EXPECT_TRUE(html.starts_with("<DiV")) << html;
    EXPECT_NE(html.find("1.4em'>\r\ntext only</DIv>"), std::string::npos) << html;
    EXPECT_TRUE(html.ends_with("</dIV>&nbsp;")) << html;
}

// Three sections with the same signature form one run with a single header and footer. The border
// widths are top, right, bottom, left: the first box "1 2 0 2" has no bottom edge, the middle "0 2
// 0 2" neither top nor bottom, and the last "0 2 1 2" no top, so together they look like one
// frame.
TEST(AnnotateMessage, AnHTMLRunFramesEachOfItsSections)
{
    const OptionSetting span(kVYRMailEsotericOption_SpanHTMLAnnotations, 1);
    auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\nx");
    auto good = signature();
    setSections(
        top(message),
        {{"<p>one</p>", good.get()}, {"<p>two</p>", good.get()}, {"<p>three</p>", good.get()}});
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    const std::string html = body(top(message));
    // Carried from one search to the next, so the three boxes must appear in this order.
    // Restarting at the previous match does no harm, as each set of widths is different.
    size_t at = 0;
    for (const char* widths : {"1 2 0 2", "0 2 0 2", "0 2 1 2"}) {
        at = html.find(std::string("border-width: ") + widths + "; border-color: #C3D4E5; padding",
                       at);
        ASSERT_NE(at, std::string::npos) << widths << html;
    }
    // The first and last occurrence being the same means that the run has no second header; the
    // next line checks the footer likewise.
    EXPECT_EQ(html.find("<DiV"), html.rfind("<DiV")) << html;
    EXPECT_EQ(html.find("<dIV"), html.rfind("<dIV")) << html;
}

// ESC $ B switches to JIS X 0208, where the bytes 0x24 0x22 are the hiragana U+3042, and ESC ( B
// switches back to ASCII. In the second message the last shift stays open up to the notice: 2
// bytes of the character and 21 of "</title></head><body>" make 23, an odd count.
TEST(AnnotateMessage, AnHTMLNoticeInJISTextStartsInTheInitialState)
{
    // A head back in ASCII takes the notice as it is; a head that leaves the reader in JIS X
    // 0208, here with an odd count of bytes that a reader pairs with the escape after them, is
    // brought into UTF-8, where the notice reads as written.
    const std::string inASCII =
        signedInFull("MIME-Version: 1.0\r\nContent-Type: text/html; charset=iso-2022-jp\r\n\r\n"
                     "<html><head><title>\x1B$B$\"\x1B(B</title></head><body>text</body></html>");
    EXPECT_NE(inASCII.find("<body><DiV"), std::string::npos) << inASCII;
    EXPECT_NE(inASCII.find("\x1B$B$\"\x1B(B"), std::string::npos) << inASCII;

    const std::string shifted = signedInFull(
        "MIME-Version: 1.0\r\nContent-Type: text/html; charset=iso-2022-jp\r\n\r\n"
        "<html><head><title>\x1B$B$\"\x1B(B\x1B$B$\"</title></head><body>text</body></html>");
    // No escape byte may remain, since the whole part has to be converted and not just the notice.
    // The character was there twice, so its UTF-8 form E3 81 82 is expected twice in a row.
    EXPECT_EQ(shifted.find('\x1B'), std::string::npos) << shifted;
    EXPECT_NE(shifted.find("\xE3\x81\x82\xE3\x81\x82"), std::string::npos) << shifted;
    EXPECT_NE(shifted.find("\r\n* VYR Signed<BR>"), std::string::npos) << shifted;
}

// The part stays in ISO 8859-1. A name that fits is written in its bytes, so U+00EB becomes 0xEB.
// The euro sign, U+20AC, has no place there, and then the whole name uses references: &#235; for
// U+00EB as well as &#8364; for the euro.
TEST(AnnotateMessage, HTMLNoticesTakeTheCharsetOfTheirPartOrReferences)
{
    const struct {
        const char* signer;
        const char* written;
    } cases[] = {
        {"Zo\xC3\xAB <zoe@example.com>", "* Zo\xEB &lt;zoe@example.com&gt;<BR>"},
        {"Zo\xC3\xAB \xE2\x82\xAC <zoe@example.com>",
         "* Zo&#235; &#8364; &lt;zoe@example.com&gt;<BR>"},
    };
    for (const auto& [signer, written] : cases) {
        auto message =
            parse("MIME-Version: 1.0\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n"
                  "<html><body>caf\xE9</body></html>");
        auto good = signature();
        good->sigUserIDName.reset(strdup(signer));
        ASSERT_EQ(VYRMailSetPartAnnotation(top(message), good.get()), kVYRError_NoErr);
        ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
        const std::string html = body(top(message));
        EXPECT_NE(html.find(written), std::string::npos) << html;
        // The body's own 0xE9 byte must survive; had the part been converted to UTF-8 it would be
        // C3 A9.
        EXPECT_NE(html.find("caf\xE9"), std::string::npos) << html;
    }
}

TEST(AnnotateMessage, RTFGoesThroughTheHostWriter)
{
    auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/rtf\r\n\r\n{\\rtf1 x}");
    auto good = signature();
    ASSERT_EQ(VYRMailSetPartAnnotation(top(message), good.get()), kVYRError_NoErr);
    // Static, because the writer is a lambda without captures and can reach just static variables.
    static std::string seen;
    VYRMailAnnotateSetRTFAnnotationProc(
        [](const char* header, const char* footer, const char* rtf, size_t length, char** out,
           size_t* outLength, void*) {
            // The RTF comes with a length, so it is copied by that length rather than up to a
            // terminator. The result is a malloc'd string that passes to the caller; the test does
            // not free it.
            seen = std::string(header) + "|" + std::string(rtf, length) + "|" + footer;
            *out = strdup("{\\rtf1 new}");
            *outLength = std::strlen(*out);
            return int32_t(0);
        },
        nullptr);
    const int32_t result = annotate(message, kVYRqelAnnotationType_Full);
    // The writer is removed before the assertions, so a failure that ends the test early cannot
    // leave it installed for later tests.
    VYRMailAnnotateSetRTFAnnotationProc(nullptr, nullptr);
    ASSERT_EQ(result, kVYRError_NoErr);
    // Header and footer reach the writer as plain text with CRLF line ends; turning them into RTF
    // is the writer's work.
    EXPECT_EQ(seen, "* VYR Signed\r\n\r\n|{\\rtf1 x}|\r\n\r\n" + kSignerLines);
    // RTF is no body that can carry notices itself: a text body is added in front.
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(message), 1)), "{\\rtf1 new}");

    // Without a writer the RTF stays as it was.
    auto untouched = parse("MIME-Version: 1.0\r\nContent-Type: text/rtf\r\n\r\n{\\rtf1 x}");
    // The same signature is used again, so the missing writer is what differs between the two
    // messages.
    ASSERT_EQ(VYRMailSetPartAnnotation(top(untouched), good.get()), kVYRError_NoErr);
    ASSERT_EQ(annotate(untouched, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(untouched), 1)), "{\\rtf1 x}");
}

// An attachment has no text to write into. Normally the message is therefore turned into a
// multipart/mixed with a new text part first, which names the file, and the attachment second.
// With mainBodyOnly set no body is added and the top part stays a leaf.
TEST(AnnotateMessage, ASignedAttachmentAloneGetsABodyForItsNotice)
{
    for (const unsigned char mainBodyOnly : {0, 1}) {
        auto message = parse("MIME-Version: 1.0\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\ndata\r\n");
        auto good = signature();
        ASSERT_EQ(VYRMailSetPartAnnotation(top(message), good.get()), kVYRError_NoErr);
        ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Compact, mainBodyOnly), kVYRError_NoErr);
        if (mainBodyOnly) {
            EXPECT_TRUE(VYRMailIsPartLeaf(top(message)));
            continue;
        }
        ASSERT_TRUE(VYRMailIsPartMultipartMixed(top(message)));
        ASSERT_EQ(VYRMailGetPartMultipartCount(top(message)), 2u);
        const std::string text = body(VYRMailPeekPartMultipartSubPart(top(message), 0));
        EXPECT_NE(text.find("* a.bin\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("* VYR Signed"), std::string::npos) << text;
    }
}

// Adding 0x10 to the type asks for the gathered form. No header is put before "signed" and nothing
// stands between the sections; one footer after all the text then lists the signed group with its
// signer, followed by the unprotected group.
TEST(AnnotateMessage, GatheredFormWritesOneFooter)
{
    auto good = signature();
    auto message = parse(kPlainMessage);
    setSections(top(message), {{"signed\r\n", good.get()}, {"after\r\n", nullptr}});
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full | 0x10), kVYRError_NoErr);
    EXPECT_EQ(body(top(message)), "signed\r\nafter\r\n\r\n* VYR Signed\r\n" + kSignerLines +
                                      "\r\n* VYR Unprotected\r\n");
}

// Each body form takes the trailer in its own way. The plain text gets a blank line before it,
// while the HTML gets an escaped box before "</body>". The third part is text/plain too, but its
// attachment disposition keeps the trailer out of it.
TEST(AddTrailer, PlainAndHTMLAlternatives)
{
    auto message = parse("MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                         "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                         "<body>html</body>\r\n"
                         "--b\r\nContent-Type: text/plain\r\n"
                         "Content-Disposition: attachment; filename=\"t.txt\"\r\n\r\nfile\r\n"
                         "--b--\r\n");
    const std::string text = "Sent <safely>";
    ASSERT_EQ(VYRMailAddTrailerToMessage(context(), message.get(), text.data(),
                                         static_cast<uint32_t>(text.size()), nullptr, 0),
              kVYRError_NoErr);
    // The parsed text is just "plain", as the line break before a boundary belongs to the
    // boundary. Both breaks before the trailer were added with it.
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(message), 0)), "plain\r\n\r\nSent <safely>");
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(message), 1)),
              "<body>html<dIv>Sent &lt;safely&gt;</dIv>&nbsp;</body>");
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(message), 2)), "file");
    EXPECT_EQ(VYRMailAddTrailerToMessage(context(), nullptr, "x", 1, nullptr, 0),
              kVYRError_BadParams);
}

TEST(AddTrailer, WideCharsetPartsTakeItInUTF8)
{
    // "hi" and "<b>hi</b>" in UTF-16LE, labelled without the hyphen.
    const std::string plain("\xFF\xFEh\0i\0", 6);
    const std::string html("\xFF\xFE<\0b\0>\0h\0i\0<\0/\0b\0>\0", 20);
    // The HTML goes in without its first two bytes: the label UTF16LE already states the byte
    // order, so it is sent without a mark.
    auto message = parse("MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain; charset=utf16\r\n\r\n" +
                         plain + "\r\n--b\r\nContent-Type: text/html; charset=UTF16LE\r\n\r\n" +
                         html.substr(2) + "\r\n--b--\r\n");
    ASSERT_EQ(VYRMailAddTrailerToMessage(context(), message.get(), "Sent", 4, nullptr, 0),
              kVYRError_NoErr);
    // Reading the parts as UTF-8 shows both the text and the trailer, with no byte order mark left
    // in front.
    const char* expected[] = {"hi\r\n\r\nSent", "<b>hi</b><dIv>Sent</dIv>&nbsp;"};
    for (uint32_t i = 0; i < 2; ++i) {
        const char* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(VYRMailPeekPartData(VYRMailPeekPartMultipartSubPart(top(message), i),
                                      kVYRMailPartData_DecodedUTF8, &data, &length),
                  kVYRError_NoErr);
        EXPECT_EQ(std::string(data, length), expected[i]) << i;
    }
}

TEST(AnnotateMessage, WideCharsetPartsBecomeUTF8First)
{
    // "hi\r\n" in UTF-16LE with a byte order mark, and in charsets by every name a sender may
    // give them, in the bytes that the converter writes for that name.
    const std::string utf16("\xFF\xFEh\0i\0\r\0\n\0", 10);
    // A stray byte at the end is left out, and the notices are written all the same.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"utf-16", utf16}, {"ucs2", utf16}, {"UTF-16", utf16 + "x"}};
    // These names go through the library's own converter, so the bytes match what it understands
    // by each name, including its choice of byte order.
    for (const char* charset : {"utf16", "UTF16LE", "utf32", "UCS4", "csUnicode", "UTF-7"}) {
        char* bytes = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(VYRMailConvertCharacters("UTF-8", charset, "hi\r\n", 4, &bytes, &length, 0),
                  kVYRError_NoErr)
            << charset;
        // Copied by length before the buffer is freed, as the wide forms contain NUL bytes.
        cases.emplace_back(charset, std::string(bytes, length));
        std::free(bytes);
    }
    for (const auto& [charset, text] : cases) {
        auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + charset +
                             "\r\n\r\n" + text);
        auto good = signature();
        // Sets the same bytes again straight on the part, together with the charset and the
        // signature, so the test starts from exactly this data however the parser treated the
        // body.
        ASSERT_EQ(VYRMailSetLeafPartDataCopy(context(), top(message), text.data(),
                                             static_cast<uint32_t>(text.size()), 0, charset.c_str(),
                                             good.get(), 1),
                  kVYRError_NoErr);
        ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
        const char* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(VYRMailPeekPartData(top(message), kVYRMailPartData_DecodedUTF8, &data, &length),
                  kVYRError_NoErr);
        // Whatever the charset, the outcome is the same text, with the line break of "hi\r\n"
        // counted once.
        EXPECT_EQ(std::string(data, length), "* VYR Signed\r\n\r\nhi\r\n\r\n" + kSignerLines)
            << charset;
    }
}

TEST(AnnotateMessage, OnlyTheLowBitsOfTheModeAreTheType)
{
    // Mode 10 is the compact type: the hidden attachment is named below the signer lines.
    auto message = parse("MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                         "--b\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Disposition: attachment; filename=\"a\tb.bin\"\r\n\r\n"
                         "data\r\n--b--\r\n");
    auto good = signature();
    // The signature is set on the multipart and so covers the text and the attachment together;
    // there is no "Unprotected" group in the result.
    ASSERT_EQ(VYRMailSetPartAnnotation(message->topPart.get(), good.get()), kVYRError_NoErr);
    // 10 does not contain the 0x10 bit of the gathered form, so the header still stands above the
    // body.
    ASSERT_EQ(annotate(message, 10), kVYRError_NoErr);
    // The file name comes directly before the signer lines, and the tab in it is written as a
    // space. The parsed "body" had no line break of its own; its line is completed before the
    // blank one.
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(message), 0)),
              "* VYR Signed\r\n\r\nbody\r\n\r\n* a b.bin\r\n" + kSignerLines);
}

// Here just the text is signed. The attachment forms a group of its own, so its name goes under a
// separate "Unprotected" heading after the signer lines, where it cannot be read as covered by the
// signature.
TEST(AnnotateMessage, AnUnsignedAttachmentIsNamedBelowTheSignedBody)
{
    auto message = parse("MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                         "--b\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
                         "data\r\n--b--\r\n");
    auto good = signature();
    setSections(VYRMailPeekPartMultipartSubPart(top(message), 0), {{"body\r\n", good.get()}});
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(message), 0)),
              "* VYR Signed\r\n\r\nbody\r\n\r\n" + kSignerLines +
                  "\r\n* VYR Unprotected\r\n* a.bin\r\n");
}

TEST(AnnotateMessage, GatheredFormInHTMLBoxesEverySection)
{
    const OptionSetting spanHTML(kVYRMailEsotericOption_SpanHTMLAnnotations, 1);
    auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\nx");
    auto good = signature();
    // An expired key makes this a warning rather than a good signature, which selects the colours
    // looked for below.
    good->keyExpired = true;
    setSections(top(message), {{"<p>one</p>", good.get()}, {"<p>two</p>", nullptr}});
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full | 0x10), kVYRError_NoErr);
    const std::string html = body(top(message));
    // Two text boxes in the colour of a warning, one footer box after the last, no header box.
    EXPECT_EQ(html.find("<DiV"), std::string::npos) << html;
    // Counts the boxes by their border colour and padding. Both the signed and the unsigned
    // section must have one in the warning colour.
    size_t boxes = 0;
    for (size_t at = html.find("border-color: #E5CFC3; padding: 1.2em"); at != std::string::npos;
         at = html.find("border-color: #E5CFC3; padding: 1.2em", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2u) << html;
    const size_t footer = html.find("<dIV style='background: #F2E2DA;");
    // A missing footer would be npos and pass this comparison, but the next search then starts at
    // npos, finds nothing and fails.
    EXPECT_GT(footer, html.find("<p>two</p>")) << html;
    EXPECT_NE(html.find("* VYR Signed by an expired key<BR>", footer), std::string::npos) << html;
}

namespace {

/// A hostile message of `count` text parts, text/plain and text/html by turns, and what signs
/// them: every part signed at a time of its own (each a group and a visible set of its own), or
/// all by one signature beside as many unsigned attachments.
struct ManyParts {
    std::string text;
    std::vector<AnnotationOwner> signatures;
};

// Parts with an even index are plain and those with an odd index are HTML. Signing times are 1000
// apart, 1000 for the first and 2000 for the second, which keeps the signatures distinct.
// signatures[i] belongs to part i, and annotatedSize() relies on that.
ManyParts separatelySigned(size_t count)
{
    ManyParts made{"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"};
    for (size_t i = 0; i < count; ++i) {
        made.text += i % 2 ? "--b\r\nContent-Type: text/html\r\n\r\nx\r\n"
                           : "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
        made.signatures.push_back(signature());
        made.signatures.back()->creationTime = static_cast<uint32_t>(1000 + 1000 * i);
    }
    made.text += "--b--\r\n";
    return made;
}

// Half of the parts are signed texts and half are attachments, so count should be even: 5 would
// give 4 parts but 5 signature entries.
ManyParts signedBesideAttachments(size_t count)
{
    ManyParts made = separatelySigned(count / 2);
    // Cuts off the 7 bytes of the closing boundary, since parts added after it would lie outside
    // the multipart.
    made.text.resize(made.text.size() - std::strlen("--b--\r\n"));
    for (size_t i = 0; i < count / 2; ++i)
        made.text += "--b\r\nContent-Type: application/octet-stream\r\n"
                     "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nx\r\n";
    made.text += "--b--\r\n";
    // One common time turns the separate signatures into a single one.
    for (auto& annotation : made.signatures)
        annotation->creationTime = 1000;
    // Null entries stand for the unsigned attachments, so that the list keeps one entry for each
    // part.
    while (made.signatures.size() < count)
        made.signatures.emplace_back(nullptr, &VYRMailFreeAnnotation);
    return made;
}

/// The size of the message once annotated, and of the message as it came.
std::pair<size_t, size_t> annotatedSize(const ManyParts& made)
{
    // Parts are found by index before annotating; null entries are skipped and leave their part
    // unprotected. The size is that of the whole message written out, so notices and any added
    // parts are all counted.
    auto message = parse(made.text);
    for (size_t i = 0; i < made.signatures.size(); ++i) {
        VYRMailPart* part = VYRMailPeekPartMultipartSubPart(top(message), static_cast<uint32_t>(i));
        if (made.signatures[i]) {
            EXPECT_EQ(VYRMailSetPartAnnotation(part, made.signatures[i].get()), kVYRError_NoErr);
        }
    }
    EXPECT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    VYRIOVec* iov = VYRNewIOVec();
    EXPECT_EQ(VYRMailAppendMessageToIOVec(iov, message.get(), 0, 0), kVYRError_NoErr);
    const void* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRIOVecPeekData(iov, &data, &length), kVYRError_NoErr);
    // The length has already been copied out, and the data pointer is not used after this.
    VYRFreeIOVec(iov);
    return {length, made.text.size()};
}

} // namespace

TEST(AnnotateMessage, NoticesGrowWithTheMessageAloneWhateverItsGroupsAndSets)
{
    const struct {
        const char* what;
        ManyParts (*build)(size_t);
    } shapes[] = {
        {"each part signed at its own time", separatelySigned},
        {"one signature beside unsigned attachments", signedBesideAttachments},
    };
    for (const auto& [what, build] : shapes) {
        const auto [half, halfInput] = annotatedSize(build(1024));
        // Twice the parts may give at most 2.1 times the output, leaving a little room above plain
        // doubling. The 40-fold limit comes to about 2.9 MB for 73 KB of input.
        const auto [whole, input] = annotatedSize(build(2048));
        // About 73 KB of parts: the notices double with the parts, and stay a small multiple.
        EXPECT_LT(whole, 2.1 * half) << what;
        EXPECT_LT(whole, 40 * input) << what << ": " << input << " bytes in";
    }
}

TEST(AnnotateMessage, ANoticeNamesAFewOtherGroupsAndHiddenPartsAndCountsTheRest)
{
    // Six text parts, each signed at its own time: a notice speaks for four other groups. The
    // last signer's key is revoked: the notices that only count it are red all the same.
    ManyParts groups = separatelySigned(6);
    // The last of the six, so it is the one that the first parts' notices leave out by name.
    groups.signatures[5]->keyRevoked = true;
    auto message = parse(groups.text);
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_EQ(VYRMailSetPartAnnotation(VYRMailPeekPartMultipartSubPart(top(message), i),
                                           groups.signatures[i].get()),
                  kVYRError_NoErr);
    ASSERT_EQ(annotate(message, kVYRqelAnnotationType_Full), kVYRError_NoErr);
    const std::string first = body(VYRMailPeekPartMultipartSubPart(top(message), 0));
    // The part's own header opens the body with no line breaks before it, so the search counts
    // just the notices for other groups. One own group, four listed and one counted make up the
    // six.
    size_t carried = 0;
    for (size_t at = first.find("\r\n\r\n* VYR Signed"); at != std::string::npos;
         at = first.find("\r\n\r\n* VYR Signed", at + 1))
        ++carried;
    EXPECT_EQ(carried, 4u) << first;
    EXPECT_TRUE(first.ends_with("\r\n* VYR Not listed: 1 more parts protected otherwise\r\n"))
        << first;
    const std::string html = body(VYRMailPeekPartMultipartSubPart(top(message), 1));
    EXPECT_NE(html.find("Not listed: 1 more parts"), std::string::npos) << html;
    // The footer has the warning background although this part's own signature is good, so a
    // problem in a group that is merely counted still shows.
    EXPECT_NE(html.find("<dIV style='background: #F2E2DA;"), std::string::npos) << html;

    // A signed body beside twenty attachments, compact: sixteen names, then the count.
    std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                       "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    std::string names;
    // Twenty names are attached but only a0.bin to a15.bin are expected, so the remaining four
    // appear as a count.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "a" + std::to_string(i) + ".bin";
        text += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                "filename=\"" +
                name + "\"\r\n\r\ndata\r\n";
        if (i < 16)
            names += "* " + name + "\r\n";
    }
    auto attached = parse(text + "--b--\r\n");
    auto good = signature();
    // Signing the multipart covers all the attachments, so the names, the count and the signer
    // lines belong to one group and share a single footer.
    ASSERT_EQ(VYRMailSetPartAnnotation(top(attached), good.get()), kVYRError_NoErr);
    ASSERT_EQ(annotate(attached, kVYRqelAnnotationType_Compact), kVYRError_NoErr);
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(top(attached), 0)),
              "* VYR Signed\r\n\r\nbody\r\n\r\n" + names + "* and 4 more parts\r\n" + kSignerLines);
}
