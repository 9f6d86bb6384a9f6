// The key routines of the client core, each a few calls of the crypto layer.

#include "qel/internal/VYRsdkUtil.h"

#include "common/owned.h"
#include "qel/internal/Exception.h"
#include "qel/protocol/records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

namespace VYR::qel::internal {

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using KeySet = Owned<VYRKeySet, VYRFreeKeySet>;
using KeyIter = Owned<VYRKeyIter, VYRFreeKeyIter>;
using OptionList = Owned<VYROptionList, VYRFreeOptionList>;
using Block = Owned<void, VYRFreeData>;

// The limit handed to each allocated output buffer: 2^32 - 1 bytes, one byte short of 4 GiB.
constexpr size_t kMostOutput = 0xFFFFFFFF;
constexpr std::string_view kPemCertificateBegin = "-----BEGIN CERTIFICATE-----";
// Enough of the PEM line to tell the formats apart: its first 14 characters are "-----BEGIN CER",
// while OpenPGP armor starts "-----BEGIN PGP" and differs from the twelfth on.
constexpr size_t kPemSniffLength = 14;

// Turns a result code into an exception, so that callers can chain calls and let their Owned
// locals clean up while the stack unwinds.
void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

// A property that cannot be read throws, so false means that the crypto layer answered false.
bool sBoolean(VYRKeyDBObj* object, uint32_t property)
{
    unsigned char value = 0;
    sCheck(VYRGetKeyDBObjBooleanProperty(object, property, &value));
    return value != 0;
}

/// Steps an iterator placed on one key through its subkeys, or its user IDs and their signatures.
class KeyWalk {
public:
    // The iterator covers the key's whole database and is then moved to the key, so the key must
    // belong to a database. The objects handed out belong to that database, not to the walk.
    explicit KeyWalk(VYRKeyDBObj* key)
    {
        sCheck(VYRNewKeyIterFromKeyDB(VYRPeekKeyDBObjKeyDB(key), out(iterator_)));
        sCheck(VYRKeyIterSeek(iterator_.get(), key));
    }

    /// The next object of a kind, or null at the end of its level.
    VYRKeyDBObj* next(uint32_t kind)
    {
        VYRKeyDBObj* object = nullptr;
        // Every code but kVYRError_NoErr reads as the end, so the loops over next() stop without
        // an exception.
        return VYRKeyIterNextKeyDBObj(iterator_.get(), kind, &object) == kVYRError_NoErr ? object
                                                                                         : nullptr;
    }

    /// Calls `visit` with every certificate of the key until it answers true; gives that one.
    VYRKeyDBObj* findCertificate(auto&& visit)
    {
        // Signatures sit a level below user IDs: the inner loop uses up those of the current user
        // ID, and its null sends the outer loop to the next one. Signatures that are not
        // certificates are passed over without a call of `visit`.
        while (next(kVYRKeyDBObjKind_UserID)) {
            while (VYRKeyDBObj* signature = next(kVYRKeyDBObjKind_Signature)) {
                if (sBoolean(signature, kVYRSignatureProperty_IsCertificate) && visit(signature))
                    return signature;
            }
        }
        return nullptr;
    }

private:
    KeyIter iterator_;
};

/// Calls `visit` with each subkey of a one-key set of the key until it answers false.
bool sEverySubkey(VYRKeyDBObj* key, auto&& visit)
{
    // Declared before the iterator that is made from it, so that it is destroyed after it.
    KeySet set;
    sCheck(VYRNewOneKeySet(key, out(set)));
    KeyIter iterator;
    sCheck(VYRNewKeyIterFromKeySet(set.get(), out(iterator)));
    VYRKeyDBObj* subkey = nullptr;
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Subkey, &subkey) ==
           kVYRError_NoErr) {
        if (!visit(subkey))
            return false;
    }
    return true;
}

std::string sExport(VYRContext* context, VYROptionList* what, uint32_t format, bool exportPrivate)
{
    void* buffer = nullptr;
    size_t length = 0;
    sCheck(VYRExport(context, what, VYROOutputFormat(context, format), VYROArmorOutput(context, 1),
                     VYROExportPrivateKeys(context, exportPrivate ? 1 : 0),
                     VYROAllocatedOutputBuffer(context, &buffer, kMostOutput, &length),
                     VYROLastOption(context)));
    // Takes over the buffer before the copy is made, so that it is freed even when building the
    // string throws.
    const Block owned(buffer);
    return std::string(static_cast<const char*>(buffer), length);
}

// The caller owns the database returned; a failed import throws and leaves nothing to free.
VYRKeyDB* sImport(VYRContext* context, const std::string& text, uint32_t format)
{
    KeyDB db;
    sCheck(VYRImport(context, out(db), VYROInputBuffer(context, text.data(), text.size()),
                     VYROInputFormat(context, format), VYROLastOption(context)));
    return db.release();
}

/// The output of an encode or decode job over `size` bytes, in a new Data.
Data* sRun(auto job, VYRContext* context, const unsigned char* data, unsigned long size,
           auto&&... options)
{
    // The job writes its buffer and length straight into the Data through these two pointers.
    // Until release() the unique_ptr holds the Data, so a failing job does not leak it; afterwards
    // it is the caller's to delete.
    auto output = std::make_unique<Data>();
    size_t* length = output->getSizePointer();
    void** bytes = output->getDataPointer();
    sCheck(job(context, VYROInputBuffer(context, data, size),
               VYROAllocatedOutputBuffer(context, bytes, kMostOutput, length), options...,
               VYROLastOption(context)));
    return output.release();
}

} // namespace

VYRKeyDB* VYRsdkUtil::importKey(VYRContext* context, const std::string& text)
{
    // Only the very start of the text counts: a leading blank, or a text shorter than 14
    // characters, even an empty one, compares unequal and is imported as OpenPGP.
    const bool isCertificate =
        text.compare(0, kPemSniffLength, kPemCertificateBegin.substr(0, kPemSniffLength)) == 0;
    KeyDB db(
        sImport(context, text, isCertificate ? kVYRFormat_PEMCertificate : kVYRFormat_OpenPGP));
    // Runs over all keys of the new database before it is handed out; if the call fails, the
    // exception frees the database. importCertificate() does without this step.
    sCheck(VYRCheckKeyRingSigs(VYRPeekKeyDBRootKeySet(db.get()), nullptr, 1, nullptr, nullptr));
    return db.release();
}

VYRKeyDB* VYRsdkUtil::importCertificate(VYRContext* context, const std::string& text)
{
    return sImport(context, text, kVYRFormat_PEMCertificate);
}

std::string VYRsdkUtil::exportKey(VYRKeyDBObj* key, bool exportPrivate)
{
    VYRContext* context = VYRPeekKeyDBObjContext(key);
    return sExport(context, VYROExportKeyDBObj(context, key), kVYRFormat_Keys, exportPrivate);
}

std::string VYRsdkUtil::exportCertificate(VYRKeyDBObj* certificate)
{
    VYRContext* context = VYRPeekKeyDBObjContext(certificate);
    return sExport(context, VYROExportKeyDBObj(context, certificate), kVYRFormat_Certificates,
                   false);
}

// Private keys are always included here, unlike exportKey(), which leaves that to its caller, so
// the text is as secret as the database.
std::string VYRsdkUtil::exportKeyDB(VYRKeyDB* db)
{
    VYRContext* context = VYRPeekKeyDBContext(db);
    return sExport(context, VYROExportKeySet(context, VYRPeekKeyDBRootKeySet(db)), kVYRFormat_Keys,
                   true);
}

// The context is taken from the recipients, so the set must be a valid one; the caller owns the
// Data returned.
Data* VYRsdkUtil::encryptData(VYRKeySet* recipients, const unsigned char* data, unsigned long size)
{
    VYRContext* context = VYRPeekKeySetContext(recipients);
    return sRun(VYREncode, context, data, size, VYROEncryptToKeySet(context, recipients));
}

Data* VYRsdkUtil::decryptData(VYRKeyDB* keys, VYROptionList* options, const unsigned char* data,
                              unsigned long size)
{
    VYRContext* context = VYRPeekKeyDBContext(keys);
    return sRun(VYRDecode, context, data, size, VYROKeyDBRef(context, keys), options);
}

void VYRsdkUtil::generateRandomBytes(VYRContext* context, unsigned long count,
                                     std::vector<unsigned char>* out)
{
    // A pass that the pool reserves nothing for is retried a bounded number of times.
    constexpr int kMostIdlePasses = 64;
    // Nothing is asked of the pool for an empty request.
    if (count == 0) {
        out->clear();
        return;
    }
    std::vector<unsigned char> buffer(count);
    unsigned long filled = 0;
    // `idle` counts the empty passes of the whole call and is not reset by a fruitful one; the
    // 64th throws.
    for (int idle = 0; filled < count;) {
        VYRGlobalRandomPoolAddSystemState();
        const unsigned long want = count - filled;
        // The request is capped before the cast to 32 bits: a want of exactly 2^32 would otherwise
        // become 0.
        const uint32_t reserved = VYRContextReserveRandomBytes(
            context, static_cast<uint32_t>(std::min<unsigned long>(want, UINT32_MAX)));
        // Never more than is still missing, or the buffer would be overrun. For 100 bytes with 60
        // reserved, this pass takes 60 and the next wants 40; if 128 are then reserved, it takes
        // 40.
        const unsigned long take = std::min<unsigned long>(want, reserved);
        if (take == 0) {
            if (++idle == kMostIdlePasses)
                throw VYRException(kVYRError_UnknownError);
            continue;
        }
        sCheck(VYRContextGetRandomBytes(context, buffer.data() + filled, take));
        filled += take;
    }
    // `out` is touched only once all bytes are there, so an exception leaves its old content.
    out->swap(buffer);
}

// Works on the key in place, one subkey after another: when a deletion fails, those before it stay
// deleted.
void VYRsdkUtil::removeSubkeys(VYRKeyDBObj* key)
{
    KeyWalk walk(key);
    while (VYRKeyDBObj* subkey = walk.next(kVYRKeyDBObjKind_Subkey))
        sCheck(VYRDeleteKeyDBObj(subkey));
}

// An empty database throws rather than giving null, as the iterator's code goes through sCheck().
// The key still belongs to `db` and must not be used after it is freed.
VYRKeyDBObj* VYRsdkUtil::firstKeyInKeyDB(VYRKeyDB* db)
{
    KeyIter iterator;
    sCheck(VYRNewKeyIterFromKeyDB(db, out(iterator)));
    VYRKeyDBObj* key = nullptr;
    sCheck(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key));
    return key;
}

VYRKeyDBObj* VYRsdkUtil::firstKeyInKeySet(VYRKeySet* set)
{
    KeyIter iterator;
    sCheck(VYRNewKeyIterFromKeySet(set, out(iterator)));
    VYRKeyDBObj* key = nullptr;
    sCheck(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key));
    return key;
}

uint32_t VYRsdkUtil::countKeysInKeyDB(VYRKeyDB* db)
{
    uint32_t count = 0;
    sCheck(VYRCountKeysInKeyDB(db, &count));
    return count;
}

// The copy lives in the same context as the key, but in a database of its own that the caller must
// free.
VYRKeyDB* VYRsdkUtil::newOneKeyDB(VYRKeyDBObj* key)
{
    KeyDB db;
    sCheck(VYRNewKeyDB(VYRPeekKeyDBObjContext(key), out(db)));
    sCheck(VYRCopyKeyDBObj(key, db.get(), nullptr));
    return db.release();
}

VYRKeyDB* VYRsdkUtil::newCopyKeyDB(VYRKeyDB* db)
{
    KeyDB copy;
    sCheck(VYRNewKeyDB(VYRPeekKeyDBContext(db), out(copy)));
    sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(db), copy.get(), nullptr));
    return copy.release();
}

// Relies on the database merging copies of one key: the same key copied twice counts 1 and passes,
// two different keys count 2 and throw kVYRError_BadParams.
void VYRsdkUtil::checkSameKeys(VYRKeyDBObj* a, VYRKeyDBObj* b)
{
    KeyDB scratch;
    sCheck(VYRNewKeyDB(VYRPeekKeyDBObjContext(a), out(scratch)));
    sCheck(VYRCopyKeyDBObj(a, scratch.get(), nullptr));
    sCheck(VYRCopyKeyDBObj(b, scratch.get(), nullptr));
    if (countKeysInKeyDB(scratch.get()) >= 2)
        throw VYRException(kVYRError_BadParams);
}

// The visitor accepts whatever comes first; a key without certificates gives null.
VYRKeyDBObj* VYRsdkUtil::firstCertificate(VYRKeyDBObj* key)
{
    return KeyWalk(key).findCertificate([](VYRKeyDBObj*) { return true; });
}

std::vector<VYRKeyDBObj*> VYRsdkUtil::getCertificates(VYRKeyDBObj* key)
{
    std::vector<VYRKeyDBObj*> certificates;
    // Answering false keeps the walk going to the end, so its own result is always null and is
    // ignored.
    KeyWalk(key).findCertificate([&](VYRKeyDBObj* certificate) {
        certificates.push_back(certificate);
        return false;
    });
    return certificates;
}

std::vector<unsigned char> VYRsdkUtil::getCertificateIASN(VYRKeyDBObj* certificate)
{
    // Asked twice: first without a buffer, for the size alone, then for the bytes. The final
    // resize keeps just what the second call reported.
    size_t size = 0;
    sCheck(VYRGetKeyDBObjDataProperty(certificate, kVYRCertificateProperty_IssuerAndSerial, nullptr,
                                      0, &size));
    std::vector<unsigned char> iasn(size);
    sCheck(VYRGetKeyDBObjDataProperty(certificate, kVYRCertificateProperty_IssuerAndSerial,
                                      iasn.data(), iasn.size(), &size));
    iasn.resize(size);
    return iasn;
}

// The bytes must match exactly, length included; null when no certificate does. A certificate
// whose bytes cannot be read ends the search with an exception.
VYRKeyDBObj* VYRsdkUtil::findCertificateByIASN(VYRKeyDBObj* key,
                                               const std::vector<unsigned char>& iasn)
{
    return KeyWalk(key).findCertificate(
        [&](VYRKeyDBObj* certificate) { return getCertificateIASN(certificate) == iasn; });
}

std::string VYRsdkUtil::getKeyIDString(const VYRKeyID& id)
{
    std::array<char, kVYRKeyIDStringSize> buffer{};
    sCheck(VYRGetKeyIDString(&id, kVYRKeyIDForm_Full, buffer.data()));
    // The length is bounded by the buffer, so a text that filled it without a terminator would not
    // be read past its end.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

std::string VYRsdkUtil::getKeyIDString(VYRKeyDBObj* key)
{
    return getKeyIDString(getVYRKeyID(key));
}

VYRKeyID VYRsdkUtil::getVYRKeyID(const char* text)
{
    VYRKeyID id{};
    // No real length is passed, just the largest size_t, so the text must be zero-terminated.
    sCheck(VYRNewKeyIDFromString(text, static_cast<size_t>(-1), &id));
    return id;
}

VYRKeyID VYRsdkUtil::getVYRKeyID(const std::string& text)
{
    return getVYRKeyID(text.c_str());
}

VYRKeyID VYRsdkUtil::getVYRKeyID(VYRKeyDBObj* key)
{
    VYRKeyID id{};
    sCheck(VYRGetKeyID(key, &id));
    return id;
}

bool VYRsdkUtil::checkSameKeyIDs(const VYRKeyID& a, const VYRKeyID& b)
{
    return VYRCompareKeyIDs(&a, &b) == 0;
}

// Compares with the key's own ID alone; the ID of one of its subkeys is refused with
// kVYRError_BadParams.
void VYRsdkUtil::checkKeyID(const VYRKeyID& id, VYRKeyDBObj* key)
{
    if (!checkSameKeyIDs(id, getVYRKeyID(key)))
        throw VYRException(kVYRError_BadParams);
}

// The key itself is tried first, so the result may be `key` and not a subkey. It is never null: an
// unknown ID throws.
VYRKeyDBObj* VYRsdkUtil::findSubkeyByKeyID(VYRKeyDBObj* key, const VYRKeyID& id)
{
    if (checkSameKeyIDs(getVYRKeyID(key), id))
        return key;
    KeyWalk walk(key);
    while (VYRKeyDBObj* subkey = walk.next(kVYRKeyDBObjKind_Subkey)) {
        if (checkSameKeyIDs(getVYRKeyID(subkey), id))
            return subkey;
    }
    throw VYRException(kVYRError_ItemNotFound);
}

// The order of the tests decides: a split secret gives CKM even when it is also protected, and a
// protected one gives GKM whatever the subkeys hold. Only an unprotected, unsplit secret gets as
// far as the subkeys: with two of them and one lacking its secret the mode is SCKM; with none at
// all it is SKM.
int VYRsdkUtil::getKeyMode(VYRKeyDBObj* key)
{
    const bool hasSecret = sBoolean(key, kVYRKeyProperty_HasSecret);
    if (sBoolean(key, kVYRKeyProperty_SecretIsSplit) || !hasSecret)
        return kVYRqelKeyMode_CKM;
    if (sBoolean(key, kVYRKeyProperty_SecretIsProtected))
        return kVYRqelKeyMode_GKM;
    const bool everySecret = sEverySubkey(
        key, [](VYRKeyDBObj* subkey) { return sBoolean(subkey, kVYRSubkeyProperty_HasSecret); });
    return everySecret ? kVYRqelKeyMode_SKM : kVYRqelKeyMode_SCKM;
}

// A key without its own secret is false at once, and its subkeys are not looked at.
bool VYRsdkUtil::keyIsKeyPair(VYRKeyDBObj* key)
{
    return sBoolean(key, kVYRKeyProperty_HasSecret) && sEverySubkey(key, [](VYRKeyDBObj* subkey) {
               return sBoolean(subkey, kVYRSubkeyProperty_HasSecret);
           });
}

bool VYRsdkUtil::passphraseIsValid(VYRKeyDBObj* key, VYROptionList* passphrase)
{
    VYRContext* context = VYRPeekKeyDBObjContext(key);
    // Built once, because the same passphrase options serve the key and each of its subkeys.
    OptionList list;
    sCheck(VYRBuildOptionList(context, out(list), passphrase, VYROLastOption(context)));
    const auto accepts = [&](VYRKeyDBObj* object) {
        return VYRPassphraseIsValid(object, list.get(), VYROLastOption(context)) != 0;
    };
    // One subkey that refuses the passphrase makes the answer false, even if the key accepts it.
    return accepts(key) && sEverySubkey(key, accepts);
}

void VYRsdkUtil::changePassphrase(VYRKeyDBObj* key, VYROptionList* first, VYROptionList* second)
{
    VYRContext* context = VYRPeekKeyDBObjContext(key);
    OptionList list;
    sCheck(VYRBuildOptionList(context, out(list), first, second, VYROLastOption(context)));
    // Answers true so that sEverySubkey() goes on to the last subkey; failure is reported by
    // exception alone.
    const auto change = [&](VYRKeyDBObj* object) {
        sCheck(VYRChangePassphrase(object, list.get(), VYROLastOption(context)));
        return true;
    };
    // The key changes before its subkeys, and nothing is rolled back: a throw at the second subkey
    // leaves the key and the first subkey changed.
    change(key);
    sEverySubkey(key, change);
}

} // namespace VYR::qel::internal
