// An RNP key store loaded with keys of databases, for one operation.

#include "sdk/keys/key_store.h"

#include "sdk/base/failure.h"

#include <cstring>

namespace VYR::sdk {

void KeyStore::add(const VYRKeyDBObj& object)
{
    const VYRKeyDBObj& key = *object.key;
    if (!key.material)
        return;
    const bool hasSecret = !key.material->secretPackets.empty();
    const auto [loaded, first] = loaded_.try_emplace(key.fingerprint);
    if (first) {
        loadKey(ffi_.get(), *key.material);
    } else if (hasSecret && !loaded->second.secret) {
        // A key met first as a recipient's public copy is completed by the signer's copy.
        rnp::check(rnp::importKeys(ffi_.get(), key.material->secretPackets), kVYRError_CorruptData);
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

void KeyStore::sProvide(rnp_ffi_t, void* self, const char* type, const char* identifier, bool)
{
    auto& store = *static_cast<KeyStore*>(self);
    if (!type || !identifier)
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
