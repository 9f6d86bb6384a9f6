// Encrypting OpenPGP data with OpenSSL: a public-key session-key packet for each RSA recipient and
// the integrity-protected container, with its modification-detection code, around packets given
// in pieces. RNP encrypts whatever this does not take.

#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// A recipient: the key ID that its session-key packet names, and its RSA public key.
struct SealRecipient {
    std::span<const uint8_t> keyID;
    EVP_PKEY* key = nullptr;
};

/// The AES cipher of an OpenPGP cipher number, in CFB mode; null for any other.
const EVP_CIPHER* sealingCipher(uint32_t cipher);

/// Where encrypted packets go: room of the size asked, which the writer fills.
using PacketRoom = std::function<std::span<uint8_t>(size_t size)>;

/// The packets, given in pieces that follow each other, encrypted under a new session key of the
/// cipher (one that sealingCipher takes) for every recipient, into the room given. Throws Failure
/// when OpenSSL fails.
void sealWithOpenSSL(uint32_t cipher, std::span<const SealRecipient> recipients,
                     std::span<const std::span<const uint8_t>> pieces, const PacketRoom& room);

} // namespace VYR::sdk
