// What one OpenPGP key is: its packets as they were read, and what was learnt from them once, so
// that copying a key never parses it again.

#pragma once

#include "sdk/base/secret.h"
#include "sdk/rnp/rnp.h"

#include <vyr/sdk/keys.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace VYR::sdk {

/// A primary key or a subkey.
struct KeyInfo {
    std::vector<uint8_t> fingerprint;
    VYRKeyID id{};
    int32_t algorithm = 0;
    int32_t bits = 0;
    VYRTime creation = 0;
    uint32_t expiration = 0; ///< seconds after creation; 0 for never
    uint32_t usage = 0;      ///< kVYRKeyUsage_ flags
    int32_t version = 4;
    bool hasSecret = false;
    bool isProtected = false;
    bool revoked = false;
    bool expired = false;
    bool valid = false;
};

struct UserIDInfo {
    std::string text;
    std::string name;
    std::string address;
    bool primary = false;
    bool valid = false;
};

struct KeyMaterial {
    std::vector<uint8_t> publicPackets;
    Secret secretPackets; ///< empty without a secret key
    KeyInfo primary;
    std::vector<KeyInfo> subkeys;
    std::vector<UserIDInfo> userIDs;
    std::vector<std::string> primaryUserIDs; ///< the texts of those marked primary
    std::optional<uint32_t> mailFormat;      ///< the format letter of the self-signature
    std::vector<VYRKeyID> additionalRecipients;

    const KeyInfo* findKey(std::span<const uint8_t> fingerprint) const;
};

using SharedKeyMaterial = std::shared_ptr<const KeyMaterial>;

/// Every key in a run of binary or armored OpenPGP packets; kVYRError_CorruptData when they are
/// not keys.
std::vector<SharedKeyMaterial> readKeys(std::span<const uint8_t> packets);

/// What a key of a store is.
SharedKeyMaterial describeKey(rnp_key_handle_t primary);

/// One key that has what both copies of it have; the secret copy wins.
SharedKeyMaterial mergeKeys(const SharedKeyMaterial& kept, const SharedKeyMaterial& added);

/// The key without its secret.
SharedKeyMaterial publicPart(const KeyMaterial& key);

/// Loads a key into a store, with its secret when it has one.
void loadKey(rnp_ffi_t ffi, const KeyMaterial& key);

/// The key ID of an 8-byte OpenPGP key ID.
VYRKeyID keyIDOf(std::span<const uint8_t> bytes);

/// The 16 hex digits of a key ID, as RNP names keys.
std::string keyIDHex(const VYRKeyID& id);

/// Splits "Name <address>" into its name and bare address.
void splitUserID(const std::string& text, std::string& name, std::string& address);

} // namespace VYR::sdk
