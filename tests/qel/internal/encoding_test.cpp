// Encoding and decoding data with managed keys, against the test key server, with gpg as a peer.

#include "qel/internal/KMSManager.h"
#include "qel/internal/VYRsdkUtil.h"

#include "tests/qel/internal/keySession.h"
#include "tests/qel/internal/testKeys.h"
#include "tests/support/files.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

using Bytes = std::vector<unsigned char>;
using KeyDB = VYR::Owned<VYRKeyDB, VYRFreeKeyDB>;

// The view carries its own length, so zero bytes inside the text are kept. A plain literal, as
// used in this document, still ends at its first zero byte when it turns into a view.
Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}
// Copies the bytes, so the result stays as it was when the Data changes later. The MSD test relies
// on this: it takes a copy of the sealed bytes and compares it with the MSD after a failed decode.
Bytes bytesOf(const Data& data)
{
    return Bytes(data.peekData(), data.peekData() + data.getSize());
}
// The size is passed along with the pointer because decoded data need not end in a zero byte and
// may contain some.
std::string textOf(const Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.peekData()), data.getSize());
}

// The first letter matters to the signature test, which flips one bit of it, and the final newline
// is part of what must come back byte for byte.
const Bytes kDocument = bytesOf("Quarterly figures, for the board's eyes only.\n");

/// A session with two server-made MAKs.
struct Keys {
    Keys() : alice(session.kms().createMAK("alice")), bob(session.kms().createMAK("bob")) {}

    KMSManager kms() { return session.kms(); }

    // Takes ownership of the raw pointer that encodeData returns. Options that are refused come
    // out as an exception, while a failure during the encoding itself, such as a signer without a
    // secret key, comes back as the status of an entry, so callers check getStatus() before they
    // use the data.
    std::unique_ptr<EncodeResult> encode(const EncodeOptions& options, const Bytes& data)
    {
        return std::unique_ptr<EncodeResult>(kms().encodeData(options, data.data(), data.size()));
    }

    // Takes a Data, so the output of an encode can be passed straight in. Tests that decode plain
    // bytes or a mail string call decodeData on the manager themselves.
    std::unique_ptr<DecodeResult> decode(const DecodeOptions& options, const Data& data)
    {
        return std::unique_ptr<DecodeResult>(
            kms().decodeData(options, data.peekData(), data.getSize()));
    }

    // Must stay declared before the MAKs. Members are built in the order of declaration, so the
    // session exists when the constructor asks it for alice and bob, and it is destroyed after
    // both of them.
    Session session;
    std::unique_ptr<MAK> alice;
    std::unique_ptr<MAK> bob;
};

/// The only entry of a result.
template <class Result>
auto& onlyEntry(const Result& result)
{
    // A wrong count is recorded as a failure but does not stop the test, since a function that
    // returns a value cannot use ASSERT. Two entries therefore fail the test and still give the
    // first one.
    EXPECT_EQ(result.size(), 1u);
    // Without this, at(0) would be asked for an entry that does not exist. The exception ends the
    // test at once instead.
    if (result.empty())
        throw std::runtime_error("no entry");
    // The entry belongs to the result, so the result must outlive the reference. Calls that pass a
    // temporary result, as in onlyEntry(*keys.encode(...)).data, are good only until the end of
    // that full expression.
    return *result.at(0);
}

/// The session-key packets of an encrypted message, which a job without keys reports, and the
/// session key, which a job with the key pair reports.
struct Packets {
    Packets(const Data& message, VYRKeyDB* keys)
    {
        // The pass without keys goes first. record() fills esks only while it is empty, so what
        // this pass stores is not replaced if the second pass reports packets again.
        run(message, nullptr);
        run(message, keys);
    }

    // The result of VYRDecode is dropped on purpose: a pass without keys cannot open the message,
    // yet its events are what is wanted. Whoever builds a Packets has to check that the vectors it
    // needs were filled.
    void run(const Data& message, VYRKeyDB* keys)
    {
        VYRContext* context = sharedContext();
        // Starts as null so that the call that frees it gets a defined value even when the job
        // ends before it allocates any output.
        void* output = nullptr;
        size_t size = 0;
        VYRDecode(context, VYROInputBuffer(context, message.peekData(), message.getSize()),
                  VYROAllocatedOutputBuffer(context, &output, static_cast<size_t>(-1), &size),
                  keys ? VYROKeyDBRef(context, keys) : VYRONullOption(context),
                  VYROEventHandler(context, &record, this), VYROLastOption(context));
        VYRFreeData(output);
    }

    // Static, so that it can serve as a plain C callback. The object comes back through userValue,
    // which run() sets to this. The bytes are copied into the vectors during the call, and
    // returning no error lets the job go on.
    static int32_t record(VYRContext*, VYREvent* event, void* userValue)
    {
        auto& packets = *static_cast<Packets*>(userValue);
        if (event->type == kVYREventType_Passphrase && packets.esks.empty()) {
            const auto& data = event->data.passphrase;
            packets.esks.assign(data.encryptedSessionKeys,
                                data.encryptedSessionKeys + data.encryptedSessionKeysLength);
        }
        if (event->type == kVYREventType_Decryption) {
            const auto& data = event->data.decryption;
            packets.sessionKey.assign(data.sessionKey, data.sessionKey + data.sessionKeyLength);
        }
        return kVYRError_NoErr;
    }

    Bytes esks;
    Bytes sessionKey;
};

} // namespace

TEST(EncodeData, SignedAndEncryptedToTwoMAKsOpensForEachAloneAndForGpg)
{
    Keys keys;
    EncodeOptions options;
    // Alice is both signer and recipient and Bob is a recipient only, so the two readers below
    // differ in whether they hold the signer's secret key.
    options.setSignatureCreationMAK(*keys.alice);
    options.addEncryptionMAK(*keys.alice);
    options.addEncryptionMAK(*keys.bob);
    options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_Armored);
    const auto encoded = keys.encode(options, kDocument);
    const EncodeEntry& entry = onlyEntry(*encoded);
    ASSERT_EQ(entry.getStatus(), 0);
    EXPECT_TRUE(entry.wasEncrypted());
    EXPECT_TRUE(entry.wasSigned());
    EXPECT_EQ(entry.getEncodingFormat(), kVYRqelEncodeOutputFormat_Armored);
    EXPECT_EQ(entry.recipientMAKs.size(), 2u);
    EXPECT_EQ(entry.peekSignatureMAK()->getUUID(), keys.alice->getUUID());
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the armor header, not merely that it contains it.
    EXPECT_EQ(textOf(entry.data).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);

    // Each reader gets options with just its own decryption MAK, so a success shows that this one
    // key is enough. The entry must still list both recipients' key IDs, and must name the reader
    // as the one that opened it.
    for (MAK* reader : {keys.alice.get(), keys.bob.get()}) {
        SCOPED_TRACE(reader->getName());
        DecodeOptions decode;
        decode.addDecryptionMAK(*reader);
        decode.addSignatureVerificationMAK(*keys.alice);
        // The signer is found among the verification keys only after a first report without
        // it; nothing beneath may complain of the missing key meanwhile.
        std::unique_ptr<DecodeResult> decoded;
        EXPECT_EQ(printedBy([&] { decoded = keys.decode(decode, entry.data); }), "");
        DecodeEntry& opened = onlyEntry(*decoded);
        EXPECT_EQ(bytesOf(opened.data), kDocument);
        EXPECT_TRUE(opened.wasEncrypted());
        EXPECT_EQ(opened.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
        EXPECT_EQ(opened.peekDecryptionMAK()->getUUID(), reader->getUUID());
        EXPECT_TRUE(VYRsdkUtil::checkSameKeyIDs(opened.getDecryptionKeyID(), reader->getKeyID()));
        EXPECT_EQ(opened.peekEncryptedKeyIDs()->size(), 2u);
        EXPECT_TRUE(opened.wasSigned());
        EXPECT_EQ(opened.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);
        EXPECT_EQ(opened.peekSignatureVerificationMAK()->getUUID(), keys.alice->getUUID());
        EXPECT_TRUE(VYRsdkUtil::checkSameKeyIDs(opened.getSignatureVerificationKeyID(),
                                                keys.alice->getKeyID()));
    }

    // With no decryption MAK among the options the client has nothing to open the message with, so
    // the server has to recover the session key.
    DecodeOptions keyless;
    keyless.addSignatureVerificationMAK(*keys.alice);
    std::unique_ptr<DecodeResult> byServer;
    EXPECT_EQ(printedBy([&] { byServer = keys.decode(keyless, entry.data); }), "");
    DecodeEntry& served = onlyEntry(*byServer);
    // The session counts requests from its start, so exactly one here also shows that the two
    // local decodes above did not turn to the server.
    EXPECT_EQ(keys.session.count("DecodeESK"), 1u);
    EXPECT_EQ(bytesOf(served.data), kDocument);
    EXPECT_EQ(served.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    ASSERT_NE(served.peekDecryptionMAK(), nullptr);
    EXPECT_EQ(served.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);

    // Gives gpg a home folder of its own, so the keys of whoever runs the tests are neither used
    // nor changed.
    ScratchFolder home;
    // Bob's pair is needed to decrypt and Alice's key to check the signature. That is the least
    // gpg needs to open the message as Bob would.
    const KeyDB bobPair(keys.bob->getKeyPair());
    const KeyDB alicePublic(keys.alice->getKeyDB());
    const std::vector<std::string> gpg = {"gpg",      "--homedir",    home.path().string(),
                                          "--batch",  "--yes",        "--pinentry-mode",
                                          "loopback", "--passphrase", ""};
    // Works on a copy of the common arguments, so each command starts from the same base and
    // nothing piles up between calls.
    auto with = [&](std::vector<std::string> arguments) {
        auto command = gpg;
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    };
    outputOf(with({"--import"}), VYRsdkUtil::exportKeyDB(bobPair.get()));
    outputOf(with({"--import"}),
             VYRsdkUtil::exportKey(VYRsdkUtil::firstKeyInKeyDB(alicePublic.get()), false));
    // The imported keys carry no trust in this new home, hence the trust model. The status lines
    // go to descriptor 2, which keeps them out of the decrypted text, so output can be compared
    // with the document exactly and GOODSIG is looked for in errors.
    const Outcome opened =
        run(with({"--trust-model", "always", "--status-fd", "2", "--decrypt"}), textOf(entry.data));
    ASSERT_EQ(opened.status, 0) << opened.errors;
    EXPECT_EQ(bytesOf(opened.output), kDocument);
    EXPECT_NE(opened.errors.find("[GNUPG:] GOODSIG"), std::string::npos);
}

TEST(EncodeData, OptionsThatCannotGoTogetherAreRefusedBeforeAnythingIsBuilt)
{
    Keys keys;
    // The series and its MEK are made before the cases run because two different keys are needed
    // to build the mixtures. The MEK is the same object in each case, and the cases change only
    // the options.
    const std::unique_ptr<MEKSeries> series(keys.kms().createMEKSeries("series", *keys.alice));
    const std::unique_ptr<MEK> mek(series->createMEK());
    // fill is a plain function pointer, so the lambdas below can capture nothing and get the MAK
    // and the MEK as arguments instead.
    struct Case {
        const char* name;
        void (*fill)(EncodeOptions&, MAK&, MEK&);
        int32_t code;
    };
    // Contradicting or unknown settings give kVYRError_BadParams. The last two cases have codes of
    // their own: a custom usage is a feature that is not available, and the ID of the primary key
    // does not count as that of a subkey, even though it belongs to the same MAK.
    const Case cases[] = {
        {"nothing to do", [](EncodeOptions&, MAK&, MEK&) {}, kVYRError_BadParams},
        {"MAKs and a MEK",
         [](EncodeOptions& o, MAK& m, MEK& k) {
             o.addEncryptionMAK(m);
             o.setEncryptionMEK(k);
         },
         kVYRError_BadParams},
        {"a MEK for mail",
         [](EncodeOptions& o, MAK&, MEK& k) {
             o.setEncryptionMEK(k);
             o.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailAuto);
         },
         kVYRError_BadParams},
        {"a MEK and a signer",
         [](EncodeOptions& o, MAK& m, MEK& k) {
             o.setEncryptionMEK(k);
             o.setSignatureCreationMAK(m);
         },
         kVYRError_BadParams},
        {"a detached signature of encrypted data",
         [](EncodeOptions& o, MAK& m, MEK&) {
             o.setSignatureCreationMAK(m);
             o.addEncryptionMAK(m);
             o.setDetachedSignature(true);
         },
         kVYRError_BadParams},
        {"cipher 4",
         [](EncodeOptions& o, MAK& m, MEK&) {
             o.addEncryptionMAK(m);
             o.setCipherAlgorithm(4);
         },
         kVYRError_BadParams},
        {"a custom usage",
         [](EncodeOptions& o, MAK& m, MEK&) { o.addEncryptionMAKCustomUsage(m, "archive"); },
         kVYRError_FeatureNotAvailable},
        {"the primary key as a recipient subkey",
         [](EncodeOptions& o, MAK& m, MEK&) { o.addEncryptionMAKSubKey(m, m.getKeyID()); },
         kVYRError_SubkeyNotFound},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.name);
        // Fresh options for each case, otherwise the settings of one case would carry over and
        // could cause the refusal of the next.
        EncodeOptions options;
        check.fill(options, *keys.alice, *mek);
        EXPECT_EQ(codeOf([&] { keys.encode(options, kDocument); }), check.code);
    }
    // The cases that set the MEK must be refused before its key data is fetched. A check placed
    // after the fetch would give the same codes but show up in this count.
    EXPECT_EQ(keys.session.count("GetMEKData"), 0u);

    // These formats are not refused with an exception: the encode returns a result without
    // entries. Callers therefore have to test for an empty result before reading the first entry.
    // The int{} gives both values in the list the same type.
    for (const int format : {5, int{kVYRqelEncodeOutputFormat_EmailNone}}) {
        EncodeOptions options;
        options.addEncryptionMAK(*keys.alice);
        options.setEncodeOutputFormat(format);
        EXPECT_TRUE(keys.encode(options, kDocument)->empty());
    }
}

TEST(EncodeData, AMEKWithNulBytesRoundTripsAndAnotherMEKIsRejected)
{
    Keys keys;
    const std::unique_ptr<MEKSeries> series(keys.kms().createMEKSeries("series", *keys.alice));
    // The key starts with a zero byte, so code that took it for a C string would see a length of
    // 0. The other key differs only in its sixth byte, 0x00 against 0x01. Cut at the first zero
    // both would be the same empty key, and the wrong MEK below would open the data.
    const Bytes withNuls = {0x00, 0x41, 0x00, 0x00, 0x42, 0x00};
    const Bytes sameStart = {0x00, 0x41, 0x00, 0x00, 0x42, 0x01};
    const std::unique_ptr<MEK> mek(series->importMEK(withNuls.data(), withNuls.size()));
    const std::unique_ptr<MEK> other(series->importMEK(sameStart.data(), sameStart.size()));

    EncodeOptions options;
    options.setEncryptionMEK(*mek);
    const auto encoded = keys.encode(options, kDocument);
    const EncodeEntry& entry = onlyEntry(*encoded);
    ASSERT_EQ(entry.getStatus(), 0);
    EXPECT_TRUE(entry.wasEncrypted());
    EXPECT_FALSE(entry.wasSigned());

    DecodeOptions decode;
    decode.setDecryptionMEK(*mek);
    const auto decoded = keys.decode(decode, entry.data);
    DecodeEntry& opened = onlyEntry(*decoded);
    EXPECT_EQ(bytesOf(opened.data), kDocument);
    EXPECT_EQ(opened.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    // The options name no cipher, so this is the one that encoding with this MEK picks by itself.
    EXPECT_EQ(opened.getEncryptionCipherAlgorithm(), kVYRCipherAlgorithm_AES256);
    EXPECT_TRUE(opened.wasSymmetricEncrypted());
    EXPECT_EQ(opened.peekDecryptionMEK()->getUUID(), mek->getUUID());

    DecodeOptions wrong;
    wrong.setDecryptionMEK(*other);
    // A wrong MEK makes the decode throw. There is no result with a failed entry to inspect,
    // unlike the refusals by the server in the session-key test.
    EXPECT_EQ(codeOf([&] { keys.decode(wrong, entry.data); }), kVYRError_SymmetricKeyRejected);
}

TEST(DecodeData, OnlyAGoodSignatureOverTheGivenTextIsGood)
{
    Keys keys;
    EncodeOptions detached;
    detached.setSignatureCreationMAK(*keys.alice);
    detached.setDetachedSignature(true);
    const auto signature = keys.encode(detached, kDocument);
    // Refers into the result held by signature, which therefore has to stay alive as long as the
    // cases use it.
    const Data& signatureBytes = onlyEntry(*signature).data;
    ASSERT_EQ(onlyEntry(*signature).getStatus(), 0);
    EncodeOptions inline_;
    inline_.setSignatureCreationMAK(*keys.alice);
    const auto signedMessage = keys.encode(inline_, kDocument);

    // The signature is held by reference and the text by value. verifier tells whether Alice's MAK
    // is among the verification keys, and with it whether the entry can name a signer.
    struct Case {
        const char* name;
        const Data& signature;
        Bytes text;
        bool verifier;
        int status;
    };
    Bytes altered = kDocument;
    // Flips a single bit: 'Q' is 0x51 and becomes 0x71, which is 'q'. The length stays the same,
    // so only the signature can reveal the change.
    altered[0] ^= 0x20;
    const Case cases[] = {
        {"good", signatureBytes, kDocument, true, kVYRqelSignatureStatus_Good},
        {"altered", signatureBytes, altered, true, kVYRqelSignatureStatus_Bad},
        {"unknown signer", signatureBytes, kDocument, false, kVYRqelSignatureStatus_KeyNotFound},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.name);
        DecodeOptions options;
        if (check.verifier)
            options.addSignatureVerificationMAK(*keys.alice);
        options.setDetachedSignatureData(check.signature.peekData(), check.signature.getSize());
        const std::unique_ptr<DecodeResult> result(
            keys.kms().decodeData(options, check.text.data(), check.text.size()));
        const DecodeEntry& entry = onlyEntry(*result);
        EXPECT_TRUE(entry.wasSigned());
        EXPECT_EQ(entry.getSignatureVerificationStatus(), check.status);
        // The signer is named whenever its key was given, also for the altered text. A MAK in the
        // entry thus says who the signature claims to be from, not that it is good; the status has
        // to be read as well.
        EXPECT_EQ(entry.peekSignatureVerificationMAK() != nullptr, check.verifier);
        EXPECT_TRUE(
            VYRsdkUtil::checkSameKeyIDs(entry.getSignatureVerificationKeyID(),
                                        check.verifier ? keys.alice->getKeyID() : VYRKeyID{}));
    }

    // A message signed inline carries its own text, and its signature is good for that text.
    // Passed as a detached signature it must not vouch for the document given beside it, although
    // here the two texts are equal.
    DecodeOptions asDetached;
    asDetached.addSignatureVerificationMAK(*keys.alice);
    const Data& message = onlyEntry(*signedMessage).data;
    asDetached.setDetachedSignatureData(message.peekData(), message.getSize());
    const int32_t code = codeOf([&] {
        const std::unique_ptr<DecodeResult> result(
            keys.kms().decodeData(asDetached, kDocument.data(), kDocument.size()));
        // Runs only if the decode returns instead of throwing. It then shows whether any entry was
        // reported as good, which is worse than a wrong error code.
        for (size_t index = 0; index < result->size(); ++index)
            EXPECT_NE(result->at(index)->getSignatureVerificationStatus(),
                      kVYRqelSignatureStatus_Good);
    });
    EXPECT_EQ(code, kVYRError_CorruptData);
}

TEST(DecodeData, MSDsAreEncodedInPlaceAndKeptWhenNothingOpens)
{
    Keys keys;
    const std::unique_ptr<MSD> msd(
        keys.kms().importMSD("doc", *keys.alice, kDocument.data(), kDocument.size()));
    DecodeOptions decode;
    decode.addDecryptionMAK(*keys.alice);
    // The MSD still holds plain text, so there is nothing to decode. The call must throw and leave
    // the text as it was.
    EXPECT_EQ(codeOf([&] { keys.kms().decodeMSD(decode, *msd); }), kVYRError_CorruptData);
    EXPECT_EQ(bytesOf(*msd->peekData()), kDocument);

    const TestKey own = makeKey("Carol <carol@example.com>");
    // Only the public half is imported, so the client can encrypt to this MAK but cannot decrypt
    // with it until unlock() gets the secret key further down.
    const std::unique_ptr<MAK> carol(keys.kms().importMAK("carol", publicOnly(own.key).key));
    EncodeOptions encode;
    encode.addEncryptionMAK(*carol);
    keys.kms().encodeMSD(encode, *msd);
    // A copy, because the next calls work on the same MSD and the test has to tell whether they
    // changed it.
    const Bytes sealed = bytesOf(*msd->peekData());
    EXPECT_NE(sealed, kDocument);

    // Alice's key does not fit data sealed for Carol. The failed decode must keep the ciphertext,
    // since the MSD holds it in place and losing it would lose the document.
    EXPECT_EQ(codeOf([&] { keys.kms().decodeMSD(decode, *msd); }), kVYRError_NoDecryptionKey);
    EXPECT_EQ(bytesOf(*msd->peekData()), sealed);
    carol->unlock(nullptr, own.key);
    DecodeOptions byCarol;
    byCarol.addDecryptionMAK(*carol);
    keys.kms().decodeMSD(byCarol, *msd);
    EXPECT_EQ(bytesOf(*msd->peekData()), kDocument);

    EncodeOptions detached;
    detached.setSignatureCreationMAK(*keys.alice);
    detached.setDetachedSignature(true);
    // A detached signature does not contain the text it signs, so storing it in place of the data
    // would destroy the document. The combination is refused and the text remains.
    EXPECT_EQ(codeOf([&] { keys.kms().encodeMSD(detached, *msd); }), kVYRError_BadParams);
    EXPECT_EQ(bytesOf(*msd->peekData()), kDocument);

    // A signer whose secret key the client does not hold fails the encode itself: the MSD keeps
    // its data and the failure is thrown, never passed off as encrypted data.
    const std::unique_ptr<MAK> locked(keys.kms().importMAK("locked", publicOnly(own.key).key));
    EncodeOptions failing;
    failing.addEncryptionMAK(*keys.alice);
    failing.setSignatureCreationMAK(*locked);
    const auto failed = keys.encode(failing, kDocument);
    // encodeData reports this failure as the status of its entry, while encodeMSD has no entry to
    // return and throws. Both have to give the same code, and the assertion on the status makes
    // sure that the codes compared stand for a real failure.
    const int32_t status = onlyEntry(*failed).getStatus();
    ASSERT_NE(status, kVYRError_NoErr);
    EXPECT_EQ(codeOf([&] { keys.kms().encodeMSD(failing, *msd); }), status);
    EXPECT_EQ(bytesOf(*msd->peekData()), kDocument);
}

TEST(DecodeData, UnknownInputFormatsDecodeNothing)
{
    Keys keys;
    // Values that name no input format give a result without entries, not an exception, just as
    // unknown output formats do when encoding.
    for (int format : {3, -1}) {
        DecodeOptions options;
        options.setDecodeInputFormat(format);
        EXPECT_TRUE(keys.decode(options, Data(kDocument.data(), kDocument.size()))->empty());
    }
    // An entry that no decode has filled reports that nothing was decrypted. Asking it for the
    // subkey ID or the MEK throws, so callers should look at the status first.
    const DecodeEntry fresh;
    EXPECT_EQ(fresh.getDecryptionStatus(), kVYRqelDecryptionStatus_NotDecrypted);
    EXPECT_EQ(codeOf([&] { fresh.getDecryptionSubkeyID(); }), kVYRError_BadParams);
    EXPECT_EQ(codeOf([&] { fresh.peekDecryptionMEK(); }), kVYRError_BadParams);
}

TEST(DecodeData, SessionKeysOpenLocallyOrOnTheServerAndRefusalsAreStatuses)
{
    Keys keys;
    const TestKey own = makeKey("Carol <carol@example.com>");
    // The server has no secret key for this MAK, because just the public half was imported.
    // Packets made for it are the ones the server cannot open below.
    const std::unique_ptr<MAK> clientOnly(keys.kms().importMAK("carol", publicOnly(own.key).key));
    EncodeOptions toBob;
    toBob.addEncryptionMAK(*keys.bob);
    const auto forBob = keys.encode(toBob, kDocument);
    const KeyDB bobPair(keys.bob->getKeyPair());
    // Bob's pair recovers the session key outside the code under test, which gives an independent
    // value to compare the decoded results with.
    const Packets bob(onlyEntry(*forBob).data, bobPair.get());
    ASSERT_FALSE(bob.esks.empty());
    ASSERT_FALSE(bob.sessionKey.empty());
    EncodeOptions toCarol;
    toCarol.addEncryptionMAK(*clientOnly);
    const auto forCarol = keys.encode(toCarol, kDocument);
    const Packets carol(onlyEntry(*forCarol).data, own.db.get());
    ASSERT_FALSE(carol.esks.empty());

    // The input here is the session-key packets alone, without the encrypted message. What a
    // successful decode puts into the entry's data is the session key, not a document.
    auto decode = [&](const Bytes& esks, auto&& fill) {
        DecodeOptions options;
        options.setDecodeInputFormat(kVYRqelDecodeInputFormat_ESK);
        fill(options);
        return std::unique_ptr<DecodeResult>(
            keys.kms().decodeData(options, esks.data(), esks.size()));
    };

    const auto onServer = decode(bob.esks, [](DecodeOptions& o) { o.setDecryptOnServer(true); });
    const DecodeEntry& served = onlyEntry(*onServer);
    EXPECT_EQ(served.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_TRUE(served.wasEncrypted());
    EXPECT_EQ(bytesOf(served.data), bob.sessionKey);
    EXPECT_EQ(served.peekDecryptionMAK()->getUUID(), keys.bob->getUUID());
    EXPECT_EQ(keys.session.count("DecodeESK"), 1u);
    // No MAK was given, so the request names no key and the server has to find the fitting one
    // itself. The entry still tells that it was Bob's.
    EXPECT_EQ(keys.session.lastRequest().find("<keyid>"), std::string::npos);

    // Bob's key opens the packets on the client. The count of 2 after the next decode confirms it:
    // one request from the first decode, one from the next, none from this one.
    const auto local = decode(bob.esks, [&](DecodeOptions& o) { o.addDecryptionMAK(*keys.bob); });
    EXPECT_EQ(onlyEntry(*local).getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_EQ(bytesOf(*onlyEntry(*local).peekData()), bob.sessionKey);

    // No local key opens them: the server does, and its entry is the only one.
    const auto fallBack =
        decode(bob.esks, [&](DecodeOptions& o) { o.addDecryptionMAK(*keys.alice); });
    EXPECT_EQ(onlyEntry(*fallBack).getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_EQ(keys.session.count("DecodeESK"), 2u);
    // The key given by the caller is sent along even though it does not fit. The server opens the
    // packets with another key nevertheless.
    EXPECT_NE(keys.session.lastRequest().find(VYRsdkUtil::getKeyIDString(keys.alice->getKeyID())),
              std::string::npos);

    // A refusal by the server is an ordinary outcome, reported in the entry's status and not
    // thrown. Data that is no packet at all ends the same way, except that its entry does not
    // count as encrypted.
    const auto refused = decode(carol.esks, [](DecodeOptions& o) { o.setDecryptOnServer(true); });
    EXPECT_EQ(onlyEntry(*refused).getDecryptionStatus(), kVYRqelDecryptionStatus_NotDecrypted);
    const Bytes junk = bytesOf("not a packet");
    const auto unreadable = decode(junk, [](DecodeOptions& o) { o.setDecryptOnServer(true); });
    EXPECT_FALSE(onlyEntry(*unreadable).wasEncrypted());
    EXPECT_EQ(onlyEntry(*unreadable).getDecryptionStatus(), kVYRqelDecryptionStatus_NotDecrypted);

    // A run too long for the wire's 32-bit length is refused, never cut, before a byte is read.
    const size_t requests = keys.session.count("DecodeESK");
    DecodeOptions onServerOnly;
    onServerOnly.setDecodeInputFormat(kVYRqelDecodeInputFormat_ESK);
    onServerOnly.setDecryptOnServer(true);
    // The length claimed is 2147483648, one more than a signed 32-bit number can hold. The buffer
    // is far shorter than that, so the size has to be checked before any data is touched.
    EXPECT_EQ(codeOf([&] { keys.kms().decodeData(onServerOnly, bob.esks.data(), 0x80000000ul); }),
              kVYRError_BadParams);
    EXPECT_EQ(keys.session.count("DecodeESK"), requests);
}

namespace {

/// A mail whose parts are the texts given, each made a part of its own.
std::string mailOf(const std::vector<std::pair<std::string, std::string>>& parts)
{
    // Lines end in CRLF as mail requires, and an empty line closes the headers. Each part follows
    // a --b1 line and has its own header and empty line, and --b1-- ends the mail. A body must not
    // contain a line that starts with --b1, or it would be split there.
    std::string mail =
        "From: alice@example.com\r\nTo: bob@example.com\r\nSubject: figures\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    for (const auto& [type, body] : parts)
        mail.append("--b1\r\nContent-Type: ")
            .append(type)
            .append("\r\n\r\n")
            .append(body)
            .append("\r\n");
    return mail + "--b1--\r\n";
}

} // namespace

TEST(DecodeEmail, EveryProtectedPartOfAMailIsOpenedAndTheWorstFindingStands)
{
    Keys keys;
    const TestKey own = makeKey("Carol <carol@example.com>");
    const std::unique_ptr<MAK> carol(keys.kms().importMAK("carol", publicOnly(own.key).key));
    // Signs as well as encrypts, so one part exercises both the decryption and the signature
    // status of the mail's entry.
    auto armored = [&](MAK& recipient, const std::string& text) {
        EncodeOptions options;
        options.addEncryptionMAK(recipient);
        options.setSignatureCreationMAK(*keys.alice);
        options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_Armored);
        return textOf(onlyEntry(*keys.encode(options, bytesOf(text))).data);
    };
    // The annotation is a plain int so that a value outside the known range can be passed too.
    auto decode = [&](const std::string& mail, int annotation) {
        DecodeOptions options;
        options.setDecodeInputFormat(kVYRqelDecodeInputFormat_Email);
        options.setAnnotationType(annotation);
        options.addDecryptionMAK(*keys.bob);
        options.addSignatureVerificationMAK(*keys.alice);
        return std::unique_ptr<DecodeResult>(keys.kms().decodeData(
            options, reinterpret_cast<const unsigned char*>(mail.data()), mail.size()));
    };

    const std::string both = mailOf({{"text/plain", armored(*keys.bob, "The body.")},
                                     {"text/plain", armored(*keys.bob, "The attachment.")}});
    const auto opened = decode(both, kVYRqelAnnotationType_None);
    // The mail gives one entry, however many protected parts it has. Its data is the mail with
    // both texts opened in place, and no armor may be left over.
    const DecodeEntry& entry = onlyEntry(*opened);
    EXPECT_TRUE(entry.wasEncrypted());
    EXPECT_EQ(entry.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_TRUE(entry.wasSigned());
    EXPECT_EQ(entry.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);
    const std::string text = textOf(entry.data);
    EXPECT_NE(text.find("The body."), std::string::npos);
    EXPECT_NE(text.find("The attachment."), std::string::npos);
    EXPECT_EQ(text.find("BEGIN PGP MESSAGE"), std::string::npos);

    // A part whose ciphertext was altered (and its armor checksum dropped, which is optional),
    // beside one that opens, fails the whole mail.
    std::string altered = armored(*keys.bob, "The attachment.");
    const size_t checksum = altered.find("\n=");
    // Erases from the equals sign up to and including the line's end. With the line break before
    // it at 100 and the next one at 106, it removes 6 characters, 101 to 106. If the checksum
    // stayed, it would no longer match the altered text.
    altered.erase(checksum + 1, altered.find('\n', checksum + 1) - checksum);
    // Looks from the middle onwards for a capital letter and swaps it for another one. The armor
    // stays well formed and no line break is hit, so the damage is in the encrypted data. An 'A'
    // becomes 'B' and any other letter becomes 'A', so the character does change.
    size_t middle = altered.size() / 2;
    while (altered[middle] < 'A' || altered[middle] > 'Z')
        ++middle;
    altered[middle] = altered[middle] == 'A' ? 'B' : 'A';
    const auto tampered =
        decode(mailOf({{"text/plain", armored(*keys.bob, "The body.")}, {"text/plain", altered}}),
               kVYRqelAnnotationType_None);
    EXPECT_EQ(onlyEntry(*tampered).getDecryptionStatus(), kVYRqelDecryptionStatus_Failed)
        << textOf(onlyEntry(*tampered).data);
    // The part that opened is still delivered, so the text alone does not tell that something
    // failed. Callers must look at the status.
    EXPECT_NE(textOf(onlyEntry(*tampered).data).find("The body."), std::string::npos);

    const std::string mixed = mailOf({{"text/plain", armored(*keys.bob, "The body.")},
                                      {"text/plain", armored(*carol, "Not for bob.")}});
    const auto half = decode(mixed, kVYRqelAnnotationType_Full);
    // Bob cannot open the part for Carol, so the mail as a whole must not count as decrypted,
    // although his own part is readable in it.
    EXPECT_NE(onlyEntry(*half).getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_NE(textOf(onlyEntry(*half).data).find("The body."), std::string::npos);

    // A mail without protected parts gives no entry at all, so an empty result means that there
    // was nothing to do. An unknown annotation type, in contrast, is refused with an exception.
    EXPECT_TRUE(decode(mailOf({{"text/plain", "Nothing protected."}}), 1)->empty());
    EXPECT_EQ(codeOf([&] { decode(both, 4); }), kVYRError_BadParams);
}

namespace {

/// Text that gpg signs with a MAK's key pair, in a home of its own: clear-signed, or with
/// `how` such as an armored signed message.
std::string signedBy(MAK& signer, const std::string& text,
                     const std::vector<std::string>& how = {"--clearsign"})
{
    // A home for this one call, so the signer's key is the only one imported and gpg has no other
    // to sign with.
    const ScratchFolder home;
    const std::vector<std::string> gpg = {"gpg",      "--homedir",    home.path().string(),
                                          "--batch",  "--yes",        "--pinentry-mode",
                                          "loopback", "--passphrase", ""};
    auto with = [&](std::vector<std::string> arguments) {
        auto command = gpg;
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    };
    const KeyDB pair(signer.getKeyPair());
    outputOf(with({"--import"}), VYRsdkUtil::exportKeyDB(pair.get()));
    const std::string signedText = outputOf(with(how), text);
    // gpg leaves an agent running for each home folder. It is stopped while the folder still
    // exists, because the folder goes away when this function returns. The outcome is ignored, as
    // the signed text is already complete.
    run({"gpgconf", "--homedir", home.path().string(), "--kill", "gpg-agent"});
    // gpg writes bare line feeds here while the mail needs CRLF, so a\nb\n becomes a\r\nb\r\n.
    // This does not spoil a clear signature, which is computed over lines ending in CRLF anyway.
    // Text that already had CRLF would get a second carriage return.
    std::string withCRLF;
    for (const char c : signedText) {
        if (c == '\n')
            withCRLF += '\r';
        withCRLF += c;
    }
    return withCRLF;
}

} // namespace

TEST(DecodeEmail, TheEntryNamesTheSignerAndKeysOfItsWorstFindingAndNoOther)
{
    Keys keys;
    const TestKey own = makeKey("Carol <carol@example.com>");
    const std::unique_ptr<MAK> carol(keys.kms().importMAK("carol", publicOnly(own.key).key));
    auto decode = [&](const std::string& mail) {
        DecodeOptions options;
        options.setDecodeInputFormat(kVYRqelDecodeInputFormat_Email);
        options.setAnnotationType(kVYRqelAnnotationType_None);
        options.addDecryptionMAK(*keys.bob);
        // Both signers' keys are given, so the outcome depends on the signatures themselves and
        // not on a missing key.
        options.addSignatureVerificationMAK(*keys.alice);
        options.addSignatureVerificationMAK(*keys.bob);
        return std::unique_ptr<DecodeResult>(keys.kms().decodeData(
            options, reinterpret_cast<const unsigned char*>(mail.data()), mail.size()));
    };
    auto sealedFor = [&](MAK& recipient, const std::string& text) {
        EncodeOptions options;
        options.addEncryptionMAK(recipient);
        options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_Armored);
        return textOf(onlyEntry(*keys.encode(options, bytesOf(text))).data);
    };

    // An altered block by Alice beside a good one by Bob, in either order: the bad signature
    // is Alice's, and so are the signer and key IDs.
    std::string altered = signedBy(*keys.alice, "Pay the invoice.\n");
    // Replaces three letters by three others after signing, so the block keeps its shape and
    // length and just the signature no longer fits.
    altered.replace(altered.find("Pay"), 3, "Hid");
    const std::string good = signedBy(*keys.bob, "Lunch at noon.\n");
    // Trying both orders rules out that the entry simply reports the first or the last part it
    // met.
    for (const bool aliceFirst : {true, false}) {
        SCOPED_TRACE(aliceFirst);
        const auto result =
            decode(aliceFirst ? mailOf({{"text/plain", altered}, {"text/plain", good}})
                              : mailOf({{"text/plain", good}, {"text/plain", altered}}));
        const DecodeEntry& entry = onlyEntry(*result);
        EXPECT_EQ(entry.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Bad);
        ASSERT_NE(entry.peekSignatureVerificationMAK(), nullptr);
        EXPECT_EQ(entry.peekSignatureVerificationMAK()->getUUID(), keys.alice->getUUID());
        EXPECT_TRUE(VYRsdkUtil::checkSameKeyIDs(entry.getSignatureVerificationKeyID(),
                                                keys.alice->getKeyID()));
    }

    // A part that Bob opens beside one for Carol: the entry is Carol's part's, with no MAK.
    const auto half = decode(mailOf({{"text/plain", sealedFor(*keys.bob, "For Bob.")},
                                     {"text/plain", sealedFor(*carol, "For Carol.")}}));
    const DecodeEntry& halfEntry = onlyEntry(*half);
    EXPECT_TRUE(halfEntry.wasEncrypted());
    EXPECT_NE(halfEntry.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    // Bob's MAK did open the other part, but naming it here would suggest that it opened the one
    // the status is about. The key ID is left unset for the same reason.
    EXPECT_EQ(halfEntry.peekDecryptionMAK(), nullptr);
    EXPECT_TRUE(VYRsdkUtil::checkSameKeyIDs(halfEntry.getDecryptionKeyID(), VYRKeyID{}));
}

TEST(DecodeEmail, APartThatFailsOutsideEncryptionLeavesTheDecryptionStatusAlone)
{
    Keys keys;
    auto decode = [&](const std::string& mail) {
        DecodeOptions options;
        options.setDecodeInputFormat(kVYRqelDecodeInputFormat_Email);
        options.setAnnotationType(kVYRqelAnnotationType_None);
        options.addDecryptionMAK(*keys.bob);
        options.addSignatureVerificationMAK(*keys.alice);
        return std::unique_ptr<DecodeResult>(keys.kms().decodeData(
            options, reinterpret_cast<const unsigned char*>(mail.data()), mail.size()));
    };
    // A signed message whose compressed data is damaged cannot be read at all.
    std::string damaged = signedBy(*keys.alice, "Signed words.\n", {"--armor", "--sign"});
    // Points just past the empty line that ends the armor headers; 4 is the length of the two
    // CRLFs searched for. signedBy() has already turned the line ends into CRLF, so the search
    // finds them.
    const size_t body = damaged.find("\r\n\r\n") + 4;
    // Four armor characters hold three bytes, so the character at offset 20 starts the sixth group
    // and changes the byte at offset 15. That lies beyond the first bytes of the message, inside
    // its compressed data.
    damaged[body + 20] = damaged[body + 20] == 'A' ? 'B' : 'A';
    EncodeOptions sealing;
    sealing.addEncryptionMAK(*keys.bob);
    sealing.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_Armored);
    const std::string sealed = textOf(onlyEntry(*keys.encode(sealing, kDocument)).data);

    // first is the part put before the damaged one, and the other two fields are what the entry
    // must say. The damaged part is signed but not encrypted, so the answers follow from first
    // alone: not decrypted beside a signed part, decrypted beside a sealed one.
    const struct {
        const char* name;
        std::string first;
        bool encrypted;
        int status;
    } cases[] = {
        {"signed", signedBy(*keys.alice, "Signed words.\n"), false,
         kVYRqelDecryptionStatus_NotDecrypted},
        {"encrypted", sealed, true, kVYRqelDecryptionStatus_Decrypted},
    };
    for (const auto& [name, first, encrypted, status] : cases) {
        SCOPED_TRACE(name);
        const auto result = decode(mailOf({{"text/plain", first}, {"text/plain", damaged}}));
        const DecodeEntry& entry = onlyEntry(*result);
        EXPECT_EQ(entry.wasEncrypted(), encrypted);
        EXPECT_EQ(entry.getDecryptionStatus(), status);
    }
}
