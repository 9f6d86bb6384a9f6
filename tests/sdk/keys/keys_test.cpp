// Keys: making, reading, copying and walking them, their properties and passphrases.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/printed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ranges>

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

constexpr uint8_t kSecretSubkeyTag = 7;
constexpr uint8_t kPublicSubkeyTag = 14;

/// Binary OpenPGP data cut into whole packets, each with its header.
std::vector<std::string> packetsOf(const std::string& bytes)
{
    std::vector<std::string> packets;
    for (size_t at = 0; at < bytes.size();) {
        const auto octet = [&](size_t i) { return static_cast<uint8_t>(bytes.at(i)); };
        const uint8_t header = octet(at);
        size_t body = at + 1, length = 0, lengthSize = 0;
        if (header & 0x40) {
            const uint8_t first = octet(body);
            lengthSize = first < 192 ? 1 : first < 224 ? 2 : 5;
            length = lengthSize == 1   ? first
                     : lengthSize == 2 ? ((first - 192) << 8) + octet(body + 1) + 192
                                       : 0;
            for (size_t i = 1; lengthSize == 5 && i < 5; ++i)
                length = length << 8 | octet(body + i);
        } else {
            lengthSize = size_t{1} << (header & 0x03);
            for (size_t i = 0; i < lengthSize; ++i)
                length = length << 8 | octet(body + i);
        }
        body += lengthSize;
        packets.push_back(bytes.substr(at, body + length - at));
        at = body + length;
    }
    return packets;
}

uint8_t tagOf(const std::string& packet)
{
    const auto header = static_cast<uint8_t>(packet[0]);
    return header & 0x40 ? header & 0x3F : (header >> 2) & 0x0F;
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

TEST(Keys, ASubkeyWithoutItsSecretLeavesTheOtherSubkeysTheirsAndReadsQuietly)
{
    const Gpg gpg;
    const std::string fingerprint = gpg.generate("Parted <parted@example.org>", "ed25519", "");
    for (const char* usage : {"encr", "sign"}) {
        const Outcome added =
            gpg.run({"--passphrase", "", "--quick-add-key", fingerprint,
                     usage == std::string("encr") ? "cv25519" : "ed25519", usage, "never"});
        ASSERT_EQ(added.status, 0) << added.errors;
    }
    std::vector<std::string> packets =
        packetsOf(gpg.run({"--export-secret-keys", fingerprint}).output);
    const std::vector<std::string> shown = packetsOf(gpg.run({"--export", fingerprint}).output);
    // The first subkey keeps its public part alone; the second keeps its secret.
    const auto isTag = [](uint8_t tag) {
        return [tag](const std::string& packet) { return tagOf(packet) == tag; };
    };
    const auto secretSubkey = std::ranges::find_if(packets, isTag(kSecretSubkeyTag));
    const auto publicSubkey = std::ranges::find_if(shown, isTag(kPublicSubkeyTag));
    ASSERT_TRUE(secretSubkey != packets.end() && publicSubkey != shown.end());
    *secretSubkey = *publicSubkey;
    std::string binary;
    for (const std::string& packet : packets)
        binary += packet;
    const std::string text = "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n" +
                             outputOf({"base64", "-w", "64"}, binary) +
                             "-----END PGP PRIVATE KEY BLOCK-----\n";

    // Whether the key and each subkey, by key ID, hold their secrets.
    auto secretsOf = [](VYRKeyDB* db) {
        KeyIter iterator;
        EXPECT_EQ(VYRNewKeyIterFromKeyDB(db, out(iterator)), kVYRError_NoErr);
        VYRKeyDBObj* key = step(iterator.get(), kVYRKeyDBObjKind_Key);
        std::map<std::string, bool> secrets = {
            {keyIDText(key), booleanProperty(key, kVYRKeyProperty_HasSecret)}};
        while (VYRKeyDBObj* subkey = step(iterator.get(), kVYRKeyDBObjKind_Subkey))
            secrets[keyIDText(subkey)] = booleanProperty(subkey, kVYRSubkeyProperty_HasSecret);
        return secrets;
    };
    KeyDB read, again;
    // The armor has no checksum line, which is allowed and must not be complained of either.
    EXPECT_EQ(printedBy([&] { read = importKeys(text); }), "");
    ASSERT_TRUE(read);
    const std::map<std::string, bool> secrets = secretsOf(read.get());
    EXPECT_EQ(
        std::count_if(secrets.begin(), secrets.end(), [](const auto& key) { return key.second; }),
        2)
        << secrets.size();
    EXPECT_EQ(secrets.size(), 3u);
    // What the library exports with secrets holds the same secrets, and reads as quietly.
    KeyIter iterator;
    ASSERT_EQ(VYRNewKeyIterFromKeyDB(read.get(), out(iterator)), kVYRError_NoErr);
    const std::string exported = exportKeys(step(iterator.get(), kVYRKeyDBObjKind_Key), true);
    EXPECT_EQ(printedBy([&] { again = importKeys(exported); }), "");
    ASSERT_TRUE(again);
    EXPECT_EQ(secretsOf(again.get()), secrets);
}
