// Key databases: their objects, merging copies of one key, and attaching certificates.

#include "sdk/keys/key_db.h"

#include "sdk/base/failure.h"
#include "sdk/x509/certificate.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string_view>
#include <unordered_set>

using namespace VYR::sdk;

const KeyInfo* VYRKeyDBObj::info() const
{
    return key && key->material ? key->material->findKey(fingerprint) : nullptr;
}

VYRKeyDBObj* VYRKeyDB::newObject(uint32_t kind, VYRKeyDBObj* key)
{
    changed();
    auto& object = objects.emplace_back(std::make_unique<VYRKeyDBObj>());
    object->db = this;
    object->kind = kind;
    object->key = key ? key : object.get();
    return object.get();
}

namespace VYR::sdk {

uint64_t newKeyDBSerial()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

namespace {

bool sSameKeyID(const VYRKeyID& a, const VYRKeyID& b)
{
    return std::ranges::equal(a.bytes, b.bytes);
}

/// Brings the subkeys and user IDs of a key in line with its material; handles never go away.
/// Each child is looked up once among those the key has, so that a key with many is added and
/// copied in time linear in them.
void sSyncChildren(VYRKeyDBObj& key)
{
    VYRKeyDB& db = *key.db;
    const auto bytes = [](const std::vector<uint8_t>& fingerprint) {
        return std::string_view(reinterpret_cast<const char*>(fingerprint.data()),
                                fingerprint.size());
    };
    std::unordered_set<std::string_view> fingerprints(key.subkeys.size() +
                                                      key.material->subkeys.size());
    for (const VYRKeyDBObj* subkey : key.subkeys)
        fingerprints.insert(bytes(subkey->fingerprint));
    for (const KeyInfo& subkey : key.material->subkeys) {
        if (!fingerprints.insert(bytes(subkey.fingerprint)).second)
            continue;
        VYRKeyDBObj* object = db.newObject(kVYRKeyDBObjKind_Subkey, &key);
        object->fingerprint = subkey.fingerprint;
        key.subkeys.push_back(object);
    }
    std::unordered_set<std::string_view> texts(key.userIDs.size() + key.material->userIDs.size());
    key.userIDs.reserve(key.material->userIDs.size());
    for (const VYRKeyDBObj* userID : key.userIDs)
        texts.insert(userID->userID);
    std::unordered_set<std::string_view> named(key.material->userIDs.size());
    for (const UserIDInfo& userID : key.material->userIDs) {
        named.insert(userID.text);
        if (!texts.insert(userID.text).second)
            continue;
        VYRKeyDBObj* object = db.newObject(kVYRKeyDBObjKind_UserID, &key);
        object->userID = userID.text;
        key.userIDs.push_back(object);
    }
    // A user ID that the key no longer signs, because a copy that came later took it back, names
    // it no more; one that holds certificates stays for them.
    for (VYRKeyDBObj* userID : key.userIDs)
        if (!named.contains(userID->userID) && userID->signatures.empty())
            userID->removed = true;
}

VYRKeyDBObj* sFindKey(const VYRKeyDB& db, std::span<const uint8_t> fingerprint)
{
    for (VYRKeyDBObj* key : db.keys)
        if (!key->removed && std::ranges::equal(key->fingerprint, fingerprint))
            return key;
    return nullptr;
}

/// The user ID that certificates of a key stand under: its first, made when it has none.
VYRKeyDBObj* sCertificateUserID(VYRKeyDBObj& key, const std::string& fallback)
{
    for (VYRKeyDBObj* userID : key.userIDs)
        if (!userID->removed)
            return userID;
    VYRKeyDBObj* userID = key.db->newObject(kVYRKeyDBObjKind_UserID, &key);
    userID->userID = fallback;
    key.userIDs.push_back(userID);
    return userID;
}

} // namespace

std::vector<VYRKeyDBObj*> liveKeys(const VYRKeyDB& db)
{
    std::vector<VYRKeyDBObj*> keys;
    std::ranges::copy_if(db.keys, std::back_inserter(keys),
                         [](VYRKeyDBObj* key) { return !key->removed; });
    return keys;
}

std::vector<VYRKeyDBObj*> membersOf(const VYRKeySet& set)
{
    if (&set == &set.db->root)
        return liveKeys(*set.db);
    std::vector<VYRKeyDBObj*> members;
    std::ranges::copy_if(set.members, std::back_inserter(members),
                         [](VYRKeyDBObj* object) { return !object->removed; });
    return members;
}

VYRKeyDBObj* addKey(VYRKeyDB& db, const SharedKeyMaterial& material)
{
    db.changed();
    VYRKeyDBObj* key = sFindKey(db, material->primary.fingerprint);
    if (key && key->material) {
        key->material = mergeKeys(key->material, material);
    } else if (key) {
        key->material = material; // a certificate-only key meets its OpenPGP key
    } else {
        key = db.newObject(kVYRKeyDBObjKind_Key, nullptr);
        key->material = material;
        key->fingerprint = material->primary.fingerprint;
        db.keys.push_back(key);
    }
    sSyncChildren(*key);
    return key;
}

VYRKeyDBObj* addCertificate(VYRKeyDB& db, const SharedCertificate& certificate)
{
    const CertificateFacts facts = certificateFacts(*certificate);
    VYRKeyDBObj* certified = nullptr;
    for (VYRKeyDBObj* key : liveKeys(db)) {
        if (key->material) {
            if (holdsPublicKey(*key, facts))
                certified = key;
            for (VYRKeyDBObj* subkey : key->subkeys)
                if (!certified && !subkey->removed && holdsPublicKey(*subkey, facts))
                    certified = subkey;
        } else if (key->fingerprint == facts.fingerprint) {
            certified = key;
        }
        if (certified)
            break;
    }
    if (!certified) {
        certified = db.newObject(kVYRKeyDBObjKind_Key, nullptr);
        certified->fingerprint = facts.fingerprint;
        db.keys.push_back(certified);
    }

    VYRKeyDBObj* userID = sCertificateUserID(*certified->key, facts.userID);
    for (VYRKeyDBObj* signature : userID->signatures) {
        if (!signature->removed && signature->certificate->der == certificate->der) {
            if (signature->certificate->privateKeyPem.empty() &&
                !certificate->privateKeyPem.empty())
                signature->certificate = certificate;
            return signature;
        }
    }
    VYRKeyDBObj* signature = db.newObject(kVYRKeyDBObjKind_Signature, certified->key);
    signature->certificate = certificate;
    signature->certifies = certified;
    userID->signatures.push_back(signature);
    return signature;
}

VYRKeyDBObj* copyKey(VYRKeyDBObj& key, VYRKeyDB& target, bool publicOnly)
{
    VYRKeyDBObj* copy = nullptr;
    if (key.material) {
        SharedKeyMaterial material = key.material;
        if (publicOnly && !material->secretPackets.empty())
            material = publicPart(*material);
        copy = addKey(target, material);
        for (VYRKeyDBObj* subkey : key.subkeys)
            if (subkey->removed)
                if (VYRKeyDBObj* twin = counterpart(*subkey, *copy))
                    twin->removed = true;
        target.changed();
    }
    if (!key.publicKeyDer.empty()) {
        copy = sFindKey(target, key.fingerprint);
        if (!copy) {
            copy = target.newObject(kVYRKeyDBObjKind_Key, nullptr);
            copy->fingerprint = key.fingerprint;
            copy->publicKeyDer = key.publicKeyDer;
            target.keys.push_back(copy);
            for (const VYRKeyDBObj* userID : key.userIDs) {
                VYRKeyDBObj* name = target.newObject(kVYRKeyDBObjKind_UserID, copy);
                name->userID = userID->userID;
                copy->userIDs.push_back(name);
            }
        }
    }
    for (VYRKeyDBObj* userID : key.userIDs) {
        for (VYRKeyDBObj* signature : userID->signatures) {
            if (signature->removed)
                continue;
            SharedCertificate certificate = signature->certificate;
            if (publicOnly && !certificate->privateKeyPem.empty())
                certificate =
                    std::make_shared<CertificateData>(CertificateData{certificate->der, {}});
            VYRKeyDBObj* added = addCertificate(target, certificate);
            copy = copy ? copy : added->key;
        }
    }
    if (!copy)
        fail(kVYRError_BadParams);
    return copy;
}

VYRKeyDBObj* counterpart(VYRKeyDBObj& object, VYRKeyDBObj& copy)
{
    switch (object.kind) {
    case kVYRKeyDBObjKind_Key:
        return &copy;
    case kVYRKeyDBObjKind_Subkey:
        for (VYRKeyDBObj* subkey : copy.subkeys)
            if (subkey->fingerprint == object.fingerprint)
                return subkey;
        return nullptr;
    case kVYRKeyDBObjKind_UserID:
        for (VYRKeyDBObj* userID : copy.userIDs)
            if (userID->userID == object.userID)
                return userID;
        return nullptr;
    case kVYRKeyDBObjKind_Signature:
        for (VYRKeyDBObj* userID : copy.userIDs)
            for (VYRKeyDBObj* signature : userID->signatures)
                if (signature->certificate->der == object.certificate->der)
                    return signature;
        return nullptr;
    }
    return nullptr;
}

VYRKeyDBObj* findByKeyID(const VYRKeyDB& db, const VYRKeyID& id)
{
    for (VYRKeyDBObj* key : liveKeys(db)) {
        if (sSameKeyID(keyIDOfObject(*key), id))
            return key;
        for (VYRKeyDBObj* subkey : key->subkeys)
            if (!subkey->removed && sSameKeyID(keyIDOfObject(*subkey), id))
                return subkey;
    }
    return nullptr;
}

uint64_t secondsNow()
{
    return static_cast<uint64_t>(std::time(nullptr));
}

bool expiredAt(const KeyInfo& key, uint64_t at)
{
    return key.expired || (key.expiration != 0 && at >= uint64_t{key.creation} + key.expiration);
}

KeyStanding standingOf(const VYRKeyDBObj& keyOrSubkey, uint64_t at)
{
    const KeyInfo* info = keyOrSubkey.info();
    if (!info)
        return {};
    const auto expired = [at](const KeyInfo& key) { return expiredAt(key, at); };
    KeyStanding standing{.revoked = info->revoked, .expired = expired(*info), .usage = info->usage};
    if (const KeyInfo* primary = keyOrSubkey.key->info(); primary && primary != info) {
        standing.revoked = standing.revoked || primary->revoked;
        standing.expired = standing.expired || expired(*primary);
    }
    standing.valid = info->valid && !standing.revoked && !standing.expired &&
                     !keyOrSubkey.removed && !keyOrSubkey.key->removed;
    return standing;
}

bool isUnboundSubkey(const VYRKeyDBObj& object)
{
    if (object.kind != kVYRKeyDBObjKind_Subkey || !object.info())
        return false;
    const KeyStanding own = standingOf(object);
    return standingOf(*object.key).valid && !own.valid && !own.revoked && !own.expired;
}

VYRKeyID keyIDOfObject(const VYRKeyDBObj& object)
{
    if (object.requestedID)
        return *object.requestedID;
    const VYRKeyDBObj& keyOrSubkey = object.kind == kVYRKeyDBObjKind_Subkey ? object : *object.key;
    if (const KeyInfo* info = keyOrSubkey.info())
        return info->id;
    // A certificate-only key: the last 8 bytes of the fingerprint of its public key.
    const auto& fingerprint = keyOrSubkey.fingerprint;
    return keyIDOf(std::span(fingerprint).last(std::min<size_t>(8, fingerprint.size())));
}

VYRKeyDBObj& live(VYRKeyDBObj* object, uint32_t kinds)
{
    require(object && (object->kind & kinds));
    return *object;
}

} // namespace VYR::sdk
