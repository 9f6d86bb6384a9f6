// The test server's use of the crypto layer: users' public keys, their signatures and certificates.

#pragma once

#include "common/owned.h"

#include <vyr/sdk.h>

#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace VYR::test::keyserver {

/// The crypto layer's context for the server's own calls, which run one at a time.
class KeyRing {
public:
    KeyRing();

    /// The public part of a key with its subkeys and certificates, armored. Throws
    /// `std::runtime_error` when the crypto layer cannot export it.
    std::string exportPublicKey(VYRKeyDBObj* key);

    /// Whether `signature` is a good detached signature over `text` by the armored public key.
    bool signatureVerifies(const std::string& publicKey, std::string_view text,
                           std::string_view signature);

    /// Whether a certificate is one for the armored public key: the crypto layer files it under
    /// that key when their public-key material is the same.
    bool certificateCarries(const std::string& publicKey, X509* certificate);

private:
    Owned<VYRContext, VYRFreeContext> context_;
};

} // namespace VYR::test::keyserver
