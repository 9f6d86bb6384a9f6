// Telling data that is encrypted through and through from data that only looks so, against what
// gpg and openssl write.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/files.h"
#include "tests/support/heap/heap_count.h"
#include "tests/support/process.h"

#include <vyr/sdk/jobs.h>

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Built on the first call and kept until the process ends, so the tests share one gpg that holds
// the RSA key with its secret part and can sign as well as encrypt.
const Gpg& sPeer()
{
    static const Gpg* gpg = [] {
        auto* made = new Gpg;
        made->import(exportKeys(sharedKey(kVYRKeyGen_RSA).key, true));
        return made;
    }();
    return *gpg;
}

// Puts the common options before the command. Loopback makes gpg take the passphrase from the
// option instead of asking for it, and the trust model lets it encrypt to a key nobody has
// certified. The one passphrase both unlocks the RSA key and serves for symmetric encryption.
std::string sGpg(std::vector<std::string> arguments, std::string_view input = "Some text.\n")
{
    arguments.insert(arguments.begin(), {"--passphrase", "correct horse", "--pinentry-mode",
                                         "loopback", "--trust-model", "always"});
    const Outcome outcome = sPeer().run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

/// What openssl writes for a self-signed certificate, as DER; `tool` "cms" with a cipher of
/// authenticated encryption writes authenticated-enveloped data.
std::string sOpensslSMIME(const std::string& operation, const std::string& tool = "smime")
{
    static ScratchFolder folder;
    const std::string key = folder.path() / "key.pem";
    const std::string certificate = folder.path() / "certificate.pem";
    // The key and certificate are made once, in the first call, and later calls find them in the
    // static folder under the same paths.
    static const bool made = [&] {
        return run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", certificate, "-days", "30", "-subj", "/CN=Sam"})
                   .status == 0;
    }();
    EXPECT_TRUE(made);
    std::vector<std::string> command = {"openssl", tool, operation, "-binary", "-outform", "DER"};
    if (tool == "cms")
        command.push_back("-aes-256-gcm");
    // Signing keeps the content inside the signed data and needs the private key. Encryption only
    // needs the recipient's certificate, which openssl takes as the last argument.
    if (operation == "-sign")
        command.insert(command.end(), {"-nodetach", "-signer", certificate, "-inkey", key});
    else
        command.push_back(certificate);
    const Outcome outcome = run(command, "Some text.\r\n");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

/// Armored text with a header line put after its first line.
std::string sWithArmorHeader(std::string armored, const std::string& line)
{
    // The line must bring its own newline, as the text is put in unchanged at the start of the
    // second line.
    armored.insert(armored.find('\n') + 1, line);
    return armored;
}

/// Armored text with a line put before the line that starts `before` (the last such line).
std::string sWithLineBefore(std::string armored, const std::string& before, const std::string& line)
{
    // The text searched for must occur: otherwise rfind() gives npos and insert() throws.
    armored.insert(armored.rfind(before), line);
    return armored;
}

bool sEncrypted(const std::string& data)
{
    // Starts at a value that is neither yes nor no, and only exactly 1 is read as encrypted.
    unsigned char encrypted = 2;
    EXPECT_EQ(VYRIsDataEncrypted(data.data(), data.size(), &encrypted), kVYRError_NoErr);
    return encrypted == 1;
}

} // namespace

TEST(EncryptedData, OnlyEncryptedContentWithNothingBesideItCounts)
{
    const std::string toKey = sGpg({"--recipient", "rita@example.org", "--encrypt"});
    const std::string armored = sGpg({"--armor", "--recipient", "rita@example.org", "--encrypt"});
    const std::string conventional = sGpg({"--armor", "--symmetric"});
    // A literal packet, neither encrypted nor signed. Put after an encrypted message it makes the
    // whole count as not encrypted.
    const std::string literal = sGpg({"--store"});
    // Blank space around a block is allowed. Anything else beside the encrypted content, be it a
    // packet, a single byte, a line of text or a second block, turns the answer to no.
    const struct {
        std::string data;
        bool encrypted;
        const char* what;
    } cases[] = {
        {toKey, true, "binary, to a key"},
        {armored, true, "armored, to a key"},
        {"\r\n  " + conventional + "\r\n\r\n", true, "armored with a passphrase, blanks around"},
        {sOpensslSMIME("-encrypt"), true, "enveloped data"},
        {sGpg({"--sign"}), false, "signed"},
        {sGpg({"--armor", "--sign"}), false, "signed, armored"},
        {sGpg({"--clearsign"}), false, "clear-signed"},
        {sGpg({"--armor", "--detach-sign"}), false, "detached signature"},
        {literal, false, "literal data"},
        {toKey + literal, false, "literal data after encrypted data"},
        {sOpensslSMIME("-sign"), false, "signed data"},
        {sOpensslSMIME("-encrypt") + "x", false, "a byte after enveloped data"},
        {"-----BEGIN PGP MESSAGE-----\r\n\r\nSecret text.\r\n-----END PGP MESSAGE-----\r\n", false,
         "armor lines around text"},
        {"Hello.\r\n" + armored, false, "text before the block"},
        {armored + "Bye.\r\n", false, "text after the block"},
        {armored + armored, false, "a second block"},
        {sWithArmorHeader(armored, "Version: 2\n"), false, "a version line"},
        {sWithArmorHeader(armored, "Comment: Secret text\n"), false, "a comment line"},
        {"", false, "nothing"},
    };
    for (const auto& [data, encrypted, what] : cases)
        EXPECT_EQ(sEncrypted(data), encrypted) << what;
}

TEST(EncryptedData, FieldsThatTheEncryptionLeavesOutMustHoldWhatTheyAlwaysHold)
{
    const std::string toKey = sGpg({"--recipient", "rita@example.org", "--encrypt"});
    const std::string armored = sGpg({"--armor", "--recipient", "rita@example.org", "--encrypt"});
    const std::string enveloped = sOpensslSMIME("-encrypt");
    // An OpenPGP marker packet: a tag byte, the length 3 and the letters PGP, five bytes in all.
    // With just this content it may stand before a message.
    const std::string marker("\xA8\x03PGP", 5);
    // Its 22 characters fit the one-byte lengths written into the packets below. In the packet
    // that starts with D2 the "S" falls where the version is read, and is none that is known.
    const std::string text = "Secret Zq7Marker text.";
    // The line is "=", four characters and a newline, six in all. Replacing five of them below
    // keeps the newline, while erasing six removes the whole line.
    const std::string checksum = armored.substr(armored.rfind("\n=") + 1, 6);
    const struct {
        std::string data;
        bool encrypted;
        const char* what;
    } cases[] = {
        {marker + toKey, true, "a marker"},
        {"\xA8" + std::string(1, static_cast<char>(text.size())) + text + toKey, false,
         "a marker of text"},
        {"\xA8\x04PGPx" + toKey, false, "a marker with a byte more"},
        // An old-format length that runs to the end takes text after it for ciphertext.
        {"\xA7" + text, false, "encrypted data to the end"},
        {"\xD2" + std::string(1, static_cast<char>(text.size())) + text, false,
         "integrity-protected data of no known version"},
        {withUnprotectedAttribute(enveloped, text), false, "enveloped data with an attribute"},
        {enveloped, true, "enveloped data"},
        {sOpensslSMIME("-encrypt", "cms"), true, "authenticated-enveloped data"},
        {sWithArmorHeader(armored, "Charset: UTF-8\n"), true, "a charset"},
        {sWithArmorHeader(armored, "Charset: " + text + "\n"), false, "a charset of text"},
        {sWithArmorHeader(armored, "Content: VYR-EML\n"), true, "the viewer's content mark"},
        {sWithArmorHeader(armored, "Content: " + text + "\n"), false, "content of text"},
        {sWithArmorHeader(armored, "Version: Zq7Marker 1.0\n"), false, "a version of text"},
        // The reader skips a line that looks like a checksum: only the true one may stand, last.
        {sWithLineBefore(armored, checksum, "=Zq7M\n"), false, "a checksum line of text"},
        {sWithLineBefore(armored, "-----END", "=Zq7M\n"), false, "a checksum after the checksum"},
        {std::string(armored).replace(armored.rfind(checksum), 5, "=Zq7M"), false,
         "a wrong checksum"},
        {std::string(armored).erase(armored.rfind(checksum), 6), true, "no checksum"},
    };
    // Guards the cases built on the checksum. Without such a line rfind() gives npos, adding 1
    // wraps to 0, and the piece taken would be the start of the armor, "-----B".
    ASSERT_EQ(checksum.front(), '=');
    for (const auto& [data, encrypted, what] : cases)
        EXPECT_EQ(sEncrypted(data), encrypted) << what;
}

TEST(EncryptedData, AWalkOfMarkersHoldsNoPacketList)
{
    std::string markers;
    // 65536 markers of five bytes make 327680 bytes in front of the real message.
    for (int i = 0; i < 1 << 16; ++i)
        markers += std::string("\xA8\x03PGP", 5);
    const std::string data = markers + sGpg({"--recipient", "rita@example.org", "--encrypt"});
    // Created after the data is built, so that only what the check itself takes is counted.
    const HeapWatch heap;
    EXPECT_TRUE(sEncrypted(data));
    // A quarter of the data is about 82000 bytes, or 1.25 bytes for each marker. Even one pointer
    // kept per packet would go over that.
    EXPECT_LT(heap.grown(), data.size() / 4);
}

TEST(EncryptedData, RefusesMissingArguments)
{
    unsigned char encrypted = 0;
    // A null result pointer is refused, and so is null data with a size above zero. Null data of
    // size zero is accepted as empty input, in line with the empty string in the first test.
    EXPECT_EQ(VYRIsDataEncrypted("x", 1, nullptr), kVYRError_BadParams);
    EXPECT_EQ(VYRIsDataEncrypted(nullptr, 1, &encrypted), kVYRError_BadParams);
    EXPECT_EQ(VYRIsDataEncrypted(nullptr, 0, &encrypted), kVYRError_NoErr);
}
