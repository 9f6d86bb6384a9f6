// An RNP key store loaded with keys of databases, for one operation at a time.

#pragma once

#include "sdk/keys/key_db.h"

#include <functional>
#include <map>
#include <set>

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
    /// that only the keys a message names are ever loaded. The keys loaded before are carried over
    /// to the job that the finder serves, which has met none of them yet.
    using Finder = std::function<const VYRKeyDBObj*(const VYRKeyID&, std::span<const uint8_t>)>;
    void loadOnDemand(Finder finder);

    /// Notes that the job met the key of a key or subkey, as when RNP checked a signature with it.
    void noteMet(std::span<const uint8_t> fingerprint) const;

    /// Forgets the keys carried over that the job has not met and that no longer load alike
    /// through its finder, as after its databases changed, so that it loads them afresh when it
    /// meets them, as a new store would. Fails with kVYRError_UnknownError when RNP keeps one.
    void forgetUnlikeCarriedKeys();

    /// Whether the store is exactly what a new store loading through `finder` would become,
    /// whatever it is asked for: each key in it came from one material, and the finder, asked by
    /// the fingerprint and the key ID of the key and of each of its subkeys, gives that material
    /// again with the same subkeys removed (or nothing for a subkey left out); and no time has
    /// come since it was loaded at which a key, a subkey or a signature on them is made or
    /// expires.
    bool loadsAlike(const Finder& finder) const;

    /// Whether a database still holds the material of every key loaded.
    bool keysStillHeld() const;

    /// Keeps every secret key and subkey that the store loads from now on locked, and protects
    /// those that have no passphrase of their own with `passphrase`, so that RNP can use no
    /// secret key without asking for a passphrase, and every use can be counted.
    void guardSecrets(Secret passphrase);
    /// The passphrase that guardSecrets protected a key or subkey with; null for other keys.
    const Secret* guardOf(std::span<const uint8_t> fingerprint) const;

private:
    static void sProvide(rnp_ffi_t, void* self, const char* type, const char* identifier,
                         bool secret);

    struct Loaded {
        bool secret = false;
        std::vector<std::vector<uint8_t>> leftOut; ///< subkeys that a copy of the key removed
        std::weak_ptr<const KeyMaterial> material; ///< of the copy loaded first
        bool completed = false;   ///< its secret came from a copy of another material
        uint64_t judgedUntil = 0; ///< seconds since 1970 when RNP might judge it otherwise
        std::vector<std::vector<uint8_t>> subkeys; ///< the fingerprints of all its subkeys
        mutable bool carried = false; ///< loaded for an earlier job and not met by this one
    };

    bool loadedAlike(const Loaded& loaded, const Finder& finder) const;
    bool sharesSubkeys(const std::vector<uint8_t>& fingerprint, const Loaded& loaded) const;
    void guard(const Loaded& loaded, const std::vector<uint8_t>& primary);

    rnp::Ffi ffi_;
    std::map<std::vector<uint8_t>, Loaded> loaded_;
    Finder finder_;
    Secret guard_;
    std::set<std::vector<uint8_t>> guarded_; ///< fingerprints of the keys protected with guard_
};

/// Unlocks a secret key with the first passphrase that opens it; true when one does or none is
/// needed. Passphrases holding a NUL open no key here.
bool unlockKey(rnp_key_handle_t key, const std::vector<Secret>& passphrases);

/// A passphrase as RNP takes it, or nothing when it holds a NUL.
std::optional<std::string> passphraseText(const Secret& passphrase);

} // namespace VYR::sdk
