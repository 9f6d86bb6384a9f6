// The integrity-protected container of OpenPGP with OpenSSL. Encrypting: a public-key session-key
// packet for each RSA or ECDH recipient and the container, with its modification-detection code,
// around packets given in pieces; RNP encrypts whatever this does not take. Decrypting: the packets
// in a container under an AES session key, checked before any of them is given.

#pragma once

#include "sdk/base/secret.h"
#include "sdk/jobs/output.h"
#include "sdk/jobs/packets.h"
#include "sdk/keys/secret_numbers.h"

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// A recipient: the key ID that its session-key packet names, and its RSA public key or the
/// public numbers of its ECDH key (one that wrapsToEcdh takes) with its fingerprint.
struct SealRecipient {
    std::span<const uint8_t> keyID;
    EVP_PKEY* key = nullptr;
    const SecretNumbers* ecdh = nullptr;
    std::span<const uint8_t> fingerprint;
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

/// What a container held.
struct OpenedContainer {
    OutputBytes packets; ///< whole only when `intact`
    /// The version, the prefix and the modification-detection code are right: the packets are
    /// what was encrypted.
    bool intact = false;
};

/// What a container's packets begin with, at most kPacketsHead octets, and their size; shown
/// before the rest is deciphered, and it may throw to stop.
using PacketsHead = std::function<void(std::span<const uint8_t> head, size_t size)>;
inline constexpr size_t kPacketsHead = 16;

/// Deciphers the body of an integrity-protected container packet of the bytes (its version octet
/// first), read in place across its chunks, under a session key (the cipher octet, then the
/// key); none for a cipher that sealingCipher does not take. `look` sees the head of the packets
/// first. Throws Failure when OpenSSL fails or memory runs out.
std::optional<OpenedContainer> openWithOpenSSL(const Secret& sessionKey,
                                               std::span<const uint8_t> bytes,
                                               const Packet& container,
                                               const PacketsHead& look = {});

} // namespace VYR::sdk
