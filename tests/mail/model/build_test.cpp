// Building the model: where headers go, what is added, and the texts that are not mail.

#include "tests/mail/model/model_support.h"

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <utility>

using namespace VYR::test;

namespace {

// Parses literal texts into the message model and checks what is written back, or which error the
// parse returns. Some texts must return byte for byte, others show what the model adds, moves or
// drops, and the last tests build parts and copies without a source text. This helper wraps a text
// leaf from the inside out: nested(1) is one multipart around it. Each level has its own boundary,
// b0 innermost, because a shared one would let an inner delimiter end an outer part.
std::string nested(int depth)
{
    std::string text = "Content-Type: text/plain\r\n\r\nleaf\r\n";
    for (int level = 0; level < depth; ++level) {
        const std::string boundary = "b" + std::to_string(level);
        std::string outer = "Content-Type: multipart/mixed; boundary=";
        outer.append(boundary).append("\r\n\r\n--").append(boundary).append("\r\n");
        outer.append(text).append("\r\n--").append(boundary).append("--\r\n");
        text = std::move(outer);
    }
    return text;
}

// Hands back the error code itself, for texts that are meant to fail. The message, if one is made,
// is freed on return.
int32_t buildResult(std::string_view text)
{
    MessageOwner message;
    return VYRMailNewMessageFromData(sharedContext(), text.data(),
                                     static_cast<uint32_t>(text.size()), nullptr, 1, out(message));
}

} // namespace

TEST(Build, TheseTextsComeBackUnchanged)
{
    // Each text has some feature that a writer working from parsed values could lose: no line
    // break at the end, a preamble without parts, a trailing semicolon, a comment between
    // parameters, two dispositions. Where there are content fields they already stand last, with
    // MIME-Version just before them, since the writer would otherwise move them as the next test
    // shows.
    const char* cases[] = {
        "Subject: plain\r\n\r\nNo MIME at all.\r\n",
        "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\none\r\n--b--",
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"a\"\r\n\r\n--a\r\n\r\n"
        "x\r\n--a--\r\n",
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=ab\r\n\r\nonly a preamble"
        "\r\n--ab--\r\nand an epilogue\r\n",
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=x;\r\n\r\nbody",
        "MIME-Version: 1.0\r\nContent-Type: text/plain;\r\n\tcharset=\"utf-8\" (note) ;\r\n"
        "\tformat=flowed\r\n\r\nbody\r\n",
        "MIME-Version: 1.0\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;"
        " filename=a.pdf; size=3; creation-date=\"x\"\r\n\r\nPDF",
        "MIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Disposition: inline; filename=a"
        "\r\nContent-Disposition: attachment; filename=b; size=1\r\n\r\nx",
        "MIME-Version: 1.0\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: base64"
        "\r\n\r\nU3ViamVjdDogeA0KDQpib2R5DQo=\r\n",
    };
    for (const char* text : cases) {
        MessageOwner message = parsedMessage(text, 0);
        ASSERT_TRUE(message) << text;
        EXPECT_EQ(written(message.get()), text);
    }
}

TEST(Build, ContentFieldsGoBehindTheOthers)
{
    // X-Content-Kind moves with the content fields although its name starts with X, while X-Mailer
    // stays with the others. Within both groups the order is kept, and the missing MIME-Version is
    // put between them.
    MessageOwner message = parsedMessage("Content-Type: text/plain\r\nSubject: s\r\nFrom: f\r\n"
                                         "X-Content-Kind: k\r\nX-Mailer: m\r\n\r\nbody");
    EXPECT_EQ(written(message.get()),
              "Subject: s\r\nFrom: f\r\nX-Mailer: m\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/plain\r\nX-Content-Kind: k\r\n\r\nbody");
}

TEST(Build, ATextWithoutMIMEIsPlainUSASCII)
{
    MessageOwner message = parsedMessage("Subject: s\r\n\r\nbody\r\n");
    VYRMailPart* part = top(message.get());
    // Type, charset and encoding are defaults that the part reports without any header behind
    // them. The check for MIME-Version shows that reading them adds none.
    EXPECT_TRUE(VYRMailIsPartOfType(part, "text", "plain"));
    EXPECT_STREQ(VYRMailPeekPartCharset(part), "US-ASCII");
    EXPECT_STREQ(VYRMailPeekPartTransferEncoding(part), "7bit");
    EXPECT_FALSE(VYRMailIsMessageMIME(message.get()));
    EXPECT_FALSE(
        VYRMailPeekHeader(VYRMailPeekMessageHeaders(message.get()), "MIME-Version", 0, nullptr));
}

TEST(Build, AMissingCloseDelimiterIsAdded)
{
    // In the first text the input ends inside the part, and the writer closes it. In the second,
    // nothing but an empty line stands between two delimiters. That section is dropped, and the
    // parts x and y remain.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx"
         "\r\n--b--\r\n"},
        {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n"
         "--b\r\n\r\n--b\r\n\r\ny\r\n--b--\r\n",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n"
         "--b\r\n\r\ny\r\n--b--\r\n"},
    };
    for (const auto& [text, expected] : cases) {
        MessageOwner message = parsedMessage(text);
        ASSERT_TRUE(message);
        EXPECT_EQ(written(message.get()), expected);
    }
}

TEST(Build, NestingStopsAtAHundredLevels)
{
    // With the leaf counted, 99 multiparts make a hundred levels and still pass. One more
    // multipart is refused.
    EXPECT_EQ(buildResult(nested(99)), 0);
    EXPECT_EQ(buildResult(nested(100)), kVYRError_MIMERecursionLimit);
    EXPECT_EQ(buildResult(nested(150)), kVYRError_MIMERecursionLimit);
}

TEST(Build, MalformedStructuresFail)
{
    // Two Content-Type fields leave the type undecided, so the parse fails instead of taking one
    // of them.
    EXPECT_EQ(buildResult("Content-Type: text/plain\r\nContent-Type: text/html\r\n\r\nx"),
              kVYRError_MIMEStructure);
    // A multipart without a boundary parameter fails even though its body has delimiter lines from
    // which one could be guessed.
    EXPECT_EQ(buildResult("Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"),
              kVYRError_MIMEParameterNotFound);
}

TEST(Build, EightBitHeadersBecomeQuestionMarksWithoutTouchingTheInput)
{
    constexpr std::string_view input =
        "Subject: Caf\xE9\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nCaf\xE9\r\n";
    const std::string text(input);
    MessageOwner message = parsedMessage(text, 0);
    // The literal is the untouched reference: had the parse replaced the byte E9 in the caller's
    // buffer, the two would differ.
    EXPECT_EQ(text, input);
    // The E9 in the subject becomes a question mark, while the same byte in the body stays.
    EXPECT_EQ(written(message.get()), "Subject: Caf?\r\nMIME-Version: 1.0\r\nContent-Type: "
                                      "text/plain\r\n\r\nCaf\xE9\r\n");
}

TEST(Build, ASignedBodyKeepsTheBytesItWasReadFrom)
{
    // The inner message has no MIME-Version and its Subject stands behind Content-Type. The writer
    // would change both, so getting this text back proves that the received bytes are used.
    const std::string signedPart =
        "Content-Type: message/rfc822\r\n\r\nContent-Type: text/plain\r\nSubject: inner\r\n\r\n"
        "signed text";
    const std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/signed; boundary=s;"
                             " protocol=\"application/pgp-signature\"\r\n\r\n--s\r\n" +
                             signedPart +
                             "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\nsig\r\n"
                             "--s--\r\n";
    MessageOwner message = parsedMessage(text);
    VYRMailPart* first = child(top(message.get()), 0);
    EXPECT_EQ(written(message.get()), text);
    EXPECT_EQ(partText(first), signedPart);
    // Reading the inner message goes through the parsed model. The check after it makes sure that
    // a mere read does not give up the received bytes.
    EXPECT_EQ(body(top(VYRMailPeekEmbeddedMessagePartMessage(first))), "signed text");
    EXPECT_EQ(partText(first), signedPart);

    // An edit below it ends the received text: the part is then written as it now is.
    VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(first);
    VYRMailDeleteHeader(VYRMailPeekMessageHeaders(inner), "Subject");
    // Besides the lost Subject, the text now has the MIME-Version that the writer adds.
    EXPECT_EQ(partText(first), "Content-Type: message/rfc822\r\n\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain\r\n\r\nsigned text");
}

TEST(Build, ABase64ForwardedMessageIsALeaf)
{
    MessageOwner message = parsedMessage("MIME-Version: 1.0\r\nContent-Type: message/rfc822\r\n"
                                         "Content-Transfer-Encoding: base64\r\n\r\nU3ViamVjdDogeA0K"
                                         "DQpib2R5DQo=\r\n");
    VYRMailPart* part = top(message.get());
    // The forwarded message is hidden by its encoding, so it is not parsed into a message of its
    // own but kept as data to be decoded.
    EXPECT_TRUE(VYRMailIsPartLeaf(part));
    EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "Subject: x\r\n\r\nbody\r\n");
}

TEST(Build, NewPartsAndCopies)
{
    PartOwner empty;
    ASSERT_EQ(VYRMailNewPart(nullptr, 1, nullptr, out(empty)), 0);
    // With no headers and no body, just the empty line that ends the header block is left. Type
    // text/plain is again the default.
    EXPECT_EQ(partText(empty.get()), "\r\n");
    EXPECT_TRUE(VYRMailIsPartOfType(empty.get(), "text", "plain"));

    PartOwner first, second;
    // A null subtype means mixed.
    ASSERT_EQ(VYRMailNewMultipart(sharedContext(), nullptr, nullptr, out(first)), 0);
    ASSERT_EQ(VYRMailNewMultipart(sharedContext(), "alternative", nullptr, out(second)), 0);
    EXPECT_TRUE(VYRMailIsPartMultipartMixed(first.get()));
    EXPECT_TRUE(VYRMailIsPartMultipartAlternative(second.get()));
    const std::string boundary = VYRMailPeekPartHeaderParameterValue(
        VYRMailPeekPartHeaderParameter(first.get(), "Content-Type", "boundary"));
    EXPECT_THAT(boundary, testing::MatchesRegex(
                              "VYR_Korvanthe_[0-9A-F]{8}_[0-9A-F]{8}_[0-9A-F]{8}_[0-9A-F]{8}"));
    // Two multiparts must differ in their boundaries, as one may later be put inside the other.
    EXPECT_NE(boundary, VYRMailPeekPartHeaderParameterValue(VYRMailPeekPartHeaderParameter(
                            second.get(), "Content-Type", "boundary")));
    // A multipart without parts is its headers, the empty line, and a closing delimiter with the
    // line break that belongs to it.
    EXPECT_TRUE(partText(first.get()).ends_with("\r\n\r\n\r\n--" + boundary + "--\r\n"));

    MessageOwner message = parsedMessage(sampleMessage());
    MessageOwner clone;
    ASSERT_EQ(VYRMailCloneMessage(sharedContext(), message.get(), out(clone)), 0);
    EXPECT_EQ(written(clone.get()), sampleMessage());
    PartOwner part;
    ASSERT_EQ(VYRMailClonePart(sharedContext(), child(top(message.get()), 0), out(part)), 0);
    EXPECT_EQ(partText(part.get()), partText(child(top(message.get()), 0)));
    // A copied part stands alone, outside the tree it was copied from, and has its own owner here.
    EXPECT_EQ(VYRMailPeekPartParent(part.get()), nullptr);

    PartOwner wrapped;
    const std::string headers = "Content-Type: message/rfc822\r\n";
    // The message is passed without giving up its ownership, unlike the part handed over by
    // release() further down.
    ASSERT_EQ(VYRMailNewEmbeddedMessagePartFromMessage(sharedContext(), nullptr, headers.data(),
                                                       static_cast<uint32_t>(headers.size()),
                                                       message.get(), out(wrapped)),
              0);
    EXPECT_TRUE(VYRMailIsPartRFC822Message(wrapped.get()));
    // The embedded text ends with one line break more than the message it was made from.
    EXPECT_EQ(written(VYRMailPeekEmbeddedMessagePartMessage(wrapped.get())),
              sampleMessage() + "\r\n");

    MessageOwner rooted;
    const std::string rootHeaders = "Subject: new\r\nContent-Type: text/plain";
    // The new message takes over the part, hence release(): keeping it in its owner too would free
    // it twice.
    ASSERT_EQ(VYRMailNewMessageWithRootPart(sharedContext(), rootHeaders.data(),
                                            static_cast<uint32_t>(rootHeaders.size()),
                                            wrapped.release(), out(rooted)),
              0);
    // Subject comes from the given headers, but their text/plain is dropped in favour of the type
    // of the root part.
    EXPECT_TRUE(written(rooted.get())
                    .starts_with("Subject: new\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: message/rfc822\r\n\r\n"));
}
