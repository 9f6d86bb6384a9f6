// An RNP key store loaded with keys of databases, for one operation.

#include "sdk/keys/key_store.h"

#include "sdk/base/failure.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

namespace VYR::sdk {

namespace {

/// When the first of a key's keys and subkeys expires, after which a store that loaded it before
/// would no longer judge it as a new store does; never for keys without an expiry.
uint64_t sFirstExpiry(const KeyMaterial& key)
{
    uint64_t first = std::numeric_limits<uint64_t>::max();
    const auto note = [&first](const KeyInfo& info) {
        if (info.expiration != 0)
            first = std::min(first, uint64_t{info.creation} + info.expiration);
    };
    note(key.primary);
    std::ranges::for_each(key.subkeys, note);
    return first;
}

uint64_t sNow()
{
    return static_cast<uint64_t>(std::time(nullptr));
}

/// The fingerprints of the subkeys that a key removed, in order.
std::vector<std::vector<uint8_t>> sRemovedOf(const VYRKeyDBObj& key)
{
    std::vector<std::vector<uint8_t>> removed;
    for (const VYRKeyDBObj* subkey : key.subkeys)
        if (subkey->removed)
            removed.push_back(subkey->fingerprint);
    std::ranges::sort(removed);
    return removed;
}

} // namespace

void KeyStore::add(const VYRKeyDBObj& object)
{
    const VYRKeyDBObj& key = *object.key;
    if (!key.material)
        return;
    const bool hasSecret = !key.material->secretPackets.empty();
    const auto [loaded, first] = loaded_.try_emplace(key.fingerprint);
    if (first) {
        loadKey(ffi_.get(), *key.material);
        loaded->second.material = key.material;
        loaded->second.expiry = sFirstExpiry(*key.material);
    } else if (hasSecret && !loaded->second.secret) {
        // A key met first as a recipient's public copy is completed by the signer's copy.
        rnp::check(rnp::importKeys(ffi_.get(), key.material->secretPackets), kVYRError_CorruptData);
        loaded->second.completed = true;
    } else {
        return;
    }
    loaded->second.secret = loaded->second.secret || hasSecret;
    for (const VYRKeyDBObj* subkey : key.subkeys)
        if (subkey->removed)
            loaded->second.leftOut.push_back(subkey->fingerprint);
    for (const std::vector<uint8_t>& fingerprint : loaded->second.leftOut)
        if (const rnp::KeyHandle handle =
                rnp::locateByFingerprint(ffi_.get(), rnp::hexOf(fingerprint)))
            rnp_key_remove(handle.get(), RNP_KEY_REMOVE_PUBLIC | RNP_KEY_REMOVE_SECRET);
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
    finder_ = std::move(finder);
    rnp_ffi_set_key_provider(ffi_.get(), sProvide, this);
}

bool KeyStore::loadsAlike(const Finder& finder) const
{
    return std::ranges::all_of(loaded_,
                               [&](const auto& key) { return loadedAlike(key.second, finder); });
}

bool KeyStore::loadedAlike(const Loaded& loaded, const Finder& finder) const
{
    const SharedKeyMaterial material = loaded.material.lock();
    if (!material || loaded.completed || sNow() >= loaded.expiry)
        return false;
    std::vector<std::vector<uint8_t>> leftOut = loaded.leftOut;
    std::ranges::sort(leftOut);
    const auto sameCopy = [&](const VYRKeyDBObj* found) {
        return found && found->key->material == material && sRemovedOf(*found->key) == leftOut;
    };
    // A new store would load the copy that the finder gives for the first of these it meets.
    const auto findsAlike = [&](const KeyInfo& info) {
        const bool isLeftOut = std::ranges::binary_search(leftOut, info.fingerprint);
        for (const VYRKeyDBObj* found : {finder(info.id, {}), finder(VYRKeyID{}, info.fingerprint)})
            if (!sameCopy(found) && !(isLeftOut && !found))
                return false;
        return true;
    };
    return findsAlike(material->primary) && std::ranges::all_of(material->subkeys, findsAlike);
}

bool KeyStore::keysStillHeld() const
{
    return std::ranges::none_of(loaded_,
                                [](const auto& key) { return key.second.material.expired(); });
}

void KeyStore::sProvide(rnp_ffi_t, void* self, const char* type, const char* identifier, bool)
{
    auto& store = *static_cast<KeyStore*>(self);
    if (!type || !identifier || !store.finder_)
        return;
    try {
        const std::string_view kind(type);
        const std::vector<uint8_t> bytes = rnp::bytesOfHex(identifier);
        const VYRKeyDBObj* found = nullptr;
        if (kind == "keyid")
            found = store.finder_(keyIDOf(bytes), {});
        else if (kind == "fingerprint")
            found = store.finder_(VYRKeyID{}, bytes);
        if (found)
            store.add(*found);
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
