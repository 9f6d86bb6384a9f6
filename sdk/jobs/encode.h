// What encoding needs to know of its keys, for OpenPGP and CMS alike.

#pragma once

#include "sdk/keys/key_db.h"
#include "sdk/options/option.h"

namespace VYR::sdk {

/// The keys or subkeys that a job encrypts to: a key means its encryption key, a subkey means
/// itself. Empty when the job names no recipients; kVYRError_BadParams for an empty set and
/// kVYRError_KeyUnavailable or kVYRError_KeyExpired for a recipient that cannot be used.
std::vector<VYRKeyDBObj*> recipientsOf(const OptionArguments& options, bool openPGP);

/// The signer of a job: the key or subkey that signs, and the options given with it.
struct Signer {
    VYRKeyDBObj* key = nullptr;
    OptionArguments options;
};

/// The signer, or one with a null key. kVYRError_NotKeyPair for a key without its secret.
Signer signerOf(const OptionArguments& options);

/// Runs a CMS encode (12001 detached SignedData, 12002 EnvelopedData).
void encodeCMS(VYRJob& job, const OptionArguments& options);

} // namespace VYR::sdk
