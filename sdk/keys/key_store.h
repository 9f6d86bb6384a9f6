// An RNP key store loaded with keys of databases, for one operation.

#pragma once

#include "sdk/keys/key_db.h"

#include <functional>
#include <map>

namespace VYR::sdk {

class KeyStore {
public:
    KeyStore() : ffi_(rnp::newFfi()) {}

    rnp_ffi_t ffi() const { return ffi_.get(); }

    /// Loads the key that an object belongs to, once, and its secret from the first copy that has
    /// one; subkeys that a copy removed are left out.
    void add(const VYRKeyDBObj& object);

    /// The store's handle of a key or subkey, which must have been added.
    rnp::KeyHandle handle(const VYRKeyDBObj& keyOrSubkey) const;

    /// Finds keys that RNP asks for (by "keyid" or "fingerprint", in hex) when it meets them, so
    /// that only the keys a message names are ever loaded.
    using Finder = std::function<const VYRKeyDBObj*(const VYRKeyID&, std::span<const uint8_t>)>;
    void loadOnDemand(Finder finder);

private:
    static void sProvide(rnp_ffi_t, void* self, const char* type, const char* identifier,
                         bool secret);

    struct Loaded {
        bool secret = false;
        std::vector<std::vector<uint8_t>> leftOut; ///< subkeys that a copy of the key removed
    };

    rnp::Ffi ffi_;
    std::map<std::vector<uint8_t>, Loaded> loaded_;
    Finder finder_;
};

/// Unlocks a secret key with the first passphrase that opens it; true when one does or none is
/// needed. Passphrases holding a NUL open no key here.
bool unlockKey(rnp_key_handle_t key, const std::vector<Secret>& passphrases);

/// A passphrase as RNP takes it, or nothing when it holds a NUL.
std::optional<std::string> passphraseText(const Secret& passphrase);

} // namespace VYR::sdk
