// A decode job run through the interface with all that it told recorded, so that tests can set
// what a context that decoded before tells beside what a fresh context tells.

#pragma once

#include "tests/sdk/support/sdk_helpers.h"

#include <chrono>
#include <ostream>
#include <string>

namespace VYR::test {

/// All that a decode told its handler and its caller.
struct Told {
    int32_t result = kVYRError_NoErr;
    std::string events;
    std::string signatures; ///< for each: checked, verified, revoked, expired, and the signer
    std::string decrypted;  ///< the key that opened each session key, or "none"
    std::string output;

    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Told& told);

/// A decode of a message with the keys of a database, a passphrase when one is given, keys to
/// check signers with, and what its handler does at the end of the first section: add a database
/// to the job, merge the keys of one into the job's database, or wait, as at a prompt; and the
/// database that it adds at the first signature whose signer is missing.
struct Decode {
    const std::string& message;
    VYRKeyDB* db;
    const char* passphrase = nullptr;
    VYRKeyDB* signers = nullptr;
    VYRKeyDB* addedByTheHandler = nullptr;
    VYRKeyDB* mergedByTheHandler = nullptr;
    std::chrono::seconds handlerWaits{0};
    VYRKeyDB* addedForAMissingSigner = nullptr;

    /// What the decode tells in a context.
    Told in(VYRContext* context) const;
    /// What a context that never decoded before tells.
    Told fresh() const;
};

} // namespace VYR::test
