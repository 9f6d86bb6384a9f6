// Who signed: a signature is verified only over the bytes given, by the key that the event names,
// and only when that key may sign. Hostile signatures are forged packet by packet, and gpg gives
// its verdict on each of them beside the library's.

#include "tests/sdk/support/openpgp_packets.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <utility>

using namespace VYR::test;

namespace {

/// Field `index` of the first line of gpg's colon listing that begins with `kind` after the
/// first line that begins with `after`.
std::string listedField(const std::string& listing, std::string_view after, std::string_view kind,
                        size_t index)
{
    const size_t from = ("\n" + listing).find("\n" + std::string(after) + ":");
    const size_t line = ("\n" + listing).find("\n" + std::string(kind) + ":", from);
    EXPECT_NE(line, std::string::npos) << listing;
    std::string text = listing.substr(line, listing.find('\n', line) - line);
    for (size_t i = 0; i < index; ++i)
        text = text.substr(text.find(':') + 1);
    return text.substr(0, text.find(':'));
}

/// The fingerprint of the first key or subkey of a kind ("pub", "sub") that gpg lists for `who`.
std::string fingerprintOf(const Gpg& gpg, const std::string& who, std::string_view kind)
{
    const Outcome listed = gpg.run({"--with-colons", "--list-keys", who});
    return listedField(listed.output, kind, "fpr", 9);
}

/// The texts of the user IDs of the first key of a database, sorted, and its primary user ID's
/// name.
struct Names {
    std::vector<std::string> userIDs;
    std::string primary;
};

Names namesOf(VYRKeyDB* db)
{
    Names names;
    KeyIter iterator;
    VYRNewKeyIterFromKeyDB(db, out(iterator));
    VYRKeyDBObj* key = nullptr;
    if (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key) != kVYRError_NoErr)
        return names;
    for (VYRKeyDBObj* userID = nullptr;
         VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &userID) ==
         kVYRError_NoErr;) {
        char text[256] = {};
        size_t size = 0;
        VYRGetKeyDBObjDataProperty(userID, kVYRUserIDProperty_Text, text, sizeof text - 1, &size);
        names.userIDs.emplace_back(text, size);
    }
    std::ranges::sort(names.userIDs);
    char name[256] = {};
    size_t size = 0;
    if (VYRGetPrimaryUserIDName(key, name, sizeof name, &size) == kVYRError_NoErr)
        names.primary.assign(name, size);
    return names;
}

/// The user IDs that gpg lists for the key it imported from key text, revoked ones left out,
/// sorted.
std::vector<std::string> gpgUserIDs(const std::string& keys)
{
    const Gpg gpg;
    gpg.import(keys);
    const Outcome listed = gpg.run({"--with-colons", "--list-keys"});
    std::vector<std::string> userIDs;
    for (size_t line = listed.output.find("\nuid:"); line != std::string::npos;
         line = listed.output.find("\nuid:", line + 1)) {
        // uid:<validity>:::::<created>::<hash>::<text>:
        const std::string validity = listedField(listed.output.substr(line + 1), "uid", "uid", 1);
        if (validity != "r")
            userIDs.push_back(listedField(listed.output.substr(line + 1), "uid", "uid", 9));
    }
    std::ranges::sort(userIDs);
    return userIDs;
}

/// What one signature event said.
struct Verdict {
    bool checked = false;
    bool verified = false;
    bool revoked = false;
    bool expired = false;
    std::string signer; ///< the full key ID of the signing key's primary key, or empty
    std::string name;   ///< the name of its primary user ID
};

struct Verdicts {
    std::vector<Verdict> all;
    VYRKeyDB* addedAtFirst = nullptr; ///< a database that the handler adds at the first signature

    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        if (event->type != kVYREventType_Signature)
            return kVYRError_NoErr;
        if (VYRKeyDB* added = std::exchange(static_cast<Verdicts*>(self)->addedAtFirst, nullptr))
            VYRAddJobOptions(event->job, VYROKeyDBRef(context, added), VYROLastOption(context));
        const VYRSignatureEventData& data = event->data.signature;
        Verdict verdict{.checked = data.checked != 0,
                        .verified = data.verified != 0,
                        .revoked = data.keyRevoked != 0,
                        .expired = data.keyExpired != 0};
        if (data.signingKey) {
            verdict.signer = keyIDText(VYRPeekKeyDBObjKey(data.signingKey));
            char name[256] = {};
            size_t size = 0;
            if (VYRGetPrimaryUserIDName(data.signingKey, name, sizeof name, &size) ==
                kVYRError_NoErr)
                verdict.name.assign(name, size);
        }
        static_cast<Verdicts*>(self)->all.push_back(verdict);
        return kVYRError_NoErr;
    }
};

/// Decodes a message (or a detached signature over `data`) with the keys of a database.
Verdicts decoded(std::string_view message, VYRKeyDB* db, const std::string* data = nullptr,
                 VYRKeyDB* signers = nullptr, VYRKeyDB* addedAtFirst = nullptr)
{
    VYRContext* context = sharedContext();
    Verdicts verdicts{.addedAtFirst = addedAtFirst};
    SdkBlock output;
    VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
              VYROEventHandler(context, Verdicts::handle, &verdicts), VYROKeyDBRef(context, db),
              VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
              VYRODataIsASCII(context, message.starts_with("-----")),
              data ? VYRODetachedSig(context, VYROInputBuffer(context, data->data(), data->size()),
                                     VYROLastOption(context))
                   : VYRONullOption(context),
              signers ? VYROSignerKeyDBRef(context, signers) : VYRONullOption(context),
              VYROLastOption(context));
    return verdicts;
}

/// What gpg, with only the given keys, says of a signature: the first status word of GOODSIG,
/// EXPKEYSIG, REVKEYSIG, BADSIG and ERRSIG, and the key ID of the primary key of a valid one, as
/// the library writes key IDs.
struct GpgVerdict {
    std::string word;
    std::string signer;
};

GpgVerdict gpgVerdict(const std::string& keys, const std::string& message,
                      const std::string* data = nullptr)
{
    const Gpg gpg;
    gpg.import(keys);
    std::vector<std::string> arguments = {"--status-fd", "1", "--verify",
                                          gpg.folder().write("message", message)};
    if (data)
        arguments.push_back(gpg.folder().write("data", *data));
    const Outcome outcome = gpg.run(arguments);
    GpgVerdict verdict;
    for (const char* word : {"GOODSIG", "EXPKEYSIG", "REVKEYSIG", "BADSIG", "ERRSIG"})
        if (verdict.word.empty() &&
            outcome.output.find("[GNUPG:] " + std::string(word) + " ") != std::string::npos)
            verdict.word = word;
    // [GNUPG:] VALIDSIG <fingerprint> <date> ... <primary key fingerprint>
    const size_t valid = outcome.output.find("[GNUPG:] VALIDSIG ");
    if (valid != std::string::npos) {
        const std::string line =
            outcome.output.substr(valid, outcome.output.find('\n', valid) - valid);
        const std::string primary = line.substr(line.rfind(' ') + 1);
        verdict.signer = "0x" + primary.substr(primary.size() - 16);
    }
    return verdict;
}

/// The primary key's ID of the signer of a good signature that gpg finds; empty when none.
std::string gpgGoodSigner(const std::string& keys, const std::string& message,
                          const std::string* data = nullptr)
{
    const GpgVerdict verdict = gpgVerdict(keys, message, data);
    return verdict.word == "GOODSIG" ? verdict.signer : std::string();
}

/// The library's verdict in gpg's words.
std::string wordOf(const Verdict& verdict)
{
    // A revoked key's signature is never good here, where gpg calls it good but revoked.
    if (!verdict.checked)
        return "ERRSIG";
    if (verdict.revoked)
        return "REVKEYSIG";
    if (!verdict.verified)
        return "BADSIG";
    return verdict.expired ? "EXPKEYSIG" : "GOODSIG";
}

/// Changes every signature packet of binary OpenPGP data.
std::string withSignatures(const std::string& binary, const std::function<void(Signature&)>& edit)
{
    std::vector<Packet> packets = packetsOf(binary);
    for (Packet& packet : packets) {
        if (packet.tag != kTagSignature)
            continue;
        Signature signature = Signature::of(packet.body);
        edit(signature);
        packet.body = signature.body();
        packet.bytes = packetOf(kTagSignature, packet.body);
    }
    return joined(packets);
}

constexpr long kDay = 24 * 60 * 60;

/// A time in seconds from now, as gpg takes it.
std::string sinceNow(long seconds)
{
    return std::to_string(static_cast<long>(std::time(nullptr)) + seconds);
}

/// Alice and Mallory, each with a key that gpg made, and a signing subkey for Alice.
struct Cast {
    Gpg gpg;
    std::string alice, aliceSubkey, mallory;
    std::string alicePublic, malloryPublic;

    // The keys are a day old, so that what the tests add to them later is newer than they are.
    Cast()
    {
        const std::vector<std::string> dayAgo = {"--faked-system-time", sinceNow(-kDay)};
        alice = gpg.generate("Alice <alice@example.org>", "ed25519", "", dayAgo);
        mallory = gpg.generate("Mallory <mallory@example.org>", "ed25519", "", dayAgo);
        const Outcome added = gpg.run({"--passphrase", "", dayAgo[0], dayAgo[1], "--quick-add-key",
                                       alice, "ed25519", "sign", "never"});
        EXPECT_EQ(added.status, 0) << added.errors;
        aliceSubkey = fingerprintOf(gpg, alice, "sub");
        alicePublic = gpg.exportKey(alice, false);
        malloryPublic = gpg.exportKey(mallory, false);
    }

    /// Binary output of gpg.
    std::string made(std::vector<std::string> arguments, std::string_view input) const
    {
        arguments.insert(arguments.begin(), {"--passphrase", ""});
        const Outcome outcome = gpg.run(arguments, input);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        return outcome.output;
    }
};

/// Mallory's public key with Alice's signing subkey bound to it as gpg binds an existing key,
/// toggling the usages that gpg offers; gpg needs Alice's secret for it and makes the back
/// signature when the subkey may sign.
std::string mallorysKeyWithAlicesSubkey(const Cast& c, const std::string& toggles)
{
    const Gpg gpg;
    for (const std::string& who : {c.alice, c.mallory})
        gpg.import(c.gpg.exportKey(who, true, ""));
    const Outcome listed = gpg.run({"--with-colons", "--with-keygrip", "--list-keys", c.alice});
    const std::string created = listedField(listed.output, "sub", "sub", 5);
    const std::string keygrip = listedField(listed.output, "sub", "grp", 9);
    // The subkey keeps its fingerprint only when it is bound with its own creation time.
    const Outcome edited = gpg.run({"--passphrase", "", "--expert", "--faked-system-time",
                                    created + "!", "--command-fd", "0", "--edit-key", c.mallory},
                                   "addkey\n13\n" + keygrip + "\n" + toggles + "Q\n0\nsave\n");
    EXPECT_EQ(edited.status, 0) << edited.errors;
    return gpg.exportKey(c.mallory, false);
}

/// Changes the binding signatures of a key's subkeys.
std::string withBindings(const std::string& armoredKey, const std::function<void(Signature&)>& edit)
{
    const Gpg gpg;
    const Outcome binary = gpg.run({"--dearmor"}, armoredKey);
    std::vector<Packet> packets = packetsOf(binary.output);
    for (Packet& packet : packets) {
        constexpr uint8_t kSubkeyBinding = 0x18;
        if (packet.tag != kTagSignature || Signature::of(packet.body).type() != kSubkeyBinding)
            continue;
        Signature signature = Signature::of(packet.body);
        edit(signature);
        packet.body = signature.body();
        packet.bytes = packetOf(kTagSignature, packet.body);
    }
    return armored(joined(packets), "PUBLIC KEY BLOCK");
}

const Cast& cast()
{
    static const Cast* made = new Cast;
    return *made;
}

std::string shortID(const std::string& fingerprint)
{
    return "0x" + fingerprint.substr(fingerprint.size() - 16);
}

} // namespace

TEST(Signers, AreNamedByTheKeyThatCheckedAndNeverByTheUnhashedIssuer)
{
    const Cast& c = cast();
    const KeyDB both = importKeys(c.alicePublic + c.malloryPublic);
    ASSERT_TRUE(both);
    const std::string bothKeys = c.alicePublic + c.malloryPublic;
    const std::string data = "pay Mallory\n";
    const std::string aliceID = keyIDBytesOfFingerprint(c.alice);
    auto claimAlice = [&](Signature& signature) {
        for (Subpacket& subpacket : signature.unhashed)
            if ((subpacket.type & 0x7F) == kSubpacketIssuer)
                subpacket.data = aliceID;
    };

    const std::string detached =
        withSignatures(c.made({"--local-user", c.mallory, "--detach-sign"}, data), claimAlice);
    const std::string inlineSigned =
        withSignatures(c.made({"--local-user", c.mallory, "-z", "0", "--sign"}, data), claimAlice);
    const std::string clearSigned = [&] {
        const std::string text = c.made({"--local-user", c.mallory, "--clearsign"}, data);
        const size_t begin = text.find("-----BEGIN PGP SIGNATURE-----");
        const std::string binary = c.made({"--dearmor"}, text.substr(begin));
        return text.substr(0, begin) + armored(withSignatures(binary, claimAlice), "SIGNATURE");
    }();
    const struct {
        const char* layout;
        const std::string& message;
        const std::string* data;
    } cases[] = {
        {"detached", detached, &data},
        {"inline-signed", inlineSigned, nullptr},
        {"clear-signed", clearSigned, nullptr},
    };
    // gpg finds the signature good, by Mallory, whose key it names in its hashed area.
    for (const auto& [layout, message, signedData] : cases) {
        const Verdicts verdicts = decoded(message, both.get(), signedData);
        ASSERT_EQ(verdicts.all.size(), 1u) << layout;
        EXPECT_EQ(verdicts.all[0].signer, shortID(c.mallory)) << layout;
        EXPECT_TRUE(verdicts.all[0].verified) << layout;
        EXPECT_EQ(gpgGoodSigner(bothKeys, message, signedData), shortID(c.mallory)) << layout;
    }

    // Without Mallory's key nobody checked it, and Alice is not its signer.
    const KeyDB aliceOnly = importKeys(c.alicePublic);
    for (const auto& [layout, message, signedData] : cases) {
        const Verdicts verdicts = decoded(message, aliceOnly.get(), signedData);
        ASSERT_EQ(verdicts.all.size(), 1u) << layout;
        EXPECT_EQ(verdicts.all[0].signer, "") << layout;
        EXPECT_FALSE(verdicts.all[0].verified) << layout;
        EXPECT_EQ(gpgGoodSigner(c.alicePublic, message, signedData), "") << layout;
    }
}

TEST(Signers, ASignatureWithoutAnIssuerIsAnUnknownSigner)
{
    const Cast& c = cast();
    const KeyDB both = importKeys(c.alicePublic + c.malloryPublic);
    const std::string data = "who am I?\n";
    const std::string anonymous =
        withSignatures(c.made({"--local-user", c.alice, "--detach-sign"}, data), [](Signature& s) {
            s.drop(kSubpacketIssuer);
            s.drop(kSubpacketIssuerFingerprint);
        });
    const Verdicts verdicts = decoded(anonymous, both.get(), &data);
    ASSERT_EQ(verdicts.all.size(), 1u);
    EXPECT_FALSE(verdicts.all[0].verified);
    EXPECT_EQ(verdicts.all[0].signer, "");
    EXPECT_EQ(gpgGoodSigner(c.alicePublic + c.malloryPublic, anonymous, &data), "");
}

TEST(Signers, ASubkeyThatMayNotSignForItsPrimaryVerifiesNothing)
{
    const Cast& c = cast();
    const std::string data = "signed by Alice's subkey\n";
    const std::string signature =
        c.made({"--local-user", c.aliceSubkey + "!", "--detach-sign"}, data);
    const std::string crossCertified = mallorysKeyWithAlicesSubkey(c, "");
    struct Case {
        const char* binding;
        std::string key;
        bool good;
    };
    const Case cases[] = {
        // gpg had Alice's secret and signed back for her subkey: it is Mallory's as well.
        {"cross-certified", crossCertified, true},
        {"without a back signature",
         withBindings(crossCertified,
                      [](Signature& binding) { binding.drop(kSubpacketEmbeddedSignature); }),
         false},
        {"with a broken back signature",
         withBindings(crossCertified,
                      [](Signature& binding) {
                          for (Subpacket& subpacket : binding.unhashed)
                              if ((subpacket.type & 0x7F) == kSubpacketEmbeddedSignature)
                                  subpacket.data.back() =
                                      static_cast<char>(subpacket.data.back() ^ 0x01);
                      }),
         false},
        // Only to authenticate: no back signature is needed, and none may sign.
        {"without the sign flag", mallorysKeyWithAlicesSubkey(c, "S\nA\n"), false},
    };
    for (const auto& [binding, key, good] : cases) {
        const KeyDB mallorys = importKeys(key);
        ASSERT_TRUE(mallorys) << binding;
        const Verdicts verdicts = decoded(signature, mallorys.get(), &data);
        ASSERT_EQ(verdicts.all.size(), 1u) << binding;
        EXPECT_EQ(verdicts.all[0].verified, good) << binding;
        EXPECT_EQ(gpgGoodSigner(key, signature, &data), good ? shortID(c.mallory) : "") << binding;
    }

    // Alice's own key verifies the signature whether or not Mallory's key is there too, before
    // or after hers.
    for (const std::string& keys : {c.alicePublic + cases[1].key, cases[1].key + c.alicePublic,
                                    cases[2].key + c.alicePublic, cases[3].key + c.alicePublic}) {
        const KeyDB both = importKeys(keys);
        const Verdicts verdicts = decoded(signature, both.get(), &data);
        ASSERT_EQ(verdicts.all.size(), 1u);
        EXPECT_TRUE(verdicts.all[0].verified);
        EXPECT_EQ(verdicts.all[0].signer, shortID(c.alice));
    }
    // Nor when Mallory's key was loaded first for a signature of his own.
    const std::string byBoth =
        c.made({"--local-user", c.mallory, "--detach-sign"}, data) + signature;
    for (const Case& claim : {cases[1], cases[2]}) {
        const KeyDB both = importKeys(claim.key + c.alicePublic);
        const Verdicts verdicts = decoded(byBoth, both.get(), &data);
        ASSERT_EQ(verdicts.all.size(), 2u) << claim.binding;
        EXPECT_TRUE(verdicts.all[0].verified) << claim.binding;
        EXPECT_EQ(verdicts.all[0].signer, shortID(c.mallory)) << claim.binding;
        EXPECT_TRUE(verdicts.all[1].verified) << claim.binding;
        EXPECT_EQ(verdicts.all[1].signer, shortID(c.alice)) << claim.binding;
    }
    EXPECT_EQ(gpgVerdict(cases[1].key + c.alicePublic, byBoth, &data).word, "GOODSIG");
    // Nor when the handler's keys made a job that a kept store served start afresh with the keys
    // that it met, Mallory's among them.
    const std::string inBlocks =
        c.made({"--armor", "--local-user", c.mallory, "--sign"}, data) +
        c.made({"--armor", "--local-user", c.aliceSubkey + "!", "--sign"}, data);
    const KeyDB none = emptyDB();
    for (const Case& claim : {cases[1], cases[2]}) {
        const KeyDB both = importKeys(claim.key + c.alicePublic);
        ASSERT_EQ(decoded(inBlocks, both.get()).all.size(), 2u);
        const Verdicts verdicts = decoded(inBlocks, both.get(), nullptr, nullptr, none.get());
        ASSERT_EQ(verdicts.all.size(), 2u) << claim.binding;
        EXPECT_TRUE(verdicts.all[0].verified) << claim.binding;
        EXPECT_TRUE(verdicts.all[1].verified) << claim.binding;
        EXPECT_EQ(verdicts.all[1].signer, shortID(c.alice)) << claim.binding;
    }
    // Alice's key only for checking signers names her nowhere, and Mallory's claim never.
    const KeyDB alices = importKeys(c.alicePublic);
    for (const Case& claim : {cases[1], cases[2]}) {
        const KeyDB mallorys = importKeys(claim.key);
        const Verdicts verdicts = decoded(signature, mallorys.get(), &data, alices.get());
        ASSERT_EQ(verdicts.all.size(), 1u) << claim.binding;
        EXPECT_FALSE(verdicts.all[0].verified) << claim.binding;
        EXPECT_NE(verdicts.all[0].signer, shortID(c.mallory)) << claim.binding;
    }
}

TEST(Signers, AreRevokedOrExpiredWhenTheirPrimaryKeyIs)
{
    const std::string data = "signed by a subkey\n";
    const auto now = static_cast<long>(std::time(nullptr));
    struct Signed {
        std::string key;
        std::string signature;
    };
    // A key whose primary key expires a day after `made`, signed by its subkey at `signs`.
    auto expiring = [&](long made, long signs) {
        const Gpg gpg;
        const std::string at = std::to_string(made);
        const Outcome generated =
            gpg.run({"--passphrase", "", "--faked-system-time", at, "--quick-gen-key",
                     "Dave <dave@example.org>", "ed25519", "sign", "1d"});
        EXPECT_EQ(generated.status, 0) << generated.errors;
        const std::string dave = fingerprintOf(gpg, "dave@example.org", "pub");
        gpg.run({"--passphrase", "", "--faked-system-time", at, "--quick-add-key", dave, "ed25519",
                 "sign", "never"});
        const std::string subkey = fingerprintOf(gpg, "dave@example.org", "sub");
        const Outcome signature =
            gpg.run({"--passphrase", "", "--faked-system-time", std::to_string(signs),
                     "--local-user", subkey + "!", "--detach-sign"},
                    data);
        EXPECT_EQ(signature.status, 0) << signature.errors;
        return Signed{gpg.exportKey(dave, false), signature.output};
    };
    const Signed revoked = [&] {
        const Gpg gpg;
        const std::string erin = gpg.generate("Erin <erin@example.org>", "ed25519", "");
        gpg.run({"--passphrase", "", "--quick-add-key", erin, "ed25519", "sign", "never"});
        const std::string subkey = fingerprintOf(gpg, erin, "sub");
        const Outcome signature =
            gpg.run({"--passphrase", "", "--local-user", subkey + "!", "--detach-sign"}, data);
        // gpg leaves a revocation of every key it makes, its armor line guarded by a colon.
        std::string revocation =
            readFile(gpg.folder().path() / "openpgp-revocs.d" / (erin + ".rev"));
        revocation.replace(revocation.find(":-----BEGIN"), 1, "");
        gpg.import(revocation);
        return Signed{gpg.exportKey(erin, false), signature.output};
    }();
    const struct {
        const char* what;
        Signed made;
    } cases[] = {
        {"revoked", revoked},
        {"expired since", expiring(now - 10 * kDay, now - 10 * kDay + 60)},
    };
    for (const auto& [what, made] : cases) {
        const KeyDB db = importKeys(made.key);
        ASSERT_TRUE(db) << what;
        const Verdicts verdicts = decoded(made.signature, db.get(), &data);
        ASSERT_EQ(verdicts.all.size(), 1u) << what;
        const GpgVerdict gpg = gpgVerdict(made.key, made.signature, &data);
        EXPECT_EQ(wordOf(verdicts.all[0]), gpg.word) << what;
        EXPECT_EQ(verdicts.all[0].revoked, std::string(what) == "revoked") << what;
        EXPECT_EQ(verdicts.all[0].expired, std::string(what) != "revoked") << what;
        // The key keeps the name that it signed while it was valid.
        EXPECT_NE(verdicts.all[0].name, "") << what;
    }
}

TEST(Signers, AreNamedOnlyByTheUserIDsThatTheirKeySigned)
{
    const Cast& c = cast();
    const std::string boss = "Boss <boss@corp.example>";
    const Gpg gpg;
    for (const std::string& who : {c.alice, c.mallory})
        gpg.import(c.gpg.exportKey(who, true, ""));
    auto binary = [&](const std::string& keyText) { return c.made({"--dearmor"}, keyText); };
    auto keyText = [](const std::vector<Packet>& packets) {
        return armored(joined(packets), "PUBLIC KEY BLOCK");
    };
    // Drops or changes the signatures that follow the user ID "Boss".
    auto bossSignatures = [&](const std::string& key, const std::function<bool(Packet&)>& keep) {
        std::vector<Packet> packets = packetsOf(binary(key));
        bool underBoss = false;
        std::vector<Packet> kept;
        for (Packet& packet : packets) {
            if (packet.tag != kTagSignature)
                underBoss = packet.tag == kTagUserID && packet.body == boss;
            if (!underBoss || packet.tag != kTagSignature || keep(packet))
                kept.push_back(packet);
        }
        return keyText(kept);
    };

    // Appended by anybody: a user ID packet with no signature at all.
    const std::string appended = [&] {
        std::vector<Packet> packets = packetsOf(binary(c.alicePublic));
        const auto subkey = std::ranges::find(packets, kTagPublicSubkey, &Packet::tag);
        packets.insert(subkey, Packet{kTagUserID, packetOf(kTagUserID, boss), boss});
        return keyText(packets);
    }();
    // Each step an hour after the last and in the past, so that every signature is older than the
    // one that takes it back, and none is made in the future of the library's clock.
    long hoursAgo = 3;
    auto at = [&] { return sinceNow(-3600 * hoursAgo--); };
    gpg.run({"--passphrase", "", "--faked-system-time", at(), "--quick-add-uid", c.alice, boss});
    const std::string selfSigned = gpg.exportKey(c.alice, false);
    const std::string broken = bossSignatures(selfSigned, [](Packet& packet) {
        Signature signature = Signature::of(packet.body);
        signature.damage();
        packet.body = signature.body();
        packet.bytes = packetOf(kTagSignature, packet.body);
        return true;
    });
    gpg.run({"--passphrase", "", "--faked-system-time", at(), "--local-user", c.mallory,
             "--quick-sign-key", c.alice, boss});
    const std::string aliceID = keyIDBytesOfFingerprint(c.alice);
    const std::string thirdPartyOnly =
        bossSignatures(gpg.exportKey(c.alice, false), [&](Packet& p) {
            const Signature signature = Signature::of(p.body);
            for (const auto* area : {&signature.hashed, &signature.unhashed})
                for (const Subpacket& subpacket : *area)
                    if ((subpacket.type & 0x7F) == kSubpacketIssuer && subpacket.data == aliceID)
                        return false;
            return true;
        });
    gpg.run({"--passphrase", "", "--faked-system-time", at(), "--quick-revoke-uid", c.alice, boss});
    const std::string revoked = gpg.exportKey(c.alice, false);

    const struct {
        const char* what;
        const std::string& key;
    } cases[] = {
        {"without a signature", appended},
        {"with a broken self-signature", broken},
        {"certified only by another key", thirdPartyOnly},
        {"with its self-signature revoked", revoked},
    };
    const std::vector<std::string> alicesOwn = {"Alice <alice@example.org>"};
    for (const auto& [what, key] : cases) {
        const KeyDB db = importKeys(key);
        ASSERT_TRUE(db) << what;
        const Names names = namesOf(db.get());
        EXPECT_EQ(names.userIDs, alicesOwn) << what;
        EXPECT_EQ(names.primary, alicesOwn[0]) << what;
        EXPECT_EQ(gpgUserIDs(key), alicesOwn) << what;
    }

    // The user ID that Alice signed herself names her, until a later copy of her key revokes it.
    const KeyDB db = importKeys(selfSigned);
    EXPECT_EQ(namesOf(db.get()).userIDs, (std::vector<std::string>{alicesOwn[0], boss}));
    EXPECT_EQ(gpgUserIDs(selfSigned), (std::vector<std::string>{alicesOwn[0], boss}));
    const KeyDB later = importKeys(revoked);
    ASSERT_EQ(VYRCopyKeys(VYRPeekKeyDBRootKeySet(later.get()), db.get(), nullptr), kVYRError_NoErr);
    EXPECT_EQ(namesOf(db.get()).userIDs, alicesOwn);
    EXPECT_EQ(gpgUserIDs(selfSigned + revoked), alicesOwn);
}
