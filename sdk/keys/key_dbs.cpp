// The exported calls on key databases and their objects.

#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"

using namespace VYR::sdk;

namespace {

void sRelease(VYRKeyDB* db)
{
    if (--db->references == 0)
        delete db;
}

/// Copies the keys of a set, and makes the set of the copies when asked.
void sCopyKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies, bool publicOnly)
{
    require(keys && target);
    std::unique_ptr<VYRKeySet> made;
    if (copies) {
        made = std::make_unique<VYRKeySet>(VYRKeySet{target, false, {}});
        *copies = nullptr;
    }
    for (VYRKeyDBObj* object : membersOf(*keys)) {
        if (object->requestedID)
            continue;
        VYRKeyDBObj* copy = copyKey(*object->key, *target, publicOnly);
        if (made)
            made->members.push_back(counterpart(*object, *copy));
    }
    if (made) {
        ++target->references;
        *copies = made.release();
    }
}

} // namespace

int32_t VYRNewKeyDB(VYRContext* context, VYRKeyDB** db)
{
    return guarded([&] {
        require(context && db);
        *db = new VYRKeyDB;
        (*db)->context = context;
    });
}

int32_t VYRFreeKeyDB(VYRKeyDB* db)
{
    return guarded([&] {
        require(db);
        sRelease(db);
    });
}

int32_t VYRIncKeyDBRefCount(VYRKeyDB* db)
{
    return guarded([&] {
        require(db);
        ++db->references;
    });
}

VYRKeySet* VYRPeekKeyDBRootKeySet(VYRKeyDB* db)
{
    return db ? &db->root : nullptr;
}

VYRContext* VYRPeekKeyDBContext(VYRKeyDB* db)
{
    return db ? db->context : nullptr;
}

int32_t VYRCountKeysInKeyDB(VYRKeyDB* db, uint32_t* count)
{
    return guarded([&] {
        require(db && count);
        *count = static_cast<uint32_t>(liveKeys(*db).size());
    });
}

int32_t VYRCopyKeyDBObj(VYRKeyDBObj* object, VYRKeyDB* target, VYRKeyDBObj** copy)
{
    return guarded([&] {
        require(object && target && !object->requestedID);
        VYRKeyDBObj* key = copyKey(*object->key, *target, false);
        if (copy)
            *copy = counterpart(*object, *key);
    });
}

int32_t VYRCopyKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies)
{
    return guarded([&] { sCopyKeys(keys, target, copies, false); });
}

int32_t VYRCopyPublicKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies)
{
    return guarded([&] { sCopyKeys(keys, target, copies, true); });
}

int32_t VYRFindKeyByKeyID(VYRKeyDB* db, const VYRKeyID* id, VYRKeyDBObj** object)
{
    return guarded([&] {
        require(db && id && object);
        VYRKeyDBObj* found = findByKeyID(*db, *id);
        if (!found)
            fail(kVYRError_ItemNotFound);
        *object = found;
    });
}

int32_t VYRDeleteKeyDBObj(VYRKeyDBObj* object)
{
    return guarded([&] {
        require(object && !object->requestedID);
        object->removed = true;
        object->db->changed();
    });
}

VYRKeyDBObj* VYRPeekKeyDBObjKey(VYRKeyDBObj* object)
{
    return object ? object->key : nullptr;
}

VYRKeyDB* VYRPeekKeyDBObjKeyDB(VYRKeyDBObj* object)
{
    return object ? object->db : nullptr;
}

VYRContext* VYRPeekKeyDBObjContext(VYRKeyDBObj* object)
{
    return object ? object->db->context : nullptr;
}

uint32_t VYRGetKeyDBObjKind(VYRKeyDBObj* object)
{
    return object ? object->kind : 0;
}

namespace VYR::sdk {

void releaseKeyDB(VYRKeyDB* db)
{
    sRelease(db);
}

} // namespace VYR::sdk

int32_t VYRCheckKeyRingSigs(VYRKeySet* keys, VYRKeySet* signers, unsigned char, void* handler,
                            void* userValue)
{
    return guarded([&] {
        require(keys && !signers && !handler && !userValue);
        for (VYRKeyDBObj* object : membersOf(*keys)) {
            const KeyInfo* info = object->key->info();
            // A key that is neither valid, nor revoked or expired, has no good self-signature.
            if (info && !info->valid && !info->revoked && !info->expired)
                fail(kVYRError_CorruptData);
        }
    });
}
