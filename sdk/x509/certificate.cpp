// X.509 certificates in key databases: parsing them, and finding the key they certify.

#include "sdk/x509/certificate.h"
#include "sdk/base/bio.h"

#include "sdk/base/failure.h"
#include "sdk/rnp/json.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace VYR::sdk {

namespace {

using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, rnp::Releaser<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, rnp::Releaser<OSSL_PARAM_free>>;
using BigNumber = std::unique_ptr<BIGNUM, rnp::Releaser<BN_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, rnp::Releaser<EVP_PKEY_CTX_free>>;

// Reads X.509 certificates with OpenSSL and compares their public keys with OpenPGP keys and with
// the certificates' own private keys. For an OpenPGP key the path runs through RNP: publicKeyOf()
// loads the key material into a fresh store, has RNP describe the key as JSON, and rebuilds an
// OpenSSL key from the hex numbers in it, which holdsPublicKey() then compares. certificateFacts()
// parses the DER and derives the fingerprint, address and user ID. A key that cannot be rebuilt is
// null, while corrupt certificates and malformed hex throw.
BigNumber sNumber(const std::string& hex)
{
    const auto bytes = rnp::bytesOfHex(hex);
    // BN_bin2bn reads the most significant byte first, the order in which the hex is written. It
    // returns null when it cannot allocate, which the callers check.
    return BigNumber(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Builds the public key from what the caller has pushed. The builder refers to the pushed numbers
// and strings until OSSL_PARAM_BLD_to_param() copies them, so the caller's variables must still be
// alive during this call.
EvpKey sFromParams(const char* type, OSSL_PARAM_BLD* builder)
{
    const Params params(OSSL_PARAM_BLD_to_param(builder));
    const PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    // The order matters: the context must be initialised by fromdata_init before fromdata can fill
    // `key`, and || stops at the first step that fails.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return EvpKey(key);
}

EvpKey sRsaKey(const rnp::Json& mpis)
{
    // These stay in scope until sFromParams() returns, because the builder does not copy them when
    // they are pushed.
    const BigNumber n = sNumber(mpis["n"].str()), e = sNumber(mpis["e"].str());
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    return sFromParams("RSA", builder.get());
}

// Works as sRsaKey() does, with the domain parameters p, q and g beside the public value y; all
// four are needed to form the key.
EvpKey sDsaKey(const rnp::Json& mpis)
{
    const BigNumber p = sNumber(mpis["p"].str()), q = sNumber(mpis["q"].str()),
                    g = sNumber(mpis["g"].str()), y = sNumber(mpis["y"].str());
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!p || !q || !g || !y || !builder ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, p.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_Q, q.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, g.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, y.get()))
        return nullptr;
    return sFromParams("DSA", builder.get());
}

struct CurveName {
    const char* rnp;
    const char* openssl;
};

// Pairs the curve names found in RNP's JSON with the group names OpenSSL accepts. A curve that is
// neither here nor Ed25519 makes sEcKey() return null.
constexpr CurveName kCurves[] = {
    {"NIST P-256", "P-256"}, {"NIST P-384", "P-384"}, {"NIST P-521", "P-521"}};

EvpKey sEcKey(const std::string& curve, const rnp::Json& mpis)
{
    const auto point = rnp::bytesOfHex(mpis["point"].str());
    // Handled before the table because OpenSSL takes an Ed25519 key as 32 raw bytes, not as a
    // group name and a point.
    if (curve == "Ed25519") {
        // The point is 0x40 and the 32 bytes of the key.
        if (point.size() != 33 || point[0] != 0x40)
            return nullptr;
        // Skips the 0x40 prefix, so bytes 1 to 32 of the 33 are passed on.
        return EvpKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, point.data() + 1, 32));
    }
    const auto* known =
        std::ranges::find_if(kCurves, [&](const CurveName& name) { return curve == name.rnp; });
    if (known == std::end(kCurves))
        return nullptr;
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder ||
        !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, known->openssl,
                                         0) ||
        !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                          point.size()))
        return nullptr;
    return sFromParams("EC", builder.get());
}

std::string sSubjectCommonName(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting at -1 searches from the first entry, so the first common name is used when there
    // are several.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    unsigned char* text = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0)
        return {};
    std::string name(reinterpret_cast<char*>(text), static_cast<size_t>(length));
    // ASN1_STRING_to_UTF8 allocates `text` for the caller, so it is released once the string holds
    // its own copy.
    OPENSSL_free(text);
    return name;
}

} // namespace

CertificateFacts certificateFacts(const CertificateData& certificate)
{
    CertificateFacts facts;
    // d2i_X509 moves the pointer it is given past what it has read; this local copy takes that
    // change.
    const unsigned char* der = certificate.der.data();
    facts.x509.reset(d2i_X509(nullptr, &der, static_cast<long>(certificate.der.size())));
    if (!facts.x509)
        fail(kVYRError_CorruptData);
    // Null asks i2d_X509_PUBKEY to allocate the buffer, which is then freed below, after hashing.
    unsigned char* spki = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(facts.x509.get()), &spki);
    if (length <= 0)
        fail(kVYRError_CorruptData);
    facts.fingerprint.resize(SHA_DIGEST_LENGTH);
    // The hash covers the whole public key structure, algorithm identifier included, and not the
    // certificate, so two certificates for the same encoded key get the same 20-byte fingerprint.
    SHA1(spki, static_cast<size_t>(length), facts.fingerprint.data());
    OPENSSL_free(spki);
    const auto emails = emailsOf(facts.x509.get());
    facts.address = emails.empty() ? std::string() : emails.front();
    // Without an e-mail address the common name is used without angle brackets, and it is empty if
    // the subject has none.
    facts.userID =
        facts.address.empty() ? sSubjectCommonName(facts.x509.get()) : "<" + facts.address + ">";
    return facts;
}

EvpKey publicKeyOf(const VYRKeyDBObj& keyOrSubkey)
{
    // A subkey's own object leads to the key it belongs to, whose material is loaded as a whole;
    // the fingerprint used below is still that of the object passed in, so the subkey itself is
    // found.
    const VYRKeyDBObj& key = *keyOrSubkey.key;
    if (!key.material)
        return nullptr;
    // Declared before `handle` so that it is destroyed after it: a key handle must not outlive its
    // store.
    const rnp::Ffi ffi = rnp::newFfi();
    loadKey(ffi.get(), *key.material);
    const rnp::KeyHandle handle =
        rnp::locateByFingerprint(ffi.get(), rnp::hexOf(keyOrSubkey.fingerprint));
    rnp::Text json;
    if (!handle || rnp_key_to_json(handle.get(), RNP_JSON_PUBLIC_MPIS, json.out()) != RNP_SUCCESS)
        return nullptr;
    const rnp::Json described = rnp::Json::parse(json.view());
    // `mpis` and `type` refer into `described`, which therefore has to stay alive to the end. An
    // absent member reads as a missing value with empty text, so an unknown layout falls through
    // to the final null.
    const rnp::Json& mpis = described["public key"]["mpis"];
    const std::string& type = described["type"].str();
    if (type == "RSA")
        return sRsaKey(mpis);
    if (type == "DSA")
        return sDsaKey(mpis);
    if (type == "EDDSA" || type == "ECDSA" || type == "ECDH")
        return sEcKey(described["curve"].str(), mpis);
    return nullptr;
}

bool holdsPublicKey(const VYRKeyDBObj& keyOrSubkey, const CertificateFacts& facts)
{
    const EvpKey key = publicKeyOf(keyOrSubkey);
    EVP_PKEY* certified = X509_get0_pubkey(facts.x509.get());
    // EVP_PKEY_eq returns negative values for key types that differ or cannot be compared, so only
    // an exact 1 counts as equal. `certified` belongs to the certificate and is not freed here.
    return key && certified && EVP_PKEY_eq(key.get(), certified) == 1;
}

// Subject attributes are collected before alternative names, and certificateFacts() takes the
// front entry, so an address in the subject wins. Duplicates are found by exact comparison: two
// spellings that differ in case are both kept.
std::vector<std::string> emailsOf(X509* certificate)
{
    std::vector<std::string> emails;
    auto add = [&](const ASN1_STRING* value) {
        unsigned char* text = nullptr;
        const int length = ASN1_STRING_to_UTF8(&text, value);
        if (length <= 0)
            return;
        std::string email(reinterpret_cast<char*>(text), static_cast<size_t>(length));
        OPENSSL_free(text);
        if (std::ranges::find(emails, email) == emails.end())
            emails.push_back(std::move(email));
    };
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Each search resumes after the entry found last, and -1 ends the loop once no further e-mail
    // attribute exists.
    for (int index = -1;
         (index = X509_NAME_get_index_by_NID(subject, NID_pkcs9_emailAddress, index)) >= 0;)
        add(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    auto* names = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    // `names` is null when the certificate has no such extension, hence the test in the loop
    // condition.
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        // `d` is a union, so rfc822Name may be read only when the type says it is an e-mail
        // address.
        if (name->type == GEN_EMAIL)
            add(name->d.rfc822Name);
    }
    GENERAL_NAMES_free(names);
    return emails;
}

bool isOutOfDate(X509* certificate)
{
    // X509_cmp_current_time gives a positive value for a time still to come, a negative one for a
    // time that has passed, and 0 when it cannot read the time. Including 0 in both tests makes an
    // unreadable date count as out of date. A start date of tomorrow gives 1, so the result is
    // true.
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0 ||
           X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0;
}

VYRKeyDBObj* firstCertificate(VYRKeyDBObj& key)
{
    // Looks through the signature lists of the user IDs in their stored order and skips an entry
    // if it or its user ID is marked as removed. Starting from key.key means a subkey gives the
    // same answer as its main key.
    for (VYRKeyDBObj* userID : key.key->userIDs)
        for (VYRKeyDBObj* signature : userID->signatures)
            if (!signature->removed && !userID->removed)
                return signature;
    return nullptr;
}

} // namespace VYR::sdk

namespace VYR::sdk {

namespace {

// Given to OpenSSL in place of its default callback, which would ask for a passphrase on the
// terminal and block. Returning -1 makes reading an encrypted key fail at once.
int sNoPassphrase(char*, int, int, void*)
{
    return -1;
}

} // namespace

bool privateKeyMatches(const CertificateData& certificate)
{
    const std::string_view pem(reinterpret_cast<const char*>(certificate.privateKeyPem.data()),
                               certificate.privateKeyPem.size());
    const Bio bio = memoryBio(pem.data(), pem.size());
    const EvpKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, sNoPassphrase, nullptr));
    // No key means the PEM was encrypted or unreadable, and the marker tells them apart. The word
    // occurs both in the "BEGIN ENCRYPTED PRIVATE KEY" line and in the older "Proc-Type:
    // 4,ENCRYPTED" header. Without it the result is false, as for empty data.
    if (!key)
        return pem.find("ENCRYPTED") != std::string_view::npos;
    // Reached only with a readable private key; a corrupt certificate throws from here instead of
    // giving false.
    const CertificateFacts facts = certificateFacts(certificate);
    return EVP_PKEY_eq(key.get(), X509_get0_pubkey(facts.x509.get())) == 1;
}

} // namespace VYR::sdk
