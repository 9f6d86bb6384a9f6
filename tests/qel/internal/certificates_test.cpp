// Certificate requests from request to import, checked by openssl, against the test key server.

#include "qel/internal/ParentLookup.h"
#include "qel/internal/VYRsdkUtil.h"

#include "tests/qel/internal/certifiedKeys.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <ctime>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

using Certificate = Owned<VYRKeyDB, VYRFreeKeyDB>;

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

constexpr long kHour = 60 * 60;
constexpr long kDay = 24 * kHour;

/// A time as openssl prints the dates of a certificate.
std::string opensslDate(long time)
{
    const time_t seconds = time;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%b %e %H:%M:%S %Y GMT", &utc);
    return text;
}

} // namespace

TEST(CertificateRequests, RequestApproveSaveImportGivesACertificateThatOpensslVerifies)
{
    Session session;
    session.server.setCertificateSettings(mailCertificateSettings());
    const TestKey owner = makeKey("Subject Owner <owner@example.org>");
    const std::unique_ptr<MAK> mak(session.kms().importMAK("subject", publicOnly(owner.key).key));
    ASSERT_EQ(mak->getKeyMode(), kVYRqelKeyMode_CKM);
    mak->requestCertificate(requestFor(owner.key, "/CN=Subject/OU=A/OU=B/O=Requested",
                                       {"basicConstraints=critical,CA:TRUE",
                                        "keyUsage=digitalSignature,keyEncipherment,keyCertSign,"
                                        "nonRepudiation"}));
    mak->saveChanges();

    Client approver(session.server);
    const Issuer issuer(session);
    const auto pending = findByUUID<MAK>(approver.connection, mak->getUUID());
    CertificateRequest& request = *pending->peekCertificateRequests()->at(0);
    ASSERT_FALSE(request.isApproved());
    CertificateApprovalOptions options;
    EXPECT_EQ(options.getExpiration(), 365);
    EXPECT_EQ(options.getCreation(), 0);
    const long created = static_cast<long>(std::time(nullptr)) - kHour;
    options.setCreation(created);
    options.setExpiration(400);
    request.approve(*issuer.mak, issuer.certificate, options);
    ASSERT_TRUE(request.isApproved());
    EXPECT_TRUE(pending->isDirty());
    pending->saveChanges();

    const auto approved = findByUUID<MAK>(session.client.connection, mak->getUUID());
    CertificateRequest& issued = *approved->peekCertificateRequests()->at(0);
    ASSERT_TRUE(issued.isApproved());
    approved->unlock(nullptr, owner.key);
    issued.import();
    EXPECT_FALSE(issued.shouldSendToServer());
    approved->saveChanges();

    const auto stored = findByUUID<MAK>(session.client.connection, mak->getUUID());
    EXPECT_EQ(stored->peekCertificateRequests()->size(), 0u) << "an imported request is done";
    const Certificate db(stored->getKeyDB());
    VYRKeyDBObj* certificate = VYRsdkUtil::firstCertificate(VYRsdkUtil::firstKeyInKeyDB(db.get()));
    ASSERT_NE(certificate, nullptr);
    const std::string pem = VYRsdkUtil::exportCertificate(certificate);

    const ScratchFolder folder;
    const std::string anchor =
        folder.write("anchor.pem", VYRsdkUtil::exportCertificate(issuer.certificate));
    const std::string checked = folder.write("issued.pem", pem);
    EXPECT_TRUE(contains(outputOf({"openssl", "verify", "-CAfile", anchor, checked}), "OK"));
    const std::string text = outputOf({"openssl", "x509", "-noout", "-text", "-in", checked});
    // The units replace the first requested one, reversed; a country the request lacks comes last.
    EXPECT_TRUE(contains(text, "Subject: CN = Subject, OU = Y, OU = X, O = Example Org, C = DE"))
        << text;
    EXPECT_TRUE(contains(text, "CA:FALSE")) << text;
    EXPECT_FALSE(contains(text, "CA:TRUE"));
    EXPECT_FALSE(contains(text, "Certificate Sign"));
    EXPECT_FALSE(contains(text, "Non Repudiation")) << "a usage that the settings clear";
    EXPECT_TRUE(contains(text, "Digital Signature, Key Encipherment")) << text;
    EXPECT_TRUE(contains(text, "E-mail Protection")) << text;
    const std::string dates =
        outputOf({"openssl", "x509", "-noout", "-startdate", "-enddate", "-in", checked});
    EXPECT_TRUE(contains(dates, "notBefore=" + opensslDate(created))) << dates;
    EXPECT_TRUE(contains(dates, "notAfter=" + opensslDate(created + 400 * kDay))) << dates;
}

TEST(CertificateRequests, ARequestForAnotherKeyIsNotApproved)
{
    Session session;
    session.server.setCertificateSettings(mailCertificateSettings());
    const TestKey owner = makeKey("Subject Owner <owner@example.org>");
    const TestKey stranger = makeKey("Stranger <stranger@example.org>");
    const std::unique_ptr<MAK> mak(session.kms().importMAK("subject", publicOnly(owner.key).key));
    mak->requestCertificate(requestFor(stranger.key, "/CN=Stranger", {}));
    mak->saveChanges();
    const Issuer issuer(session);
    const auto pending = findByUUID<MAK>(session.client.connection, mak->getUUID());
    CertificateRequest& request = *pending->peekCertificateRequests()->at(0);
    EXPECT_EQ(codeOf([&] {
                  request.approve(*issuer.mak, issuer.certificate, CertificateApprovalOptions());
              }),
              kVYRError_BadParams);
    EXPECT_FALSE(request.isApproved());
    EXPECT_FALSE(pending->isDirty());

    const TestKey other = makeKey("Other Authority <other@example.org>");
    VYRKeyDBObj* otherCertificate = nullptr;
    VYRContext* context = sharedContext();
    ASSERT_EQ(VYRCreateSelfSignedX509Certificate(other.key, &otherCertificate,
                                                 VYROExpiration(context, 30),
                                                 VYROLastOption(context)),
              kVYRError_NoErr);
    EXPECT_EQ(codeOf([&] {
                  request.approve(*issuer.mak, otherCertificate, CertificateApprovalOptions());
              }),
              kVYRError_IssuerCertificateNotFound);
}

TEST(CertificateRequests, AFiledRequestBecomesAMAKOfItsKeyWithTheRequestPending)
{
    Session session;
    const TestKey owner = makeKey("Filed <filed@example.org>");
    const std::string csr = requestFor(owner.key, "/CN=Filed", {});
    const std::unique_ptr<MAK> mak(session.kms().requestCertificate(csr));
    EXPECT_TRUE(mak->getName().empty());
    EXPECT_EQ(mak->getKeyMode(), kVYRqelKeyMode_CKM) << "the server holds no secret of it";
    ASSERT_EQ(mak->peekCertificateRequests()->size(), 1u);
    EXPECT_EQ(mak->peekCertificateRequests()->at(0)->getRequest(), csr);
    EXPECT_TRUE(mak->isLocked());

    const std::string forged =
        csr.substr(0, csr.size() / 2) + "AAAA" + csr.substr(csr.size() / 2 + 4);
    EXPECT_EQ(codeOf([&] { session.kms().requestCertificate(forged); }), kVYRError_BadParams);
}

namespace {

using X509Template = Owned<VYRX509Template, VYRFreeX509Template>;
using TemplateName = Owned<VYRX509TemplateName, VYRFreeX509TemplateName>;

std::vector<std::pair<VYRX509RDN, std::string>> subjectOf(VYRX509Template* x509Template)
{
    TemplateName name;
    EXPECT_EQ(VYRX509TemplateGetName(x509Template, kVYRX509Name_Subject, out(name)), 0);
    uint32_t count = 0;
    VYRX509TemplateGetRDNamesCount(name.get(), &count);
    std::vector<std::pair<VYRX509RDN, std::string>> parts;
    for (uint32_t i = 0; i < count; ++i) {
        VYRX509RDN type = 0;
        size_t length = 0;
        VYRX509TemplateGetRDName(name.get(), i, &type, nullptr, 0, &length);
        std::string value(length + 1, '\0');
        VYRX509TemplateGetRDName(name.get(), i, &type, value.data(), value.size(), &length);
        value.resize(length);
        parts.emplace_back(type, value);
    }
    return parts;
}

uint32_t usageOf(VYRX509Template* x509Template)
{
    uint32_t flags = 0;
    EXPECT_EQ(VYRX509TemplateGetKeyUsageFlags(x509Template, &flags), 0);
    return flags;
}

} // namespace

TEST(CertificateRequests, TemplatesTakeTheSettingsNamesAndUsages)
{
    Session session;
    const TestKey owner = makeKey("Template <template@example.org>");
    const std::unique_ptr<MAK> mak(session.kms().importMAK("subject", publicOnly(owner.key).key));
    mak->requestCertificate(
        requestFor(owner.key, "/C=US/OU=A/CN=Sub/OU=B",
                   {"keyUsage=digitalSignature,nonRepudiation,keyCertSign,cRLSign,keyAgreement"}));
    CertificateRequest& request = *mak->peekCertificateRequests()->at(0);
    const KeyDB db(mak->getKeyDB());
    VYRKeyDBObj* key = VYRsdkUtil::firstKeyInKeyDB(db.get());

    qel__CertificateSettings settings;
    settings.organization_unit = {"X", "Y"};
    settings.organization = "Org";
    settings.digitalsignature = settings.keyencipherment = settings.keyagreement = true;
    const X509Template own(request.buildX509Template(key, settings));
    using Parts = std::vector<std::pair<VYRX509RDN, std::string>>;
    EXPECT_EQ(subjectOf(own.get()), (Parts{{kVYRX509RDN_Country, "US"},
                                           {kVYRX509RDN_OrganizationalUnit, "Y"},
                                           {kVYRX509RDN_OrganizationalUnit, "X"},
                                           {kVYRX509RDN_CommonName, "Sub"},
                                           {kVYRX509RDN_Organization, "Org"}}));
    // The request's own usages, less those the settings clear; the authority bits pass.
    EXPECT_EQ(usageOf(own.get()),
              uint32_t{kVYRX509KeyUsage_DigitalSignature | kVYRX509KeyUsage_KeyCertSign |
                       kVYRX509KeyUsage_CRLSign | kVYRX509KeyUsage_KeyAgreement});

    qel__CertificateSettings derived;
    derived.derive_key_usage_extension_value = true;
    derived.set_non_repudiation_key_usage = true;
    derived.digitalsignature = derived.nonrepudiation = derived.keyencipherment =
        derived.dataencipherment = derived.keyagreement = true;
    const X509Template fromKey(request.buildX509Template(key, derived));
    EXPECT_EQ(subjectOf(fromKey.get()).size(), 4u) << "empty settings change no part";
    EXPECT_EQ(usageOf(fromKey.get()),
              uint32_t{kVYRX509KeyUsage_DigitalSignature | kVYRX509KeyUsage_NonRepudiation})
        << "a signing key";
}
