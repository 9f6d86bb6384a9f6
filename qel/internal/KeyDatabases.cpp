// The crypto layer's key databases built from managed keys.

#include "qel/internal/KeyDatabases.h"

#include "qel/internal/Exception.h"
#include "qel/internal/MAK.h"
#include "qel/internal/VYRsdkUtil.h"

namespace VYR::qel::internal {

namespace {

using KeySet = Owned<VYRKeySet, VYRFreeKeySet>;

// Turns a failed code into an exception, so the owning holders in the callers free whatever was
// built before the failure.
void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

// A primary key is its own owning key, while for a subkey the peek gives a different object.
bool sIsPrimary(VYRKeyDBObj* object)
{
    return VYRPeekKeyDBObjKey(object) == object;
}

VYRKeyDBObj* sKeyForUsage(VYRKeyDBObj* key, uint32_t usage)
{
    VYRKeyDBObj* object = nullptr;
    sCheck(VYRGetKeyForUsage(key, usage, &object));
    return object;
}

// The holder exists before the database does, so a failed creation unwinds without handing out a
// half-made result.
SharedKeyDB sNewKeyDB(VYRContext* context)
{
    auto holder = std::make_shared<KeyDBHolder>();
    sCheck(VYRNewKeyDB(context, out(*holder)));
    return holder;
}

/// The key of one recipient selector, in the recipients' database.
VYRKeyDBObj* sRecipientKey(const EncodeMAK& recipient, VYRKeyDBObj* key)
{
    // Both subkey branches refuse the primary key. For a key with primary A and subkey B, a key ID
    // selector naming A throws kVYRError_SubkeyNotFound, and one naming B returns B.
    switch (recipient.selector) {
    case kVYRqelEncodeMAKSelector_WholeKey:
        return key;
    case kVYRqelEncodeMAKSelector_SubKey: {
        VYRKeyDBObj* subkey = VYRsdkUtil::findSubkeyByKeyID(key, recipient.keyID);
        if (sIsPrimary(subkey))
            throw VYRException(kVYRError_SubkeyNotFound);
        return subkey;
    }
    case kVYRqelEncodeMAKSelector_Usage: {
        VYRKeyDBObj* subkey = sKeyForUsage(key, recipient.usage);
        if (sIsPrimary(subkey))
            throw VYRException(kVYRError_SubkeyNotFound);
        return subkey;
    }
    default:
        throw VYRException(kVYRError_FeatureNotAvailable);
    }
}

/// Copies every key of a temporary database into the target and frees the temporary one.
void sCopyAll(KeyDBHolder temporary, VYRKeyDB* target)
{
    sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(temporary.get()), target, nullptr));
}

} // namespace

SharedKeyDB buildSignerKeyDB(const EncodeMAK& signer, VYRKeyDBObj** key)
{
    if (!key)
        throw VYRException(kVYRError_BadParams);
    // The chosen key lives in this database, so the caller must hold the returned pointer for as
    // long as it uses `*key`.
    auto holder = std::make_shared<KeyDBHolder>(signer.mak->getKeyPair());
    VYRKeyDBObj* first = VYRsdkUtil::firstKeyInKeyDB(holder->get());
    VYRKeyDBObj* chosen = nullptr;
    switch (signer.selector) {
    case kVYRqelEncodeMAKSelector_WholeKey:
        chosen = first;
        break;
    case kVYRqelEncodeMAKSelector_SubKey:
        chosen = VYRsdkUtil::findSubkeyByKeyID(first, signer.keyID);
        break;
    case kVYRqelEncodeMAKSelector_Usage:
        chosen = sKeyForUsage(first, signer.usage);
        break;
    default:
        throw VYRException(kVYRError_FeatureNotAvailable);
    }
    // The test is on the key found, not on the selector: a usage or key ID that leads to the
    // primary key also drops the subkeys. Unlike for recipients, the primary key is accepted here.
    if (sIsPrimary(chosen))
        VYRsdkUtil::removeSubkeys(chosen);
    *key = chosen;
    return holder;
}

SharedKeyDB buildKeyDBForEncodeMAK(VYRContext* context,
                                   const std::list<std::shared_ptr<EncodeMAK>>& recipients,
                                   std::vector<VYRKeyDBObj*>& keys)
{
    if (recipients.empty())
        throw VYRException(kVYRError_BadParams);
    SharedKeyDB holder = sNewKeyDB(context);
    for (const auto& recipient : recipients) {
        const KeyDBHolder temporary(recipient->mak->getKeyDB());
        KeySet copies;
        // The set of copies is needed because `temporary` is freed at the end of each turn. The
        // first key in `copies` belongs to the shared database, so the pointers put in `keys` stay
        // valid with `holder`.
        sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(temporary.get()), holder->get(), out(copies)));
        keys.push_back(sRecipientKey(*recipient, VYRsdkUtil::firstKeyInKeySet(copies.get())));
    }
    return holder;
}

SharedKeyDB buildDecryptionKeyDB(VYRContext* context, const std::list<MAK*>& maks)
{
    SharedKeyDB holder = sNewKeyDB(context);
    // One MAK without any key material makes getKeyPair throw, and the whole build fails with it.
    for (const MAK* mak : maks)
        sCopyAll(KeyDBHolder(mak->getKeyPair()), holder->get());
    return holder;
}

SharedKeyDB buildVerificationKeyDB(VYRContext* context, const std::list<MAK*>& maks)
{
    SharedKeyDB holder = sNewKeyDB(context);
    // getKeyDB ignores a client key, so a MAK that holds nothing else can serve for decryption but
    // fails here.
    for (const MAK* mak : maks)
        sCopyAll(KeyDBHolder(mak->getKeyDB()), holder->get());
    return holder;
}

} // namespace VYR::qel::internal
