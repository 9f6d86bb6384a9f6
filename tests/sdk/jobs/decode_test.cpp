// Decoding OpenPGP: what gpg writes, the library reads, with the events in their order.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/printed.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Decodes messages written by gpg and checks the result code, the released texts, the signature
// verdicts and the exact order of events. One gpg home, built on first use, holds the shared test
// keys and makes the messages; decode then runs the library with a Recorder as its event handler.
// The Recorder writes each event type as a number into one string, so "1 13 8 9 2" is the whole
// course of a job. It also answers some events by adding options to the running job, such as an
// output buffer, a passphrase or a key database. Its contents are read after the decode returns.
constexpr uint32_t kKinds[] = {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519};
// Indexed by the key kind's own value, not by its position in kKinds, so the order here must
// follow the values of the constants. The empty entry fills index 0.
constexpr const char* kAddresses[] = {"", "rita@example.org", "dora@example.org",
                                      "edna@example.org"};

// The first call builds the keyring and later calls return the same object, so tests share its
// keys and must not count on an empty keyring. Secret keys are imported because gpg signs with
// them.
const Gpg& peer()
{
    static const Gpg* gpg = [] {
        auto* made = new Gpg;
        for (const uint32_t kind : kKinds)
            made->import(exportKeys(sharedKey(kind).key, true));
        made->generate("Stranger <stranger@example.org>", "ed25519", "");
        return made;
    }();
    return *gpg;
}

std::string gpgOutput(std::vector<std::string> arguments, std::string_view input)
{
    // The default passphrase goes in front of the caller's arguments. A test that passes its own
    // --passphrase thus comes later on the command line and wins, as the symmetric messages need.
    // Tests that want binary output call peer().run directly, since --armor is always added here.
    arguments.insert(arguments.begin(), {"--passphrase", "correct horse", "--armor"});
    const Outcome outcome = peer().run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

// Puts signer, creation time, lifetime and hash into one string, so that two reports of the same
// signature can be compared as a whole. A signature that lasts two days and uses hash 9 ends in "
// for 172800 hash 9".
std::string sSignatureText(const VYRSignatureEventData& signature)
{
    char keyID[kVYRKeyIDStringSize];
    VYRGetKeyIDString(&signature.signingKeyID, kVYRKeyIDForm_Full, keyID);
    return std::string(keyID) + " made " + std::to_string(signature.creationTime) + " for " +
           std::to_string(signature.expirationPeriod) + " hash " +
           std::to_string(signature.hashAlgorithm);
}

/// Records the events of a decode and does what a test asks of it on some of them.
struct Recorder {
    std::string events;
    std::vector<std::string> outputs;
    std::vector<size_t> offsets;
    // Owned by the Recorder and freed in its destructor. They are separate heap objects because
    // the job is given the addresses of a block's data and size, which must not move when a later
    // output event makes this vector grow. A Recorder is therefore passed by reference and not
    // copied.
    std::vector<SdkBlock*> blocks;
    std::vector<bool> verified;
    std::vector<bool> signerKnown;
    std::vector<std::string> signatures; ///< what each signature event tells of its signature
    std::vector<std::string> keyIDs;
    std::string sessionKey;
    // Given to the job at the first passphrase event and then cleared, so it answers one request
    // only.
    const char* passphraseOnEvent = nullptr;
    // Added to the job at the first signature event that has no signing key, then cleared. A
    // signer who is still unknown afterwards is not answered again.
    VYRKeyDB* databaseOnMissingSigner = nullptr;
    bool addOutput = true;

    ~Recorder()
    {
        for (SdkBlock* block : blocks)
            delete block;
    }

    // Records the event first and reacts second, so the strings and vectors also hold events whose
    // answer fails. The result of VYRAddJobOptions is returned as the handler's own result, which
    // passes a failure to add an option on to the job.
    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& recorder = *static_cast<Recorder*>(self);
        if (!recorder.events.empty())
            recorder.events += ' ';
        recorder.events += std::to_string(event->type);
        switch (event->type) {
        case kVYREventType_BeginLex:
            recorder.offsets.push_back(event->data.beginLex.sectionOffset);
            break;
        case kVYREventType_Recipients:
            for (uint32_t i = 0; i < event->data.recipients.keyIDCount; ++i) {
                char text[kVYRKeyIDStringSize];
                VYRGetKeyIDString(&event->data.recipients.keyIDs[i], kVYRKeyIDForm_Full, text);
                recorder.keyIDs.push_back(text);
            }
            break;
        case kVYREventType_Decryption:
            // Copies the bytes, so that a test can pass the session key to another decode after
            // this job is over.
            recorder.sessionKey.assign(static_cast<const char*>(static_cast<const void*>(
                                           event->data.decryption.sessionKey)),
                                       event->data.decryption.sessionKeyLength);
            break;
        case kVYREventType_Passphrase:
            if (recorder.passphraseOnEvent) {
                // The exchange empties the field before the option is added. If the passphrase is
                // wrong too, the next request finds null, adds nothing and cannot loop.
                const char* passphrase = std::exchange(recorder.passphraseOnEvent, nullptr);
                return VYRAddJobOptions(event->job, VYROPassphrase(context, passphrase),
                                        VYROLastOption(context));
            }
            break;
        case kVYREventType_Output:
            if (recorder.addOutput) {
                // Each output event gets a new block, which keeps the texts of different sections
                // apart and in order.
                auto* block = recorder.blocks.emplace_back(new SdkBlock);
                return VYRAddJobOptions(
                    event->job,
                    VYROAllocatedOutputBuffer(context, &block->data, SIZE_MAX, &block->size),
                    VYROLastOption(context));
            }
            break;
        case kVYREventType_Signature:
            // The verdict is stored before a missing key is added. When the job then reports the
            // signature again, verified reads {false, true}: first without the key, then with it.
            recorder.verified.push_back(event->data.signature.verified);
            recorder.signatures.push_back(sSignatureText(event->data.signature));
            recorder.signerKnown.push_back(event->data.signature.signingKey != nullptr);
            if (!event->data.signature.signingKey && recorder.databaseOnMissingSigner)
                return VYRAddJobOptions(
                    event->job,
                    VYROKeyDBRef(context, std::exchange(recorder.databaseOnMissingSigner, nullptr)),
                    VYROLastOption(context));
            break;
        }
        return kVYRError_NoErr;
    }

    // Gives one string per output event, so an empty result means that the job never asked where
    // to put any output. Call it after the decode has returned.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const SdkBlock* block : blocks)
            all.push_back(block->str());
        return all;
    }
};

// Passes the extra options between the fixed ones and the closing VYROLastOption. No output option
// is set here: a Recorder adds a buffer when an output event comes, so every released text passes
// through it.
template <class... Options>
int32_t decode(std::string_view input, Recorder& recorder, Options... options)
{
    VYRContext* context = sharedContext();
    return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                     VYROEventHandler(context, Recorder::handle, &recorder), options...,
                     VYROLastOption(context));
}

VYROptionList* keys(const TestKey& key)
{
    return VYROKeyDBRef(sharedContext(), key.db.get());
}

VYROptionList* passphrase(const char* text)
{
    return VYROPassphrase(sharedContext(), text);
}

} // namespace

TEST(DecodeOpenPGP, OpensWhatGpgEncryptsAndSignsWithEveryKind)
{
    for (const uint32_t kind : kKinds) {
        const TestKey& key = sharedKey(kind);
        // The same key signs and receives, so one database both opens the message and checks its
        // signature.
        const std::string message = gpgOutput({"--local-user", kAddresses[kind], "--recipient",
                                               kAddresses[kind], "--sign", "--encrypt"},
                                              "for you\n");
        Recorder recorder;
        EXPECT_EQ(decode(message, recorder, keys(key), passphrase("correct horse")),
                  kVYRError_NoErr)
            << kind;
        // Output, 11, comes before the signature, 12: the text is handed over before the verdict
        // on its signer is known. No passphrase event, 6, appears because the right passphrase was
        // given at the start.
        EXPECT_EQ(recorder.events, "1 13 8 9 23 11 12 14 2") << kind;
        EXPECT_EQ(recorder.texts(), std::vector<std::string>{"for you\n"});
        EXPECT_EQ(recorder.verified, std::vector<bool>{true});
        ASSERT_EQ(recorder.keyIDs.size(), 1u);
    }
}

TEST(DecodeOpenPGP, AsksForAPassphraseAfterTryingTheGivenOnes)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    const std::string message =
        gpgOutput({"--recipient", "edna@example.org", "--encrypt"}, "guarded\n");

    Recorder wrong;
    EXPECT_EQ(decode(message, wrong, keys(key), passphrase("wrong")), kVYRError_BadPassphrase);
    // The wrong passphrase is tried first, then event 6 asks for another. The handler has none to
    // give, so the job fails without an output event.
    EXPECT_EQ(wrong.events, "1 13 8 9 6 3 14 2");
    EXPECT_TRUE(wrong.texts().empty());

    Recorder asked;
    asked.passphraseOnEvent = "correct horse";
    EXPECT_EQ(decode(message, asked, keys(key), passphrase("wrong")), kVYRError_NoErr);
    // Here the handler answers event 6 and the same job carries on to the output, so the caller
    // need not start a second decode.
    EXPECT_EQ(asked.events, "1 13 8 9 6 23 11 14 2");
    EXPECT_EQ(asked.texts(), std::vector<std::string>{"guarded\n"});

    Recorder noKey;
    const KeyDB empty = emptyDB();
    // With no key at all the passphrase event still comes, but the error differs from that of a
    // wrong passphrase. The recipient's key ID is still reported, since it is read from the
    // message and not from the database.
    EXPECT_EQ(decode(message, noKey, VYROKeyDBRef(sharedContext(), empty.get())),
              kVYRError_NoDecryptionKey);
    EXPECT_EQ(noKey.events, "1 13 8 9 6 3 14 2");
    EXPECT_EQ(noKey.keyIDs.size(), 1u);

    // Keys kept to check signers with open no session key.
    Recorder signerOnly;
    // The database that could open the message is given only for signers, and the passphrase is
    // right, so a decode that searched it for decryption keys would succeed here.
    EXPECT_EQ(decode(message, signerOnly, VYROKeyDBRef(sharedContext(), empty.get()),
                     VYROSignerKeyDBRef(sharedContext(), key.db.get()),
                     passphrase("correct horse")),
              kVYRError_NoDecryptionKey);
    EXPECT_TRUE(signerOnly.texts().empty());
}

TEST(DecodeOpenPGP, ReleasesNoPlaintextOfDamagedData)
{
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    // Left binary so that a flipped bit changes message data itself and not a character of the
    // armor.
    const Outcome binary =
        peer().run({"--recipient", "rita@example.org", "--encrypt"}, std::string(4000, 'p'));
    ASSERT_EQ(binary.status, 0);
    // The last offset matters most: with damage three bytes from the end, nearly everything before
    // it is intact, and a reader that released text as it went would already have handed it out.
    for (const size_t at : {binary.output.size() / 2, binary.output.size() - 3}) {
        std::string damaged = binary.output;
        damaged[at] ^= 0x01;
        Recorder recorder;
        // Any error will do, because which one comes depends on what the flipped bit hits.
        EXPECT_NE(decode(damaged, recorder, keys(key), passphrase("correct horse")),
                  kVYRError_NoErr);
        EXPECT_TRUE(recorder.texts().empty()) << at;
        // The spaces keep this a match for the whole number. Output is never the first or last
        // event of a job, so it would have a space on both sides.
        EXPECT_EQ(recorder.events.find(" 11 "), std::string::npos) << recorder.events;
    }
}

TEST(DecodeOpenPGP, PassesTextThroughAroundArmoredBlocks)
{
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    const std::string block =
        gpgOutput({"--recipient", "rita@example.org", "--encrypt"}, "inner\n");
    const std::string input = "Hello,\n\n  " + block + "Bye\n\n";
    VYRContext* context = sharedContext();
    Recorder recorder;
    EXPECT_EQ(decode(input, recorder, keys(key), passphrase("correct horse"),
                     VYRODataIsASCII(context, 1), VYROPassThroughIfUnrecognized(context, 1),
                     VYROOutputLineEndType(context, kVYRLineEnd_CRLF)),
              kVYRError_NoErr);
    EXPECT_EQ(recorder.events, "1 13 8 11 14 13 8 9 23 11 14 13 8 11 14 2");
    // "Hello,\n\n" is 8 bytes, so the second section starts at 8, on the two blanks before the
    // armor. They belong to the block's section and show up in neither text. The last section
    // starts after them and the block, at 8 + 2 + block.size().
    EXPECT_EQ(recorder.offsets, (std::vector<size_t>{0, 8, 8 + 2 + block.size()}));
    // The chosen line end applies to decrypted text as well as to text that is passed through.
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::string>{"Hello,\r\n\r\n", "inner\r\n", "Bye\r\n\r\n"}));

    Recorder plain;
    EXPECT_EQ(decode("just text\n", plain, VYRODataIsASCII(context, 1),
                     VYROPassThroughIfUnrecognized(context, 1)),
              kVYRError_NoErr);
    // Input with no OpenPGP block in it succeeds but opens no section and raises no output event.
    // A caller that wants this text has to take it from its own input.
    EXPECT_EQ(plain.events, "1 2");
    Recorder strict;
    // Without the pass-through option the same text is an error, with the same two events.
    EXPECT_EQ(decode("just text\n", strict), kVYRError_CorruptData);
    EXPECT_EQ(strict.events, "1 2");
}

TEST(DecodeOpenPGP, AnArmoredBlockIsReadWhateverItsChecksumSays)
{
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    const std::string block =
        gpgOutput({"--recipient", "rita@example.org", "--encrypt"}, "inner\n");
    const size_t checksum = block.rfind("\n=") + 2;
    // rfind gives npos when there is no checksum line, and adding 2 wraps around to 1. The
    // comparison adds 2 to npos as well, so it still catches that case.
    ASSERT_NE(checksum, std::string::npos + 2);
    std::string wrongChecksum = block;
    // Swapping between 'A' and 'B' always changes the character and keeps it valid base64, so the
    // checksum is wrong but well formed.
    wrongChecksum[checksum + 1] = wrongChecksum[checksum + 1] == 'A' ? 'B' : 'A';
    std::string damagedBody = block;
    // The body starts 2 after the match, so this is its ninth character, the first of the third
    // group of four. It changes byte 6 of the decoded data, counting from 0, while the armor stays
    // readable.
    const size_t inBody = block.find("\n\n") + 10;
    damagedBody[inBody] = damagedBody[inBody] == 'A' ? 'B' : 'A';

    VYRContext* context = sharedContext();
    Recorder read;
    EXPECT_EQ(decode("Hello,\n" + wrongChecksum, read, keys(key), passphrase("correct horse"),
                     VYRODataIsASCII(context, 1), VYROPassThroughIfUnrecognized(context, 1)),
              kVYRError_NoErr);
    EXPECT_EQ(read.texts(), (std::vector<std::string>{"Hello,\n", "inner\n"}));

    // A damaged block is a damaged section, not text that passes through as it stands.
    Recorder damaged;
    EXPECT_NE(decode("Hello,\n" + damagedBody, damaged, keys(key), passphrase("correct horse"),
                     VYRODataIsASCII(context, 1), VYROPassThroughIfUnrecognized(context, 1)),
              kVYRError_NoErr);
    for (const std::string& text : damaged.texts())
        EXPECT_EQ(text.find("BEGIN PGP"), std::string::npos) << text;
    // The one text is the "Hello,\n" before the block, which its own section had already released.
    EXPECT_EQ(damaged.texts().size(), 1u);
}

TEST(DecodeOpenPGP, VerifiesClearSignedAndDetachedSignatures)
{
    const TestKey& key = sharedKey(kVYRKeyGen_DSAElGamal);
    VYRContext* context = sharedContext();
    const std::string clearSigned =
        gpgOutput({"--local-user", "dora@example.org", "--clearsign"}, "signed text\n");
    Recorder clear;
    EXPECT_EQ(decode(clearSigned, clear, keys(key), VYRODataIsASCII(context, 1)), kVYRError_NoErr);
    EXPECT_EQ(clear.events, "1 13 8 11 12 14 2");
    // The line end before the signature is not part of the signed text, so the final newline that
    // gpg was given does not come back.
    EXPECT_EQ(clear.texts(), std::vector<std::string>{"signed text"});
    EXPECT_EQ(clear.verified, std::vector<bool>{true});

    // Beginnings that never reach a signature leave the message after them readable.
    const std::string unread = " -----BEGIN PGP SIGNED MESSAGE-----\n\nno signature\n";
    Recorder after;
    EXPECT_EQ(decode(unread + unread + clearSigned, after, keys(key), VYRODataIsASCII(context, 1),
                     VYROPassThroughIfUnrecognized(context, 1)),
              kVYRError_NoErr);
    EXPECT_EQ(after.texts(), (std::vector<std::string>{unread + unread, "signed text"}));
    EXPECT_EQ(after.verified, std::vector<bool>{true});

    const std::string data = "exactly these bytes\r\n";
    const std::string signature =
        gpgOutput({"--local-user", "dora@example.org", "--detach-sign"}, data);
    Recorder detached;
    EXPECT_EQ(decode(signature, detached, keys(key),
                     VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                                     VYROLastOption(context))),
              kVYRError_NoErr);
    // There is no output event, 11: the data belongs to the caller, and only the signature over it
    // is reported.
    EXPECT_EQ(detached.events, "1 13 8 12 14 2");
    EXPECT_EQ(detached.verified, std::vector<bool>{true});

    Recorder changed;
    const std::string other = "other bytes\r\n";
    // A signature that does not fit the data is not a job error. The result is still
    // kVYRError_NoErr, so a caller must look at the signature event to learn that verification
    // failed.
    EXPECT_EQ(decode(signature, changed, keys(key),
                     VYRODetachedSig(context, VYROInputBuffer(context, other.data(), other.size()),
                                     VYROLastOption(context))),
              kVYRError_NoErr);
    EXPECT_EQ(changed.verified, std::vector<bool>{false});

    // An inline-signed message never passes as a signature over other data.
    const std::string inlineSigned =
        gpgOutput({"--local-user", "dora@example.org", "--sign"}, other);
    Recorder refused;
    EXPECT_EQ(decode(inlineSigned, refused, keys(key),
                     VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                                     VYROLastOption(context))),
              kVYRError_CorruptData);
    EXPECT_TRUE(refused.verified.empty());
}

TEST(DecodeOpenPGP, ReportsAMissingSignerAgainOnceTheHandlerAddsItsKey)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    const std::string message =
        gpgOutput({"--local-user", "edna@example.org", "--sign"}, "who signed?\n");
    const KeyDB empty = emptyDB();
    VYRContext* context = sharedContext();
    // Keys kept only to check signers with change none of the events.
    for (VYRKeyDB* signerOnly : {static_cast<VYRKeyDB*>(nullptr), key.db.get()}) {
        auto withSigners = [&] {
            return signerOnly ? VYROSignerKeyDBRef(context, signerOnly) : VYRONullOption(context);
        };
        Recorder unknown;
        EXPECT_EQ(decode(message, unknown, VYROKeyDBRef(context, empty.get()), withSigners()),
                  kVYRError_NoErr);
        // Even with the signer's key in the signer database, the event names no signing key and is
        // not verified. The key counts once the handler adds it through VYROKeyDBRef.
        EXPECT_EQ(unknown.events, "1 13 8 11 12 14 2");
        EXPECT_EQ(unknown.signerKnown, std::vector<bool>{false});
        EXPECT_EQ(unknown.verified, std::vector<bool>{false});
        EXPECT_EQ(unknown.texts(), std::vector<std::string>{"who signed?\n"});

        Recorder found;
        found.databaseOnMissingSigner = key.db.get();
        EXPECT_EQ(decode(message, found, VYROKeyDBRef(context, empty.get()), withSigners()),
                  kVYRError_NoErr);
        // Event 12 comes twice for one signature, so a handler that counts signatures must allow
        // for the repeat.
        EXPECT_EQ(found.events, "1 13 8 11 12 12 14 2");
        EXPECT_EQ(found.signerKnown, (std::vector<bool>{false, true}));
        EXPECT_EQ(found.verified, (std::vector<bool>{false, true}));
    }
}

TEST(DecodeOpenPGP, OpensWhatGpgEncryptsWithAPassphrase)
{
    // gpgOutput has already put its own passphrase in front; this later one is what gpg uses.
    const std::string message =
        gpgOutput({"--passphrase", "open sesame", "--symmetric"}, "by passphrase\n");
    Recorder recorder;
    recorder.passphraseOnEvent = "open sesame";
    // No key database is given at all, so the passphrase from the handler is the only way to open
    // the message.
    EXPECT_EQ(decode(message, recorder), kVYRError_NoErr);
    EXPECT_EQ(recorder.events, "1 13 8 9 6 23 11 14 2");
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"by passphrase\n"});
}

TEST(DecodeOpenPGP, AHandlerStopsTheJobOrSkipsASectionAndTheFinalEventStillComes)
{
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    const std::string block =
        gpgOutput({"--recipient", "rita@example.org", "--encrypt"}, "inner\n");
    // Gives three sections: a block, plain text and a block. The second block shows whether the
    // job really goes on after the first was skipped.
    const std::string input = block + "between\n" + block;
    struct Stopper {
        std::string events;
        uint32_t stopAt;
        int32_t code;
        int sections = 0;
        static int32_t handle(VYRContext*, VYREvent* event, void* self)
        {
            auto& stopper = *static_cast<Stopper*>(self);
            stopper.events += (stopper.events.empty() ? "" : " ") + std::to_string(event->type);
            if (event->type == kVYREventType_BeginLex)
                ++stopper.sections;
            // The count is raised before this test, so it is 1 throughout the first section. The
            // code is returned there only, and the same event in a later section goes through.
            return event->type == stopper.stopAt && stopper.sections == 1 ? stopper.code
                                                                          : kVYRError_NoErr;
        }
    };
    VYRContext* context = sharedContext();
    auto run = [&](Stopper& stopper) {
        return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                         VYROEventHandler(context, Stopper::handle, &stopper),
                         VYROKeyDBRef(context, key.db.get()),
                         VYROPassphrase(context, "correct horse"), VYRODataIsASCII(context, 1),
                         VYROPassThroughIfUnrecognized(context, 1), VYROLastOption(context));
    };
    Stopper stop{.stopAt = kVYREventType_Recipients, .code = kVYRError_UserAbort};
    EXPECT_EQ(run(stop), kVYRError_UserAbort);
    // After the abort in event 9 no further section event comes, only the final 2, and the
    // handler's code becomes the result of VYRDecode.
    EXPECT_EQ(stop.events, "1 13 8 9 2");

    Stopper skip{.stopAt = kVYREventType_Analyze, .code = kVYRError_SkipSection};
    EXPECT_EQ(run(skip), kVYRError_NoErr);
    // Skipping ends the first section right after 8, with 14 and without output. The plain text
    // and the second block are then handled as usual, and the skip code does not become the job's
    // result.
    EXPECT_EQ(skip.events, "1 13 8 14 13 8 11 14 13 8 9 23 11 14 2");
}

TEST(DecodeOpenPGP, RefusesEveryCutOfAMessageWithoutReleasingPlaintext)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    const Outcome binary =
        peer().run({"--passphrase", "correct horse", "--local-user", "edna@example.org",
                    "--recipient", "edna@example.org", "--sign", "--encrypt"},
                   "cut me anywhere\n");
    ASSERT_EQ(binary.status, 0);
    // The lengths are 0, 3, 6 and so on, always below the full size, so the complete message is
    // never among them. Length 0 checks that empty input is refused too.
    for (size_t length = 0; length < binary.output.size(); length += 3) {
        Recorder recorder;
        const int32_t result = decode(std::string_view(binary.output).substr(0, length), recorder,
                                      keys(key), passphrase("correct horse"));
        EXPECT_NE(result, kVYRError_NoErr) << length;
        EXPECT_TRUE(recorder.texts().empty()) << length;
        // The final event comes on failure as well, so a handler can rely on it for its clean-up.
        EXPECT_TRUE(recorder.events.ends_with("2")) << length;
    }
}

TEST(DecodeOpenPGP, PrintsNothingWhileReadingValidInput)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    VYRContext* context = sharedContext();
    const KeyDB empty = emptyDB();
    const std::string text = "nothing to say\n";
    const std::string signedAndEncrypted =
        gpgOutput({"--local-user", "edna@example.org", "--recipient", "edna@example.org", "--sign",
                   "--encrypt"},
                  text);
    // This first decode exists to obtain the session key, which some of the cases below use in
    // place of a private key.
    Recorder first;
    ASSERT_EQ(decode(signedAndEncrypted, first, keys(key), passphrase("correct horse")),
              kVYRError_NoErr);
    const std::string sessionKey = first.sessionKey;
    ASSERT_FALSE(sessionKey.empty());
    const std::string inlineSigned =
        gpgOutput({"--local-user", "edna@example.org", "--sign"}, text);
    const std::string clearSigned =
        gpgOutput({"--local-user", "edna@example.org", "--clearsign"}, text);
    const std::string detached =
        gpgOutput({"--local-user", "edna@example.org", "--detach-sign"}, text);
    const std::string symmetric = gpgOutput({"--passphrase", "open sesame", "--symmetric"}, text);

    const struct {
        const char* what;
        // The lambdas hold references to the messages and the session key above, which therefore
        // have to stay alive and unchanged until the loop is done.
        std::function<int32_t(Recorder&)> run;
    } cases[] = {
        {"signed and encrypted, by a local key",
         [&](Recorder& r) {
             return decode(signedAndEncrypted, r, keys(key), passphrase("correct horse"));
         }},
        {"signed and encrypted, by a given session key",
         [&](Recorder& r) {
             return decode(signedAndEncrypted, r, VYROKeyDBRef(context, key.db.get()),
                           VYROSessionKey(context, sessionKey.data(), sessionKey.size()));
         }},
        {"signed and encrypted, signer added late",
         [&](Recorder& r) {
             // The session key opens the message, so the missing signer is the only gap. The
             // handler fills it, and the signature is reported a second time.
             r.databaseOnMissingSigner = key.db.get();
             return decode(signedAndEncrypted, r, VYROKeyDBRef(context, empty.get()),
                           VYROSignerKeyDBRef(context, key.db.get()),
                           VYROSessionKey(context, sessionKey.data(), sessionKey.size()));
         }},
        {"signed", [&](Recorder& r) { return decode(inlineSigned, r, keys(key)); }},
        {"signed, signer added late",
         [&](Recorder& r) {
             r.databaseOnMissingSigner = key.db.get();
             return decode(inlineSigned, r, VYROKeyDBRef(context, empty.get()),
                           VYROSignerKeyDBRef(context, key.db.get()));
         }},
        {"clear-signed",
         [&](Recorder& r) {
             return decode(clearSigned, r, keys(key), VYRODataIsASCII(context, 1));
         }},
        {"detached",
         [&](Recorder& r) {
             return decode(detached, r, keys(key),
                           VYRODetachedSig(context,
                                           VYROInputBuffer(context, text.data(), text.size()),
                                           VYROLastOption(context)));
         }},
        {"by passphrase",
         [&](Recorder& r) {
             r.passphraseOnEvent = "open sesame";
             return decode(symmetric, r);
         }},
    };
    for (const auto& [what, run] : cases) {
        Recorder recorder;
        // Starts as an error, so the case cannot pass unless the decode ran and set it.
        int32_t result = kVYRError_UnknownError;
        EXPECT_EQ(printedBy([&] { result = run(recorder); }), "") << what;
        EXPECT_EQ(result, kVYRError_NoErr) << what;
        // The message made with a passphrase has no signature, hence the allowance for an empty
        // vector. The last entry counts because a signer added late gives false first and then
        // true.
        EXPECT_EQ(recorder.verified.empty() || recorder.verified.back(), true) << what;
    }
}

TEST(DecodeOpenPGP, ReportsSignaturesOfUnknownSignersAsACheckWouldAndPrintsNothing)
{
    const TestKey& key = sharedKey(kVYRKeyGen_DSAElGamal);
    VYRContext* context = sharedContext();
    const KeyDB empty = emptyDB();
    const std::string data = "signed by someone\n";
    // Sets a lifetime and a digest explicitly, so the report has known values to show: "2d" is 2 *
    // 86400 = 172800 seconds, and SHA384 is hash 9 in OpenPGP.
    const std::vector<std::string> signing = {"--local-user",         "dora@example.org",
                                              "--default-sig-expire", "2d",
                                              "--digest-algo",        "SHA384"};
    auto signedBy = [&](const char* how) {
        std::vector<std::string> arguments = signing;
        arguments.push_back(how);
        return gpgOutput(arguments, data);
    };
    const std::string clearSigned = signedBy("--clearsign");
    const std::string detached = signedBy("--detach-sign");
    auto withData = [&] {
        return VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                               VYROLastOption(context));
    };
    const struct {
        const char* what;
        std::function<int32_t(Recorder&, VYRKeyDB*)> run;
        const char* events;
    } cases[] = {
        {"clear-signed",
         [&](Recorder& r, VYRKeyDB* db) {
             return decode(clearSigned, r, VYROKeyDBRef(context, db), VYRODataIsASCII(context, 1));
         },
         "1 13 8 11 12 14 2"},
        {"detached",
         [&](Recorder& r, VYRKeyDB* db) {
             return decode(detached, r, VYROKeyDBRef(context, db), withData());
         },
         "1 13 8 12 14 2"},
    };
    for (const auto& [what, run, events] : cases) {
        // The same message is decoded with and without the signer's key. The two reports must
        // agree in everything but the verdict and the signing key.
        Recorder known, unknown;
        EXPECT_EQ(run(known, key.db.get()), kVYRError_NoErr) << what;
        EXPECT_EQ(known.verified, std::vector<bool>{true}) << what;
        // The decode runs inside the capture, so anything it prints about the missing key fails
        // the test even if its result is right.
        EXPECT_EQ(printedBy([&] { EXPECT_EQ(run(unknown, empty.get()), kVYRError_NoErr); }), "")
            << what;
        EXPECT_EQ(unknown.events, events) << what;
        EXPECT_EQ(unknown.signerKnown, std::vector<bool>{false}) << what;
        // Signer, times and hash are the ones the check found when it had the key.
        EXPECT_EQ(unknown.signatures, known.signatures) << what;
        ASSERT_EQ(known.signatures.size(), 1u);
        EXPECT_NE(known.signatures[0].find(" for 172800 hash 9"), std::string::npos)
            << known.signatures[0];

        // A handler that adds the signer's key has the signature checked with it.
        Recorder late;
        late.databaseOnMissingSigner = key.db.get();
        EXPECT_EQ(run(late, empty.get()), kVYRError_NoErr) << what;
        // The first entry is the report without a key, the second the check made after the handler
        // supplied it, all within one decode.
        EXPECT_EQ(late.verified, (std::vector<bool>{false, true})) << what;
    }
}
