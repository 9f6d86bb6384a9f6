// Shapes of mail that try to leave content in the clear when encryption is asked for: each either
// leaves encrypted, where gpg and python3's email package find its content again, or fails.

#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/support/context.h"

#include <vyr/mail/options.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VYR::test;

namespace {

constexpr VYRMailSecurityFormat kLayouts[] = {
    kVYRMailSecurityFormat_Partitioned, kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_SMIME,
    kVYRMailSecurityFormat_EML};

std::string sLabel(VYRMailSecurityFormat format, const std::string& what)
{
    return std::string(1, static_cast<char>(format)) + ": " + what;
}

/// Options as the client core passes them: skip what is protected already.
VYRMailEncryptAndSignOptions sSkipping(VYRMailSecurityFormat format)
{
    VYRMailEncryptAndSignOptions options = optionsFor(format, true, false);
    options.skipIfSecured = 1;
    return options;
}

/// The text of every armored OpenPGP message in a text, each decrypted by gpg.
std::string sGpgOpenedBlocks(std::string_view text)
{
    std::string opened;
    constexpr std::string_view kBegin = "-----BEGIN PGP MESSAGE-----";
    constexpr std::string_view kEnd = "-----END PGP MESSAGE-----";
    for (size_t at = text.find(kBegin); at != std::string_view::npos;
         at = text.find(kBegin, at + 1)) {
        const size_t end = text.find(kEnd, at);
        if (end == std::string_view::npos)
            break;
        opened += gpgDecrypted(text.substr(at, end + kEnd.size() - at), false);
    }
    return opened;
}

/// Everything a reader with the key finds: the text, and what each armored block opens to, one
/// level of nesting opened too.
std::string sReadWithKey(const Protected& done)
{
    std::string found = done.text;
    for (const std::string& body : cut(done.text).bodies)
        found += body;
    const std::string inner = sGpgOpenedBlocks(found);
    return found + inner + sGpgOpenedBlocks(inner);
}

} // namespace

TEST(Leaks, AHeaderBlockCutByABareCarriageReturnFails)
{
    const std::string cases[] = {
        "From: a@example.org\r\nX-Mailer: m\r\rSecret Zq7Marker text.\r\nSubject: "
        "s\r\n\r\nBody\r\n",
        "From: a@example.org\r\nX-Mailer: m\n\rSecret Zq7Marker text.\r\n\r\nBody\r\n",
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\rSecret Zq7Marker text.\r\n\r\nBody\r\n--b--\r\n",
    };
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (const std::string& input : cases) {
            const Protected done = protect(input, sSkipping(format));
            EXPECT_EQ(done.code, kVYRError_MIMEStructure) << sLabel(format, input);
            EXPECT_FALSE(done.result.encrypted) << sLabel(format, input);
        }
    }
}

TEST(Leaks, APreambleAndEpilogueLeavePartitionedMailEncrypted)
{
    const std::string framed = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                               "Preamble Zq7Marker one.\r\n"
                               "--b\r\nContent-Type: text/plain\r\n\r\nBody two.\r\n"
                               "--b--\r\nEpilogue Zq7Marker three.\r\n";
    // The first delimiter ends in a bare line feed: its part is the preamble to this library.
    const std::string bare = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\nContent-Type: text/plain\r\n\r\nFirst Zq7Marker one.\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nSecond two.\r\n--b--\r\n";
    for (const std::string& input : {framed, bare}) {
        const Protected done = protect(input, sSkipping(kVYRMailSecurityFormat_Partitioned));
        ASSERT_EQ(done.code, kVYRError_NoErr) << input;
        EXPECT_TRUE(done.result.encrypted);
        expectNoMarker(done.text, input);
        const std::string read = sReadWithKey(done);
        EXPECT_NE(read.find("Zq7Marker one."), std::string::npos) << done.text;
        EXPECT_NE(read.find("two."), std::string::npos) << done.text;
    }
    const std::string read =
        sReadWithKey(protect(framed, sSkipping(kVYRMailSecurityFormat_Partitioned)));
    EXPECT_NE(read.find("Epilogue Zq7Marker three."), std::string::npos);
}
