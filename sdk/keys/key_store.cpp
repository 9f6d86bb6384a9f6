// An RNP key store loaded with keys of databases, for one operation.

#include "sdk/keys/key_store.h"

#include "sdk/base/failure.h"

#include <cstring>

namespace VYR::sdk {

void KeyStore::add(const VYRKeyDBObj& object)
{
    const VYRKeyDBObj& key = *object.key;
    if (!key.material || !loaded_.insert(key.fingerprint).second)
        return;
    loadKey(ffi_.get(), *key.material);
    for (const VYRKeyDBObj* subkey : key.subkeys)
        if (subkey->removed)
            if (const rnp::KeyHandle handle =
                    rnp::locateByFingerprint(ffi_.get(), rnp::hexOf(subkey->fingerprint)))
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
