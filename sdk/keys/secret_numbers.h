// The numbers of an unlocked secret key, as OpenSSL takes them.

#pragma once

#include "sdk/keys/key_store.h"
#include "sdk/keys/openssl_bridge.h"
#include "sdk/rnp/json.h"

#include <openssl/bn.h>

namespace VYR::sdk {

using BigNumber = std::unique_ptr<BIGNUM, rnp::Releaser<BN_clear_free>>;

/// What RNP tells of an unlocked key: its type, curve and public and secret numbers.
struct SecretNumbers {
    std::string type;
    std::string curve;
    rnp::Json publicNumbers;
    rnp::Json secretNumbers;
    std::string kdfHash;       ///< ECDH only
    std::string keyWrapCipher; ///< ECDH only

    BigNumber number(const rnp::Json& from, const char* name) const;
};

/// The numbers of a key of a store, which must be unlocked; kVYRError_KeyLocked otherwise.
SecretNumbers secretNumbersOf(rnp_key_handle_t key);

/// The public numbers of a key of a store, with its type, curve and, for ECDH, its parameters;
/// the secret numbers stay empty. Throws Failure: kVYRError_KeyUnavailable.
SecretNumbers publicNumbersOf(rnp_key_handle_t key);

/// The public key of an RSA key of a store, as OpenSSL takes it; null for other algorithms.
EvpKey rsaPublicKeyOf(rnp_key_handle_t key);

/// An OpenSSL key for a signing key (RSA, Ed25519 or NIST ECDSA); null for other algorithms.
EvpKey signingKeyOf(const SecretNumbers& numbers);

} // namespace VYR::sdk
