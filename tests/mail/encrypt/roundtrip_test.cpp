// Mail that the library protected comes back whole through its own decryption, in every layout.

#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <vyr/mail.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace VYR::test;

namespace {

// The word Zq7Marker stands in the text part and, under base64, in the attachment, which the round
// trip expects back as "Zq7Marker data". Each test here protects a parsed message in place, writes
// it out, checks that the marker cannot be found in the sent text, then parses that text again and
// opens it with the keys that fit the format.
const std::string kMessage = "From: Ann <ann@example.org>\r\n"
                             "To: Bob <bob@example.org>\r\n"
                             "Subject: Figures\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                             "\r\n"
                             "--outer\r\n"
                             "Content-Type: text/plain; charset=us-ascii\r\n"
                             "\r\n"
                             "Plain Zq7Marker text.\r\n"
                             "--outer\r\n"
                             "Content-Type: application/octet-stream; name=\"report.bin\"\r\n"
                             "Content-Disposition: attachment; filename=\"report.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "WnE3TWFya2VyIGRhdGE=\r\n"
                             "--outer--\r\n";

// pieces is filled whatever code says, so a test has to assert code before it reads the bodies.
struct Opened {
    int32_t code;
    VYRMailDecryptAndVerifyResult result;
    Cut pieces;
};

// Decryption rewrites the message in place, so the pieces are cut from that same message after the
// call. S/MIME takes the CMS peer's database; every other format takes the shared RSA key and the
// PGP peer's key options.
Opened sOpen(const std::string& text, VYRMailSecurityFormat format)
{
    Message message = parse(text);
    VYRMailDecryptAndVerifyOptions options{};
    const bool cms = format == kVYRMailSecurityFormat_SMIME;
    options.keyDB = cms ? cmsPeer().db.get() : sharedKey(kVYRKeyGen_RSA).db.get();
    options.extraOptions = cms ? nullptr : pgpPeer().keyOptions.get();
    options.skipSpoof = 1;
    Opened opened{};
    opened.code = VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &opened.result);
    opened.pieces = cut(written(message.get()));
    return opened;
}

// parts and bodies run in parallel, so the index of a label is also the index of its body. A label
// is the type, a space and the name, with "-" for a part without a name; among equal labels the
// first wins. A missing part yields text such as "(no text/plain -)", which shows up in the failed
// comparison instead of an index past the end.
std::string sBodyOf(const Cut& pieces, const std::string& part)
{
    const auto found = std::ranges::find(pieces.parts, part);
    return found == pieces.parts.end() ? "(no " + part + ")"
                                       : pieces.bodies[found - pieces.parts.begin()];
}

} // namespace

TEST(OwnLayouts, ComeBackWithTheirBodiesNamesAndTypes)
{
    for (const VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_Partitioned,
          kVYRMailSecurityFormat_EML, kVYRMailSecurityFormat_SMIME}) {
        for (const bool sign : {false, true}) {
            const std::string label = std::string(1, static_cast<char>(format)) + (sign ? "+" : "");
            // Parsed afresh in each of the eight rounds, because protecting rewrites the message
            // itself.
            Message message = parse(kMessage);
            VYRMailEncryptAndSignOptions options{};
            options.format = format;
            if (format == kVYRMailSecurityFormat_SMIME) {
                options.recipients = cmsPeer().recipients.get();
                options.signingKey = sign ? cmsPeer().holder : nullptr;
            } else {
                options.recipients = pgpPeer().recipients.get();
                options.signingKey = sign ? pgpPeer().key : nullptr;
                // These options are set in unsigned rounds too; the null signingKey alone is what
                // makes a round unsigned.
                options.signingKeyOptions = pgpPeer().keyOptions.get();
            }
            VYRMailEncryptAndSignResult protectedResult{};
            ASSERT_EQ(VYRMailEncryptAndSignMessage(sharedContext(), message.get(), &options,
                                                   &protectedResult),
                      kVYRError_NoErr)
                << label;
            const std::string sent = written(message.get());
            ASSERT_EQ(sent.find("Zq7Marker"), std::string::npos) << label;

            const Opened opened = sOpen(sent, format);
            ASSERT_EQ(opened.code, kVYRError_NoErr) << label;
            EXPECT_TRUE(opened.result.wasEncrypted) << label;
            EXPECT_EQ(opened.result.wasSigned != 0, sign) << label;
            // The text needs only to contain the sentence, while the attachment has to match byte
            // for byte once its base64 is removed.
            EXPECT_NE(sBodyOf(opened.pieces, "text/plain -").find("Plain Zq7Marker text."),
                      std::string::npos)
                << label;
            EXPECT_EQ(sBodyOf(opened.pieces, "application/octet-stream report.bin"),
                      "Zq7Marker data")
                << label;
        }
    }
}

TEST(OwnLayouts, APartNamedUnderADispositionOfItsOwnComesBackWithItsName)
{
    // The second part has its name only in the filename of x-attach, which is neither inline nor
    // attachment. The name holds the marker as well, so the search of the sent text covers the
    // name along with the contents.
    const std::string mail = "From: Ann <ann@example.org>\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n"
                             "--b\r\nContent-Type: text/plain\r\n"
                             "Content-Disposition: x-attach; filename=\"Plan Zq7Marker.txt\"\r\n"
                             "\r\nThe plan.\r\n--b--\r\n";
    Message message = parse(mail);
    VYRMailEncryptAndSignOptions options = optionsFor(kVYRMailSecurityFormat_Partitioned, 1, 0);
    VYRMailEncryptAndSignResult result{};
    ASSERT_EQ(VYRMailEncryptAndSignMessage(sharedContext(), message.get(), &options, &result),
              kVYRError_NoErr);
    const std::string sent = written(message.get());
    ASSERT_EQ(sent.find("Zq7Marker"), std::string::npos) << sent;
    const Opened opened = sOpen(sent, kVYRMailSecurityFormat_Partitioned);
    ASSERT_EQ(opened.code, kVYRError_NoErr);
    EXPECT_EQ(sBodyOf(opened.pieces, "text/plain Plan Zq7Marker.txt"), "The plan.");
}
