// A clear-signed body under a real key, checked by the crypto layer, annotated end to end.

#include "annotations/vyrMailAnnotations.h"
#include "tests/support/context.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/notices.h>
#include <vyr/sdk/jobs.h>
#include <vyr/sdk/memory.h>
#include <vyr/sdk/options.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace VYR::test;

namespace {

using AnnotationOwner = std::unique_ptr<VYRMailAnnotation, decltype(&VYRMailFreeAnnotation)>;
using MessageOwner = std::unique_ptr<VYRMailMessage, decltype(&VYRMailDeleteMessage)>;

// The body ends in its own CRLF, so a notice line that follows a further "\r\n" stands below a
// blank line. The exact strings expected in the tests count on that.
const std::string kBody = "Meet me at noon.\r\n";

// Holds what the tests share: a key generated into db, a second database left without keys, and
// kBody clear-signed with that key. Nothing here frees the raw key pointer; it was made in db, so
// use it only while db lives.
struct Signer {
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> db;
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> empty;
    VYRKeyDBObj* key = nullptr;
    std::string clearSigned;

    // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. A failed step is recorded and the later ones still run.
    Signer()
    {
        VYRContext* context = sharedContext();
        EXPECT_EQ(VYRNewKeyDB(context, VYR::out(db)), 0);
        EXPECT_EQ(VYRNewKeyDB(context, VYR::out(empty)), 0);
        EXPECT_EQ(VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                                 VYROUserID(context, "Ann Example <ann@example.com>"),
                                 VYROLastOption(context)),
                  0);
        void* out = nullptr;
        size_t size = 0;
        EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, kBody.data(), kBody.size()),
                            VYROSignWithKey(context, key, VYROLastOption(context)),
                            VYROClearSign(context, 1),
                            VYROAllocatedOutputBuffer(context, &out, SIZE_MAX, &size),
                            VYROLastOption(context)),
                  0);
        // Copied by length, as the output is a buffer with a size and not a C string. The copy
        // must come before VYRFreeData, which ends the buffer's life.
        clearSigned.assign(static_cast<const char*>(out), size);
        VYRFreeData(out);
    }
};

const Signer& signer()
{
    // Built at the first call and kept until the program exits, so the tests see one key and one
    // key ID, and pay for the key generation once.
    static const Signer made;
    return made;
}

// Decode callback. data must be the VYRMailAnnotation that verify() passed, as it is cast without
// a check. Only a signature event writes to it; the others go by, and 0 is returned for each
// event.
int32_t sCollect(VYRContext* context, VYREvent* event, void* data)
{
    if (event->type == kVYREventType_Signature)
        VYRMailSetAnnotationFromSignatureEvent(context, event, "ann@example.com",
                                               static_cast<VYRMailAnnotation*>(data));
    return 0;
}

/// Checks a clear-signed text as decryption does, and gives the annotation it leaves.
AnnotationOwner verify(const std::string& text, VYRKeyDB* db)
{
    VYRContext* context = sharedContext();
    AnnotationOwner annotation(VYRMailNewAnnotation(), &VYRMailFreeAnnotation);
    VYRMailSetAnnotationEncodingFormat(annotation.get(), kVYRMailSecurityFormat_Partitioned);
    // Both start empty, so VYRFreeData is never handed an indeterminate pointer when the decode
    // stores no output. The decoded text itself is dropped, as the callers need only the
    // annotation.
    void* out = nullptr;
    size_t size = 0;
    VYRDecode(context, VYROInputBuffer(context, text.data(), text.size()),
              VYROKeyDBRef(context, db), VYROEventHandler(context, sCollect, annotation.get()),
              VYROAllocatedOutputBuffer(context, &out, SIZE_MAX, &size), VYROLastOption(context));
    VYRFreeData(out);
    return annotation;
}

// Gives a fixed text for the time, so that the expected notices can be written out exactly. For
// other kinds of request it sets nothing and returns 0.
int32_t sTimeText(VYRMailAnnoTextRequest* request, void*)
{
    return request->kind == kVYRMailAnnoTextRequest_Time
               ? VYRMailSetTimestampString(request, "today at noon")
               : 0;
}

VYRMailAnnoOptions fullWithTime()
{
    VYRMailAnnoOptions options;
    // The struct is declared without an initializer, so this call has to come before the two
    // assignments below.
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Full;
    options.textCallback = sTimeText;
    return options;
}

// Wraps the body in a message with one part, puts the given annotation on that part and lets the
// engine write its notices. The verdict comes from the annotation alone: the body passed in
// carries no signature.
std::string annotated(const char* contentType, const std::string& body,
                      const VYRMailAnnotation& annotation)
{
    const std::string text =
        std::string("MIME-Version: 1.0\r\nContent-Type: ") + contentType + "\r\n\r\n" + body;
    VYRMailMessage* made = nullptr;
    EXPECT_EQ(VYRMailNewMessageFromData(sharedContext(), text.data(),
                                        static_cast<uint32_t>(text.size()), nullptr, 1, &made),
              0);
    MessageOwner message(made, &VYRMailDeleteMessage);
    VYRMailPart* top = VYRMailPeekMessageTopPart(made);
    EXPECT_EQ(VYRMailSetPartAnnotation(top, &annotation), 0);
    const VYRMailAnnoOptions options = fullWithTime();
    EXPECT_EQ(VYRMailAnnotateMessage(sharedContext(), made, &options), 0);
    const char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMailPeekPartData(top, kVYRMailPartData_Raw, &data, &length), 0);
    // The data belongs to the part, and so to the message, which is deleted on return. Building
    // the string first is what keeps the result valid.
    return std::string(data, length);
}

/// A received message decrypted and verified as a host does, with the signer's key; null when
/// it does not parse or carries no signature.
MessageOwner decrypted(const std::string& text)
{
    VYRMailMessage* made = nullptr;
    EXPECT_EQ(VYRMailNewMessageFromData(sharedContext(), text.data(),
                                        static_cast<uint32_t>(text.size()), nullptr, 1, &made),
              0);
    MessageOwner message(made, &VYRMailDeleteMessage);
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = signer().db.get();
    VYRMailDecryptAndVerifyResult result{};
    EXPECT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), made, &options, nullptr, &result), 0);
    if (!result.wasSigned)
        message.reset();
    return message;
}

} // namespace

TEST(SignedBody, HeaderAndSignerLinesInEveryTextKind)
{
    const AnnotationOwner good = verify(signer().clearSigned, signer().db.get());
    ASSERT_TRUE(VYRMailIsAnnotationVerified(good.get()));
    const std::string keyID = VYRMailPeekAnnotationKeyIDString(good.get());
    const std::string signerLines = "* Ann Example <ann@example.com>\r\n* " + keyID + "(L)\r\n";

    EXPECT_EQ(annotated("text/plain", kBody, *good),
              "* VYR Signed: today at noon\r\n\r\n" + kBody + "\r\n" + signerLines);
    // In text/enriched a literal "<" is written "<<" and a single CRLF does not break the line, so
    // the address opens with "<<" and each notice line ends in two CRLFs.
    EXPECT_EQ(annotated("text/enriched", kBody, *good),
              "* VYR Signed: today at noon\r\n\r\n\r\n" + kBody + "\r\n\r\n" +
                  "* Ann Example <<ann@example.com>\r\n\r\n* " + keyID + "(L)\r\n\r\n");
    const std::string html = annotated("text/html", "<body>" + kBody + "</body>", *good);
    EXPECT_NE(html.find("* VYR Signed: today at noon<BR>\r\n</DiV>"), std::string::npos) << html;
    EXPECT_NE(html.find("* Ann Example &lt;ann@example.com&gt;<BR>\r\n* " + keyID + "(L)<BR>\r\n"),
              std::string::npos)
        << html;
}

TEST(SignedBody, AChangedByteOrAnAbsentKey)
{
    std::string changed = signer().clearSigned;
    const size_t at = changed.find("noon");
    ASSERT_NE(at, std::string::npos);
    // Turns "noon" into "moon" in the signed text. The length and the armor stay as they were, so
    // the signature is still found and only its check can fail.
    changed[at] = 'm';
    const struct {
        const char* what;
        AnnotationOwner annotation;
        const char* header;
    } cases[] = {
        {"changed byte", verify(changed, signer().db.get()),
         "* VYR Bad Signature, Signed: today at noon\r\n"},
        {"absent key", verify(signer().clearSigned, signer().empty.get()),
         "* VYR Signed by an unknown key\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(VYRMailIsAnnotationSigned(c.annotation.get())) << c.what;
        const std::string text = annotated("text/plain", kBody, *c.annotation);
        EXPECT_TRUE(text.starts_with(c.header)) << c.what << ": " << text;
    }
}

TEST(SignedBody, DecryptedAndAnnotatedAsAHostDoes)
{
    // Unsigned text, the signed block and unsigned text after it, in one body.
    const std::string text = "From: Ann Example <ann@example.com>\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/plain\r\n\r\nHello.\r\n\r\n" +
                             signer().clearSigned + "\r\nForged after.\r\n";
    MessageOwner message = decrypted(text);
    ASSERT_TRUE(message);
    VYRMailMessage* made = message.get();

    VYRMailAnnoSummary* summary = nullptr;
    const VYRMailAnnoOptions annoOptions = fullWithTime();
    // Taken before the message is annotated, so the summary speaks of the sections as decryption
    // left them: "Hello." and "Forged after." unsigned, the block between them signed.
    ASSERT_EQ(VYRMailSummarizeAnnotations(sharedContext(), made, &annoOptions, &summary), 0);
    EXPECT_TRUE(VYRMailIsAnnoSummaryNotifierPartial(summary));
    VYRMailFreeAnnotationSummary(summary);

    ASSERT_EQ(VYRMailAnnotateMessage(sharedContext(), made, &annoOptions), 0);
    const char* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(
        VYRMailPeekPartData(VYRMailPeekMessageTopPart(made), kVYRMailPartData_Raw, &data, &length),
        0);
    const std::string body(data, length);
    // The temporary annotation lives to the end of this statement, long enough for its key ID to
    // be copied into the string.
    const std::string keyID =
        VYRMailPeekAnnotationKeyIDString(verify(signer().clearSigned, signer().db.get()).get());
    // The frame holds exactly the signed text; the unsigned text beside it gets no notice of its
    // own, and the summary calls the message partly signed.
    EXPECT_EQ(body, "Hello.\r\n\r\n\r\n* VYR Signed: today at noon\r\n\r\n" + kBody +
                        "\r\n* Ann Example <ann@example.com>\r\n* " + keyID +
                        "(L)\r\n\r\nForged after.\r\n");
}

TEST(SignedBody, AttachmentNamesThatReadAsNoticesAreQuotedInTheNotice)
{
    // Beside the signed body, two unsigned files whose names imitate the signed notice: one
    // plainly, one after a line separator that some readers break the line at.
    const std::string text =
        "From: Ann Example <ann@example.com>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\n" +
        signer().clearSigned +
        "\r\n--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"VYR Signed: today at noon\"\r\n\r\nx\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment;\r\n"
        " filename*=UTF-8''invoice.pdf%E2%80%A8%2A%20VYR%20Signed%E2%80%AEfdp.exe\r\n\r\nx\r\n"
        "--b--\r\n";
    // The second file name decodes to "invoice.pdf", a line separator (U+2028), "* VYR Signed", a
    // right-to-left override (U+202E) and "fdp.exe". The notice expected below has a space in
    // place of each of the two control characters, so the name stays on one line.
    MessageOwner message = decrypted(text);
    ASSERT_TRUE(message);
    VYRMailMessage* made = message.get();
    const VYRMailAnnoOptions annoOptions = fullWithTime();
    ASSERT_EQ(VYRMailAnnotateMessage(sharedContext(), made, &annoOptions), 0);
    const char* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(
        VYRMailPeekPartData(VYRMailPeekPartMultipartSubPart(VYRMailPeekMessageTopPart(made), 0),
                            kVYRMailPartData_Raw, &data, &length),
        0);
    const std::string body(data, length);
    // One line says the body is signed, and it is the engine's own, above the body.
    EXPECT_EQ(body.find("* VYR Signed"), 0u) << body;
    EXPECT_EQ(body.find("\n* VYR Signed"), std::string::npos) << body;
    EXPECT_NE(body.find("\r\n* VYR Unprotected\r\n* \"VYR Signed: today at noon\"\r\n"
                        "* invoice.pdf * VYR Signed fdp.exe\r\n"),
              std::string::npos)
        << body;
}
