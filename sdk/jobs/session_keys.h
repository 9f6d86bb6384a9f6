// Session keys of OpenPGP messages: taking them out of session-key packets, wrapping them to ECDH
// keys, and putting a given one in front of the encrypted data so that RNP can open it.

#pragma once

#include "sdk/base/secret.h"
#include "sdk/keys/secret_numbers.h"

#include <optional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// A session key is the cipher octet, then the key.

/// The session key in a public-key packet's body, opened with an unlocked key's numbers and
/// the fingerprint of that key. None when the padding or the checksum is wrong: both mean the
/// packet is not for this key or is damaged.
std::optional<Secret> openPublicKeyPacket(std::span<const uint8_t> body, const SecretNumbers& key,
                                          std::span<const uint8_t> fingerprint);

/// The secret part of a protected secret key packet's body, opened with a passphrase: `at` is
/// where its protection begins (the usage octet 254, whose plaintext ends in a SHA-1 hash of the
/// rest, or 255, which ends in a two-octet sum). Gives the plaintext without its check; none for a
/// wrong passphrase, or a protection, cipher or string-to-key specifier that is not run here.
std::optional<Secret> openSecretKeyData(std::span<const uint8_t> body, size_t at,
                                        const Secret& passphrase);

/// Whether openSecretKeyData runs the protection that begins at `at`.
bool opensSecretKeyData(std::span<const uint8_t> body, size_t at);

/// Whether ecdhWrappedSessionKey writes to a key of these public numbers: ECDH on Curve25519,
/// with a hash and an AES wrapping cipher in its key-derivation parameters.
bool wrapsToEcdh(const SecretNumbers& key);

/// What a public-key session-key packet to an ECDH key holds after the algorithm.
struct WrappedSessionKey {
    std::vector<uint8_t> point;   ///< the sender's ephemeral point
    std::vector<uint8_t> wrapped; ///< the padded session key under the key that both derive
};

/// A session key in its checked form (the cipher octet, the key, then their two-octet sum)
/// wrapped to an ECDH key that wrapsToEcdh takes, of those public numbers and that fingerprint,
/// from a new ephemeral key. Throws Failure: kVYRError_CorruptData for a public point not of the
/// curve's form, kVYRError_UnknownError when OpenSSL fails.
WrappedSessionKey ecdhWrappedSessionKey(const Secret& checked, const SecretNumbers& key,
                                        std::span<const uint8_t> fingerprint);

/// The session key in a passphrase packet's body, for any passphrase bytes; none when the
/// packet cannot hold one for this passphrase.
std::optional<Secret> openPassphrasePacket(std::span<const uint8_t> body, const Secret& passphrase);

/// A passphrase packet that holds a session key under a passphrase.
std::vector<uint8_t> passphrasePacket(const Secret& sessionKey, const Secret& passphrase);

/// Whether a session key has a cipher and a key of that cipher's size.
bool wellFormedSessionKey(const Secret& sessionKey);

/// What the prefix of encrypted data says of a session key.
enum class KeyFit {
    Wrong,     ///< it never reaches RNP
    Right,     ///< data that it does not open then is damaged
    Unchecked, ///< a cipher or a packet that RNP alone checks
};

/// Whether a session key opens encrypted data (the body of its first packet): the repeated
/// octets of the data's prefix must match.
KeyFit sessionKeyFit(const Secret& sessionKey, std::span<const uint8_t> encryptedBody, uint8_t tag);

/// A new random passphrase for one run.
Secret throwAwayPassphrase();

} // namespace VYR::sdk
