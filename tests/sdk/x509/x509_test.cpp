// X.509: certificates for keys, templates from requests, and certificates that openssl accepts.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

using X509Template = VYR::Owned<VYRX509Template, VYRFreeX509Template>;
using TemplateName = VYR::Owned<VYRX509TemplateName, VYRFreeX509TemplateName>;

// Checks the library's X.509 side against the openssl program: certificates are made through the
// interface, exported by pemOf, and read or verified by openssl. The tests follow a certificate as
// it joins its key, travels in key text, is issued from a request, or is refused for its validity.
// selfSigned and the issuing calls add to the database of the key they are given, so the tests use
// new keys or copies and leave the shared ones alone.
std::string pemOf(VYRKeyDBObj* certificate)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    EXPECT_EQ(VYRExport(context, VYROExportKeyDBObj(context, certificate),
                        VYROOutputFormat(context, kVYRFormat_Certificates),
                        VYROAllocatedOutputBuffer(context, &block.data, SIZE_MAX, &block.size),
                        VYROLastOption(context)),
              kVYRError_NoErr);
    return block.str();
}

// Fails the test on a nonzero exit status, so callers need to look only at the text. That text is
// standard output followed by standard error, which means a caller that wants exact data has to
// cut it out.
std::string openssl(std::vector<std::string> arguments, std::string_view input = {})
{
    arguments.insert(arguments.begin(), "openssl");
    const Outcome outcome = run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output + outcome.errors;
}

// Signs with a fixed passphrase, so the key must have been made with "correct horse". The
// certificate returned belongs to the key's database and is not freed by the caller.
VYRKeyDBObj* selfSigned(const TestKey& key)
{
    VYRContext* context = sharedContext();
    VYRKeyDBObj* certificate = nullptr;
    EXPECT_EQ(VYRCreateSelfSignedX509Certificate(
                  key.key, &certificate, VYROPassphrase(context, "correct horse"),
                  VYROExpiration(context, 30), VYROLastOption(context)),
              kVYRError_NoErr);
    return certificate;
}

std::vector<std::pair<VYRX509RDN, std::string>> partsOf(VYRX509TemplateName* name)
{
    std::vector<std::pair<VYRX509RDN, std::string>> parts;
    uint32_t count = 0;
    EXPECT_EQ(VYRX509TemplateGetRDNamesCount(name, &count), kVYRError_NoErr);
    for (uint32_t i = 0; i < count; ++i) {
        size_t length = 0;
        VYRX509RDN type = 0;
        // The first call passes no buffer and only learns the length; the second gets one byte
        // more for a terminating zero, which resize then cuts off. "DE" has length 2, is read into
        // 3 bytes and ends as 2.
        EXPECT_EQ(VYRX509TemplateGetRDName(name, i, &type, nullptr, 0, &length), kVYRError_NoErr);
        std::string value(length + 1, '\0');
        EXPECT_EQ(VYRX509TemplateGetRDName(name, i, &type, value.data(), value.size(), &length),
                  kVYRError_NoErr);
        value.resize(length);
        parts.emplace_back(type, value);
    }
    return parts;
}

} // namespace

TEST(Certificates, SelfSignedOnesJoinTheirKeyAndTravelWithIt)
{
    const TestKey key = makeKey(kVYRKeyGen_RSA, "Cert Owner <owner@example.org>", "correct horse");
    VYRKeyDBObj* certificate = selfSigned(key);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(VYRPeekKeyDBObjKey(certificate), key.key);
    unsigned char isCertificate = 0;
    EXPECT_EQ(VYRGetKeyDBObjBooleanProperty(certificate, kVYRSignatureProperty_IsCertificate,
                                            &isCertificate),
              0);
    EXPECT_EQ(isCertificate, 1);

    const std::string pem = pemOf(certificate);
    const std::string text = openssl({"x509", "-noout", "-text"}, pem);
    EXPECT_NE(text.find("CN = Cert Owner"), std::string::npos) << text;
    EXPECT_NE(text.find("email:owner@example.org"), std::string::npos) << text;

    uint32_t count = 0;
    char* emails = nullptr;
    size_t size = 0;
    ASSERT_EQ(VYRX509GetEmailsPrintable(certificate, &count, &emails, &size), kVYRError_NoErr);
    EXPECT_EQ(count, 1u);
    // The size counts the terminating zero: 17 characters of address and one more make 18. The
    // explicit length keeps that zero in the expected string, where a plain literal would stop
    // before it.
    EXPECT_EQ(std::string(emails, size), std::string("owner@example.org\0", 18));
    VYRFreeData(emails);

    // Key text holds the certificate; imported again, it is the same key with its certificate.
    const KeyDB imported = importKeys(exportKeys(key.key, false));
    ASSERT_TRUE(imported);
    uint32_t keys = 0;
    VYRCountKeysInKeyDB(imported.get(), &keys);
    EXPECT_EQ(keys, 1u);
    KeyIter iterator;
    VYRNewKeyIterFromKeyDB(imported.get(), out(iterator));
    VYRKeyDBObj* object = nullptr;
    // The iterator moves forward, so the signature asked for next is the first one after this user
    // ID. The test thus also fixes the place of the certificate in the imported key.
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &object),
              kVYRError_NoErr);
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Signature, &object),
              kVYRError_NoErr);
    EXPECT_EQ(pemOf(object), pem);

    // Alone, a certificate is a certificate-only key named by its address.
    const KeyDB alone = importKeys(pem, kVYRFormat_PEMCertificate);
    ASSERT_TRUE(alone);
    KeyIter walk;
    VYRNewKeyIterFromKeyDB(alone.get(), out(walk));
    VYRKeyDBObj* certificateOnly = nullptr;
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Key, &certificateOnly),
              kVYRError_NoErr);
    unsigned char only = 0;
    VYRGetKeyDBObjBooleanProperty(certificateOnly, kVYRKeyProperty_IsCertificateOnly, &only);
    EXPECT_EQ(only, 1);
    char name[128];
    EXPECT_EQ(VYRGetPrimaryUserIDName(certificateOnly, name, sizeof name, &size), kVYRError_NoErr);
    EXPECT_STREQ(name, "<owner@example.org>");
}

TEST(Certificates, JoinKeysOfEveryKind)
{
    for (const uint32_t kind : {kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519}) {
        const TestKey& shared = sharedKey(kind);
        // A copy, because the certificate is added to the key's own database and the shared key
        // must stay as it is for other tests.
        const KeyDB db = copyOf(shared.db.get());
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(db.get(), out(iterator));
        VYRKeyDBObj* key = nullptr;
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key);
        // Only the key pointer is set; the database in this temporary stays null, since selfSigned
        // reads nothing but the key and db above still owns it.
        VYRKeyDBObj* certificate = selfSigned({.key = key});
        ASSERT_NE(certificate, nullptr) << kind;
        EXPECT_EQ(VYRPeekKeyDBObjKey(certificate), key) << kind;
        uint32_t count = 0;
        VYRCountKeysInKeyDB(db.get(), &count);
        // Still one key: the certificate was attached to the existing key and did not arrive as a
        // second one.
        EXPECT_EQ(count, 1u) << kind;
        EXPECT_NE(openssl({"x509", "-noout", "-subject"}, pemOf(certificate)).find("CN = "),
                  std::string::npos);
    }
}

TEST(Certificates, AreIssuedFromVerifiedRequestsAndNeverMakeAnAuthority)
{
    const ScratchFolder folder;
    const std::string keyFile = folder.path() / "request.key";
    // The request asks for keyCertSign on purpose, so that the end of the test can show that the
    // issued certificate does not carry it.
    const std::string request =
        openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-subj",
                 "/C=DE/O=Example/OU=Unit/CN=Subject/serialNumber=42", "-addext",
                 "keyUsage=digitalSignature,keyEncipherment,keyCertSign"});
    const size_t begin = request.find("-----BEGIN CERTIFICATE REQUEST-----");
    ASSERT_NE(begin, std::string::npos);
    const std::string tail = "-----END CERTIFICATE REQUEST-----\n";
    // Standard error is appended to the output, so the block is cut out by its two marker lines.
    // With the start at 100 and the end marker at 1000, the marker's 34 characters give a length
    // of 1000 + 34 - 100 = 934, final newline included.
    const std::string csr = request.substr(begin, request.find(tail) + tail.size() - begin);

    VYRContext* context = sharedContext();
    X509Template x509Template;
    ASSERT_EQ(VYRNewX509Template(context, out(x509Template)), kVYRError_NoErr);
    ASSERT_EQ(VYRX509TemplateImportCSR(x509Template.get(), csr.data(), csr.size()),
              kVYRError_NoErr);
    uint32_t usage = 0;
    VYRX509TemplateGetKeyUsageFlags(x509Template.get(), &usage);
    // The template still reports the certificate-signing usage as requested; it is gone only from
    // the issued certificate, checked further down.
    EXPECT_EQ(usage, uint32_t{kVYRX509KeyUsage_DigitalSignature | kVYRX509KeyUsage_KeyEncipherment |
                              kVYRX509KeyUsage_KeyCertSign});

    // A rebuilt name keeps its parts, those of other types too.
    TemplateName name;
    ASSERT_EQ(VYRX509TemplateGetName(x509Template.get(), kVYRX509Name_Subject, out(name)),
              kVYRError_NoErr);
    const auto parts = partsOf(name.get());
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0], std::make_pair(VYRX509RDN{kVYRX509RDN_Country}, std::string("DE")));
    EXPECT_EQ(parts[3], std::make_pair(VYRX509RDN{kVYRX509RDN_CommonName}, std::string("Subject")));
    // The parts are already copied into strings, so clearing the name does not lose them. They go
    // back in their old order, and the name takes effect in the template only with the set call
    // below.
    VYRX509TemplateClearRDNames(name.get());
    for (const auto& [type, value] : parts)
        ASSERT_EQ(VYRX509TemplateAddRDName(name.get(), type, value.c_str()), kVYRError_NoErr);
    ASSERT_EQ(VYRX509TemplateSetName(x509Template.get(), kVYRX509Name_Subject, name.get()),
              kVYRError_NoErr);
    // Asks for an authority outright, which the issued certificate must not become: no "CA:TRUE"
    // may appear in its text.
    VYRX509TemplateSetBasicConstraints(x509Template.get(), 1, -1);
    VYRX509TemplateAddExtendedKeyUsage(x509Template.get(), "1.3.6.1.5.5.7.3.4");

    const TestKey issuer = makeKey(kVYRKeyGen_RSA, "Issuer <issuer@example.org>", "correct horse");
    VYRKeyDBObj* issuerCertificate = selfSigned(issuer);
    VYRKeyDBObj* issued = nullptr;
    EXPECT_EQ(VYRCreateX509CertificateFromRequest(
                  issuerCertificate, &issued, VYROX509Template(context, x509Template.get()),
                  VYROPassphrase(context, "wrong"), VYROLastOption(context)),
              kVYRError_BadPassphrase);
    ASSERT_EQ(VYRCreateX509CertificateFromRequest(
                  issuerCertificate, &issued, VYROX509Template(context, x509Template.get()),
                  VYROPassphrase(context, "correct horse"), VYROExpiration(context, 10),
                  VYROLastOption(context)),
              kVYRError_NoErr);
    // The issued certificate lands in the issuer's database, although the key it certifies came
    // from the request.
    EXPECT_EQ(VYRPeekKeyDBObjKeyDB(issued), issuer.db.get());

    const std::string certificate = pemOf(issued);
    const std::string anchor = folder.write("issuer.pem", pemOf(issuerCertificate));
    const std::string checked = folder.write("issued.pem", certificate);
    EXPECT_NE(openssl({"verify", "-CAfile", anchor, checked}).find("OK"), std::string::npos);
    const std::string text = openssl({"x509", "-noout", "-text"}, certificate);
    EXPECT_NE(text.find("serialNumber = 42"), std::string::npos) << text;
    EXPECT_NE(text.find("E-mail Protection"), std::string::npos);
    EXPECT_NE(text.find("Key Encipherment"), std::string::npos);
    EXPECT_EQ(text.find("Certificate Sign"), std::string::npos);
    EXPECT_EQ(text.find("CA:TRUE"), std::string::npos);

    // The request imports as a key that waits for its certificate, which then joins it.
    const KeyDB waiting = importKeys(csr);
    ASSERT_TRUE(waiting);
    // The lambda's iterator is freed when it returns, but the key it found belongs to waiting and
    // stays valid for the export. Public key text and certificate are then imported as one string,
    // so that the import has to match them by itself.
    const KeyDB again =
        importKeys(exportKeys(
                       [&] {
                           KeyIter iterator;
                           VYRNewKeyIterFromKeyDB(waiting.get(), out(iterator));
                           VYRKeyDBObj* key = nullptr;
                           VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key);
                           return key;
                       }(),
                       false) +
                   certificate);
    ASSERT_TRUE(again);
    uint32_t keys = 0;
    VYRCountKeysInKeyDB(again.get(), &keys);
    EXPECT_EQ(keys, 1u);
    KeyIter walk;
    VYRNewKeyIterFromKeyDB(again.get(), out(walk));
    VYRKeyDBObj* joined = nullptr;
    EXPECT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Signature, &joined),
              kVYRError_NoErr);

    // A request whose signature does not verify is refused.
    std::string tampered = csr;
    // Swaps one letter in the middle of the base64 body, leaving the marker lines whole. Choosing
    // 'B' where an 'A' stood makes sure that the text really changes.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    X509Template refused;
    VYRNewX509Template(context, out(refused));
    EXPECT_EQ(VYRX509TemplateImportCSR(refused.get(), tampered.data(), tampered.size()),
              kVYRError_CorruptData);
}

TEST(Certificates, RefuseAValidityThatTheirTimesCannotHold)
{
    const TestKey key = makeKey(kVYRKeyGen_RSA, "Long Lived <long@example.org>", "correct horse");
    VYRContext* context = sharedContext();
    // The first two cases are day counts too large for a signed 32-bit number. 4,000,000 days are
    // about 10,950 years and pass the year 9999, the last that a certificate's four-digit year can
    // hold; 2,000,000 days are about 5,475 years and fit.
    const struct {
        uint32_t days;
        int32_t result;
    } cases[] = {
        {uint32_t{1} << 31, kVYRError_BadParams},
        {UINT32_MAX, kVYRError_BadParams},
        {4'000'000, kVYRError_BadParams}, // past the year 9999
        {2'000'000, kVYRError_NoErr},
    };
    for (const auto& [days, result] : cases) {
        VYRKeyDBObj* certificate = nullptr;
        ASSERT_EQ(VYRCreateSelfSignedX509Certificate(
                      key.key, &certificate, VYROPassphrase(context, "correct horse"),
                      VYROExpiration(context, days), VYROLastOption(context)),
                  result)
            << days;
        // A refused validity leaves no certificate to export, so only the accepted case goes on to
        // openssl.
        if (result != kVYRError_NoErr)
            continue;
        // openssl finds it valid now, and still in a thousand years.
        const ScratchFolder folder;
        const std::string pem = folder.write("long.pem", pemOf(certificate));
        EXPECT_NE(openssl({"verify", "-CAfile", pem, pem}).find("OK"), std::string::npos);
        // The time is in seconds since 1970 and falls around the year 3015. It does not fit in 32
        // bits, so an end date cut to that size on the way would show here.
        EXPECT_NE(openssl({"verify", "-attime", "33000000000", "-CAfile", pem, pem}).find("OK"),
                  std::string::npos);
    }
}
