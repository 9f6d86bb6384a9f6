// The secret numbers of a key, read from its own secret packet and opened with OpenSSL, so that no
// copy of them passes through memory that is freed unwiped.

#pragma once

#include "sdk/base/secret.h"
#include "sdk/keys/key_db.h"
#include "sdk/keys/secret_numbers.h"

#include <optional>
#include <vector>

namespace VYR::sdk {

/// The numbers of a key or subkey with its secret: the public ones as a store's handle of it
/// tells, the secret ones out of its secret packet, opened with the first passphrase that opens
/// it (any, for a key without protection). None when no passphrase does. Throws Failure:
/// kVYRError_NotKeyPair without its secret packet, kVYRError_UnsupportedAlgorithm for a key or
/// a protection that is not read here (RNP then unlocks it), kVYRError_CorruptData for a packet
/// that does not parse.
std::optional<SecretNumbers> openedNumbersOf(rnp_key_handle_t key, const VYRKeyDBObj& keyOrSubkey,
                                             const std::vector<Secret>& passphrases);

} // namespace VYR::sdk
