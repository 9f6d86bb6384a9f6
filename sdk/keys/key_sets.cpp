// Key sets, and the iterators that walk them level by level.

#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"

#include <algorithm>

using namespace VYR::sdk;

/// Where an iterator stands on each level. A level that was never stepped stands on its first
/// object implicitly, so that inner levels of a fresh iterator walk the first key.
struct VYRKeyIter {
    VYRKeyDB* db = nullptr;
    // Once sNewIterator is done this is only tested for null, never followed; `members` and `held`
    // carry what the walk needs.
    const VYRKeySet* set = nullptr; ///< null: the keys of the database, growth included
    // A copy made when the iterator was created, so keys added to the set later are not walked.
    std::vector<VYRKeyDBObj*> members;
    std::vector<VYRKeyDB*> held; ///< the databases of members from elsewhere, held once

    // Index of the next object to look at, which is already past the current key.
    size_t nextKey = 0;
    VYRKeyDBObj* key = nullptr;
    // True when a step on an inner level chose the key; the next key step then returns it instead
    // of passing over it.
    bool keyImplicit = false;
    size_t nextSubkey = 0;
    size_t nextUserID = 0;
    VYRKeyDBObj* userID = nullptr;
    bool userIDImplicit = false;
    size_t nextSignature = 0;
};

namespace {

const std::vector<VYRKeyDBObj*>& sKeys(const VYRKeyIter& iterator)
{
    return iterator.set ? iterator.members : iterator.db->keys;
}

// Moves the caller's index past removed objects and past the one returned. At the end the index
// stays at the size, so an object appended later is still found; an index also stays usable when
// the vector reallocates.
VYRKeyDBObj* sNextLive(const std::vector<VYRKeyDBObj*>& objects, size_t& next)
{
    while (next < objects.size()) {
        VYRKeyDBObj* object = objects[next++];
        if (!object->removed)
            return object;
    }
    return nullptr;
}

// The inner indexes count within one key's lists and mean nothing for another key, so they start
// over. The key may be null, at the end of the walk.
void sStandOnKey(VYRKeyIter& iterator, VYRKeyDBObj* key, bool implicit)
{
    iterator.key = key;
    iterator.keyImplicit = implicit;
    iterator.nextSubkey = iterator.nextUserID = iterator.nextSignature = 0;
    iterator.userID = nullptr;
    iterator.userIDImplicit = false;
}

VYRKeyDBObj* sCurrentKey(VYRKeyIter& iterator)
{
    if (!iterator.key)
        if (VYRKeyDBObj* first = sNextLive(sKeys(iterator), iterator.nextKey))
            sStandOnKey(iterator, first, true);
    return iterator.key;
}

VYRKeyDBObj* sStep(VYRKeyIter& iterator, uint32_t kind)
{
    switch (kind) {
    case kVYRKeyDBObjKind_Key: {
        // With keys A and B, a subkey step on a fresh iterator settles on A; the key step after it
        // returns A, and only the next one B.
        if (iterator.key && iterator.keyImplicit) {
            iterator.keyImplicit = false;
            return iterator.key;
        }
        VYRKeyDBObj* key = sNextLive(sKeys(iterator), iterator.nextKey);
        sStandOnKey(iterator, key, false);
        return key;
    }
    case kVYRKeyDBObjKind_Subkey: {
        VYRKeyDBObj* key = sCurrentKey(iterator);
        // Subkeys and user IDs have separate indexes, so walking one does not disturb the other.
        return key ? sNextLive(key->key->subkeys, iterator.nextSubkey) : nullptr;
    }
    case kVYRKeyDBObjKind_UserID: {
        VYRKeyDBObj* key = sCurrentKey(iterator);
        if (!key)
            return nullptr;
        if (iterator.userID && iterator.userIDImplicit) {
            iterator.userIDImplicit = false;
            return iterator.userID;
        }
        iterator.userID = sNextLive(key->key->userIDs, iterator.nextUserID);
        // Signatures belong to one user ID, so their index starts over with each new one.
        iterator.nextSignature = 0;
        return iterator.userID;
    }
    case kVYRKeyDBObjKind_Signature: {
        VYRKeyDBObj* key = sCurrentKey(iterator);
        if (key && !iterator.userID) {
            // Tried on a copy, so that nextUserID moves only if a user ID is found. With U0 and
            // U1, a signature step settles on U0 and sets the index to 1; the next user ID step
            // returns U0, the one after it U1.
            size_t next = iterator.nextUserID;
            iterator.userID = sNextLive(key->key->userIDs, next);
            iterator.userIDImplicit = iterator.userID != nullptr;
            if (iterator.userIDImplicit)
                iterator.nextUserID = next;
        }
        return iterator.userID ? sNextLive(iterator.userID->signatures, iterator.nextSignature)
                               : nullptr;
    }
    }
    // Reached only for a kind that has no case above.
    fail(kVYRError_BadParams);
}

VYRKeyIter* sNewIterator(VYRKeyDB* db, const VYRKeySet* set)
{
    auto* iterator = new VYRKeyIter{.db = db, .set = set};
    if (set) {
        iterator->members = membersOf(*set);
        iterator->held = set->held;
    }
    // The iterator takes references of its own, apart from those of the set, so the set may be
    // freed first. VYRFreeKeyIter gives them back.
    ++db->references;
    for (VYRKeyDB* other : iterator->held)
        ++other->references;
    return iterator;
}

} // namespace

int32_t VYRNewKeySet(VYRKeyDB* db, VYRKeySet** set)
{
    return guarded([&] {
        require(db && set);
        *set = new VYRKeySet{db, false, liveKeys(*db)};
        // Counted once the set exists, so a failed allocation leaves the count as it was.
        ++db->references;
    });
}

int32_t VYRNewOneKeySet(VYRKeyDBObj* object, VYRKeySet** set)
{
    return guarded([&] {
        require(object && set);
        *set = new VYRKeySet{object->db, false, {object}};
        ++object->db->references;
    });
}

int32_t VYRNewEmptyInclusiveKeySet(VYRKeyDB* db, VYRKeySet** set)
{
    return guarded([&] {
        // The `true` marks the set as inclusive, which lets VYRAddKey take objects of other
        // databases.
        require(db && set);
        *set = new VYRKeySet{db, true, {}};
        ++db->references;
    });
}

int32_t VYRAddKey(VYRKeyDBObj* object, VYRKeySet* set)
{
    return guarded([&] {
        // The root set stands for the database itself and takes no members by hand.
        require(object && set && set != &set->db->root);
        require(object->db == set->db || set->inclusive);
        // Adding an object twice succeeds and changes nothing, reference counts included.
        if (std::ranges::find(set->members, object) != set->members.end())
            return;
        // An object of another database lives as long as that database: the set holds it.
        if (object->db != set->db && std::ranges::find(set->held, object->db) == set->held.end()) {
            // Three keys from one other database make three members but one entry and one
            // reference here.
            set->held.push_back(object->db);
            ++object->db->references;
        }
        set->members.push_back(object);
    });
}

int32_t VYRCountKeys(VYRKeySet* set, uint32_t* count)
{
    return guarded([&] {
        require(set && count);
        *count = static_cast<uint32_t>(membersOf(*set).size());
    });
}

int32_t VYRFreeKeySet(VYRKeySet* set)
{
    return guarded([&] {
        require(set && set != &set->db->root);
        // Both are taken out before the set is deleted, since its references can only be given
        // back afterwards.
        VYRKeyDB* db = set->db;
        const std::vector<VYRKeyDB*> held = std::move(set->held);
        delete set;
        releaseKeyDB(db);
        for (VYRKeyDB* other : held)
            releaseKeyDB(other);
    });
}

VYRKeyDB* VYRPeekKeySetKeyDB(VYRKeySet* set)
{
    // Adds no reference, so the pointer is good only while the set or another holder keeps the
    // database.
    return set ? set->db : nullptr;
}

VYRContext* VYRPeekKeySetContext(VYRKeySet* set)
{
    return set ? set->db->context : nullptr;
}

int32_t VYRNewKeyIterFromKeySet(VYRKeySet* set, VYRKeyIter** iterator)
{
    return guarded([&] {
        // For the root set the iterator gets null and walks the database's own list, including
        // keys that arrive during the walk.
        require(set && iterator);
        *iterator = sNewIterator(set->db, set == &set->db->root ? nullptr : set);
    });
}

int32_t VYRNewKeyIterFromKeyDB(VYRKeyDB* db, VYRKeyIter** iterator)
{
    return guarded([&] {
        require(db && iterator);
        *iterator = sNewIterator(db, nullptr);
    });
}

int32_t VYRKeyIterNextKeyDBObj(VYRKeyIter* iterator, uint32_t kind, VYRKeyDBObj** object)
{
    return guarded([&] {
        require(iterator && object);
        VYRKeyDBObj* next = sStep(*iterator, kind);
        // The end is reported as a failure, and `*object` is then left untouched.
        if (!next)
            fail(kVYRError_EndOfIteration);
        *object = next;
    });
}

int32_t VYRKeyIterSeek(VYRKeyIter* iterator, VYRKeyDBObj* key)
{
    return guarded([&] {
        require(iterator && key);
        const auto& keys = sKeys(*iterator);
        // An object that is not in the list itself, such as a user ID, leads to its key. With A, B
        // and C, seeking a user ID of B finds no exact match and stands on B; nextKey becomes 2,
        // so the next key step gives C.
        const auto found = std::ranges::find(keys, key->key);
        const auto exact = std::ranges::find(keys, key);
        const auto at = exact != keys.end() ? exact : found;
        if (at == keys.end())
            fail(kVYRError_ItemNotFound);
        iterator->nextKey = static_cast<size_t>(at - keys.begin()) + 1;
        sStandOnKey(*iterator, *at, false);
    });
}

int32_t VYRFreeKeyIter(VYRKeyIter* iterator)
{
    return guarded([&] {
        require(iterator);
        VYRKeyDB* db = iterator->db;
        // Moved out before the iterator goes, because each of these databases is still to be
        // released.
        const std::vector<VYRKeyDB*> held = std::move(iterator->held);
        delete iterator;
        releaseKeyDB(db);
        for (VYRKeyDB* other : held)
            releaseKeyDB(other);
    });
}
