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

    /// Whether the store is exactly what a new store loading through `finder` would become,
    /// whatever it is asked for: each key in it came from one material, and the finder, asked by
    /// the fingerprint and the key ID of the key and of each of its subkeys, gives that material
    /// again with the same subkeys removed (or nothing for a subkey left out); and none of the
    /// keys has expired since it was loaded.
    bool loadsAlike(const Finder& finder) const;

    /// Whether a database still holds the material of every key loaded.
    bool keysStillHeld() const;

private:
    static void sProvide(rnp_ffi_t, void* self, const char* type, const char* identifier,
                         bool secret);

    struct Loaded {
        bool secret = false;
        std::vector<std::vector<uint8_t>> leftOut; ///< subkeys that a copy of the key removed
        std::weak_ptr<const KeyMaterial> material; ///< of the copy loaded first
        bool completed = false; ///< its secret came from a copy of another material
        uint64_t expiry = 0;    ///< seconds since 1970 when the first of its keys expires
    };

    bool loadedAlike(const Loaded& loaded, const Finder& finder) const;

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
