// S/MIME mail that openssl made: enveloped, detached and opaque signatures, a signer that only
// the message itself vouches for, and the parts that are left alone.

#include "model/vyrMailMIMEModel.h"
#include "tests/mail/model/model_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/options.h>
#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <cctype>

using namespace VYR::test;

namespace {

using KeyDB = VYR::Owned<VYRKeyDB, VYRFreeKeyDB>;

/// A certificate with its key that the library holds, and a stranger's that it does not.
struct Certificates {
    ScratchFolder folder;
    // Holds Sam's certificate and private key only. The stranger's pair is written to the folder
    // but not imported, so nothing in here vouches for it.
    KeyDB db;

    Certificates()
    {
        make("sam", "/CN=Sam S/emailAddress=sam@example.org");
        make("stranger", "/CN=Stranger/emailAddress=stranger@example.org");
        // Certificate and key are joined into one PEM text, so a single import brings in both the
        // public half that verifies and the private half that opens enveloped mail.
        const std::string text = readFile(path("sam.crt")) + readFile(path("sam.key"));
        VYRContext* context = sharedContext();
        VYRImport(context, VYR::out(db), VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context));
    }

    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    // Writes a fresh self-signed pair, name.crt and name.key, into the scratch folder. The -nodes
    // flag leaves the key without a passphrase, so neither the import nor a later signing has to
    // ask for one.
    void make(const std::string& name, const std::string& subject) const
    {
        outputOf({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                  path(name + ".key"), "-out", path(name + ".crt"), "-days", "30", "-subj",
                  subject});
    }

    /// openssl cms with the entity as input and CRLF line ends.
    std::string cms(std::vector<std::string> arguments, const std::string& entity) const
    {
        const std::string input = folder.write("entity.txt", entity);
        std::vector<std::string> command = {"openssl", "cms", "-crlfeol", "-in", input};
        // The caller's arguments go last because openssl takes the recipient certificates of
        // -encrypt as trailing file names, after the options.
        command.insert(command.end(), arguments.begin(), arguments.end());
        return outputOf(command);
    }

    // Any name works whose .crt and .key are already in the folder. More options can be appended
    // through with(), since each flag here is followed by its value.
    std::vector<std::string> signer(const std::string& name) const
    {
        return {"-sign", "-signer", path(name + ".crt"), "-inkey", path(name + ".key")};
    }
};

const Certificates& certificates()
{
    // Built on first use and never deleted, so the keys are made once per process and the
    // reference, the key database and the file paths stay usable in every test.
    static const Certificates* made = new Certificates;
    return *made;
}

// A complete MIME entity with its own header, blank line and CRLF ends. This is what gets signed
// or encrypted, so its Content-Type is the one a part shows after unwrapping.
const std::string kEntity = "Content-Type: text/plain; charset=us-ascii\r\n\r\nFor Sam's eyes.\r\n";

// The text passed in must begin with header lines, as openssl's S/MIME output does. The From and
// Subject lines are put straight in front with no blank line, so both sets form one message
// header.
MessageOwner smimeMessage(const std::string& cmsOutput)
{
    return parsedMessage("From: Sam <sam@example.org>\r\nSubject: s\r\n" + cmsOutput);
}

// For cases where the return code is known beforehand. A mismatch is recorded without ending the
// test, and the result is zeroed first, so fields the call doesn't set read as false.
VYRMailDecryptAndVerifyResult decrypt(VYRMailMessage* message, int32_t expected = 0)
{
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = certificates().db.get();
    options.skipSpoof = 1;
    VYRMailDecryptAndVerifyResult result{};
    EXPECT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message, &options, nullptr, &result),
              expected);
    return result;
}

/// The first annotation of the part's single list.
const VYRMailAnnotation* annotationOf(VYRMailPart* part)
{
    const VYRMailAnnoList* list = VYRMailPeekPartAnnoListIfSingle(part);
    // Null when the part has no single list, which happens for parts left without annotations, so
    // callers must not dereference the result.
    return list ? VYRMailPeekAnnoListAnnotation(list, 0) : nullptr;
}

// The first list is taken by value, so the caller's copy stays as it was. Order is kept: a's
// arguments come first, then b's.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(SMIME, EnvelopedMailOfEitherCipherIsOpened)
{
    const Certificates& c = certificates();
    for (const char* cipher : {"-aes256", "-des3"}) {
        MessageOwner message =
            smimeMessage(c.cms({"-encrypt", cipher, c.path("sam.crt")}, kEntity));
        const VYRMailDecryptAndVerifyResult result = decrypt(message.get());
        EXPECT_TRUE(result.wasEncrypted) << cipher;
        VYRMailPart* part = top(message.get());
        // The top part must now be the inner text itself, not the enveloped wrapper. The check is
        // fatal because the body comparison below makes sense only for that part.
        ASSERT_TRUE(VYRMailIsPartTextPlain(part, nullptr)) << cipher << written(message.get());
        EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "For Sam's eyes.\r\n");
        EXPECT_TRUE(VYRMailIsAnnotationEncrypted(annotationOf(part)));
        EXPECT_EQ(VYRMailGetAnnotationEncodingFormat(annotationOf(part)),
                  kVYRMailSecurityFormat_SMIME);
    }
}

TEST(SMIME, SignaturesVerifyDetachedOpaqueAndStreamed)
{
    const Certificates& c = certificates();
    // With no extra option openssl makes a detached multipart/signed message; -nodetach puts the
    // content inside the signature object; -stream turns on streamed encoding and stays detached.
    const std::vector<std::string> layouts[] = {
        {},
        {"-nodetach"},
        {"-stream"},
    };
    for (const auto& layout : layouts) {
        MessageOwner message = smimeMessage(c.cms(with(c.signer("sam"), layout), kEntity));
        const VYRMailDecryptAndVerifyResult result = decrypt(message.get());
        EXPECT_TRUE(result.wasSigned);
        VYRMailPart* part = top(message.get());
        // The same expectations hold for all three layouts, since the wrapper is gone and the
        // signed text stands on top whichever way it was carried.
        ASSERT_TRUE(VYRMailIsPartTextPlain(part, nullptr)) << written(message.get());
        EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "For Sam's eyes.\r\n");
        const VYRMailAnnotation* annotation = annotationOf(part);
        EXPECT_TRUE(VYRMailIsAnnotationSigned(annotation));
        EXPECT_TRUE(VYRMailIsAnnotationVerified(annotation));
    }
}

TEST(SMIME, AChangedByteOrASignerKnownOnlyFromTheMessageIsNeverGood)
{
    const Certificates& c = certificates();
    std::string altered = c.cms(c.signer("sam"), kEntity);
    // "For" becomes "FOR", the same length, so the MIME structure survives and only the digest
    // stops matching. This relies on the detached layout, where the body is readable; in opaque
    // output find would return npos and replace would throw.
    altered.replace(altered.find("For Sam's"), 3, "FOR");
    // This signature is sound in itself and openssl embeds the signer's certificate in the
    // message, but the key database doesn't hold that certificate.
    const std::string stranger = c.cms(c.signer("stranger"), kEntity);
    for (const std::string& text : {altered, stranger}) {
        MessageOwner message = smimeMessage(text);
        // Called directly instead of through decrypt(), because the return code is left open here;
        // what counts is what the result and the annotations report.
        VYRMailDecryptAndVerifyOptions options{};
        options.keyDB = c.db.get();
        options.skipSpoof = 1;
        VYRMailDecryptAndVerifyResult result{};
        (void)VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                             &result);
        EXPECT_TRUE(result.wasSigned);
        VYRMailPart* part = top(message.get());
        EXPECT_FALSE(VYRMailIsAnnotationVerified(annotationOf(part)));
        // A verdict may sit on a section instead of on the part, so the first annotation of each
        // section is checked too. Sections without annotations pass null, which must also read as
        // not verified.
        for (const auto& section : part->sections) {
            const VYRMailAnnotation* annotation =
                section->annotations ? section->annotations->Get(0).get() : nullptr;
            EXPECT_FALSE(VYRMailIsAnnotationVerified(annotation));
        }
    }
}

TEST(SMIME, AStrangerWhoseCertificateNamesAHeldOneIsNeverGood)
{
    // The stranger's own key in certificates that copy Sam's issuer and serial number, or the
    // identifier of Sam's key, so that a signer named either way reads as Sam.
    const Certificates& c = certificates();
    const std::string serial =
        outputOf({"openssl", "x509", "-in", c.path("sam.crt"), "-noout", "-serial"});
    // Cuts the value out of a line like "serial=0A1B" plus a line end: '=' is at 6 and the last
    // character kept at 10, so substr(7, 4) gives "0A1B".
    const std::string serialHex =
        serial.substr(serial.find('=') + 1, serial.find_last_not_of("\r\n") - serial.find('='));
    const std::string identifier = outputOf(
        {"openssl", "x509", "-in", c.path("sam.crt"), "-noout", "-ext", "subjectKeyIdentifier"});
    std::string keyID;
    // The heading line is skipped first, as its words contain hex digits too. From the next line
    // only the digits are kept, so "3F:A0" becomes "3FA0". The cast matters because isxdigit is
    // undefined for negative values.
    for (char ch : identifier.substr(identifier.find('\n') + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(ch)))
            keyID += ch;
    }
    // The same subject as Sam's. A self-signed certificate has its subject as issuer, so this also
    // copies the issuer, and with the serial number the pair is identical to Sam's.
    const std::string subject = "/CN=Sam S/emailAddress=sam@example.org";
    const struct {
        const char* name;
        // Extra arguments for openssl req, which shape the certificate.
        std::vector<std::string> make;
        // Extra arguments for openssl cms. By default a signer is named by issuer and serial
        // number; -keyid names it by subject key identifier instead, so each copied field is the
        // one the signature refers to.
        std::vector<std::string> sign;
    } cases[] = {
        {"copied-serial", {"-set_serial", "0x" + serialHex}, {}},
        {"copied-keyid", {"-addext", "subjectKeyIdentifier=" + keyID}, {"-keyid"}},
    };
    for (const auto& [name, make, sign] : cases) {
        // Same steps as Certificates::make with room for the extra arguments. The key is newly
        // generated, so only the names match Sam's, and the files land where signer() looks for
        // them.
        std::vector<std::string> command = {"openssl",  "req",
                                            "-x509",    "-newkey",
                                            "rsa:2048", "-nodes",
                                            "-keyout",  c.path(std::string(name) + ".key"),
                                            "-out",     c.path(std::string(name) + ".crt"),
                                            "-days",    "30",
                                            "-subj",    subject};
        command.insert(command.end(), make.begin(), make.end());
        outputOf(command);
        for (const std::vector<std::string>& layout :
             {std::vector<std::string>{}, std::vector<std::string>{"-nodetach"}}) {
            MessageOwner message =
                smimeMessage(c.cms(with(with(c.signer(name), sign), layout), kEntity));
            VYRMailDecryptAndVerifyOptions options{};
            options.keyDB = c.db.get();
            options.skipSpoof = 1;
            VYRMailDecryptAndVerifyResult result{};
            (void)VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &result);
            EXPECT_TRUE(result.wasSigned) << name;
            VYRMailPart* part = top(message.get());
            EXPECT_FALSE(VYRMailIsAnnotationVerified(annotationOf(part))) << name << "\n"
                                                                          << written(message.get());
            for (const auto& section : part->sections) {
                const VYRMailAnnotation* annotation =
                    section->annotations ? section->annotations->Get(0).get() : nullptr;
                EXPECT_FALSE(VYRMailIsAnnotationVerified(annotation)) << name;
            }
        }
    }
}

TEST(SMIME, AnEnvelopedMessageListsNoFullRecipients)
{
    const Certificates& c = certificates();
    MessageOwner message = smimeMessage(c.cms({"-encrypt", "-aes256", c.path("sam.crt")}, kEntity));
    // Both outputs start with values that can't be right, so the checks below prove that the call
    // itself sets them to null and zero. The pointer is never dereferenced.
    VYRKeyID* keyIDs = reinterpret_cast<VYRKeyID*>(1);
    uint32_t count = 7;
    ASSERT_EQ(
        VYRMailGetFullyEncryptedRecipientKeyIDs(sharedContext(), message.get(), &keyIDs, &count),
        0);
    EXPECT_EQ(keyIDs, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(SMIME, PreservedOrMisshapenPartsAreLeftAsTheyCame)
{
    const Certificates& c = certificates();
    const std::string enveloped = c.cms({"-encrypt", "-aes256", c.path("sam.crt")}, kEntity);
    // A multipart/signed has exactly two children, the content and its signature. Here an extra
    // text part sits between them, so the shape is wrong although the type and protocol look
    // right.
    const std::string threeChildren =
        "MIME-Version: 1.0\r\nContent-Type: multipart/signed; "
        "protocol=\"application/pkcs7-signature\"; boundary=\"b\"\r\n\r\n--b\r\n" +
        kEntity + "\r\n--b\r\nContent-Type: text/plain\r\n\r\nextra\r\n--b\r\n" +
        "Content-Type: application/pkcs7-signature\r\n\r\nMIIB\r\n--b--\r\n";
    const struct {
        const char* label;
        std::string text;
        const char* options;
    } cases[] = {
        {"kept by the option", enveloped, "preserve-smime=1"},
        {"three children", threeChildren, "preserve-smime=0"},
    };
    for (const auto& [label, text, options] : cases) {
        // The option string is given without a context or message, so it is set before the message
        // is parsed and put back right after decrypting, ahead of the checks on the outcome.
        ASSERT_EQ(VYRMailSetEsotericOptions(options), 0);
        MessageOwner message = smimeMessage(text);
        // Taken from the parsed message and not from the raw text, so that differences from
        // parsing and writing alone don't count as a change.
        const std::string before = written(message.get());
        const VYRMailDecryptAndVerifyResult result = decrypt(message.get());
        ASSERT_EQ(VYRMailSetEsotericOptions("preserve-smime=0"), 0);
        EXPECT_FALSE(result.changed || result.wasEncrypted || result.wasSigned) << label;
        EXPECT_FALSE(result.securityDataSeen) << label;
        EXPECT_EQ(written(message.get()), before) << label;
    }
}

TEST(SMIME, AnEnvelopedMultipartSplicedIntoItsMixedParentCountsAsAChange)
{
    const Certificates& c = certificates();
    // The inner boundary differs from the outer "out", so the two levels can't be confused once
    // the decrypted parts join the outer multipart.
    const std::string inner = "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
                              "--in\r\nContent-Type: text/plain\r\n\r\nOne.\r\n"
                              "--in\r\nContent-Type: text/plain\r\n\r\nTwo.\r\n--in--\r\n";
    const std::string enveloped = c.cms({"-encrypt", "-aes256", c.path("sam.crt")}, inner);
    MessageOwner message =
        smimeMessage("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
                     "--out\r\nContent-Type: text/plain\r\n\r\nCover.\r\n--out\r\n" +
                     enveloped + "\r\n--out--\r\n");
    const VYRMailDecryptAndVerifyResult result = decrypt(message.get());
    EXPECT_TRUE(result.wasEncrypted);
    EXPECT_TRUE(result.changed);
    VYRMailPart* mixed = top(message.get());
    // Cover, One and Two side by side make three. Had the decrypted multipart stayed nested, the
    // count would be two.
    ASSERT_EQ(VYRMailGetPartMultipartCount(mixed), 3u) << written(message.get());
    // No line end is expected after "Two." because the CRLF before a boundary line belongs to the
    // boundary, not to the body.
    EXPECT_EQ(body(VYRMailPeekPartMultipartSubPart(mixed, 2), kVYRMailPartData_Decoded), "Two.");
}
