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
