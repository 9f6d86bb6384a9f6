// Signing OpenPGP data with OpenSSL: the signature packet and, for signed data, the one-pass and
// literal packets around the data. RNP signs whatever this does not take.

#pragma once

#include "sdk/keys/key_material.h"

#include <rnp/rnp.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace VYR::sdk {

/// How a signature made here wraps the data.
struct SignatureShape {
    bool detached = false;     ///< the signature packet alone, or one-pass, literal, signature
    std::string_view fileName; ///< the literal packet's file name
};

/// The binary packets of a signature over the data by an unlocked RSA key of version 4 of a
/// store, with a SHA-2 hash; none for another key, hash or shape, which RNP then signs. Throws
/// Failure when the key cannot be read or OpenSSL fails.
std::optional<std::vector<uint8_t>> signedWithOpenSSL(rnp_key_handle_t key, const KeyInfo& signer,
                                                      uint32_t hash, std::span<const uint8_t> data,
                                                      const SignatureShape& shape);

} // namespace VYR::sdk
