// Telling whether, and how, a message or part is protected already.

#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/support/context.h"
#include "tests/support/printed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VYR::test;

namespace {

// The armor holds a mere stub of data, which is enough because these tests ask what a message
// looks like and do not decrypt it. Small builders put such blocks into single parts and
// multiparts, and one table then compares the answers of several queries for each shape.
const std::string kArmored =
    "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n";
// The Content header is the one difference from kArmored, and it turns the format of an otherwise
// equal attachment from L to E in the table below.
const std::string kViewerArmor = "-----BEGIN PGP MESSAGE-----\r\nContent: VYR-EML\r\n\r\nhQEMA\r\n"
                                 "-----END PGP MESSAGE-----\r\n";
const std::string kClearSigned = "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\nhi\r\n"
                                 "-----BEGIN PGP SIGNATURE-----\r\n\r\niQE\r\n"
                                 "-----END PGP SIGNATURE-----\r\n";

// Each header line has to bring its own CRLF; the blank line that ends the headers is added here.
std::string sLeaf(const std::string& headers, const std::string& body)
{
    return "MIME-Version: 1.0\r\n" + headers + "\r\n" + body;
}

// A child is headers, blank line and body, and must not use "b" as a boundary itself. The CRLF
// added after it belongs to the next delimiter, so a child that ends in CRLF keeps that line end
// in its body. Extra parameters have to start with their own semicolon.
std::string sMixed(const std::vector<std::string>& children, const std::string& type = "mixed",
                   const std::string& parameters = "")
{
    std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/" + type + "; boundary=\"b\"" +
                       parameters + "\r\n\r\n";
    for (const std::string& child : children)
        text += "--b\r\n" + child + "\r\n";
    return text + "--b--\r\n";
}

const std::string kPlain = "Content-Type: text/plain\r\n\r\nHello\r\n";
const std::string kEncryptedText = "Content-Type: text/plain\r\n\r\n" + kArmored;
const std::string kWinmail =
    "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
    "Content-Disposition: attachment; filename=\"winmail.dat\"\r\n\r\nx\r\n";

struct Answer {
    unsigned char secured = 0;
    unsigned char securedAnyChild = 0;
    unsigned char securedSigned = 0;
    VYRMailSecurityFormat format = 0;
};

// Asks the same question three ways: strictly, with one protected child sufficing, and with
// signatures counting as protection. The format is cross-checked on the way: asking whether the
// part is secured with format None must say yes exactly when the reported format is None.
Answer sAsk(const std::string& text)
{
    Message message = parse(text);
    VYRMailPart* top = VYRMailPeekMessageTopPart(message.get());
    Answer answer;
    EXPECT_EQ(VYRMailIsPartSecured(top, 0, 0, &answer.secured), kVYRError_NoErr);
    EXPECT_EQ(VYRMailIsPartSecured(top, 0, 1, &answer.securedAnyChild), kVYRError_NoErr);
    EXPECT_EQ(VYRMailIsPartSecured(top, 1, 0, &answer.securedSigned), kVYRError_NoErr);
    EXPECT_EQ(VYRMailGetPartSecurityFormat(top, &answer.format), kVYRError_NoErr);
    unsigned char none = 0;
    EXPECT_EQ(VYRMailIsPartSecuredWith(top, kVYRMailSecurityFormat_None, &none), kVYRError_NoErr);
    EXPECT_EQ(none, answer.format == kVYRMailSecurityFormat_None);
    return answer;
}

TEST(SecurityTests, AnswerForEachShape)
{
    // The numbers stand in the order secured, anyChild, signedCounts. Blank lines before the armor
    // leave the text protected (1, 1, 1), but a greeting before it or a name after it is readable
    // text, so only the any-child question says yes (0, 1, 0). Among three mixed texts a plain one
    // denies protection, whereas one protected alternative grants it. A winmail.dat beside a
    // protected body does not count against it, nor does the plain child of the plug-in shape.
    const struct {
        const char* label;
        std::string text;
        int secured, anyChild, signedCounts;
        char format;
    } cases[] = {
        {"plain", sLeaf("Content-Type: text/plain\r\n", "Hello\r\n"), 0, 0, 0, 'c'},
        {"armored", sLeaf("Content-Type: text/plain\r\n", "  \r\n" + kArmored), 1, 1, 1, 'L'},
        {"greeting first", sLeaf("Content-Type: text/plain\r\n", "Hi\r\n" + kArmored), 0, 1, 0,
         'L'},
        {"trailing text", sLeaf("Content-Type: text/plain\r\n", kArmored + "-- \r\nAnn\r\n"), 0, 1,
         0, 'L'},
        {"clear-signed", sLeaf("Content-Type: text/plain\r\n", kClearSigned), 0, 0, 1, 'L'},
        {"named .asc",
         sLeaf("Content-Type: text/plain; name=\"n.asc\"\r\nContent-Disposition: attachment; "
               "filename=\"n.asc\"\r\n",
               "readable\r\n"),
         1, 1, 1, 'L'},
        {"bare .vyr", sLeaf("Content-Type: application/octet-stream; name=\".vyr\"\r\n", "x\r\n"),
         1, 1, 1, 'c'},
        {"viewer attachment",
         sLeaf("Content-Type: application/octet-stream; name=\"Message.vyr\"\r\n", kViewerArmor), 1,
         1, 1, 'E'},
        {"partitioned attachment",
         sLeaf("Content-Type: application/octet-stream; name=\"Message.vyr\"\r\n", kArmored), 1, 1,
         1, 'L'},
        {"enveloped", sLeaf("Content-Type: application/pkcs7-mime\r\n", "x\r\n"), 1, 1, 1, 'S'},
        {"pgp encrypted",
         sMixed({"Content-Type: application/pgp-encrypted\r\n\r\nVersion: 1",
                 "Content-Type: application/octet-stream\r\n\r\n" + kArmored},
                "encrypted", "; protocol=\"application/pgp-encrypted\""),
         1, 1, 1, 'M'},
        {"smime signed",
         sMixed({kPlain, "Content-Type: application/pkcs7-signature\r\n\r\nx"}, "signed",
                "; protocol=\"application/pkcs7-signature\""),
         0, 0, 1, 'S'},
        {"body and winmail.dat", sMixed({kEncryptedText, kWinmail}), 1, 1, 1, 'L'},
        {"three with one plain", sMixed({kEncryptedText, kEncryptedText, kPlain}), 0, 1, 0, 'L'},
        {"all protected", sMixed({kEncryptedText, kEncryptedText, kEncryptedText}), 1, 1, 1, 'L'},
        {"alternative with one", sMixed({kPlain, kEncryptedText}, "alternative"), 1, 1, 1, 'L'},
        {"plug-in shape",
         sMixed({kPlain, "Content-Type: application/pgp-encrypted\r\n\r\n Version: 1 ",
                 "Content-Type: application/octet-stream\r\n\r\n" + kArmored}),
         1, 1, 1, 'M'},
    };
    for (const auto& c : cases) {
        const Answer answer = sAsk(c.text);
        EXPECT_EQ(answer.secured, c.secured) << c.label;
        EXPECT_EQ(answer.securedAnyChild, c.anyChild) << c.label;
        EXPECT_EQ(answer.securedSigned, c.signedCounts) << c.label;
        EXPECT_EQ(answer.format, static_cast<VYRMailSecurityFormat>(c.format)) << c.label;
    }
}

TEST(SecurityTests, SignedPartsAndTheirSignatures)
{
    const std::string attachment = "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
                                   "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\nx";
    // The name differs from a.pdf in case besides adding .sig, so the match has to ignore case.
    const std::string signature =
        "Content-Type: application/octet-stream; name=\"A.PDF.sig\"\r\n"
        "Content-Disposition: attachment; filename=\"A.PDF.sig\"\r\n\r\ny";
    Message message = parse(sMixed({kPlain, attachment, signature}));
    VYRMailPart* top = VYRMailPeekMessageTopPart(message.get());
    VYRMailPart* found = nullptr;
    ASSERT_EQ(VYRMailFindDetachedSignatureForPart(VYRMailPeekPartMultipartSubPart(top, 1), &found),
              kVYRError_NoErr);
    EXPECT_EQ(found, VYRMailPeekPartMultipartSubPart(top, 2));
    unsigned char signed_ = 0;
    EXPECT_EQ(
        VYRMailIsPartSigned(sharedContext(), VYRMailPeekPartMultipartSubPart(top, 1), 0, &signed_),
        kVYRError_NoErr);
    EXPECT_EQ(signed_, 1);
    EXPECT_EQ(
        VYRMailIsPartSigned(sharedContext(), VYRMailPeekPartMultipartSubPart(top, 0), 0, &signed_),
        kVYRError_NoErr);
    // signed_ still held 1 from the attachment, so 0 here shows that the call wrote its answer.
    EXPECT_EQ(signed_, 0);

    Message clear = parse(sLeaf("Content-Type: text/plain\r\n", "Hi\r\n" + kClearSigned));
    EXPECT_EQ(VYRMailIsMessageSigned(sharedContext(), clear.get(), 0, &signed_), kVYRError_NoErr);
    EXPECT_EQ(signed_, 1);
}

TEST(SecurityTests, ASignedBinaryPartIsFoundSignedWithoutCheckingItsSignature)
{
    // This signed message is binary and carries its content inside, so there is neither armor nor
    // a detached signature to find.
    const Outcome signedFile = pgpPeer().gpg.run(
        {"--passphrase", sharedKey(kVYRKeyGen_RSA).passphrase, "--sign"}, "the report\n");
    ASSERT_EQ(signedFile.status, 0) << signedFile.errors;
    std::string body = outputOf({"base64", "-w", "76"}, signedFile.output);
    // base64 ends its lines with a bare LF, and mail needs CRLF. Inserting the CR moves the LF to
    // at + 1, so the search resumes at at + 2; from at + 1 it would find the same LF for ever.
    // With line ends at 2 and 5, the first moves to 3, the search restarts at 4 and finds the
    // second at 6.
    for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 2))
        body.insert(at, "\r");
    Message message = parse(sLeaf("Content-Type: application/octet-stream; name=\"r.gpg\"\r\n"
                                  "Content-Transfer-Encoding: base64\r\n",
                                  body));
    unsigned char signed_ = 0;
    // No keys are at hand, so nothing may complain of an unknown signer either.
    EXPECT_EQ(printedBy([&] {
                  EXPECT_EQ(VYRMailIsMessageSigned(sharedContext(), message.get(), 0, &signed_),
                            kVYRError_NoErr);
              }),
              "");
    EXPECT_EQ(signed_, 1);
}

TEST(SecurityTests, ViewerMarkerMustStandAmongTheArmorHeaders)
{
    // Lines may end in CRLF, LF or CR alone, and the marker header matches in any case. A space
    // after the value, a blank line before the marker, a BEGIN line in small letters or no BEGIN
    // line at all each turn the answer to 0.
    const struct {
        std::string text;
        int viewer;
    } cases[] = {
        {kViewerArmor, 1},
        {"-----BEGIN PGP MESSAGE-----\ncontent: vyr-eml\n\nx\n", 1},
        {"-----BEGIN PGP MESSAGE-----\rVersion: 1\rContent: VYR-EML\r\rx\r", 1},
        {"-----BEGIN PGP MESSAGE-----\r\nContent: VYR-EML \r\n\r\nx\r\n", 0},
        {"-----BEGIN PGP MESSAGE-----\r\n\r\nContent: VYR-EML\r\n", 0},
        {"-----begin pgp message-----\r\nContent: VYR-EML\r\n\r\n", 0},
        {"Content: VYR-EML\r\n", 0},
    };
    for (const auto& [text, viewer] : cases) {
        // 9 is neither answer, so a call that left the value untouched would fail the comparison.
        unsigned char found = 9;
        EXPECT_EQ(VYRMailIsBufferVYREML(text.data(), static_cast<uint32_t>(text.size()), &found),
                  kVYRError_NoErr);
        EXPECT_EQ(found, viewer) << text;
    }
    unsigned char found = 0;
    EXPECT_EQ(VYRMailIsBufferVYREML(nullptr, 3, &found), kVYRError_BadParams);
}

TEST(SecurityTests, ViewerAttachmentFoundBeforeTheWalkFailsStillCounts)
{
    Message message = parse(sMixed(
        {"Content-Type: application/octet-stream; name=\"Message.vyr\"\r\n\r\n" + kViewerArmor}));
    VYRMailPart* top = VYRMailPeekMessageTopPart(message.get());
    // Multiparts nested deeper than the search goes, after the viewer attachment.
    VYRMailPart* deepest = top;
    // The first pass appends to the top part and so makes its second child; each later one goes
    // inside the multipart before it, for a chain of 102.
    for (int level = 0; level < 102; ++level) {
        VYRMailPart* multipart = nullptr;
        ASSERT_EQ(VYRMailNewMultipart(sharedContext(), "mixed", nullptr, &multipart), 0);
        ASSERT_EQ(VYRMailAppendChildPart(deepest, multipart, 0), 0);
        deepest = multipart;
    }
    unsigned char secured = 0;
    // The code and the answer are separate results: the attachment comes first, so it is found
    // before the depth limit stops the walk.
    EXPECT_EQ(VYRMailIsPartViewerSecured(top, 0, &secured), kVYRError_DepthLimitExceeded);
    EXPECT_EQ(secured, 1);
    // Starting in the second child leaves only empty multiparts, still too deep to walk. secured
    // is set to 1 beforehand so that the 0 has to come from the call.
    secured = 1;
    EXPECT_EQ(VYRMailIsPartViewerSecured(VYRMailPeekPartMultipartSubPart(top, 1), 0, &secured),
              kVYRError_DepthLimitExceeded);
    EXPECT_EQ(secured, 0);
    EXPECT_EQ(VYRMailIsPartViewerSecured(top, 0, nullptr), kVYRError_BadParams);
}

TEST(SecurityTests, MicalgNames)
{
    // The PGP name is the S/MIME one with "pgp-" in front. A number without a name of its own, 77
    // here, falls back to sha1 in both.
    const struct {
        int32_t hash;
        const char *smime, *pgp;
    } cases[] = {{1, "md5", "pgp-md5"},
                 {2, "sha1", "pgp-sha1"},
                 {3, "ripemd160", "pgp-ripemd160"},
                 {8, "sha256", "pgp-sha256"},
                 {9, "sha384", "pgp-sha384"},
                 {10, "sha512", "pgp-sha512"},
                 {11, "sha224", "pgp-sha224"},
                 {77, "sha1", "pgp-sha1"}};
    for (const auto& [hash, smime, pgp] : cases) {
        EXPECT_STREQ(VYRMailConvertHashToSMIMEMicalg(hash), smime);
        EXPECT_STREQ(VYRMailConvertHashToVYRMIMEMicalg(hash), pgp);
    }
}

} // namespace

// Signing skips a message whose every attachment has its detached signature beside it, however
// many parts ask (bench_mail_decrypt shows the time growing with them). A part whose signature an
// unprotected alternative held counts no more once that alternative is pruned.
TEST(SecurityTests, DetachedSignaturesAreFoundForManyPartsAndNotAfterTheirPruning)
{
    const auto named = [](const std::string& name) {
        return "Content-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\nx";
    };
    std::vector<std::string> children;
    // Gives 8000 children, each file followed directly by its signature, such as a0.bin and
    // a0.bin.sig.
    for (int index = 0; index < 4000; ++index) {
        children.push_back(named("a" + std::to_string(index) + ".bin"));
        children.push_back(named("a" + std::to_string(index) + ".bin.sig"));
    }
    const std::string many = "From: a@example.org\r\n" + sMixed(children);
    VYRMailEncryptAndSignOptions options = optionsFor(kVYRMailSecurityFormat_MIME, 0, 1);
    options.skipIfSecured = 1;
    const Protected skipped = protect(many, options);
    EXPECT_EQ(skipped.code, kVYRError_NoErr);
    EXPECT_FALSE(skipped.result.changed);

    // a.bin.sig sits in the first alternative, next to n.txt, and the second alternative is
    // armored text. Pruning the first takes the signature away and leaves a.bin bare, so
    // skipIfSecured no longer holds the call back and the message is signed.
    const std::string pruned =
        "From: a@example.org\r\n" +
        sMixed({"Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
                "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n--in\r\n" +
                    named("n.txt") + "\r\n--in\r\n" + named("a.bin.sig") +
                    "\r\n--in--\r\n--alt\r\n" + kEncryptedText + "--alt--\r\n",
                named("a.bin")});
    const Protected signedNow = protect(pruned, options);
    EXPECT_EQ(signedNow.code, kVYRError_NoErr);
    EXPECT_TRUE(signedNow.result.changed);
    EXPECT_TRUE(signedNow.result.signed_);
}
