// An RNP key store loaded with keys of databases, for one operation at a time.

#include "sdk/keys/key_store.h"

#include "sdk/base/failure.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

namespace VYR::sdk {

namespace {

uint64_t sNow()
{
    return static_cast<uint64_t>(std::time(nullptr));
}

/// The first time from now on at which RNP may judge a key that it loaded otherwise than it did
/// when it loaded it: when the key, a subkey or a signature on them is made or expires.
class NextChange {
public:
    explicit NextChange(uint64_t now) : now_(now) {}

    uint64_t at() const { return at_; }

    void noteKey(rnp_key_handle_t key)
    {
        uint32_t created = 0, lasts = 0;
        rnp_key_get_creation(key, &created);
        rnp_key_get_expiration(key, &lasts);
        note(created, lasts);
        noteSignatures(key, rnp_key_get_signature_count, rnp_key_get_signature_at);
        size_t userIDs = 0;
        rnp_key_get_uid_count(key, &userIDs);
        for (size_t i = 0; i < userIDs; ++i) {
            rnp_uid_handle_t handle = nullptr;
            if (rnp_key_get_uid_handle_at(key, i, &handle) != RNP_SUCCESS)
                continue;
            const rnp::UidHandle userID(handle);
            noteSignatures(userID.get(), rnp_uid_get_signature_count, rnp_uid_get_signature_at);
        }
    }

private:
    /// What is made later than now is judged anew once it is made; what ends at now or later, once
    /// it has ended.
    void note(uint64_t created, uint64_t lasts)
    {
        if (created > now_)
            at_ = std::min(at_, created);
        if (lasts && created + lasts >= now_)
            at_ = std::min(at_, created + lasts);
    }

    template <typename Handle, typename Count, typename At>
    void noteSignatures(Handle holder, Count count, At at)
    {
        size_t signatures = 0;
        count(holder, &signatures);
        for (size_t i = 0; i < signatures; ++i) {
            rnp_signature_handle_t handle = nullptr;
            if (at(holder, i, &handle) != RNP_SUCCESS)
                continue;
            const rnp::SignatureHandle signature(handle);
            uint32_t created = 0, lasts = 0;
            rnp_signature_get_creation(signature.get(), &created);
            rnp_signature_get_expiration(signature.get(), &lasts);
            note(created, lasts);
        }
    }

    uint64_t now_;
    uint64_t at_ = std::numeric_limits<uint64_t>::max();
};

/// Until when a store's judgement of a key that it just loaded stands; now for a key that it
/// cannot find.
uint64_t sJudgedUntil(rnp_ffi_t ffi, const std::vector<uint8_t>& fingerprint)
{
    const uint64_t now = sNow();
    const rnp::KeyHandle primary = rnp::locateByFingerprint(ffi, rnp::hexOf(fingerprint));
    if (!primary)
        return now;
    NextChange next(now);
    next.noteKey(primary.get());
    size_t subkeys = 0;
    rnp_key_get_subkey_count(primary.get(), &subkeys);
    for (size_t i = 0; i < subkeys; ++i) {
        rnp_key_handle_t handle = nullptr;
        if (rnp_key_get_subkey_at(primary.get(), i, &handle) != RNP_SUCCESS)
            return now;
        const rnp::KeyHandle subkey(handle);
        next.noteKey(subkey.get());
    }
    return next.at();
}

/// Takes subkeys that a copy of a key removed out of a store.
void sLeaveOut(rnp_ffi_t ffi, const std::vector<std::vector<uint8_t>>& leftOut)
{
    for (const std::vector<uint8_t>& fingerprint : leftOut)
        if (const rnp::KeyHandle handle = rnp::locateByFingerprint(ffi, rnp::hexOf(fingerprint)))
            rnp_key_remove(handle.get(), RNP_KEY_REMOVE_PUBLIC | RNP_KEY_REMOVE_SECRET);
}

/// Gives RNP the public packets of a key. Subkeys that the key claims without the right to stay
/// out, so that RNP asks for them and finds the key that holds them rightly; one that the store
/// holds already stays as that key brought it.
void sImportPublic(rnp_ffi_t ffi, const KeyMaterial& material,
                   const std::vector<std::vector<uint8_t>>& unbound)
{
    std::vector<std::vector<uint8_t>> absent;
    for (const std::vector<uint8_t>& fingerprint : unbound)
        if (!rnp::locateByFingerprint(ffi, rnp::hexOf(fingerprint)))
            absent.push_back(fingerprint);
    rnp::check(rnp::importKeys(ffi, material.publicPackets), kVYRError_CorruptData);
    sLeaveOut(ffi, absent);
}

} // namespace

void KeyStore::add(const VYRKeyDBObj& object)
{
    const VYRKeyDBObj& key = *object.key;
    if (!key.material)
        return;
    const bool hasSecret = !key.material->secretPackets.empty();
    const auto [found, first] = loaded_.try_emplace(key.fingerprint);
    Loaded& loaded = found->second;
    loaded.carried = false;
    if (first) {
        for (const VYRKeyDBObj* subkey : key.subkeys)
            if (!subkey->removed && isUnboundSubkey(*subkey) && !subkey->info()->hasSecret)
                loaded.unbound.push_back(subkey->fingerprint);
        sImportPublic(ffi_.get(), *key.material, loaded.unbound);
        loaded.material = key.material;
        loaded.order = loaded_.size();
        judgedUntil_ = std::min(judgedUntil_, sJudgedUntil(ffi_.get(), key.fingerprint));
        for (const KeyInfo& subkey : key.material->subkeys)
            loaded.subkeys.push_back(subkey.fingerprint);
    } else if (hasSecret && !loaded.secret) {
        // A key met first as a recipient's public copy is completed by the signer's copy.
        loaded.completedBy = key.material;
        loaded.completed = true;
    } else {
        noteMet(key.fingerprint);
        return;
    }
    loaded.secret = loaded.secret || hasSecret;
    for (const VYRKeyDBObj* subkey : key.subkeys)
        if (subkey->removed)
            loaded.leftOut.push_back(subkey->fingerprint);
    sLeaveOut(ffi_.get(), loaded.leftOut);
    noteMet(key.fingerprint);
}

void KeyStore::loadSecret(const VYRKeyDBObj& object)
{
    const auto found = loaded_.find(object.key->fingerprint);
    if (found == loaded_.end() || !found->second.secret || found->second.secretLoaded)
        return;
    Loaded& loaded = found->second;
    const SharedKeyMaterial from =
        loaded.completed ? loaded.completedBy.lock() : loaded.material.lock();
    if (!from)
        fail(kVYRError_KeyUnavailable);
    importSecret(*from, loaded, object.key->fingerprint);
}

/// Gives RNP the secret packets of a key and guards them; a secret that cannot be guarded is
/// taken out again, so that it never stays open to RNP.
void KeyStore::importSecret(const KeyMaterial& from, Loaded& loaded,
                            const std::vector<uint8_t>& primary)
{
    rnp::check(rnp::importKeys(ffi_.get(), from.secretPackets), kVYRError_CorruptData);
    sLeaveOut(ffi_.get(), loaded.leftOut);
    try {
        guard(loaded, primary);
    } catch (...) {
        if (const rnp::KeyHandle handle = rnp::locateByFingerprint(ffi_.get(), rnp::hexOf(primary)))
            rnp_key_remove(handle.get(), RNP_KEY_REMOVE_SECRET | RNP_KEY_REMOVE_SUBKEYS);
        throw;
    }
    loaded.secretLoaded = true;
}

void KeyStore::guardSecrets(Secret passphrase)
{
    if (guard_.empty())
        guard_ = std::move(passphrase);
}

const Secret* KeyStore::guardOf(std::span<const uint8_t> fingerprint) const
{
    return guarded_.contains(std::vector<uint8_t>(fingerprint.begin(), fingerprint.end()))
               ? &guard_
               : nullptr;
}

/// Locks the secret parts of a key just given to RNP, protecting those without a passphrase first.
void KeyStore::guard(const Loaded& loaded, const std::vector<uint8_t>& primary)
{
    // The guard is a random passphrase that only this store knows, so its derivation may be
    // cheap.
    constexpr size_t kGuardIterations = 1024;
    if (guard_.empty() || !loaded.secret)
        return;
    Secret passphrase = guard_;
    passphrase.push_back('\0');
    auto guardOne = [&](const std::vector<uint8_t>& fingerprint) {
        const rnp::KeyHandle handle = rnp::locateByFingerprint(ffi_.get(), rnp::hexOf(fingerprint));
        bool secret = false, isProtected = true;
        if (!handle || rnp_key_have_secret(handle.get(), &secret) != RNP_SUCCESS || !secret)
            return;
        rnp::check(rnp_key_is_protected(handle.get(), &isProtected), kVYRError_UnknownError);
        if (!isProtected) {
            rnp::check(rnp_key_protect(handle.get(),
                                       reinterpret_cast<const char*>(passphrase.data()), nullptr,
                                       nullptr, nullptr, kGuardIterations),
                       kVYRError_UnknownError);
            guarded_.insert(fingerprint);
        }
        rnp::check(rnp_key_lock(handle.get()), kVYRError_UnknownError);
    };
    guardOne(primary);
    for (const std::vector<uint8_t>& subkey : loaded.subkeys)
        guardOne(subkey);
}

rnp::KeyHandle KeyStore::handle(const VYRKeyDBObj& keyOrSubkey) const
{
    rnp::KeyHandle found =
        rnp::locateByFingerprint(ffi_.get(), rnp::hexOf(keyOrSubkey.fingerprint));
    if (!found)
        fail(kVYRError_KeyUnavailable);
    return found;
}

void KeyStore::loadOnDemand(Finder finder)
{
    for (auto& [fingerprint, loaded] : loaded_) {
        loaded.carried = true;
        loaded.heldMaterial.reset();
        loaded.heldCompletion.reset();
    }
    finder_ = std::move(finder);
    rnp_ffi_set_key_provider(ffi_.get(), sProvide, this);
}

void KeyStore::noteMet(std::span<const uint8_t> fingerprint) const
{
    const auto same = [&fingerprint](const std::vector<uint8_t>& other) {
        return std::ranges::equal(other, fingerprint);
    };
    for (const auto& [primary, loaded] : loaded_)
        if (same(primary) || std::ranges::any_of(loaded.subkeys, same)) {
            loaded.carried = false;
            // Only a job holds what it met, until it ends; a store made for one operation holds
            // nothing.
            if (finder_) {
                loaded.heldMaterial = loaded.material.lock();
                loaded.heldCompletion = loaded.completedBy.lock();
            }
        }
}

bool KeyStore::carriesUnmetKeys() const
{
    return std::ranges::any_of(loaded_, [](const auto& key) { return key.second.carried; });
}

std::shared_ptr<KeyStore> KeyStore::metKeysOnly(Finder finder) const
{
    std::vector<const std::pair<const std::vector<uint8_t>, Loaded>*> met;
    for (const auto& key : loaded_)
        if (!key.second.carried)
            met.push_back(&key);
    std::ranges::sort(met, {}, [](const auto* key) { return key->second.order; });
    auto store = std::make_shared<KeyStore>();
    store->guard_ = guard_;
    for (const auto* key : met) {
        const Loaded& loaded = key->second;
        if (!loaded.heldMaterial || (loaded.completed && !loaded.heldCompletion))
            fail(kVYRError_KeyUnavailable);
        sImportPublic(store->ffi(), *loaded.heldMaterial, loaded.unbound);
        sLeaveOut(store->ffi(), loaded.leftOut);
        Loaded& copy = store->loaded_[key->first] = loaded;
        copy.secretLoaded = false;
        if (loaded.secretLoaded)
            store->importSecret(loaded.completed ? *loaded.heldCompletion : *loaded.heldMaterial,
                                copy, key->first);
        copy.order = store->loaded_.size();
        store->judgedUntil_ = std::min(store->judgedUntil_, sJudgedUntil(store->ffi(), key->first));
    }
    store->finder_ = std::move(finder);
    rnp_ffi_set_key_provider(store->ffi(), sProvide, store.get());
    return store;
}

bool KeyStore::keysStillHeld() const
{
    return std::ranges::none_of(loaded_, [](const auto& key) {
        const Loaded& loaded = key.second;
        return loaded.material.expired() || (loaded.completed && loaded.completedBy.expired());
    });
}

void KeyStore::sProvide(rnp_ffi_t, void* self, const char* type, const char* identifier,
                        bool secret)
{
    auto& store = *static_cast<KeyStore*>(self);
    if (!type || !identifier || !store.finder_)
        return;
    try {
        const std::string_view kind(type);
        const std::vector<uint8_t> bytes = rnp::bytesOfHex(identifier);
        const VYRKeyDBObj* found = nullptr;
        if (kind == "keyid")
            found = store.finder_(keyIDOf(bytes), {}, secret);
        else if (kind == "fingerprint")
            found = store.finder_(VYRKeyID{}, bytes, secret);
        if (found)
            store.add(*found);
        if (found && secret)
            store.loadSecret(*found);
    } catch (...) {
        // A key that cannot be found or loaded is a key that RNP does not have.
    }
}

std::optional<std::string> passphraseText(const Secret& passphrase)
{
    if (!passphrase.empty() && std::memchr(passphrase.data(), 0, passphrase.size()))
        return std::nullopt;
    return std::string(passphrase.begin(), passphrase.end());
}

bool unlockKey(rnp_key_handle_t key, const std::vector<Secret>& passphrases)
{
    bool isProtected = false;
    bool isLocked = false;
    rnp_key_is_protected(key, &isProtected);
    rnp_key_is_locked(key, &isLocked);
    if (!isProtected || !isLocked)
        return true;
    for (const Secret& passphrase : passphrases) {
        const auto text = passphraseText(passphrase);
        if (text && rnp_key_unlock(key, text->c_str()) == RNP_SUCCESS)
            return true;
    }
    return false;
}

} // namespace VYR::sdk
