// The core's key routines over the crypto layer, on keys of every form a key server meets.

#include "qel/internal/Exception.h"
#include "qel/internal/VYRsdkUtil.h"

#include "tests/qel/internal/keySession.h"
#include "tests/qel/internal/testKeys.h"
#include "tests/support/printed.h"

#include <memory>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

// Every call builds a new option list on the shared context; the tests pass it straight into one
// routine and never keep or reuse it.
VYROptionList* passphrase(const char* text)
{
    return VYROPassphrase(sharedContext(), text);
}

} // namespace

TEST(KeyRoutines, ClassifyEachFormOfKeyByItsSecrets)
{
    // All four forms come from just two generated keys: shown and split are cut down from pair, so
    // a different mode can only stem from the secrets left in them.
    const TestKey pair = makeKey("pair");
    const TestKey guarded = makeKey("guarded", kKeyPassphrase);
    const TestKey shown = publicOnly(pair.key);
    const TestKey split = withPublicSubkeys(pair.key);
    // The last row is the subtle one: a key whose subkeys are public has a mode of its own, yet
    // does not count as a key pair.
    const struct {
        const char* name;
        VYRKeyDBObj* key;
        int mode;
        bool isPair;
    } cases[] = {
        {"pair", pair.key, kVYRqelKeyMode_SKM, true},
        {"public", shown.key, kVYRqelKeyMode_CKM, false},
        {"protected", guarded.key, kVYRqelKeyMode_GKM, true},
        {"public subkeys", split.key, kVYRqelKeyMode_SCKM, false},
    };
    for (const auto& [name, key, mode, isPair] : cases) {
        EXPECT_EQ(VYRsdkUtil::getKeyMode(key), mode) << name;
        EXPECT_EQ(VYRsdkUtil::keyIsKeyPair(key), isPair) << name;
        // What an export with secrets gives back reads as the same form of key, and quietly.
        KeyDB again;
        // The init-capture turns the structured binding into an ordinary variable the lambda can
        // hold. The database goes into again, declared outside, because the key read from it below
        // must outlive the lambda.
        EXPECT_EQ(printedBy([&, key = key] {
                      again.reset(
                          VYRsdkUtil::importKey(sharedContext(), VYRsdkUtil::exportKey(key, true)));
                  }),
                  "")
            << name;
        EXPECT_EQ(VYRsdkUtil::getKeyMode(VYRsdkUtil::firstKeyInKeyDB(again.get())), mode) << name;
    }
}

TEST(KeyRoutines, CheckPassphrasesOnTheKeyAndEverySubkey)
{
    const TestKey guarded = makeKey("guarded", kKeyPassphrase);
    EXPECT_TRUE(VYRsdkUtil::passphraseIsValid(guarded.key, passphrase(kKeyPassphrase)));
    EXPECT_FALSE(VYRsdkUtil::passphraseIsValid(guarded.key, passphrase("wrong")));
    VYRsdkUtil::changePassphrase(guarded.key, passphrase(kKeyPassphrase), passphrase("new"));
    EXPECT_TRUE(VYRsdkUtil::passphraseIsValid(guarded.key, passphrase("new")));
    EXPECT_FALSE(VYRsdkUtil::passphraseIsValid(guarded.key, passphrase(kKeyPassphrase)));
    // The passphrase in force is now "new", so the wrong old one is refused with an error code,
    // where passphraseIsValid would just return false.
    EXPECT_EQ(codeOf([&] {
                  VYRsdkUtil::changePassphrase(guarded.key, passphrase("wrong"), passphrase(""));
              }),
              kVYRError_BadPassphrase);
}

TEST(KeyRoutines, FindKeysSubkeysAndSameKeys)
{
    const TestKey pair = makeKey("pair");
    const TestKey other = makeKey("other");
    const VYRKeyID id = VYRsdkUtil::getVYRKeyID(pair.key);
    // The search covers the key itself as well as its subkeys, and returns the same pointer, not a
    // copy.
    EXPECT_EQ(VYRsdkUtil::findSubkeyByKeyID(pair.key, id), pair.key);
    EXPECT_TRUE(VYRsdkUtil::checkSameKeyIDs(
        VYRsdkUtil::getVYRKeyID(VYRsdkUtil::getKeyIDString(pair.key)), id));
    // An absent ID is reported by an exception, so callers get no null to test for. A mismatch in
    // checkKeyID has a different code, BadParams.
    EXPECT_EQ(codeOf([&] {
                  VYRsdkUtil::findSubkeyByKeyID(pair.key, VYRsdkUtil::getVYRKeyID(other.key));
              }),
              kVYRError_ItemNotFound);
    EXPECT_EQ(codeOf([&] { VYRsdkUtil::checkKeyID(id, other.key); }), kVYRError_BadParams);

    const TestKey shown = publicOnly(pair.key);
    // Sameness ignores secrets: a key and its public half pass.
    EXPECT_NO_THROW(VYRsdkUtil::checkSameKeys(pair.key, shown.key));
    EXPECT_EQ(codeOf([&] { VYRsdkUtil::checkSameKeys(pair.key, other.key); }), kVYRError_BadParams);

    KeyDB empty;
    ASSERT_EQ(VYRNewKeyDB(sharedContext(), out(empty)), 0);
    EXPECT_EQ(codeOf([&] { VYRsdkUtil::firstKeyInKeyDB(empty.get()); }), kVYRError_EndOfIteration);
    // Only failure is required here, with no particular code. The KeyDB wrapper would free the
    // result if the import did succeed.
    EXPECT_NE(codeOf([&] { KeyDB(VYRsdkUtil::importKey(sharedContext(), "short")); }),
              kVYRError_NoErr);
    // A missing certificate is an ordinary outcome and gives null instead of an exception.
    EXPECT_EQ(VYRsdkUtil::firstCertificate(pair.key), nullptr);
}

TEST(KeyRoutines, EncryptDecryptAndMakeRandomBytes)
{
    const TestKey guarded = makeKey("guarded", kKeyPassphrase);
    const std::string plain = "bytes for one key only";
    const auto* bytes = reinterpret_cast<const unsigned char*>(plain.data());
    // Encrypting takes no passphrase even though the key is protected; only decryptData below is
    // given one. Both results belong to the caller.
    const std::unique_ptr<Data> sealed(
        VYRsdkUtil::encryptData(VYRPeekKeyDBRootKeySet(guarded.db.get()), bytes, plain.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sealed->peekData()), sealed->getSize())
                  .find(plain),
              std::string::npos);
    const std::unique_ptr<Data> opened(VYRsdkUtil::decryptData(
        guarded.db.get(), passphrase(kKeyPassphrase), sealed->peekData(), sealed->getSize()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened->peekData()), opened->getSize()),
              plain);

    // The vector starts with three bytes so that a request for zero bytes has to empty it, not
    // merely leave it alone.
    std::vector<unsigned char> random = {1, 2, 3};
    VYRsdkUtil::generateRandomBytes(sharedContext(), 0, &random);
    EXPECT_TRUE(random.empty());
    VYRsdkUtil::generateRandomBytes(sharedContext(), 40, &random);
    EXPECT_EQ(random.size(), 40u);
}
