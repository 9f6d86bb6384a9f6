// One run of RNP over an OpenPGP message or a detached signature, with what it found out.

#pragma once

#include "sdk/base/secret.h"
#include "sdk/jobs/output.h"
#include "sdk/keys/key_store.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace VYR::sdk {

struct SignatureOutcome {
    VYRKeyID signer{}; ///< the key that checked it, or else the key that it names
    /// The fingerprint of the key or subkey that the signature was checked with; empty when no
    /// key could be had. Only this key may ever be named as the signer.
    std::vector<uint8_t> checkedBy;
    rnp_result_t status = RNP_ERROR_GENERIC;
    uint32_t created = 0;
    uint32_t expires = 0;
    uint32_t hash = 0;
};

struct RunOutcome {
    rnp_result_t result = RNP_ERROR_GENERIC;
    OutputBytes output;    ///< the plaintext, whole only when `opened`
    bool opened = false;   ///< decrypted with integrity, or not encrypted at all
    bool tooLarge = false; ///< decompression went past the limit
    uint32_t cipher = 0;
    std::optional<VYRKeyID> usedKey; ///< the key that opened the session key
    std::string fileName;
    std::vector<SignatureOutcome> signatures;
};

/// A message in two pieces that follow each other, read as one without being joined.
struct MessagePieces {
    std::span<const uint8_t> head;
    std::span<const uint8_t> rest;

    MessagePieces(std::span<const uint8_t> whole) : rest(whole) {}
    MessagePieces(std::span<const uint8_t> head, std::span<const uint8_t> rest)
        : head(head), rest(rest)
    {}
    size_t size() const { return head.size() + rest.size(); }
};

/// The passphrase that RNP may try on a locked secret key that it meets; none refuses. A Failure
/// that it throws ends the run with that failure.
using KeyPassphrase = std::function<std::optional<Secret>(rnp_key_handle_t key)>;

/// Decrypts and verifies a message, or verifies a detached signature over `signedData`.
/// `passwords` open passphrase packets, and `keyPassphrase` the locked secret keys that RNP
/// meets. Output is held until the integrity check passed, and never past the decompression
/// limit or `outputLimit`; output that would pass `outputLimit` stops the run, which then fails
/// with kVYRError_BufferTooSmall.
RunOutcome runOpenPGP(const KeyStore& store, MessagePieces message,
                      const std::vector<Secret>& passwords,
                      std::optional<std::span<const uint8_t>> signedData, size_t outputLimit,
                      const KeyPassphrase& keyPassphrase = {});

/// Whether a signature's status says that a key checked it, well or badly.
bool wasChecked(rnp_result_t status);

/// The limit of decompressed output.
size_t decompressionLimit();

} // namespace VYR::sdk
