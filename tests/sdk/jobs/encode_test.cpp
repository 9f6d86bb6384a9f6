// Encoding OpenPGP: what the library writes, gpg reads.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace VYR::test;

namespace {

// Two tests loop over these kinds, encrypt-and-sign and detached signing, so an entry added here
// widens both.
constexpr uint32_t kKinds[] = {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519};

struct Encoded {
    int32_t result;
    std::string output;
    // Tells a block that was never allocated from one that is empty: both give an empty output
    // string, and the refusal test needs the first.
    bool wroteOutput;
};

// Copies the hash algorithm of the signature into the int32_t that was passed along with the
// handler, so that pointer must be to an int32_t that outlives the job. Other events are answered
// with no error too, which lets the job go on.
int32_t sRecordHash(VYRContext*, VYREvent* event, void* hash)
{
    if (event->type == kVYREventType_SignatureHash)
        *static_cast<int32_t*>(hash) = event->data.signatureHash.hashAlgorithm;
    return kVYRError_NoErr;
}

// Runs one VYREncode job on the shared context. The given options go between the output buffer and
// the VYROLastOption that ends the list, so callers don't end the outer list themselves; nested
// lists, as in signWith(), still need their own end. The result is returned unchecked because some
// tests expect an error.
template <class... Options>
Encoded encode(std::string_view input, Options... options)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    const int32_t result =
        VYREncode(context, VYROInputBuffer(context, input.data(), input.size()),
                  VYROAllocatedOutputBuffer(context, &block.data, 0xFFFFFFFF, &block.size),
                  options..., VYROLastOption(context));
    // The text is taken out and the pointer tested here, while the block is still in scope.
    return {result, block.str(), block.data != nullptr};
}

// The default passphrase is the one the shared keys are locked with. A key made with another, or
// with none, needs its own passed in. The option list is not freed here: it goes into an encode()
// call.
VYROptionList* signWith(const TestKey& key, const char* passphrase = "correct horse")
{
    VYRContext* context = sharedContext();
    return VYROSignWithKey(context, key.key, VYROPassphrase(context, passphrase),
                           VYROLastOption(context));
}

// The callers hand the new set straight to a KeySet, which owns it from then on.
VYRKeySet* oneKeySet(VYRKeyDBObj* key)
{
    VYRKeySet* set = nullptr;
    VYRNewOneKeySet(key, &set);
    return set;
}

} // namespace

// The same key is recipient and signer, so one run of gpg with the shared keys can both decrypt
// the message and check its signature.
TEST(EncodeOpenPGP, EncryptsAndSignsForGpgWithEveryKind)
{
    VYRContext* context = sharedContext();
    for (const uint32_t kind : kKinds) {
        const TestKey& key = sharedKey(kind);
        const KeySet recipients(oneKeySet(key.key));
        // Starts at 0, which is not SHA-256, so the check below also fails if no signature-hash
        // event arrives.
        int32_t hash = 0;
        const Encoded encoded = encode(
            "a secret for gpg\n", VYROEncryptToKeySet(context, recipients.get()), signWith(key),
            VYROArmorOutput(context, 1), VYROEventHandler(context, sRecordHash, &hash));
        // Stops the test here, since without output the gpg checks below would only add noise.
        ASSERT_EQ(encoded.result, kVYRError_NoErr) << kind;
        EXPECT_TRUE(encoded.output.starts_with("-----BEGIN PGP MESSAGE-----\n")) << encoded.output;
        EXPECT_EQ(hash, kVYRHashAlgorithm_SHA256);

        // The status lines go to descriptor 2, so they are searched for in errors, while output
        // holds nothing but the decrypted text.
        const Outcome decrypted = gpgWithSharedKeys().run(
            {"--status-fd", "2", "--passphrase", "correct horse", "--decrypt"}, encoded.output);
        EXPECT_EQ(decrypted.status, 0) << decrypted.errors;
        EXPECT_EQ(decrypted.output, "a secret for gpg\n");
        EXPECT_NE(decrypted.errors.find("[GNUPG:] GOODSIG"), std::string::npos) << decrypted.errors;
        EXPECT_NE(decrypted.errors.find("[GNUPG:] DECRYPTION_OKAY"), std::string::npos);
        // The two numbers are the integrity protection and the cipher that gpg found in the
        // message. This pins the choice of both, not just that decryption worked.
        EXPECT_NE(decrypted.errors.find("[GNUPG:] DECRYPTION_INFO 2 9"), std::string::npos)
            << decrypted.errors;
    }
}

TEST(EncodeOpenPGP, EncryptsAndSignsEmptyData)
{
    VYRContext* context = sharedContext();
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    const KeySet recipients(oneKeySet(key.key));
    const Encoded encoded = encode("", VYROEncryptToKeySet(context, recipients.get()),
                                   signWith(key), VYROArmorOutput(context, 1));
    ASSERT_EQ(encoded.result, kVYRError_NoErr);
    const Outcome decrypted = gpgWithSharedKeys().run(
        {"--status-fd", "2", "--passphrase", "correct horse", "--decrypt"}, encoded.output);
    EXPECT_EQ(decrypted.status, 0) << decrypted.errors;
    EXPECT_EQ(decrypted.output, "");
    // Empty output alone would prove little, as a failed decryption can print nothing too. The
    // good signature shows that gpg got through to the signed, empty content.
    EXPECT_NE(decrypted.errors.find("[GNUPG:] GOODSIG"), std::string::npos) << decrypted.errors;
}

TEST(EncodeOpenPGP, ClearSignsWithTheCharsetInTheSignatureArmor)
{
    VYRContext* context = sharedContext();
    // Armor is switched off, yet a clear-signed message is text with an armored signature, and
    // that is what must come out, here with CRLF line ends throughout.
    const Encoded encoded = encode(
        "From here\r\n-- \r\nSigned text\r\n", signWith(sharedKey(kVYRKeyGen_Curve25519)),
        VYROClearSign(context, 1), VYROArmorOutput(context, 0), VYROCharsetString(context, "utf-8"),
        VYROOutputLineEndType(context, kVYRLineEnd_CRLF));
    ASSERT_EQ(encoded.result, kVYRError_NoErr);
    // Clear-signing puts "- " before a line that starts with a dash, and here before one that
    // starts with "From " too: "-- " becomes "- -- " and keeps its trailing blank, while "Signed
    // text" stays as it is.
    EXPECT_TRUE(
        encoded.output.starts_with("-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\n"
                                   "- From here\r\n- -- \r\nSigned text\r\n"))
        << encoded.output;
    // The charset belongs to the headers of the signature block, not beside the Hash line at the
    // top. The empty line in the search string shows that it is the only header there.
    const size_t signature =
        encoded.output.find("-----BEGIN PGP SIGNATURE-----\r\nCharset: utf-8\r\n\r\n");
    EXPECT_NE(signature, std::string::npos) << encoded.output;
    const Outcome verified =
        gpgWithSharedKeys().run({"--status-fd", "2", "--verify"}, encoded.output);
    EXPECT_EQ(verified.status, 0) << verified.errors;
    EXPECT_NE(verified.errors.find("[GNUPG:] GOODSIG"), std::string::npos);
}

TEST(EncodeOpenPGP, SignsDetachedDataExactlyAsGiven)
{
    VYRContext* context = sharedContext();
    // The two blanks before the first line end are the point of this test: signing that trimmed
    // lines would treat this text and the changed one below as equal.
    const std::string data = "line one  \r\nline two\r\n";
    for (const uint32_t kind : kKinds) {
        const Encoded encoded =
            encode(data, signWith(sharedKey(kind)),
                   VYRODetachedSig(context, VYROLastOption(context)), VYROArmorOutput(context, 1));
        ASSERT_EQ(encoded.result, kVYRError_NoErr);
        EXPECT_TRUE(encoded.output.starts_with("-----BEGIN PGP SIGNATURE-----\n"));
        // To check a detached signature gpg takes two file names, the signature and then the data,
        // so both are written to its folder first and their paths passed on.
        const std::string signature =
            gpgWithSharedKeys().folder().write("signature.asc", encoded.output);
        const std::string signedFile = gpgWithSharedKeys().folder().write("data", data);
        const Outcome verified =
            gpgWithSharedKeys().run({"--status-fd", "2", "--verify", signature, signedFile});
        EXPECT_NE(verified.errors.find("[GNUPG:] GOODSIG"), std::string::npos) << verified.errors;
        const std::string changed =
            gpgWithSharedKeys().folder().write("changed", "line one\r\nline two\r\n");
        // Only the two trailing blanks are gone from this copy, and that must be enough to make
        // the signature fail.
        EXPECT_NE(gpgWithSharedKeys().run({"--verify", signature, changed}).status, 0);
    }
}

TEST(EncodeOpenPGP, EncryptsWithAPassphraseAndArmorHeaders)
{
    VYRContext* context = sharedContext();
    const Encoded encoded =
        encode("for the passphrase\n",
               VYROConventionalEncrypt(context, VYROPassphrase(context, "open sesame"),
                                       VYROLastOption(context)),
               VYROArmorOutput(context, 1),
               VYROArmorHeaderString(context, kVYRArmorHeader_Content, "VYR-EML"),
               VYROArmorHeaderString(context, kVYRArmorHeader_Subject, "Hello"));
    ASSERT_EQ(encoded.result, kVYRError_NoErr);
    // The headers must stand in the order they were given, and the empty line right after them
    // shows that no other header was added.
    EXPECT_TRUE(encoded.output.starts_with(
        "-----BEGIN PGP MESSAGE-----\nContent: VYR-EML\nSubject: Hello\n\n"))
        << encoded.output;
    // Measures each line that ends in a newline, headers included, without counting the newline.
    // The first line runs from 0 to the newline at 27, so its length is 27 and the next one starts
    // at 28. Armor lines may hold 64 characters at most.
    for (size_t at = 0, next; (next = encoded.output.find('\n', at)) != std::string::npos;
         at = next + 1)
        EXPECT_LE(next - at, 64u);
    const Outcome decrypted =
        gpgWithSharedKeys().run({"--passphrase", "open sesame", "--decrypt"}, encoded.output);
    EXPECT_EQ(decrypted.status, 0) << decrypted.errors;
    EXPECT_EQ(decrypted.output, "for the passphrase\n");
}

TEST(EncodeOpenPGP, ArmorOfManyPiecesOfBase64ReadsBackBothWays)
{
    // Incompressible bytes, so that the armor spans several pieces of the Base64 coder.
    std::string data(600000, '\0');
    // A fixed start gives the same bytes in every run, so a failure can be repeated.
    uint32_t state = 1;
    for (char& c : data) {
        // The product is meant to wrap at 32 bits. The first step gives 1015568748, whose top byte
        // is 60. The top byte is used because the low bits of such a generator repeat after short
        // cycles.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    VYRContext* context = sharedContext();
    const Encoded encoded = encode(
        data,
        VYROConventionalEncrypt(context, VYROPassphrase(context, "wide"), VYROLastOption(context)),
        VYROArmorOutput(context, 1));
    ASSERT_EQ(encoded.result, kVYRError_NoErr);
    // Base64 turns 600000 bytes into 800000 characters before line ends and packet headers are
    // added, so a size above that shows that the data was not compressed away.
    ASSERT_GT(encoded.output.size(), 800000u);
    const Outcome decrypted =
        gpgWithSharedKeys().run({"--passphrase", "wide", "--decrypt"}, encoded.output);
    EXPECT_EQ(decrypted.status, 0) << decrypted.errors;
    // Compared inside EXPECT_TRUE so that a failure doesn't print 600000 bytes of binary data.
    EXPECT_TRUE(decrypted.output == data);

    // Now the other way round: gpg writes the armor and the library reads it. "-z 0" turns
    // compression off.
    const Outcome armored = gpgWithSharedKeys().run(
        {"--passphrase", "wide", "--symmetric", "--armor", "-z", "0"}, data);
    ASSERT_EQ(armored.status, 0) << armored.errors;
    SdkBlock opened;
    EXPECT_EQ(VYRDecode(context,
                        VYROInputBuffer(context, armored.output.data(), armored.output.size()),
                        VYROAllocatedOutputBuffer(context, &opened.data, SIZE_MAX, &opened.size),
                        VYROPassphrase(context, "wide"), VYROLastOption(context)),
              kVYRError_NoErr);
    EXPECT_TRUE(opened.str() == data);
}

TEST(EncodeOpenPGP, RefusesWhatWouldWeakenTheOutputAndWritesNothing)
{
    VYRContext* context = sharedContext();
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    // Exporting without the secret part and importing the result gives a database in which the
    // same key can't sign.
    const KeyDB publicOnly = importKeys(exportKeys(key.key, false));
    VYRKeyDBObj* publicKey = nullptr;
    {
        // The iterator ends with this block, but publicKey is used further down, so publicOnly has
        // to stay in scope for the whole test.
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(publicOnly.get(), out(iterator));
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &publicKey);
    }
    KeySet empty;
    VYRNewEmptyInclusiveKeySet(key.db.get(), out(empty));
    // The jobs run while this array is being filled; the loop below only compares what they left.
    // A refusal has to show in two ways, the expected error and no output block at all.
    const struct {
        const char* what;
        Encoded encoded;
        int32_t expected;
    } cases[] = {
        {"empty recipients", encode("x", VYROEncryptToKeySet(context, empty.get())),
         kVYRError_BadParams},
        {"public-only signer",
         encode("x", VYROSignWithKey(context, publicKey, VYROLastOption(context))),
         kVYRError_NotKeyPair},
        {"locked signer", encode("x", signWith(key, "wrong")), kVYRError_BadPassphrase},
        {"empty passphrase",
         encode("x", VYROConventionalEncrypt(context, VYROPassphrase(context, ""),
                                             VYROLastOption(context))),
         kVYRError_BadParams},
        {"line end in a header",
         encode("x", signWith(key), VYROArmorOutput(context, 1),
                VYROArmorHeaderString(context, kVYRArmorHeader_Subject, "a\r\nb")),
         kVYRError_BadParams},
        {"nothing to do", encode("x"), kVYRError_BadParams},
    };
    for (const auto& [what, encoded, expected] : cases) {
        EXPECT_EQ(encoded.result, expected) << what;
        EXPECT_FALSE(encoded.wroteOutput) << what;
    }
}

TEST(EncodeOpenPGP, SignsWithTheKeyAsItIsNowInEveryJobOfAContext)
{
    // The context keeps the stores of earlier jobs: a key changed since, or unlocked by one of
    // them, must not sign as it was.
    VYRContext* context = sharedContext();
    // Made for this test alone, because its passphrase gets changed, which would break other tests
    // if it were a shared key. It starts with an empty passphrase.
    TestKey key = makeKey(kVYRKeyGen_Curve25519, "Kept <kept@example.org>", "");
    const KeyDB publicOnly = importKeys(exportKeys(key.key, false));
    // Peeked from publicOnly and therefore not wrapped in a KeySet; it is good only while that
    // database lives.
    VYRKeySet* recipients = VYRPeekKeyDBRootKeySet(publicOnly.get());
    const auto sign = [&](const char* passphrase) {
        return encode("kept\n", signWith(key, passphrase)).result;
    };
    const auto change = [&](const char* from, const char* to) {
        return VYRChangePassphrase(key.key, VYROPassphrase(context, from),
                                   VYROPassphrase(context, to), VYROLastOption(context));
    };
    const auto encryptToThePublicCopyAndSign = [&](const char* passphrase) {
        return encode("kept\n", VYROEncryptToKeySet(context, recipients), signWith(key, passphrase))
            .result;
    };
    EXPECT_EQ(sign(""), kVYRError_NoErr);
    // Brings the copy without secrets into the context. The signing job after it must still find
    // the secret part of the same key.
    EXPECT_EQ(encode("kept\n", VYROEncryptToKeySet(context, recipients)).result, kVYRError_NoErr);
    EXPECT_EQ(sign(""), kVYRError_NoErr) << "after the public copy alone";
    const KeyDB before = copyOf(key.db.get()); // keeps the key as it was alive
    ASSERT_EQ(change("", "new one"), kVYRError_NoErr);
    // The empty passphrase opened the key a moment ago. It would succeed again if the job used
    // what the context kept from before the change.
    EXPECT_EQ(sign(""), kVYRError_BadPassphrase) << "the key before its passphrase";
    EXPECT_EQ(sign("new one"), kVYRError_NoErr);
    // Comes right after a successful job on purpose: a secret left unlocked by that job would let
    // any passphrase through.
    EXPECT_EQ(sign("wrong"), kVYRError_BadPassphrase) << "the key unlocked by the last job";
    ASSERT_EQ(change("new one", "newer one"), kVYRError_NoErr);
    EXPECT_EQ(sign("new one"), kVYRError_BadPassphrase);
    EXPECT_EQ(sign("newer one"), kVYRError_NoErr);
    // Both copies of the key meet in one job here, and the public one must not take the place of
    // the one that signs.
    EXPECT_EQ(encryptToThePublicCopyAndSign("newer one"), kVYRError_NoErr);
}

TEST(EncodeOpenPGP, RefusesKeysThatExpiredAfterTheyWereRead)
{
    // Erin's key certifies only; her subkeys encrypt (RSA and Curve25519) and sign (Ed25519), and
    // expire a few seconds after they are made. Her database is read while they are good.
    constexpr int kLasts = 3;
    const Gpg gpg;
    const Outcome made = gpg.run({"--passphrase", "", "--quick-gen-key", "Erin <erin@example.org>",
                                  "ed25519", "cert", "never"});
    ASSERT_EQ(made.status, 0) << made.errors;
    const Outcome listed = gpg.run({"--with-colons", "--list-keys", "erin@example.org"});
    // The first fpr record belongs to the primary key. "fpr" and nine colons make 12 characters
    // before the fingerprint, which has 40 hex digits.
    const size_t fpr = listed.output.find("\nfpr:") + 1;
    const std::string erin = listed.output.substr(fpr + 12, 40);
    // The order counts, since the subkeys are later picked by index: 0 is RSA, 1 is Curve25519 and
    // 2 is Ed25519. Only "ed25519" starts with an e, so it alone is made for signing.
    for (const char* algorithm : {"rsa2048", "cv25519", "ed25519"}) {
        const Outcome added =
            gpg.run({"--passphrase", "", "--quick-add-key", erin, algorithm,
                     algorithm[0] == 'e' ? "sign" : "encr", "seconds=" + std::to_string(kLasts)});
        ASSERT_EQ(added.status, 0) << added.errors;
    }
    const KeyDB db = importKeys(gpg.exportKey(erin, true));
    ASSERT_TRUE(db);
    VYRKeyDBObj* key = nullptr;
    // One iterator serves for the key and then its subkeys: it has to stand on the key before the
    // subkeys can be fetched in turn.
    KeyIter iterator;
    ASSERT_EQ(VYRNewKeyIterFromKeyDB(db.get(), out(iterator)), kVYRError_NoErr);
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key), kVYRError_NoErr);
    std::vector<VYRKeyDBObj*> subkeys(3);
    for (VYRKeyDBObj*& subkey : subkeys)
        ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Subkey, &subkey),
                  kVYRError_NoErr);
    VYRContext* context = sharedContext();
    const auto sign = [&](VYRKeyDBObj* signer) {
        return VYROSignWithKey(context, signer, VYROLastOption(context));
    };
    const KeySet whole(oneKeySet(key));
    // Holds functions rather than results, because the same jobs run twice, before and after the
    // subkeys expire. They capture by reference, so the keys and sets above must outlive both
    // loops.
    const struct {
        const char* what;
        std::function<Encoded()> encode;
    } cases[] = {
        {"to the RSA subkey",
         [&] { return encode("for Erin\n", VYROEncryptToKeyDBObj(context, subkeys[0])); }},
        {"to the Curve25519 subkey",
         [&] { return encode("for Erin\n", VYROEncryptToKeyDBObj(context, subkeys[1])); }},
        {"to her key",
         [&] { return encode("for Erin\n", VYROEncryptToKeySet(context, whole.get())); }},
        {"signed by her key", [&] { return encode("by Erin\n", sign(key)); }},
        {"signed by the Ed25519 subkey", [&] { return encode("by Erin\n", sign(subkeys[2])); }},
    };
    // Within these loops encode is the function of the case, not the helper of that name.
    for (const auto& [what, encode] : cases)
        EXPECT_EQ(encode().result, kVYRError_NoErr) << what;
    // The last subkey was made before this sleep starts, so the whole lifetime passes; the extra
    // second keeps the check off the exact moment of expiry.
    std::this_thread::sleep_for(std::chrono::seconds(kLasts + 1));
    // Nothing is imported again, so expiry must be judged when the job runs. The primary key never
    // expires but may only certify, so the two cases that name it fail through its subkeys.
    for (const auto& [what, encode] : cases)
        EXPECT_EQ(encode().result, kVYRError_KeyExpired) << what;
    const Outcome byGpg = gpg.run({"--recipient", erin, "--encrypt"}, "for Erin\n");
    EXPECT_NE(byGpg.status, 0) << "gpg: unusable public key";
}
