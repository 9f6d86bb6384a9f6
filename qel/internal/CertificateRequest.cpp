// Certificate requests: their states, the certificate an approver issues, and its import.

#include "qel/internal/CertificateRequest.h"

#include "common/owned.h"
#include "qel/internal/Exception.h"
#include "qel/internal/MAK.h"
#include "qel/internal/VYRsdkUtil.h"

#include <algorithm>
#include <array>
#include <list>

namespace VYR::qel::internal {

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using Template = Owned<VYRX509Template, VYRFreeX509Template>;
using TemplateName = Owned<VYRX509TemplateName, VYRFreeX509TemplateName>;

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

/// The signature trust that an issued certificate carries.
constexpr uint32_t kSigTrustLevel = 0;
constexpr uint32_t kSigTrustAmount = 6;

/// One part of a subject name.
struct RDNameComponent {
    VYRX509RDN type;
    std::string value;
};

/// The key usages that a setting may clear, and the settings that add extended key usages.
struct UsageSetting {
    uint32_t bit;
    bool qel__CertificateSettings::*setting;
};

// A setting that is false removes its bit from the flags, while one that is true only lets the bit
// stay and never adds it. Bits without an entry here are left as they were.
constexpr auto kClearableUsages = std::to_array<UsageSetting>({
    {kVYRX509KeyUsage_DigitalSignature, &qel__CertificateSettings::digitalsignature},
    {kVYRX509KeyUsage_NonRepudiation, &qel__CertificateSettings::nonrepudiation},
    {kVYRX509KeyUsage_KeyEncipherment, &qel__CertificateSettings::keyencipherment},
    {kVYRX509KeyUsage_DataEncipherment, &qel__CertificateSettings::dataencipherment},
    {kVYRX509KeyUsage_KeyAgreement, &qel__CertificateSettings::keyagreement},
    {kVYRX509KeyUsage_EncipherOnly, &qel__CertificateSettings::encipheronly},
    {kVYRX509KeyUsage_DecipherOnly, &qel__CertificateSettings::decipheronly},
});

// The member pointers let one loop read a different setting for each entry, so a further usage
// needs a table row and no new branch.
struct ExtendedUsage {
    bool qel__CertificateSettings::*setting;
    const char* oid;
};

constexpr auto kExtendedUsages = std::to_array<ExtendedUsage>({
    {&qel__CertificateSettings::tls_www_server_authentication, "1.3.6.1.5.5.7.3.1"},
    {&qel__CertificateSettings::tls_www_client_authentication, "1.3.6.1.5.5.7.3.2"},
    {&qel__CertificateSettings::email_protection, "1.3.6.1.5.5.7.3.4"},
});

/// Replaces the parts of one type of a name with `values`, reversed, in the place of the first
/// such part (or at the end when there is none); an empty list changes nothing.
void sFixSubjectRDN(VYRX509TemplateName* name, VYRX509RDN type,
                    const std::vector<std::string>& values)
{
    // An empty list means that the settings have no say on this type, so the request's own parts
    // survive.
    if (values.empty())
        return;
    // A name without parts stays as it is.
    uint32_t count = 0;
    if (const int32_t code = VYRX509TemplateGetRDNamesCount(name, &count);
        code == kVYRError_ItemNotFound || (code == kVYRError_NoErr && count == 0))
        return;
    else
        sCheck(code);
    // The new order is collected here first, because the template name can only be cleared as a
    // whole and refilled by appending. For example, CN=x, OU=a, O=y, OU=b with the OU values 1, 2
    // becomes CN=x, OU=2, OU=1, O=y.
    std::vector<RDNameComponent> components;
    bool seen = false;
    const auto putValues = [&] {
        for (auto value = values.rbegin(); value != values.rend(); ++value)
            components.push_back({type, *value});
    };
    for (uint32_t index = 0; index < count; ++index) {
        VYRX509RDN partType = 0;
        size_t length = 0;
        // The first read passes no buffer and only asks for the length; the second fills a buffer
        // with one byte more, for a terminator that the resize then drops.
        sCheck(VYRX509TemplateGetRDName(name, index, &partType, nullptr, 0, &length));
        std::string value(length + 1, '\0');
        sCheck(
            VYRX509TemplateGetRDName(name, index, &partType, value.data(), value.size(), &length));
        value.resize(std::min(length, value.size()));
        if (partType != type)
            components.push_back({partType, std::move(value)});
        else if (!seen)
            putValues();
        // Set once the first part of this type has been replaced, so later parts of the same type
        // are dropped and the values are not put in twice.
        seen = seen || partType == type;
    }
    // No part had this type, so the values go after all the parts that were kept.
    if (!seen)
        putValues();
    sCheck(VYRX509TemplateClearRDNames(name));
    for (const auto& [partType, value] : components)
        sCheck(VYRX509TemplateAddRDName(name, partType, value.c_str()));
}

// Wraps a single value for the list version; an empty string leaves the name alone, as an empty
// list does.
void sFixSubjectRDN(VYRX509TemplateName* name, VYRX509RDN type, const std::string& value)
{
    if (!value.empty())
        sFixSubjectRDN(name, type, std::vector<std::string>{value});
}

/// The key usage bits that a key's own usage flags stand for.
uint32_t sDerivedUsage(VYRKeyDBObj* key, const qel__CertificateSettings& settings)
{
    int32_t usage = 0;
    // A key without the usage property is no error: usage stays 0, and only the non-repudiation
    // setting can then contribute a bit.
    if (const int32_t code = VYRGetKeyDBObjNumericProperty(key, kVYRKeyProperty_Usage, &usage);
        code != kVYRError_PropertyNotFound)
        sCheck(code);
    uint32_t flags = 0;
    if (usage & kVYRKeyUsage_SignMessages)
        flags |= kVYRX509KeyUsage_DigitalSignature;
    // This bit comes from the settings alone, whatever the key's own flags say.
    if (settings.set_non_repudiation_key_usage)
        flags |= kVYRX509KeyUsage_NonRepudiation;
    if (usage & kVYRKeyUsage_Encrypt)
        flags |= kVYRX509KeyUsage_KeyEncipherment | kVYRX509KeyUsage_DataEncipherment |
                 kVYRX509KeyUsage_KeyAgreement;
    return flags;
}

/// Throws VYRException(kVYRError_BadParams) unless the certificate text files under `key` (the
/// key itself or one of its subkeys) rather than as a key of its own.
void sRequireCertifies(VYRKeyDBObj* key, const std::string& certificate)
{
    // Works on scratch databases, so the subject key is not altered. The count starts at one key;
    // a certificate that belongs to it merges and leaves 1, while one for another key stands
    // beside it and gives 2, which throws.
    const KeyDB working(VYRsdkUtil::newOneKeyDB(key));
    const KeyDB certificates(
        VYRsdkUtil::importCertificate(VYRPeekKeyDBObjContext(key), certificate));
    sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(certificates.get()), working.get(), nullptr));
    if (VYRsdkUtil::countKeysInKeyDB(working.get()) != 1)
        throw VYRException(kVYRError_BadParams);
}

} // namespace

// Both flags start false, so a request built with a certificate already counts as approved but is
// still sent until it is imported or rejected.
CertificateRequest::CertificateRequest(CertificateRequestList& list, const std::string& request,
                                       const std::string& certificate)
    : list_(list), request_(request), certificate_(certificate)
{}

void CertificateRequest::reject()
{
    // The list leads back to the owning MAK; the request itself has no other way to have its
    // change saved.
    list_.parentMAK().setDirty();
    rejected_ = true;
}

// The text is only stored here and is first parsed by import(). An empty text makes isApproved()
// false again.
void CertificateRequest::importCertificate(const std::string& certificate)
{
    certificate_ = certificate;
    list_.parentMAK().setDirty();
}

// Finds the signing certificate in the issuer's key pair, builds a template from the request and
// the settings, has the crypto layer issue the certificate, and checks the exported text before
// storing it. The request is left as it was if any step throws.
void CertificateRequest::approve(MAK& issuer, VYRKeyDBObj* issuerCertificate,
                                 const CertificateApprovalOptions& options)
{
    const KeyDB issuerPair(issuer.getKeyPair());
    VYRKeyDBObj* issuerKey = VYRsdkUtil::firstKeyInKeyDB(issuerPair.get());
    // The caller's object may belong to another key database, so its counterpart is looked up by
    // IASN under the issuer's key pair, which is the one that can sign.
    VYRKeyDBObj* signingCertificate = VYRsdkUtil::findCertificateByIASN(
        issuerKey, VYRsdkUtil::getCertificateIASN(issuerCertificate));
    if (!signingCertificate)
        throw VYRException(kVYRError_IssuerCertificateNotFound);
    VYRContext* context = VYRPeekKeyDBContext(issuerPair.get());
    MAK& subject = list_.parentMAK();
    const KeyDB subjectDB(subject.getKeyDB());
    VYRKeyDBObj* subjectKey = VYRsdkUtil::firstKeyInKeyDB(subjectDB.get());
    const auto settings = subject.getCertificateApprovalSettings();
    const Template x509Template(buildX509Template(subjectKey, *settings));
    VYRKeyDBObj* certificate = nullptr;
    // With default options the creation time is 0, so a null option is passed in its place, and
    // the expiration is 365 days.
    sCheck(VYRCreateX509CertificateFromRequest(
        signingCertificate, &certificate, VYROX509Template(context, x509Template.get()),
        issuer.getPassphrase(), subject.getPassphrase(),
        options.getCreation() != 0
            ? VYROCreationDate(context, static_cast<VYRTime>(options.getCreation()))
            : VYRONullOption(context),
        VYROExpiration(context, static_cast<uint32_t>(options.getExpiration())),
        VYROSigTrust(context, kSigTrustLevel, kSigTrustAmount), VYROLastOption(context)));
    std::string text = VYRsdkUtil::exportCertificate(certificate);
    // The request names its own key: issue nothing for a key that is not the subject MAK's.
    sRequireCertifies(subjectKey, text);
    // Members change only from here on, after the last check that can refuse the certificate.
    certificate_ = std::move(text);
    subject.setDirty();
}

// Tries two ways of joining the certificate to the key, both on a working copy, and hands the MAK
// its new public key only when a single key results. Approving or importCertificate() must have
// supplied the text beforehand.
void CertificateRequest::import()
{
    if (certificate_.empty())
        throw VYRException(kVYRError_NoCertificate);
    MAK& mak = list_.parentMAK();
    // The steps below need the MAK's key pair and its passphrase, so a locked or SKM key is
    // refused before any work is done.
    if (mak.isLocked())
        throw VYRException(kVYRError_KeyLocked);
    if (mak.getKeyMode() == kVYRqelKeyMode_SKM)
        throw VYRException(kVYRError_KeyUnavailable);
    const KeyDB pair(mak.getKeyPair());
    VYRKeyDBObj* masterKey = VYRsdkUtil::firstKeyInKeyDB(pair.get());
    VYRContext* context = VYRPeekKeyDBContext(pair.get());
    const KeyDB certificates(VYRsdkUtil::importCertificate(context, certificate_));
    VYRKeySet* certificateSet = VYRPeekKeyDBRootKeySet(certificates.get());
    // The certificate is merged into a copy, leaving the original pair intact for the second
    // attempt below.
    KeyDB working(VYRsdkUtil::newCopyKeyDB(pair.get()));
    sCheck(VYRCopyKeys(certificateSet, working.get(), nullptr));
    // A count of 1 means the certificate attached itself to the existing key. A count of 2 means
    // it stands as a key of its own and has to be bundled under the master key instead.
    if (VYRsdkUtil::countKeysInKeyDB(working.get()) != 1) {
        // Drops the failed merge so that the bundle is created into an empty holder.
        working.reset();
        sCheck(VYRCreateKeyBundle(certificateSet, out(working),
                                  VYROKeyGenMasterKey(context, masterKey), mak.getPassphrase(),
                                  VYROLastOption(context)));
    }
    // Covers both ways: whichever one ran, anything but a single key ends the import before the
    // MAK is touched.
    if (VYRsdkUtil::countKeysInKeyDB(working.get()) != 1)
        throw VYRException(kVYRError_BadParams);
    const KeyDB publicDB(mak.getKeyDB());
    // Only public parts are copied out of the working database, so the private key does not reach
    // the one that setKey is given.
    sCheck(VYRCopyPublicKeys(VYRPeekKeyDBRootKeySet(working.get()), publicDB.get(), nullptr));
    // The result must also merge with the MAK's present public key; a second key here would mean
    // that it belongs elsewhere.
    if (VYRsdkUtil::countKeysInKeyDB(publicDB.get()) != 1)
        throw VYRException(kVYRError_BadParams);
    mak.setKey(VYRsdkUtil::firstKeyInKeyDB(publicDB.get()));
    mak.setDirty();
    // Set last, so a request whose import threw is still sent with later saves; after this it is
    // left out of them.
    imported_ = true;
}

// Imports the request first, because the steps that follow amend what it asked for: first the
// subject name, then constraints and key usages. The template stays in an owning holder until the
// end, so a throw on the way frees it.
VYRX509Template* CertificateRequest::buildX509Template(VYRKeyDBObj* subjectKey,
                                                       const qel__CertificateSettings& settings)
{
    Template x509Template;
    sCheck(VYRNewX509Template(VYRPeekKeyDBObjContext(subjectKey), out(x509Template)));
    sCheck(VYRX509TemplateImportCSR(x509Template.get(), request_.data(), request_.size()));
    TemplateName name;
    sCheck(VYRX509TemplateGetName(x509Template.get(), kVYRX509Name_Subject, out(name)));
    sFixSubjectRDN(name.get(), kVYRX509RDN_Country, settings.country);
    sFixSubjectRDN(name.get(), kVYRX509RDN_StateOrProvince, settings.state_province);
    sFixSubjectRDN(name.get(), kVYRX509RDN_Locality, settings.locality);
    sFixSubjectRDN(name.get(), kVYRX509RDN_OrganizationalUnit, settings.organization_unit);
    sFixSubjectRDN(name.get(), kVYRX509RDN_Organization, settings.organization);
    sFixSubjectRDN(name.get(), kVYRX509RDN_CommonName, settings.common_name);
    // The fixes were made on the separately held name, so the template takes them up only through
    // this call.
    sCheck(VYRX509TemplateSetName(x509Template.get(), kVYRX509Name_Subject, name.get()));
    if (settings.basic_constraint)
        sCheck(VYRX509TemplateSetBasicConstraints(x509Template.get(), 0, 0));
    else
        sCheck(VYRX509TemplateSetBasicConstraints(x509Template.get(), 1, -1));
    // The flags come either from the subject key's own usage or from the request, never from both;
    // the clearing loop below applies to either source.
    uint32_t flags = 0;
    if (settings.derive_key_usage_extension_value)
        flags = sDerivedUsage(subjectKey, settings);
    else
        sCheck(VYRX509TemplateGetKeyUsageFlags(x509Template.get(), &flags));
    // For example, digital signature plus non-repudiation, with the nonrepudiation setting false,
    // leaves digital signature alone.
    for (const auto& [bit, setting] : kClearableUsages) {
        if (!(settings.*setting))
            flags &= ~bit;
    }
    sCheck(VYRX509TemplateSetKeyUsageFlags(x509Template.get(), flags));
    for (const auto& [setting, oid] : kExtendedUsages) {
        if (settings.*setting)
            sCheck(VYRX509TemplateAddExtendedKeyUsage(x509Template.get(), oid));
    }
    // Gives up ownership only now that nothing further can throw; approve() puts the result
    // straight into a holder of its own.
    return x509Template.release();
}

CertificateRequestList::CertificateRequestList(MAK& parent,
                                               const std::vector<qel__CertificateRequest>& records)
    : parent_(parent)
{
    // Each request is allocated separately, so pointers lent by at() stay valid when the vector
    // grows. Passing *this during construction works because the request only stores the
    // reference.
    for (const auto& record : records)
        requests_.push_back(
            std::make_unique<CertificateRequest>(*this, record.request, record.certificate));
}

// Requests are rebuilt rather than shared, since each refers to its list and through it to a MAK;
// the copies must mark the new parent as changed, not the old one.
CertificateRequestList::CertificateRequestList(MAK& parent, const CertificateRequestList& other)
    : parent_(parent)
{
    for (const auto& request : other.requests_)
        requests_.push_back(std::make_unique<CertificateRequest>(*this, request->getRequest(),
                                                                 request->getCertificate()));
}

// The empty certificate keeps isApproved() false until approve() or importCertificate() supplies
// one.
void CertificateRequestList::addRequest(const std::string& request)
{
    requests_.push_back(std::make_unique<CertificateRequest>(*this, request, std::string()));
}

void CertificateRequestList::toqel__CertificateRequests(
    std::vector<qel__CertificateRequest>& records) const
{
    for (const auto& request : requests_) {
        // Approved requests are still sent, together with their certificate. Of three requests
        // with the second rejected, the first and third are appended.
        if (request->shouldSendToServer())
            records.push_back({request->getRequest(), request->getCertificate()});
    }
}

} // namespace VYR::qel::internal
