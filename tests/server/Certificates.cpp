// An authority and a server certificate under it, made with OpenSSL's X.509 calls.

#include "tests/server/Certificates.h"

#include "common/owned.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace VYR::test::keyserver {

namespace {

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = Owned<X509, X509_free>;

// Both are offsets in seconds from now, as `X509_gmtime_adj` takes them. The start lies an hour
// back, so a clock that runs slightly behind still finds the certificate valid; the end is 7 *
// 86400 = 604800 seconds ahead.
constexpr long kBackdating = -3600;
constexpr long kLifetime = 7 * 86400;

struct Names {
    const char* commonName;
    const char* alternatives; ///< the subjectAltName, as OpenSSL's configuration writes it
};

// These match a client that connects to this machine by name or by IPv4 loopback address.
// `kOtherNames` shares neither the name nor the address, so checking the host name against it
// fails.
constexpr Names kLocalNames = {"localhost", "DNS:localhost,IP:127.0.0.1"};
constexpr Names kOtherNames = {"misnamed.invalid", "DNS:misnamed.invalid,IP:192.0.2.1"};

// Turns OpenSSL's return values into one exception. What was made before the throw is freed by its
// `Owned` holder.
void sCheck(bool succeeded, const char* what)
{
    if (!succeeded)
        throw std::runtime_error(std::string("cannot make the test certificates: ") + what);
}

Key sNewKey()
{
    Key key(EVP_EC_gen("P-256"));
    sCheck(key != nullptr, "key");
    return key;
}

/// A certificate for `key`, signed by the issuer's key; self-signed when there is no issuer.
Certificate sCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer,
                         EVP_PKEY* issuerKey,
                         const std::vector<std::pair<int, const char*>>& extensions)
{
    Certificate certificate(X509_new());
    sCheck(certificate && X509_set_version(certificate.get(), X509_VERSION_3), "version");

    // A random serial keeps certificates of one issuer apart. The shift clears the top bit, so
    // 0xFFFFFFFFFFFFFFFF becomes 0x7FFFFFFFFFFFFFFF.
    uint64_t serial = 0;
    sCheck(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "serial");
    Owned<BIGNUM, BN_free> number(BN_new());
    sCheck(number && BN_set_word(number.get(), serial >> 1) &&
               BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get())),
           "serial");

    // The name belongs to the certificate and must not be freed here. It is filled before the
    // issuer is set, because a self-signed certificate takes its issuer name from it.
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    sCheck(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                      -1, -1, 0),
           "subject");
    sCheck(
        X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : subject),
        "issuer");
    sCheck(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), kBackdating) &&
               X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kLifetime),
           "validity");
    // The key must be in place before the extensions, since the "hash" form of the subject key
    // identifier is computed from it.
    sCheck(X509_set_pubkey(certificate.get(), key), "public key");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Extension values are resolved against these certificates: "keyid" takes the identifier from
    // the issuer, which therefore needs its own subject key identifier already. A self-signed
    // certificate stands as its own issuer.
    X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr,
                   nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value));
        // `X509_add_ext` adds a copy, so `extension` still owns its object and frees it at the end
        // of each round.
        sCheck(extension && X509_add_ext(certificate.get(), extension.get(), -1), value);
    }
    // Signing comes last because the signature covers all fields and extensions set above. On
    // success the call returns the signature's size, hence the test for more than 0.
    sCheck(X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0,
           "signature");
    return certificate;
}

Certificate sAuthority(const std::string& commonName, EVP_PKEY* key)
{
    return sCertificate(commonName, key, nullptr, nullptr,
                        {{NID_basic_constraints, "critical,CA:TRUE"},
                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                         {NID_subject_key_identifier, "hash"}});
}

Certificate sServer(const Names& names, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey)
{
    return sCertificate(names.commonName, key, issuer, issuerKey,
                        {{NID_basic_constraints, "critical,CA:FALSE"},
                         {NID_key_usage, "critical,digitalSignature"},
                         {NID_ext_key_usage, "serverAuth"},
                         {NID_subject_alt_name, names.alternatives},
                         {NID_subject_key_identifier, "hash"},
                         {NID_authority_key_identifier, "keyid"}});
}

std::string sPem(auto write, auto* object)
{
    Owned<BIO, BIO_free> bio(BIO_new(BIO_s_mem()));
    sCheck(bio && write(bio.get(), object), "PEM");
    char* data = nullptr;
    // `data` points into memory that the BIO owns, so the text is copied out before `bio` is
    // released.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string sCertificatePem(X509* certificate)
{
    return sPem(PEM_write_bio_X509, certificate);
}

std::string sKeyPem(EVP_PKEY* key)
{
    // The null cipher leaves the private key unencrypted, so no passphrase is needed to load it.
    return sPem(
        [](BIO* bio, EVP_PKEY* k) {
            return PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
        },
        key);
}

} // namespace

// The returned anchor is the first authority for each kind. `Untrusted` is signed by the second
// one, so its names fit but its chain does not lead to the anchor; `Misnamed` has a good chain and
// the wrong names.
ServerIdentity makeServerIdentity(ServerCertificate kind)
{
    const auto anchorKey = sNewKey();
    const auto anchor = sAuthority("VYRqel test authority", anchorKey.get());

    const auto strangerKey = sNewKey();
    const auto stranger = sAuthority("VYRqel untrusted authority", strangerKey.get());

    const auto key = sNewKey();
    const auto certificate =
        kind == ServerCertificate::Untrusted
            ? sServer(kLocalNames, key.get(), stranger.get(), strangerKey.get())
            : sServer(kind == ServerCertificate::Misnamed ? kOtherNames : kLocalNames, key.get(),
                      anchor.get(), anchorKey.get());
    return {sCertificatePem(anchor.get()), sCertificatePem(certificate.get()), sKeyPem(key.get())};
}

} // namespace VYR::test::keyserver
