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

    /// Loads the key that an object belongs to, once, and notes where its secret comes from: the
    /// first copy that has one; subkeys that a copy removed are left out. RNP gets the secret only
    /// when it asks for it or loadSecret is called, so that a secret that the library opens itself
    /// never passes through RNP.
    void add(const VYRKeyDBObj& object);

    /// Gives RNP the secret of a key that was added, when it has one; handles taken before do not
    /// see it. Failures are those of loading.
    void loadSecret(const VYRKeyDBObj& object);

    /// The store's handle of a key or subkey, which must have been added.
    rnp::KeyHandle handle(const VYRKeyDBObj& keyOrSubkey) const;

    /// Finds keys that RNP asks for (by "keyid" or "fingerprint", in hex, and whether it wants the
    /// secret) when it meets them, so that only the keys a message names are ever loaded. The keys
    /// loaded before are carried over to the job that the finder serves, which has met none of them
    /// yet; a finder must find them as the one that loaded them did.
    using Finder =
        std::function<const VYRKeyDBObj*(const VYRKeyID&, std::span<const uint8_t>, bool secret)>;
    void loadOnDemand(Finder finder);

    /// Notes that the job met the key of a key or subkey, as when RNP checked a signature with it.
    void noteMet(std::span<const uint8_t> fingerprint) const;

    /// Whether it holds keys carried over that the job it serves has not met.
    bool carriesUnmetKeys() const;

    /// A new store holding exactly the keys that the job met, as they were loaded, and serving it
    /// through `finder`: what a new store would hold had it served the job from its start, for a
    /// job whose databases changed since. Failures are those of loading.
    std::shared_ptr<KeyStore> metKeysOnly(Finder finder) const;

    /// Until when (seconds since 1970) RNP judges its keys as it did when it loaded them: the
    /// first time at which a key, a subkey or a signature on them is made or expires.
    uint64_t judgedUntil() const { return judgedUntil_; }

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
        bool secret = false;                       ///< a copy of it has its secret
        bool secretLoaded = false;                 ///< RNP holds that secret
        std::vector<std::vector<uint8_t>> leftOut; ///< subkeys that a copy of the key removed
        /// Subkeys that the key claims without the right to, and without their secret.
        std::vector<std::vector<uint8_t>> unbound;
        std::weak_ptr<const KeyMaterial> material; ///< of the copy loaded first
        /// The secret packets that came from a copy of another material, when they did.
        std::weak_ptr<const KeyMaterial> completedBy;
        bool completed = false;
        std::vector<std::vector<uint8_t>> subkeys; ///< the fingerprints of all its subkeys
        uint64_t order = 0;           ///< when it was loaded, among the keys of the store
        mutable bool carried = false; ///< loaded for an earlier job and not met by this one
        /// The materials, held while the job that loaded or met the key runs.
        mutable SharedKeyMaterial heldMaterial, heldCompletion;
    };

    void importSecret(const KeyMaterial& from, Loaded& loaded, const std::vector<uint8_t>& primary);
    void guard(const Loaded& loaded, const std::vector<uint8_t>& primary);

    rnp::Ffi ffi_;
    std::map<std::vector<uint8_t>, Loaded> loaded_;
    Finder finder_;
    uint64_t judgedUntil_ = UINT64_MAX;
    Secret guard_;
    std::set<std::vector<uint8_t>> guarded_; ///< fingerprints of the keys protected with guard_
};
/// Unlocks a secret key with the first passphrase that opens it; true when one does or none is
/// needed. Passphrases holding a NUL open no key here.
bool unlockKey(rnp_key_handle_t key, const std::vector<Secret>& passphrases);

/// A passphrase as RNP takes it, or nothing when it holds a NUL.
std::optional<std::string> passphraseText(const Secret& passphrase);

} // namespace VYR::sdk
