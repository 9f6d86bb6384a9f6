// Decodes of one context keep the keys that they loaded for the decodes after: each must still come
// to the verdict that a fresh context gives with the same keys and passphrases. gpg makes the keys
// and the messages.

#include "tests/sdk/support/openpgp_packets.h"
#include "tests/sdk/support/recorded_decode.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

using namespace VYR;
using namespace VYR::test;

namespace {

using Context = Owned<VYRContext, VYRFreeContext>;

constexpr const char* kAlicePassphrase = "alice's own";

/// The key ID of a fingerprint in gpg's hex.
VYRKeyID keyIDOf(const std::string& fingerprint)
{
    const std::string text = "0x" + fingerprint.substr(fingerprint.size() - 16);
    VYRKeyID id{};
    EXPECT_EQ(VYRNewKeyIDFromString(text.c_str(), text.size(), &id), kVYRError_NoErr);
    return id;
}

/// A copy of a database without one of its subkeys.
KeyDB withoutSubkey(VYRKeyDB* db, const std::string& fingerprint)
{
    KeyDB copy = copyOf(db);
    const VYRKeyID id = keyIDOf(fingerprint);
    VYRKeyDBObj* subkey = nullptr;
    EXPECT_EQ(VYRFindKeyByKeyID(copy.get(), &id, &subkey), kVYRError_NoErr);
    EXPECT_EQ(VYRDeleteKeyDBObj(subkey), kVYRError_NoErr);
    return copy;
}

/// Alice, whose protected key has a subkey to encrypt to and one to sign with, as she is and as she
/// is after revoking it; a message that her subkey signed and one encrypted to her.
struct Alice {
    Gpg gpg;
    std::string fingerprint, signingSubkey, encryptionSubkey;
    std::string secretKey, publicKey, revokedKey;
    std::string signedMessage, encryptedMessage;
    std::string uncompressedSigned; ///< binary

    Alice()
    {
        fingerprint = gpg.generate("Alice <alice@example.org>", "ed25519", kAlicePassphrase);
        for (const auto& [algorithm, usage] : {std::pair{"cv25519", "encr"}, {"ed25519", "sign"}}) {
            const Outcome added = gpg.run({"--passphrase", kAlicePassphrase, "--quick-add-key",
                                           fingerprint, algorithm, usage, "never"});
            EXPECT_EQ(added.status, 0) << added.errors;
        }
        const Outcome listed = gpg.run({"--with-colons", "--list-keys", fingerprint});
        std::vector<std::string> subkeys;
        for (size_t at = listed.output.find("\nsub:"); at != std::string::npos;
             at = listed.output.find("\nsub:", at + 1)) {
            const size_t fpr = listed.output.find("\nfpr:", at) + 1;
            const std::string line = listed.output.substr(fpr, listed.output.find('\n', fpr) - fpr);
            subkeys.push_back(line.substr(12, line.find(':', 12) - 12));
        }
        EXPECT_EQ(subkeys.size(), 2u) << listed.output;
        encryptionSubkey = subkeys.at(0);
        signingSubkey = subkeys.at(1);
        secretKey = gpg.exportKey(fingerprint, true, kAlicePassphrase);
        publicKey = gpg.exportKey(fingerprint, false);
        signedMessage = made({"--local-user", signingSubkey + "!", "--sign"}, "Alice signed\n");
        encryptedMessage = made({"--recipient", fingerprint, "--encrypt"}, "for Alice\n");
        uncompressedSigned =
            gpg.run({"--dearmor"},
                    made({"--compress-algo", "none", "--local-user", signingSubkey + "!", "--sign"},
                         "Alice signed\n"))
                .output;
        // gpg leaves a revocation of every key it makes, its armor line guarded by a colon.
        std::string revocation =
            readFile(gpg.folder().path() / "openpgp-revocs.d" / (fingerprint + ".rev"));
        revocation.replace(revocation.find(":-----BEGIN"), 1, "");
        gpg.import(revocation);
        revokedKey = gpg.exportKey(fingerprint, false);
    }

    std::string made(std::vector<std::string> arguments, std::string_view input) const
    {
        arguments.insert(arguments.begin(), {"--passphrase", kAlicePassphrase, "--armor"});
        const Outcome outcome = gpg.run(arguments, input);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        return outcome.output;
    }
};

const Alice& alice()
{
    static const Alice* made = new Alice;
    return *made;
}

} // namespace

TEST(KeptStores, ASignerIsJudgedWithTheKeysOfEachJobAlone)
{
    const Alice& a = alice();
    const KeyDB aliceDB = importKeys(a.secretKey);
    ASSERT_TRUE(aliceDB);
    const KeyDB revoked = importKeys(a.revokedKey);
    ASSERT_TRUE(revoked);
    const KeyDB withoutSigningSubkey = withoutSubkey(aliceDB.get(), a.signingSubkey);
    const KeyDB empty = emptyDB();
    const std::string& message = a.signedMessage;
    // The job takes its store for a message that its keys do not open, and its handler changes
    // its keys after that message, before the signed one.
    const std::string afterAnother = a.encryptedMessage + "\n" + message;
    const struct {
        const char* what;
        Decode decode;
        bool verified;
    } steps[] = {
        {"with Alice", {message, aliceDB.get()}, true},
        {"without Alice", {message, empty.get()}, false},
        {"with Alice only for signers", {message, empty.get(), nullptr, aliceDB.get()}, false},
        {"with Alice revoked", {message, revoked.get()}, false},
        {"with Alice for signers but revoked in the job's keys",
         {message, revoked.get(), nullptr, aliceDB.get()},
         false},
        {"without the signing subkey", {message, withoutSigningSubkey.get()}, false},
        {"without it, and Alice whole for signers",
         {message, withoutSigningSubkey.get(), nullptr, aliceDB.get()},
         false},
        {"with Alice for signers, then revoked from the handler",
         {afterAnother, empty.get(), nullptr, aliceDB.get(), revoked.get()},
         false},
        {"with Alice for signers, then whole from the handler",
         {afterAnother, empty.get(), nullptr, aliceDB.get(), aliceDB.get()},
         true},
        {"with Alice again", {message, aliceDB.get()}, true},
    };
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    for (const auto& [what, decode, verified] : steps) {
        const Told told = decode.in(context.get());
        EXPECT_EQ(told, decode.fresh()) << what;
        EXPECT_EQ(told.output, "Alice signed\n") << what;
        ASSERT_FALSE(told.signatures.empty()) << what;
        EXPECT_EQ(told.signatures[1] == '1', verified) << what << ": " << told;
    }
}

TEST(KeptStores, AKeyUnlockedByOneJobIsLockedForTheNext)
{
    const Alice& a = alice();
    const KeyDB aliceDB = importKeys(a.secretKey);
    ASSERT_TRUE(aliceDB);
    const KeyDB publicOnly = importKeys(a.publicKey);
    const KeyDB withoutEncryptionSubkey = withoutSubkey(aliceDB.get(), a.encryptionSubkey);
    const std::string& message = a.encryptedMessage;
    const struct {
        const char* what;
        Decode decode;
        bool opens;
    } steps[] = {
        {"with the passphrase", {message, aliceDB.get(), kAlicePassphrase}, true},
        {"without it", {message, aliceDB.get()}, false},
        {"with a wrong one", {message, aliceDB.get(), "wrong"}, false},
        {"with it again", {message, aliceDB.get(), kAlicePassphrase}, true},
        {"with the key but not its secret", {message, publicOnly.get(), kAlicePassphrase}, false},
        {"without the encryption subkey",
         {message, withoutEncryptionSubkey.get(), kAlicePassphrase},
         false},
        {"once more", {message, aliceDB.get(), kAlicePassphrase}, true},
    };
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    for (const auto& [what, decode, opens] : steps) {
        const Told told = decode.in(context.get());
        EXPECT_EQ(told, decode.fresh()) << what;
        EXPECT_EQ(told.output == "for Alice\n", opens) << what << ": " << told;
    }
}

TEST(KeptStores, AKeyChangedInItsDatabaseIsUsedAsItIsNow)
{
    const Alice& a = alice();
    const KeyDB aliceDB = importKeys(a.secretKey);
    ASSERT_TRUE(aliceDB);
    VYRKeyDBObj* subkey = nullptr;
    const VYRKeyID id = keyIDOf(a.encryptionSubkey);
    ASSERT_EQ(VYRFindKeyByKeyID(aliceDB.get(), &id, &subkey), kVYRError_NoErr);
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    const auto opens = [&](const char* passphrase) {
        const Decode decode{a.encryptedMessage, aliceDB.get(), passphrase};
        const Told told = decode.in(context.get());
        EXPECT_EQ(told, decode.fresh()) << passphrase;
        return told.output == "for Alice\n";
    };
    const auto change = [&](const char* from, const char* to) {
        return VYRChangePassphrase(subkey, VYROPassphrase(context.get(), from),
                                   VYROPassphrase(context.get(), to),
                                   VYROLastOption(context.get()));
    };
    EXPECT_TRUE(opens(kAlicePassphrase));
    const KeyDB before = copyOf(aliceDB.get()); // keeps the key as it was alive
    ASSERT_EQ(change(kAlicePassphrase, "changed"), kVYRError_NoErr);
    EXPECT_FALSE(opens(kAlicePassphrase)) << "the key before its passphrase changed";
    EXPECT_TRUE(opens("changed"));
    ASSERT_EQ(change("changed", kAlicePassphrase), kVYRError_NoErr);
    EXPECT_FALSE(opens("changed"));
    EXPECT_TRUE(opens(kAlicePassphrase));
}

TEST(KeptStores, AKeyOfAnEarlierJobOpensNoMessageThatDoesNotNameIt)
{
    // Bob's secret key needs no passphrase: RNP tries such a key, once it holds it, on a session
    // key for a hidden recipient, which here is wrapped where RNP meets it on its own.
    const Gpg gpg;
    const std::string bob = gpg.generate("Bob <bob@example.org>", "ed25519", "");
    const Outcome added =
        gpg.run({"--passphrase", "", "--quick-add-key", bob, "cv25519", "encr", "never"});
    ASSERT_EQ(added.status, 0) << added.errors;
    const KeyDB bobDB = importKeys(gpg.exportKey(bob, true));
    ASSERT_TRUE(bobDB);
    const std::string named =
        gpg.run({"--armor", "--recipient", bob, "--encrypt"}, "named Bob\n").output;
    const std::string hidden =
        gpg.run({"--throw-keyids", "--recipient", bob, "--encrypt"}, "hid Bob\n").output;
    constexpr uint8_t kTagCompressed = 8;
    constexpr char kUncompressed = 0;
    const std::string wrapped =
        armored(packetOf(kTagCompressed, std::string(1, kUncompressed) + hidden), "MESSAGE");
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    for (const Decode& decode : {Decode{named, bobDB.get()}, Decode{wrapped, bobDB.get()}}) {
        const Told told = decode.in(context.get());
        EXPECT_EQ(told, decode.fresh());
    }
}

TEST(KeptStores, AKeyThatExpiredSinceAnEarlierJobIsJudgedExpired)
{
    constexpr int kLasts = 3;
    const Gpg gpg;
    const Outcome made =
        gpg.run({"--passphrase", "", "--quick-gen-key", "Carol <carol@example.org>", "ed25519",
                 "sign", "seconds=" + std::to_string(kLasts)});
    ASSERT_EQ(made.status, 0) << made.errors;
    const KeyDB carolDB = importKeys(gpg.exportKey("carol@example.org", false));
    ASSERT_TRUE(carolDB);
    const std::string message =
        gpg.run({"--passphrase", "", "--armor", "--sign"}, "Carol signed\n").output;
    const Decode decode{message, carolDB.get()};
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    const Told before = decode.in(context.get());
    EXPECT_EQ(before, decode.fresh());
    std::this_thread::sleep_for(std::chrono::seconds(kLasts + 1));
    const Told after = decode.in(context.get());
    EXPECT_EQ(after, decode.fresh());
    EXPECT_NE(after.signatures, before.signatures) << after;
}

TEST(KeptStores, ASignatureNotOverDataNamesNoKeyThatAStoreHolds)
{
    // A certification in place of the signature of a signed message: RNP refuses it before it
    // looks for a key, so no key checked it, whether the store holds the signer's key or not
    // (gpg: it cannot be checked).
    const Alice& a = alice();
    const KeyDB aliceDB = importKeys(a.secretKey);
    ASSERT_TRUE(aliceDB);
    std::vector<Packet> packets = packetsOf(a.uncompressedSigned);
    constexpr uint8_t kGenericCertification = 0x10;
    for (Packet& packet : packets)
        if (packet.tag == kTagSignature) {
            Signature signature = Signature::of(packet.body);
            signature.fixed[1] = static_cast<char>(kGenericCertification);
            packet.body = signature.body();
            packet.bytes = packetOf(kTagSignature, packet.body);
        }
    const std::string forged = armored(joined(packets), "MESSAGE");
    const struct {
        const char* what;
        std::string message;
    } steps[] = {
        {"after the key was loaded by an earlier job", forged},
        {"after an earlier section loaded it", a.signedMessage + "\n" + forged},
    };
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    const Decode loading{a.signedMessage, aliceDB.get()};
    EXPECT_EQ(loading.in(context.get()).signatures.substr(0, 2), "11");
    for (const auto& [what, message] : steps) {
        const Decode decode{message, aliceDB.get()};
        const Told told = decode.in(context.get());
        EXPECT_EQ(told, decode.fresh()) << what;
        EXPECT_TRUE(told.signatures.ends_with("0000- ")) << what << ": " << told;
    }
}

TEST(KeptStores, AKeyWithoutItsSecretIsForgottenMidJobAsIfNeverLoaded)
{
    // Alice's public key alone, loaded by one job, meets the next job's changes at the end of its
    // first section: another copy of it comes first, or her revocation is merged into the job's
    // keys. A fresh context delivers the signed text and says revoked (as gpg does).
    const Alice& a = alice();
    const KeyDB publicDB = importKeys(a.publicKey);
    const KeyDB revoked = importKeys(a.revokedKey);
    const KeyDB empty = emptyDB();
    ASSERT_TRUE(publicDB && revoked);
    const std::string afterAnother = a.encryptedMessage + "\n" + a.signedMessage;
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    const auto expectAsFresh = [&](const Decode& kept, const Decode& fresh, const char* what) {
        const Told told = kept.in(context.get());
        EXPECT_EQ(told, fresh.fresh()) << what;
        EXPECT_EQ(told.result, kVYRError_NoErr) << what;
        EXPECT_TRUE(told.output.ends_with("Alice signed\n")) << what << ": " << told;
    };
    const Decode loading{a.signedMessage, empty.get(), nullptr, publicDB.get()};
    expectAsFresh(loading, loading, "loading her key");
    const Decode added{afterAnother, empty.get(), nullptr, publicDB.get(), revoked.get()};
    expectAsFresh(added, added, "her revoked key added by the handler");
    expectAsFresh(loading, loading, "her key once more");

    const KeyDB jobDB = copyOf(publicDB.get());
    const KeyDB twin = copyOf(publicDB.get());
    const Decode before{a.signedMessage, jobDB.get()};
    expectAsFresh(before, before, "loading her key from the job's keys");
    const Decode merged{afterAnother, jobDB.get(), nullptr, nullptr, nullptr, revoked.get()};
    const Decode mergedInTwin{afterAnother, twin.get(), nullptr, nullptr, nullptr, revoked.get()};
    expectAsFresh(merged, mergedInTwin, "her revocation merged by the handler");
    expectAsFresh(before, before, "her key revoked in the job's keys");
    EXPECT_EQ(before.in(context.get()).signatures.substr(0, 4), "1010");
}

TEST(KeptStores, AKeyThatExpiresWhileTheHandlerWaitsIsJudgedAsAFreshContextJudgesIt)
{
    // Carol's public key, loaded by one job, expires while the next job's handler waits at the
    // end of its first section; her signature in the second is judged expired, as a fresh context
    // (asked after the wait) and gpg (EXPKEYSIG) judge it.
    constexpr int kLasts = 3;
    const Gpg gpg;
    const Outcome made =
        gpg.run({"--passphrase", "", "--quick-gen-key", "Carol <carol@example.org>", "ed25519",
                 "sign", "seconds=" + std::to_string(kLasts)});
    ASSERT_EQ(made.status, 0) << made.errors;
    const KeyDB carolDB = importKeys(gpg.exportKey("carol@example.org", false));
    const KeyDB empty = emptyDB();
    ASSERT_TRUE(carolDB);
    const std::string message =
        gpg.run({"--passphrase", "", "--armor", "--sign"}, "Carol signed\n").output;
    const std::string twoSections = alice().encryptedMessage + "\n" + message;
    Context context;
    ASSERT_EQ(VYRNewContext(out(context)), kVYRError_NoErr);
    const Decode loading{message, empty.get(), nullptr, carolDB.get()};
    EXPECT_EQ(loading.in(context.get()), loading.fresh());
    Decode waiting{twoSections, empty.get(), nullptr, carolDB.get()};
    waiting.handlerWaits = std::chrono::seconds(kLasts + 1);
    const Told told = waiting.in(context.get());
    waiting.handlerWaits = std::chrono::seconds(0);
    EXPECT_EQ(told, waiting.fresh());
    EXPECT_EQ(told.result, kVYRError_NoErr) << told;
    EXPECT_TRUE(told.output.ends_with("Carol signed\n")) << told;
}
