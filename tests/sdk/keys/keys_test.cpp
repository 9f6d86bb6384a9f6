// Keys: making, reading, copying and walking them, their properties and passphrases.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VYR::test;

namespace {

bool booleanProperty(VYRKeyDBObj* object, uint32_t property)
{
    unsigned char value = 2;
    EXPECT_EQ(VYRGetKeyDBObjBooleanProperty(object, property, &value), kVYRError_NoErr) << property;
    return value == 1;
}

int32_t numericProperty(VYRKeyDBObj* object, uint32_t property)
{
    int32_t value = -1;
    EXPECT_EQ(VYRGetKeyDBObjNumericProperty(object, property, &value), kVYRError_NoErr) << property;
    return value;
}

std::string dataProperty(VYRKeyDBObj* object, uint32_t property)
{
    size_t size = 0;
    EXPECT_EQ(VYRGetKeyDBObjDataProperty(object, property, nullptr, 0, &size), kVYRError_NoErr);
    std::string data(size, '\0');
    EXPECT_EQ(VYRGetKeyDBObjDataProperty(object, property, data.data(), size, &size),
              kVYRError_NoErr);
    return data;
}

VYRKeyDBObj* step(VYRKeyIter* iterator, uint32_t kind)
{
    VYRKeyDBObj* object = nullptr;
    return VYRKeyIterNextKeyDBObj(iterator, kind, &object) == kVYRError_NoErr ? object : nullptr;
}

bool passphraseOpens(VYRKeyDBObj* key, const char* passphrase)
{
    VYRContext* context = sharedContext();
    return VYRPassphraseIsValid(key, VYROPassphrase(context, passphrase), VYROLastOption(context));
}

struct Kind {
    uint32_t kind;
    int32_t primaryAlgorithm;
    int32_t subkeyAlgorithm;
    const char* name;
    const char* address;
};

constexpr Kind kKinds[] = {
    {kVYRKeyGen_RSA, kVYRPublicKeyAlgorithm_RSA, kVYRPublicKeyAlgorithm_RSA, "Rita RSA",
     "rita@example.org"},
    {kVYRKeyGen_DSAElGamal, kVYRPublicKeyAlgorithm_DSA, kVYRPublicKeyAlgorithm_ElGamal, "Dora DSA",
     "dora@example.org"},
    {kVYRKeyGen_Curve25519, kVYRPublicKeyAlgorithm_EdDSA, kVYRPublicKeyAlgorithm_ECDH,
     "Edna Edwards", "edna@example.org"},
};

} // namespace

TEST(GeneratedKeys, HaveTheirPropertiesAndOpenOnlyWithTheirPassphrase)
{
    for (const Kind& kind : kKinds) {
        const TestKey& made = sharedKey(kind.kind);
        VYRKeyDBObj* key = made.key;
        ASSERT_NE(key, nullptr) << kind.name;
        EXPECT_EQ(VYRPeekKeyDBObjKey(key), key);
        EXPECT_TRUE(booleanProperty(key, kVYRKeyProperty_HasSecret));
        EXPECT_TRUE(booleanProperty(key, kVYRKeyProperty_SecretIsProtected));
        EXPECT_TRUE(booleanProperty(key, kVYRKeyProperty_CanEncrypt));
        EXPECT_FALSE(booleanProperty(key, kVYRKeyProperty_SecretIsSplit));
        EXPECT_FALSE(booleanProperty(key, kVYRKeyProperty_IsCertificateOnly));
        EXPECT_EQ(numericProperty(key, kVYRKeyProperty_Algorithm), kind.primaryAlgorithm);
        EXPECT_EQ(numericProperty(key, kVYRKeyProperty_Version), 4);

        KeyIter iterator;
        ASSERT_EQ(VYRNewKeyIterFromKeyDB(made.db.get(), out(iterator)), kVYRError_NoErr);
        VYRKeyDBObj* subkey = step(iterator.get(), kVYRKeyDBObjKind_Subkey);
        ASSERT_NE(subkey, nullptr);
        EXPECT_EQ(VYRPeekKeyDBObjKey(subkey), key);
        EXPECT_EQ(numericProperty(subkey, kVYRKeyProperty_Algorithm), kind.subkeyAlgorithm);
        EXPECT_TRUE(booleanProperty(subkey, kVYRSubkeyProperty_HasSecret));
        EXPECT_EQ(numericProperty(subkey, kVYRKeyProperty_Usage) & kVYRKeyUsage_Encrypt,
                  kVYRKeyUsage_Encrypt);
        VYRKeyDBObj* userID = step(iterator.get(), kVYRKeyDBObjKind_UserID);
        ASSERT_NE(userID, nullptr);
        EXPECT_EQ(dataProperty(userID, kVYRUserIDProperty_Name), kind.name);
        EXPECT_EQ(dataProperty(userID, kVYRUserIDProperty_Address), kind.address);

        EXPECT_TRUE(passphraseOpens(key, "correct horse"));
        EXPECT_TRUE(passphraseOpens(subkey, "correct horse"));
        EXPECT_FALSE(passphraseOpens(key, "wrong horse"));
        EXPECT_FALSE(passphraseOpens(key, ""));
    }
}

TEST(GeneratedKeys, AreReadByGpgWithTheirSecrets)
{
    for (const Kind& kind : kKinds) {
        const TestKey& made = sharedKey(kind.kind);
        const Gpg gpg;
        gpg.import(exportKeys(made.key, true));
        const Outcome listed = gpg.run({"--with-colons", "--list-secret-keys", kind.address});
        ASSERT_EQ(listed.status, 0) << listed.errors;
        EXPECT_NE(listed.output.find(keyIDText(made.key).substr(2)), std::string::npos)
            << listed.output;
        // gpg can use the secret subkey with the passphrase: it signs with the primary key.
        const Outcome signedText =
            gpg.run({"--passphrase", "correct horse", "--local-user", kind.address, "--clearsign"},
                    "hello\n");
        EXPECT_EQ(signedText.status, 0) << signedText.errors;
    }
}

TEST(ImportedKeys, CarryTheNotationsOfTheirSelfSignature)
{
    const Gpg gpg;
    gpg.generate("Nora <nora@example.org>", "rsa2048", "",
                 {"--cert-notation", "mail-format@vyr.invalid=S", "--cert-notation",
                  "additional-recipient@vyr.invalid=0x0123456789ABCDEF"});
    gpg.generate("Plain <plain@example.org>", "rsa2048", "");
    const KeyDB db = importKeys(gpg.exportKey("nora@example.org", false) +
                                gpg.exportKey("plain@example.org", false));
    ASSERT_TRUE(db);
    uint32_t count = 0;
    ASSERT_EQ(VYRCountKeysInKeyDB(db.get(), &count), kVYRError_NoErr);
    ASSERT_EQ(count, 2u);

    KeyIter iterator;
    VYRNewKeyIterFromKeyDB(db.get(), out(iterator));
    VYRKeyDBObj* nora = step(iterator.get(), kVYRKeyDBObjKind_Key);
    VYRKeyDBObj* plain = step(iterator.get(), kVYRKeyDBObjKind_Key);
    EXPECT_EQ(step(iterator.get(), kVYRKeyDBObjKind_Key), nullptr);
    ASSERT_TRUE(nora && plain);
    EXPECT_FALSE(booleanProperty(nora, kVYRKeyProperty_HasSecret));

    const std::string format = dataProperty(nora, kVYRKeyProperty_PreferredMailFormat);
    uint32_t letter = 0;
    ASSERT_EQ(format.size(), sizeof letter);
    std::memcpy(&letter, format.data(), sizeof letter);
    EXPECT_EQ(letter, 5u);
    size_t size = 0;
    EXPECT_EQ(
        VYRGetKeyDBObjDataProperty(plain, kVYRKeyProperty_PreferredMailFormat, nullptr, 0, &size),
        kVYRError_PropertyNotFound);
    EXPECT_EQ(dataProperty(plain, kVYRKeyProperty_PrefersOpenPGPMIME), std::string(1, '\1'));

    KeySet requests;
    ASSERT_EQ(VYRNewEmptyInclusiveKeySet(db.get(), out(requests)), kVYRError_NoErr);
    ASSERT_EQ(VYRGetAdditionalRecipientRequests(nora, requests.get()), kVYRError_NoErr);
    ASSERT_EQ(VYRGetAdditionalRecipientRequests(plain, requests.get()), kVYRError_NoErr);
    KeyIter walk;
    VYRNewKeyIterFromKeySet(requests.get(), out(walk));
    VYRKeyDBObj* request = step(walk.get(), kVYRKeyDBObjKind_Key);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(keyIDText(request), "0x0123456789ABCDEF");
    EXPECT_EQ(step(walk.get(), kVYRKeyDBObjKind_Key), nullptr);
}

TEST(KeyDatabases, MergeCopiesByFingerprintWithTheSecretWinning)
{
    const TestKey& made = sharedKey(kVYRKeyGen_RSA);
    const KeyDB publicOnly = importKeys(exportKeys(made.key, false));
    ASSERT_TRUE(publicOnly);
    VYRKeyDBObj* publicKey = nullptr;
    KeyIter first;
    VYRNewKeyIterFromKeyDB(publicOnly.get(), out(first));
    publicKey = step(first.get(), kVYRKeyDBObjKind_Key);
    ASSERT_NE(publicKey, nullptr);
    EXPECT_FALSE(booleanProperty(publicKey, kVYRKeyProperty_HasSecret));

    // The secret copy merges into the public one; the handle stays and now has the secret.
    VYRKeyDBObj* merged = nullptr;
    ASSERT_EQ(VYRCopyKeyDBObj(made.key, publicOnly.get(), &merged), kVYRError_NoErr);
    EXPECT_EQ(merged, publicKey);
    EXPECT_TRUE(booleanProperty(publicKey, kVYRKeyProperty_HasSecret));
    uint32_t count = 0;
    VYRCountKeysInKeyDB(publicOnly.get(), &count);
    EXPECT_EQ(count, 1u);

    // Public copies take no secret and remove none.
    const KeyDB target = emptyDB();
    ASSERT_EQ(VYRCopyPublicKeys(VYRPeekKeyDBRootKeySet(made.db.get()), target.get(), nullptr),
              kVYRError_NoErr);
    KeyIter walk;
    VYRNewKeyIterFromKeyDB(target.get(), out(walk));
    VYRKeyDBObj* copy = step(walk.get(), kVYRKeyDBObjKind_Key);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(booleanProperty(copy, kVYRKeyProperty_HasSecret));
    ASSERT_EQ(
        VYRCopyPublicKeys(VYRPeekKeyDBRootKeySet(publicOnly.get()), publicOnly.get(), nullptr),
        kVYRError_NoErr);
    EXPECT_TRUE(booleanProperty(publicKey, kVYRKeyProperty_HasSecret));
}

TEST(KeyIterators, WalkLevelsAndOutliveTheirSetsAndRemovals)
{
    const TestKey& made = sharedKey(kVYRKeyGen_RSA);
    const KeyDB db = copyOf(made.db.get());
    KeySet set;
    KeyIter iterator;
    {
        KeyIter keys;
        VYRNewKeyIterFromKeyDB(db.get(), out(keys));
        VYRKeyDBObj* key = step(keys.get(), kVYRKeyDBObjKind_Key);
        ASSERT_EQ(VYRNewOneKeySet(key, out(set)), kVYRError_NoErr);
    }
    ASSERT_EQ(VYRNewKeyIterFromKeySet(set.get(), out(iterator)), kVYRError_NoErr);
    set.reset();

    // A subkey step on a fresh iterator walks the first key; removing it ends the level.
    VYRKeyDBObj* subkey = step(iterator.get(), kVYRKeyDBObjKind_Subkey);
    ASSERT_NE(subkey, nullptr);
    EXPECT_EQ(VYRDeleteKeyDBObj(subkey), kVYRError_NoErr);
    VYRKeyDBObj* object = nullptr;
    EXPECT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Subkey, &object),
              kVYRError_EndOfIteration);
    EXPECT_NE(step(iterator.get(), kVYRKeyDBObjKind_Key), nullptr);
    EXPECT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &object),
              kVYRError_EndOfIteration);

    // An iterator over the database sees keys added while it walks.
    KeyIter growing;
    VYRNewKeyIterFromKeyDB(db.get(), out(growing));
    EXPECT_NE(step(growing.get(), kVYRKeyDBObjKind_Key), nullptr);
    EXPECT_EQ(step(growing.get(), kVYRKeyDBObjKind_Key), nullptr);
    ASSERT_EQ(VYRCopyKeyDBObj(sharedKey(kVYRKeyGen_Curve25519).key, db.get(), nullptr),
              kVYRError_NoErr);
    EXPECT_NE(step(growing.get(), kVYRKeyDBObjKind_Key), nullptr);
}

TEST(KeyIDs, HaveAShortAndARoundTrippingFullForm)
{
    VYRKeyID id{};
    ASSERT_EQ(VYRNewKeyIDFromString("0x0123456789ABCDEF", static_cast<size_t>(-1), &id),
              kVYRError_NoErr);
    char text[kVYRKeyIDStringSize];
    ASSERT_EQ(VYRGetKeyIDString(&id, kVYRKeyIDForm_Full, text), kVYRError_NoErr);
    EXPECT_STREQ(text, "0x0123456789ABCDEF");
    ASSERT_EQ(VYRGetKeyIDString(&id, kVYRKeyIDForm_Short, text), kVYRError_NoErr);
    EXPECT_STREQ(text, "0x89ABCDEF");
    for (size_t i = 8; i < sizeof id.bytes; ++i)
        EXPECT_EQ(id.bytes[i], 0) << i;

    VYRKeyID same{};
    VYRNewKeyIDFromString("0123456789abcdef", 16, &same);
    EXPECT_EQ(VYRCompareKeyIDs(&id, &same), 0);
    const VYRKeyID other{};
    EXPECT_NE(VYRCompareKeyIDs(&id, &other), 0);
    EXPECT_EQ(VYRNewKeyIDFromString("0x0123", static_cast<size_t>(-1), &same), kVYRError_BadParams);

    const TestKey& made = sharedKey(kVYRKeyGen_RSA);
    VYRKeyDBObj* found = nullptr;
    VYRGetKeyID(made.key, &id);
    ASSERT_EQ(VYRFindKeyByKeyID(made.db.get(), &id, &found), kVYRError_NoErr);
    EXPECT_EQ(found, made.key);
}

TEST(Passphrases, ChangeOnEachKeyAndSubkey)
{
    TestKey made = makeKey(kVYRKeyGen_Curve25519, "Change <change@example.org>", "old one");
    VYRContext* context = sharedContext();
    KeyIter iterator;
    VYRNewKeyIterFromKeyDB(made.db.get(), out(iterator));
    VYRKeyDBObj* subkey = step(iterator.get(), kVYRKeyDBObjKind_Subkey);
    EXPECT_EQ(VYRChangePassphrase(made.key, VYROPassphrase(context, "wrong"),
                                  VYROPassphrase(context, "new one"), VYROLastOption(context)),
              kVYRError_BadPassphrase);
    ASSERT_EQ(VYRChangePassphrase(made.key, VYROPassphrase(context, "old one"),
                                  VYROPassphrase(context, "new one"), VYROLastOption(context)),
              kVYRError_NoErr);
    EXPECT_TRUE(passphraseOpens(made.key, "new one"));
    EXPECT_FALSE(passphraseOpens(subkey, "new one"));
    EXPECT_TRUE(passphraseOpens(subkey, "old one"));
}
