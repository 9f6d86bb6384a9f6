// Certificate templates, and certificates issued from them.

#include "sdk/base/bio.h"
#include "sdk/base/failure.h"
#include "sdk/keys/key_store.h"
#include "sdk/x509/certificate.h"

#include <vyr/sdk/x509.h>

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace VYR::sdk;

// Reads a signing request into an editable template, issues signed X.509 certificates from
// templates, and bundles a key with its certificates. An import fills the subject, public key and
// key usage. Setters may then change the template, and either creation function passes it through
// an Issuance to sIssue, which builds, signs and encodes the certificate before sStore adds it to
// a key database. Names pass through sNameOf when read and sX509Name when written. A request must
// be imported before a certificate is made from a request, because sIssue refuses a template
// without a public key.
struct VYRX509TemplateName {
    struct Part {
        VYRX509RDN type;
        std::string value;
    };
    std::vector<Part> parts;
    std::vector<std::string> otherTypes; ///< dotted identifiers of types 100 and up, kept by Clear
};

// An empty isCA writes no basic constraints at all, which differs from false. The issuer name
// written to a certificate comes from the Issuance, not from the issuer field here.
struct VYRX509Template {
    VYRContext* context = nullptr;
    VYRX509TemplateName subject;
    VYRX509TemplateName issuer;
    EvpKey publicKey;
    uint32_t keyUsage = 0;
    std::optional<bool> isCA; ///< basic constraints to write: false writes CA:FALSE
    std::vector<std::string> extendedKeyUsages;
};

namespace {

using Request = std::unique_ptr<X509_REQ, VYR::sdk::rnp::Releaser<X509_REQ_free>>;
using Extensions = std::unique_ptr<STACK_OF(X509_EXTENSION),
                                   VYR::sdk::rnp::Releaser<[](STACK_OF(X509_EXTENSION) * s) {
                                       // X509_REQ_get_extensions hands over a stack of its own, so
                                       // both the elements and the stack are freed.
                                       sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free);
                                   }>>;

// Types from here up are positions in the otherTypes list of the same name, so 101 stands for
// otherTypes[1]. The number has no meaning for another name, whose list may differ.
constexpr VYRX509RDN kOtherTypes = 100;
// Masked out when a certificate is made from a request, and part of the default usage of a
// self-signed one.
constexpr uint32_t kCertificateSigningBits =
    kVYRX509KeyUsage_KeyCertSign | kVYRX509KeyUsage_CRLSign;
constexpr uint32_t kDefaultDays = 365;
constexpr int kKeyUsageBits = 9;
constexpr size_t kSerialSize = 16;

struct KnownType {
    VYRX509RDN type;
    int nid;
};

// Searched by nid when a name is read and by type when it is written, so one entry serves both
// directions. Each type and each nid must stay unique, since a search stops at the first match.
constexpr KnownType kKnownTypes[] = {
    {kVYRX509RDN_CommonName, NID_commonName},
    {kVYRX509RDN_Country, NID_countryName},
    {kVYRX509RDN_Locality, NID_localityName},
    {kVYRX509RDN_StateOrProvince, NID_stateOrProvinceName},
    {kVYRX509RDN_Organization, NID_organizationName},
    {kVYRX509RDN_OrganizationalUnit, NID_organizationalUnitName},
    {kVYRX509RDN_EmailAddress, NID_pkcs9_emailAddress},
};

// Converts every entry in order, so repeated types stay separate parts. A type outside kKnownTypes
// gets a number by its first appearance: with two unknown identifiers A and B in the order A, B,
// A, the parts get 100, 101 and 100.
VYRX509TemplateName sNameOf(X509_NAME* name)
{
    VYRX509TemplateName read;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        unsigned char* text = nullptr;
        const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(entry));
        if (length < 0)
            fail(kVYRError_CorruptData);
        // The length is passed explicitly because the text may hold zero bytes, which would
        // otherwise end the value early.
        std::string value(reinterpret_cast<char*>(text), static_cast<size_t>(length));
        OPENSSL_free(text);
        const auto* known = std::ranges::find(kKnownTypes, nid, &KnownType::nid);
        VYRX509RDN type = 0;
        if (known != std::end(kKnownTypes)) {
            type = known->type;
        } else {
            // The last argument asks for the dotted form even when OpenSSL knows a name for the
            // type, matching what sX509Name parses later.
            char oid[128];
            OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
            auto at = std::ranges::find(read.otherTypes, std::string(oid));
            if (at == read.otherTypes.end())
                at = read.otherTypes.insert(read.otherTypes.end(), oid);
            type = kOtherTypes + static_cast<VYRX509RDN>(at - read.otherTypes.begin());
        }
        read.parts.push_back({type, std::move(value)});
    }
    return read;
}

// The reverse of sNameOf. The caller owns the result and must free it with X509_NAME_free. OpenSSL
// applies its own limits to known types, so a country of three letters makes the call fail with
// kVYRError_BadParams.
X509_NAME* sX509Name(const VYRX509TemplateName& name)
{
    X509_NAME* built = X509_NAME_new();
    for (const auto& [type, value] : name.parts) {
        ASN1_OBJECT* object = nullptr;
        const auto* known = std::ranges::find(kKnownTypes, type, &KnownType::type);
        if (known != std::end(kKnownTypes))
            object = OBJ_nid2obj(known->nid);
        else if (type >= kOtherTypes && type - kOtherTypes < name.otherTypes.size())
            object = OBJ_txt2obj(name.otherTypes[type - kOtherTypes].c_str(), 1);
        // The values -1 and 0 append the entry as a relative name of its own, which keeps the
        // order of the parts.
        const bool added = object && X509_NAME_add_entry_by_OBJ(
                                         built, object, MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value.c_str()),
                                         static_cast<int>(value.size()), -1, 0) == 1;
        // OBJ_nid2obj gives an object from OpenSSL's table, while OBJ_txt2obj allocates one. Only
        // the second kind is freed here, after the entry has taken its copy; a null object is
        // accepted.
        if (known == std::end(kKnownTypes))
            ASN1_OBJECT_free(object);
        if (!added) {
            X509_NAME_free(built);
            fail(kVYRError_BadParams);
        }
    }
    return built;
}

// PEM is tried first, then the same bytes as DER. The signature is not checked here; the import
// does that.
Request sReadRequest(const void* data, size_t length)
{
    const Bio bio = memoryBio(data, length);
    X509_REQ* request = PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr);
    if (!request) {
        // d2i_X509_REQ advances the pointer it is given, so it gets a local one.
        const auto* der = static_cast<const unsigned char*>(data);
        request = d2i_X509_REQ(nullptr, &der, static_cast<long>(length));
    }
    if (!request)
        fail(kVYRError_CorruptData);
    return Request(request);
}

// Bit n of the extension becomes 1 << n, so digitalSignature (bit 0) gives 1 and keyEncipherment
// (bit 2) gives 4, together 5. A request without the extension, or with one that does not decode,
// gives 0. Other requested extensions are not carried into the template.
uint32_t sKeyUsageOf(X509_REQ* request)
{
    const Extensions extensions(X509_REQ_get_extensions(request));
    uint32_t flags = 0;
    for (int i = 0; extensions && i < sk_X509_EXTENSION_num(extensions.get()); ++i) {
        X509_EXTENSION* extension = sk_X509_EXTENSION_value(extensions.get(), i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != NID_key_usage)
            continue;
        auto* bits = static_cast<ASN1_BIT_STRING*>(X509V3_EXT_d2i(extension));
        for (int bit = 0; bits && bit < kKeyUsageBits; ++bit)
            if (ASN1_BIT_STRING_get_bit(bits, bit))
                flags |= 1u << bit;
        ASN1_BIT_STRING_free(bits);
    }
    return flags;
}

// Builds the extension from OpenSSL's configuration text, so value must follow that syntax,
// including a leading "critical" where wanted. Text that OpenSSL cannot parse fails with
// kVYRError_BadParams.
void sAddExtension(X509* certificate, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands in as both issuer and subject of the context.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        fail(kVYRError_BadParams);
    // X509_add_ext stores a duplicate, so the extension made here is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Turns the flags back into names, by the same bit numbers that sKeyUsageOf reads: 5 becomes
// "critical,digitalSignature,keyEncipherment". Zero writes no extension rather than an empty one.
void sAddKeyUsage(X509* certificate, uint32_t flags)
{
    // The position in this list is the bit number, so the order must not change.
    static constexpr const char* kNames[kKeyUsageBits] = {
        "digitalSignature", "nonRepudiation", "keyEncipherment", "dataEncipherment", "keyAgreement",
        "keyCertSign",      "cRLSign",        "encipherOnly",    "decipherOnly"};
    std::string value = "critical";
    for (int bit = 0; bit < kKeyUsageBits; ++bit)
        if (flags & (1u << bit))
            value.append(",").append(kNames[bit]);
    if (flags)
        sAddExtension(certificate, NID_key_usage, value);
}

/// What a new certificate is made of, besides its template.
struct Issuance {
    // The template, the issuer name and the signing key are borrowed, so the caller must keep them
    // alive until sIssue returns.
    const VYRX509Template& subject;
    X509_NAME* issuerName;
    EVP_PKEY* signingKey;
    VYRTime creation;
    uint32_t days;
    uint32_t keyUsage;
    std::vector<std::string> emails;
};

/// Sets the validity from the creation time (now for 0) for a number of days (a year for 0). A
/// span that a certificate's times cannot hold is refused, never cut.
void sSetValidity(X509* certificate, VYRTime creation, uint32_t days)
{
    // Both times are counted from this one value, so the span is exact even when the clock is
    // read. For example, 1700000000 and 30 days end at 1702592000.
    time_t from = creation ? static_cast<time_t>(creation) : time(nullptr);
    if (!days)
        days = kDefaultDays;
    // The range test comes first because OpenSSL takes the days as an int, and a larger count
    // would turn negative in the cast.
    if (days > uint32_t{std::numeric_limits<int>::max()} ||
        !X509_time_adj_ex(X509_getm_notBefore(certificate), 0, 0, &from) ||
        !X509_time_adj_ex(X509_getm_notAfter(certificate), static_cast<int>(days), 0, &from))
        fail(kVYRError_BadParams);
}

// Returns the DER bytes of the signed certificate. Everything the signature covers has to be set
// before X509_sign, and any failure leaves through fail with the certificate released by its
// owner.
std::vector<uint8_t> sIssue(const Issuance& issuance)
{
    const Certificate certificate(X509_new());
    uint8_t serial[kSerialSize];
    if (!certificate || RAND_bytes(serial, sizeof serial) != 1)
        fail(kVYRError_OutOfMemory);
    // With the top bit clear the number stays below 2^127, so its encoding needs no extra leading
    // zero byte and fits in 16 bytes.
    serial[0] &= 0x7F; // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    ASN1_INTEGER* asn1Serial = BN_to_ASN1_INTEGER(number, nullptr);
    BN_free(number);
    X509_set_serialNumber(certificate.get(), asn1Serial);
    ASN1_INTEGER_free(asn1Serial);
    // Versions are counted from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    sSetValidity(certificate.get(), issuance.creation, issuance.days);
    X509_NAME* subject = sX509Name(issuance.subject.subject);
    X509_set_subject_name(certificate.get(), subject);
    X509_NAME_free(subject);
    X509_set_issuer_name(certificate.get(), issuance.issuerName);
    if (!issuance.subject.publicKey)
        fail(kVYRError_BadParams);
    X509_set_pubkey(certificate.get(), issuance.subject.publicKey.get());

    // An empty optional equals neither false nor true, so it passes both tests and no extension is
    // added.
    if (issuance.subject.isCA == false)
        sAddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    else if (issuance.subject.isCA == true)
        sAddExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    sAddKeyUsage(certificate.get(), issuance.keyUsage);
    // Joins the identifiers with commas, as the configuration syntax expects. An empty list must
    // be skipped, because it would otherwise ask for an extension without content.
    if (!issuance.subject.extendedKeyUsages.empty()) {
        std::string value;
        for (const std::string& oid : issuance.subject.extendedKeyUsages)
            value += (value.empty() ? "" : ",") + oid;
        sAddExtension(certificate.get(), NID_ext_key_usage, value);
    }
    std::string alternative;
    for (const std::string& email : issuance.emails)
        alternative += (alternative.empty() ? "email:" : ",email:") + email;
    if (!alternative.empty())
        sAddExtension(certificate.get(), NID_subject_alt_name, alternative);

    // Ed25519 and Ed448 hash the message as part of signing, and OpenSSL requires a null digest
    // for them. Other keys sign over SHA-256.
    const int base = EVP_PKEY_get_base_id(issuance.signingKey);
    const EVP_MD* digest =
        base == EVP_PKEY_ED25519 || base == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
    if (X509_sign(certificate.get(), issuance.signingKey, digest) <= 0)
        fail(kVYRError_UnknownError);
    // A null pointer makes i2d_X509 allocate the buffer, which is freed once its bytes are copied.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    if (length <= 0)
        fail(kVYRError_OutOfMemory);
    std::vector<uint8_t> bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// Returns a reference into the template, so VYRX509TemplateSetName can assign through it. Other
// values of which are refused, rather than taken for the issuer.
VYRX509TemplateName& sName(VYRX509Template& x509Template, uint32_t which)
{
    require(which == kVYRX509Name_Subject || which == kVYRX509Name_Issuer);
    return which == kVYRX509Name_Subject ? x509Template.subject : x509Template.issuer;
}

// The template stays owned by the caller of the API and must outlive the reference.
const VYRX509Template& sTemplateOf(const OptionArguments& options)
{
    const Option* option = options.find(OptionKind::X509Template);
    require(option && option->x509Template);
    return *option->x509Template;
}

VYRKeyDBObj* sStore(VYRKeyDB& db, std::vector<uint8_t> der)
{
    return addCertificate(db,
                          std::make_shared<CertificateData>(CertificateData{std::move(der), {}}));
}

// Takes the first user ID that has an address, in list order and not by which one is primary. An
// empty result means that no user ID has one.
std::string sAddressOf(VYRKeyDBObj& key)
{
    for (VYRKeyDBObj* userID : key.key->userIDs) {
        std::string name, address;
        splitUserID(userID->userID, name, address);
        if (!address.empty())
            return address;
    }
    return {};
}

} // namespace

int32_t VYRNewX509Template(VYRContext* context, VYRX509Template** x509Template)
{
    return guarded([&] {
        require(context && x509Template);
        *x509Template = new VYRX509Template{.context = context};
    });
}

int32_t VYRFreeX509Template(VYRX509Template* x509Template)
{
    delete x509Template;
    return kVYRError_NoErr;
}

// Replaces the subject, public key and key usage, and leaves the issuer name, basic constraints
// and extended key usages as they were.
int32_t VYRX509TemplateImportCSR(VYRX509Template* x509Template, const void* request, size_t length)
{
    return guarded([&] {
        require(x509Template && request && length);
        const Request read = sReadRequest(request, length);
        EVP_PKEY* key = X509_REQ_get0_pubkey(read.get());
        // The request is signed with its own key, so this check shows that the requester holds the
        // private half. It precedes every assignment, so a bad request leaves the template
        // unchanged.
        if (!key || X509_REQ_verify(read.get(), key) != 1)
            fail(kVYRError_CorruptData);
        x509Template->subject = sNameOf(X509_REQ_get_subject_name(read.get()));
        // The request still owns the key it lends, and the template needs a reference of its own
        // to keep it after the request is freed.
        EVP_PKEY_up_ref(key);
        x509Template->publicKey.reset(key);
        x509Template->keyUsage = sKeyUsageOf(read.get());
    });
}

// Hands out a copy that the caller frees with VYRFreeX509TemplateName. Changes to it reach the
// template only through VYRX509TemplateSetName.
int32_t VYRX509TemplateGetName(VYRX509Template* x509Template, uint32_t which,
                               VYRX509TemplateName** name)
{
    return guarded([&] {
        require(x509Template && name);
        *name = new VYRX509TemplateName(sName(*x509Template, which));
    });
}

// Copies the name, including its list of other types, so the caller keeps ownership of the one
// passed in.
int32_t VYRX509TemplateSetName(VYRX509Template* x509Template, uint32_t which,
                               const VYRX509TemplateName* name)
{
    return guarded([&] {
        require(x509Template && name);
        sName(*x509Template, which) = *name;
    });
}

int32_t VYRNewX509TemplateName(VYRX509TemplateName** name)
{
    return guarded([&] {
        require(name);
        *name = new VYRX509TemplateName;
    });
}

int32_t VYRFreeX509TemplateName(VYRX509TemplateName* name)
{
    delete name;
    return kVYRError_NoErr;
}

int32_t VYRX509TemplateGetRDNamesCount(const VYRX509TemplateName* name, uint32_t* count)
{
    return guarded([&] {
        require(name && count);
        *count = static_cast<uint32_t>(name->parts.size());
    });
}

// The length excludes the terminating zero and is set even when the buffer is too small, so a call
// with a null value can ask for the size. "Ann" reports 3 and needs a buffer of 4.
int32_t VYRX509TemplateGetRDName(const VYRX509TemplateName* name, uint32_t index, VYRX509RDN* type,
                                 char* value, size_t valueSize, size_t* length)
{
    return guarded([&] {
        require(name && length);
        if (index >= name->parts.size())
            fail(kVYRError_ItemNotFound);
        const auto& part = name->parts[index];
        *length = part.value.size();
        if (type)
            *type = part.type;
        if (!value)
            return;
        if (valueSize <= part.value.size())
            fail(kVYRError_BufferTooSmall);
        std::memcpy(value, part.value.c_str(), part.value.size() + 1);
    });
}

// A type number of 100 or more that was read from a request can still be added after this, since
// its identifier is kept.
int32_t VYRX509TemplateClearRDNames(VYRX509TemplateName* name)
{
    return guarded([&] {
        require(name);
        name->parts.clear();
    });
}

// A new name has no other types, so it takes just the known ones; numbers from 100 up work in a
// name that came from a request. Empty values are refused.
int32_t VYRX509TemplateAddRDName(VYRX509TemplateName* name, VYRX509RDN type, const char* value)
{
    return guarded([&] {
        require(name && value && *value);
        const bool known =
            std::ranges::find(kKnownTypes, type, &KnownType::type) != std::end(kKnownTypes);
        require(known || (type >= kOtherTypes && type - kOtherTypes < name->otherTypes.size()));
        name->parts.push_back({type, value});
    });
}

// The last argument is ignored. The setting matters for certificates made from a request; a
// self-signed one sets its own value.
int32_t VYRX509TemplateSetBasicConstraints(VYRX509Template* x509Template, unsigned char isCA,
                                           int32_t)
{
    return guarded([&] {
        require(x509Template);
        // A certificate made from a request never becomes a certificate authority.
        if (isCA)
            x509Template->isCA.reset();
        else
            x509Template->isCA = false;
    });
}

int32_t VYRX509TemplateGetKeyUsageFlags(VYRX509Template* x509Template, uint32_t* flags)
{
    return guarded([&] {
        require(x509Template && flags);
        *flags = x509Template->keyUsage;
    });
}

// Accepts values up to 511, the nine bits that sAddKeyUsage can name. Zero leaves the extension
// out of a certificate made from a request, and selects the default usage for a self-signed one.
int32_t VYRX509TemplateSetKeyUsageFlags(VYRX509Template* x509Template, uint32_t flags)
{
    return guarded([&] {
        require(x509Template && flags < (1u << kKeyUsageBits));
        x509Template->keyUsage = flags;
    });
}

int32_t VYRX509TemplateAddExtendedKeyUsage(VYRX509Template* x509Template, const char* oid)
{
    return guarded([&] {
        require(x509Template && oid);
        // Parsed just to check the syntax now instead of at issuing. The 1 allows dotted
        // identifiers alone, so a name such as "serverAuth" is refused.
        ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
        require(object != nullptr);
        ASN1_OBJECT_free(object);
        x509Template->extendedKeyUsages.push_back(oid);
    });
}

// Signs the template's public key with the issuer's private key and stores the result in the
// issuer's database. The template must come as an option.
int32_t VYRCreateX509CertificateFromRequest(VYRKeyDBObj* issuerCertificate,
                                            VYRKeyDBObj** certificate, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(issuerCertificate && issuerCertificate->certificate && certificate);
        const VYRX509Template& subject = sTemplateOf(options);
        // The first passphrase is the issuer's.
        const auto passphrases = options.passphrases();
        // Just this passphrase is passed on; without any, the issuer's key is opened with an empty
        // list.
        std::vector<Option> issuerPassphrase;
        if (!passphrases.empty())
            issuerPassphrase.push_back(
                {.kind = OptionKind::Passphrase, .secret = passphrases.front()});
        VYRKeyDBObj* issuerKey =
            issuerCertificate->certifies ? issuerCertificate->certifies : issuerCertificate->key;
        const PrivateKeyAndCertificate issuer =
            privateKeyAndCertificate(issuerKey, OptionArguments(std::move(issuerPassphrase), true));
        // Must stay in scope through sIssue, which borrows the issuer name from this parsed
        // certificate.
        const CertificateFacts facts = certificateFacts(*issuerCertificate->certificate);
        const std::vector<uint8_t> der = sIssue({
            .subject = subject,
            .issuerName = X509_get_subject_name(facts.x509.get()),
            .signingKey = issuer.key.get(),
            .creation = static_cast<VYRTime>(options.number(OptionKind::CreationDate, 0)),
            .days = static_cast<uint32_t>(options.number(OptionKind::Expiration, 0)),
            .keyUsage = subject.keyUsage & ~kCertificateSigningBits,
        });
        *certificate = sStore(*issuerCertificate->db, der);
    });
}

// Here the template is optional and supplies the subject, key usage and extended key usages. Its
// public key and basic constraints are not used, because the key certifies itself as an authority.
int32_t VYRCreateSelfSignedX509Certificate(VYRKeyDBObj* key, VYRKeyDBObj** certificate,
                                           VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(key && certificate && key->kind == kVYRKeyDBObjKind_Key);
        const Option* templateOption = options.find(OptionKind::X509Template);
        // A separate template is filled, so the caller's one is not modified.
        VYRX509Template made{.context = key->db->context};
        if (templateOption && templateOption->x509Template) {
            made.subject = templateOption->x509Template->subject;
            made.keyUsage = templateOption->x509Template->keyUsage;
            made.extendedKeyUsages = templateOption->x509Template->extendedKeyUsages;
        }
        const PrivateKeyAndCertificate own = privateKeyAndCertificate(key, options);
        const std::string address = sAddressOf(*key);
        // Without a subject, the primary user ID supplies the common name: its name part, or its
        // address when there is no name.
        if (made.subject.parts.empty()) {
            size_t size = 0;
            char name[512] = {};
            if (VYRGetPrimaryUserIDName(key, name, sizeof name, &size) == kVYRError_NoErr) {
                std::string common, bare;
                splitUserID(name, common, bare);
                made.subject.parts.push_back(
                    {kVYRX509RDN_CommonName, common.empty() ? bare : common});
            }
        }
        // Both own and made release the key at the end, so the second owner needs its own
        // reference.
        EVP_PKEY_up_ref(own.key.get());
        made.publicKey.reset(own.key.get());
        made.isCA = true;
        // A usage from the template is taken as it is, signing bits included, unlike in a
        // certificate made from a request. The default adds key encipherment for RSA alone, as
        // other key types do not encrypt a key directly.
        const uint32_t usage =
            made.keyUsage ? made.keyUsage
                          : kVYRX509KeyUsage_DigitalSignature | kVYRX509KeyUsage_NonRepudiation |
                                (EVP_PKEY_get_base_id(own.key.get()) == EVP_PKEY_RSA
                                     ? uint32_t{kVYRX509KeyUsage_KeyEncipherment}
                                     : 0u) |
                                uint32_t{kCertificateSigningBits};
        // Built from the same subject that sIssue writes, so issuer and subject are equal, as a
        // self-signed certificate requires.
        X509_NAME* subjectName = sX509Name(made.subject);
        std::vector<uint8_t> der;
        try {
            der = sIssue(
                {.subject = made,
                 .issuerName = subjectName,
                 .signingKey = own.key.get(),
                 .creation = static_cast<VYRTime>(options.number(OptionKind::CreationDate, 0)),
                 .days = static_cast<uint32_t>(options.number(OptionKind::Expiration, 0)),
                 .keyUsage = usage,
                 .emails = address.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{address}});
        } catch (...) {
            // The name is a raw pointer, so it has to be freed on this path too before the error
            // goes on.
            X509_NAME_free(subjectName);
            throw;
        }
        X509_NAME_free(subjectName);
        *certificate = sStore(*key->db, std::move(der));
    });
}

// Makes a new database with a copy of the master key and the certificates given. The bundle
// belongs to the caller on success and is freed automatically when a step fails.
int32_t VYRCreateKeyBundle(VYRKeySet* certificates, VYRKeyDB** bundle, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(certificates && bundle);
        const Option* master = options.find(OptionKind::MasterKey);
        require(master && master->object && master->object->kind == kVYRKeyDBObjKind_Key);
        auto made = std::make_unique<VYRKeyDB>();
        made->context = master->object->db->context;
        VYRKeyDBObj* key = copyKey(*master->object, *made, false);
        for (VYRKeyDBObj* member : membersOf(*certificates)) {
            // A member that is not itself a certificate contributes the first certificate of its
            // key, and a key without one is refused.
            VYRKeyDBObj* certificate =
                member->certificate ? member : firstCertificate(*member->key);
            require(certificate != nullptr);
            const CertificateFacts facts = certificateFacts(*certificate->certificate);
            // A certificate may belong to the key or to any of its subkeys; one for a foreign key
            // fails the whole call.
            const bool ofMaster = holdsPublicKey(*key, facts) ||
                                  std::ranges::any_of(key->subkeys, [&](VYRKeyDBObj* s) {
                                      return holdsPublicKey(*s, facts);
                                  });
            require(ofMaster);
            addCertificate(*made, certificate->certificate);
        }
        // The finished bundle must hold exactly one live key.
        if (liveKeys(*made).size() != 1)
            fail(kVYRError_BadParams);
        *bundle = made.release();
    });
}

// Returns the addresses in one block, each ended by a zero byte, and size counts those bytes. Two
// addresses of 7 characters give a count of 2 and a size of 16.
int32_t VYRX509GetEmailsPrintable(VYRKeyDBObj* certificate, uint32_t* count, char** texts,
                                  size_t* size)
{
    return guarded([&] {
        require(certificate && count && texts && size);
        VYRKeyDBObj* found =
            certificate->certificate ? certificate : firstCertificate(*certificate->key);
        if (!found)
            fail(kVYRError_NoCertificate);
        const auto emails = emailsOf(certificateFacts(*found->certificate).x509.get());
        std::string joined;
        for (const std::string& email : emails)
            joined.append(email).push_back('\0');
        auto* block = static_cast<char*>(VYRNewData(VYRGetDefaultMemoryMgr(), joined.size(), 0));
        if (!block)
            fail(kVYRError_OutOfMemory);
        std::ranges::copy(joined, block);
        *count = static_cast<uint32_t>(emails.size());
        *texts = block;
        *size = joined.size();
    });
}
