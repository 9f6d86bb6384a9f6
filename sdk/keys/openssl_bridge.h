// What the TLS code of the crypto layer needs of keys: a key object as an OpenSSL private key with
// its certificate, and a peer's certificate as a key object.

#pragma once

#include "sdk/options/option.h"

#include <vyr/sdk/keys.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace VYR::sdk {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

/// A key that can authenticate a TLS client or server.
struct PrivateKeyAndCertificate {
    EvpKey key;              ///< the unlocked secret key
    Certificate certificate; ///< the key's first certificate, or null when it has none
};

/// The secret key of a key or subkey (a key means its signing key, or itself), unlocked with the
/// first passphrase among `options` (from takeOptions in "sdk/options/option.h") that opens it, as
/// an OpenSSL key, with the first certificate of the key. Throws Failure: kVYRError_NotKeyPair
/// without a secret key, kVYRError_BadPassphrase when no passphrase opens it,
/// kVYRError_UnsupportedAlgorithm for a key that TLS cannot use.
PrivateKeyAndCertificate privateKeyAndCertificate(VYRKeyDBObj* key, const OptionArguments& options);

/// A new key database (one reference, the caller's) holding a certificate-only key made from a
/// peer's certificate; `key` receives that key. Throws Failure.
VYRKeyDB* newKeyDBFromCertificate(VYRContext* context, X509* certificate, VYRKeyDBObj** key);

} // namespace VYR::sdk
