// Checking and changing the passphrase of a secret key or subkey.

#include "sdk/base/failure.h"
#include "sdk/keys/key_store.h"
#include "sdk/options/option.h"

using namespace VYR::sdk;

namespace {

// A wrong passphrase gives false rather than a failure. A key with no secret part, or with an
// unprotected one, has nothing to open, so the answer is true whatever passphrases came.
bool sPassphraseIsValid(VYRKeyDBObj& object, const OptionArguments& options)
{
    require(object.kind == kVYRKeyDBObjKind_Key || object.kind == kVYRKeyDBObjKind_Subkey);
    const KeyInfo* info = object.info();
    if (!info || !info->hasSecret || !info->isProtected)
        return true;
    KeyStore store;
    store.add(object);
    store.loadSecret(object);
    return unlockKey(store.handle(object).get(), options.passphrases());
}

// Expects the current passphrase first and the new one second. Both places must be filled even for
// an unprotected key, where the first is not read.
void sChangePassphrase(VYRKeyDBObj& object, const OptionArguments& options)
{
    require(object.kind == kVYRKeyDBObjKind_Key || object.kind == kVYRKeyDBObjKind_Subkey);
    const KeyInfo* info = object.info();
    if (!info || !info->hasSecret)
        fail(kVYRError_NotKeyPair);
    const auto passphrases = options.passphrases();
    require(passphrases.size() >= 2);
    // The new passphrase is read before the key is touched, so an unusable one fails with the
    // protection still in place.
    const auto next = passphraseText(passphrases[1]);
    require(next.has_value());

    KeyStore store;
    store.add(object);
    store.loadSecret(object);
    const rnp::KeyHandle handle = store.handle(object);
    if (info->isProtected) {
        const auto current = passphraseText(passphrases[0]);
        if (!current || rnp_key_unprotect(handle.get(), current->c_str()) != RNP_SUCCESS)
            fail(kVYRError_BadPassphrase);
    }
    // An empty new passphrase skips this step and leaves the key unprotected. The nulls and the
    // zero leave the cipher, mode, hash and iterations to RNP's defaults.
    if (!next->empty())
        rnp::check(rnp_key_protect(handle.get(), next->c_str(), nullptr, nullptr, nullptr, 0),
                   kVYRError_UnknownError);
    // The material sits on the primary key, so it is described afresh from there even when only a
    // subkey changed.
    const rnp::KeyHandle primary = store.handle(*object.key);
    object.key->material = describeKey(primary.get());
    object.key->db->changed();
}

} // namespace

unsigned char VYRPassphraseIsValid(VYRKeyDBObj* object, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    bool valid = false;
    const int32_t result = guarded([&] {
        options.requireComplete();
        require(object);
        valid = sPassphraseIsValid(*object, options);
    });
    // Any failure, such as a null object, also reads as 0.
    return result == kVYRError_NoErr && valid ? 1 : 0;
}

int32_t VYRChangePassphrase(VYRKeyDBObj* object, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(object);
        sChangePassphrase(*object, options);
    });
}
