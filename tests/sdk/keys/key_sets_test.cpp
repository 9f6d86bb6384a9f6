// Key sets: what they hold, and how long what they hold lives.

#include "tests/sdk/support/sdk_helpers.h"

#include <gtest/gtest.h>

using namespace VYR::test;

TEST(KeySets, AnInclusiveSetKeepsTheKeysOfOtherDatabasesAlive)
{
    const KeyDB own = emptyDB();
    KeySet set;
    ASSERT_EQ(VYRNewEmptyInclusiveKeySet(own.get(), out(set)), kVYRError_NoErr);
    const std::string expected = keyIDText(sharedKey(kVYRKeyGen_Curve25519).key);
    {
        KeyDB other = copyOf(sharedKey(kVYRKeyGen_Curve25519).db.get());
        KeyIter walk;
        ASSERT_EQ(VYRNewKeyIterFromKeyDB(other.get(), out(walk)), kVYRError_NoErr);
        VYRKeyDBObj* key = nullptr;
        ASSERT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Key, &key), kVYRError_NoErr);
        ASSERT_EQ(VYRAddKey(key, set.get()), kVYRError_NoErr);
        ASSERT_EQ(VYRAddKey(key, set.get()), kVYRError_NoErr);
    }
    // The database that the caller freed lives on in the set, which reads its key as before.
    uint32_t count = 0;
    ASSERT_EQ(VYRCountKeys(set.get(), &count), kVYRError_NoErr);
    EXPECT_EQ(count, 1u);
    KeyIter members;
    ASSERT_EQ(VYRNewKeyIterFromKeySet(set.get(), out(members)), kVYRError_NoErr);
    VYRKeyDBObj* member = nullptr;
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(members.get(), kVYRKeyDBObjKind_Key, &member),
              kVYRError_NoErr);
    EXPECT_EQ(keyIDText(member), expected);

    // An iterator outlives its set, and so does what it walks.
    KeyIter walking;
    ASSERT_EQ(VYRNewKeyIterFromKeySet(set.get(), out(walking)), kVYRError_NoErr);
    set.reset();
    VYRKeyDBObj* walked = nullptr;
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(walking.get(), kVYRKeyDBObjKind_Key, &walked),
              kVYRError_NoErr);
    EXPECT_EQ(keyIDText(walked), expected);
    VYRKeyDBObj* userID = nullptr;
    EXPECT_EQ(VYRKeyIterNextKeyDBObj(walking.get(), kVYRKeyDBObjKind_UserID, &userID),
              kVYRError_NoErr);

    // A set that is not inclusive takes no object of another database.
    const KeyDB third = copyOf(sharedKey(kVYRKeyGen_Curve25519).db.get());
    KeySet plain;
    ASSERT_EQ(VYRNewKeySet(own.get(), out(plain)), kVYRError_NoErr);
    KeyIter walk;
    VYRNewKeyIterFromKeyDB(third.get(), out(walk));
    VYRKeyDBObj* stranger = nullptr;
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Key, &stranger), kVYRError_NoErr);
    EXPECT_EQ(VYRAddKey(stranger, plain.get()), kVYRError_BadParams);
}
