// Session keys: out of bare session-key packets, and back into a job that has no key.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Runs decode jobs on a shared context and checks which events they raise and what the handler can
// feed back into them. Each `decode` call passes a `Collector` as the handler's state. The handler
// logs event types, copies session-key bytes out of the events and may answer a passphrase event
// with a stored key or passphrase. In the first test these copies form a chain: packets from a
// failed job go into a second job, whose session key then opens the message in a third.
struct Collector {
    std::string events;
    std::string sessionKeys; ///< from the passphrase event
    std::string sessionKey;  ///< from the decryption event
    std::string giveSessionKey;
    // Doubles as the "still to give" flag. Setting `giveSessionKey` alone offers nothing; the size
    // must be set too.
    size_t giveSessionKeySize = 0; ///< given once
    const char* givePassphrase = nullptr;
    SdkBlock output;

    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& collector = *static_cast<Collector*>(self);
        collector.events += (collector.events.empty() ? "" : " ") + std::to_string(event->type);
        if (event->type == kVYREventType_Passphrase) {
            const auto& data = event->data.passphrase;
            // The explicit length keeps zero bytes in the binary packets. A later passphrase event
            // replaces what an earlier one stored.
            collector.sessionKeys.assign(reinterpret_cast<const char*>(data.encryptedSessionKeys),
                                         data.encryptedSessionKeysLength);
            // A session key goes before a passphrase. The exchange zeroes only the size, so a
            // repeated passphrase event gets no second offer and a rejected key cannot loop.
            if (collector.giveSessionKeySize)
                return VYRAddJobOptions(
                    event->job,
                    VYROSessionKey(context, collector.giveSessionKey.data(),
                                   std::exchange(collector.giveSessionKeySize, 0)),
                    VYROLastOption(context));
            if (collector.givePassphrase)
                return VYRAddJobOptions(
                    event->job,
                    VYROPassphrase(context, std::exchange(collector.givePassphrase, nullptr)),
                    VYROLastOption(context));
        }
        if (event->type == kVYREventType_Decryption)
            collector.sessionKey.assign(
                reinterpret_cast<const char*>(event->data.decryption.sessionKey),
                event->data.decryption.sessionKeyLength);
        return kVYRError_NoErr;
    }
};

// Returns the job's error code, while plaintext and events land in `collector`. SIZE_MAX leaves
// the output buffer without a practical cap, so it is not what stops the decompression test.
template <class... Options>
int32_t decode(std::string_view input, Collector& collector, Options... options)
{
    VYRContext* context = sharedContext();
    return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                     VYROEventHandler(context, Collector::handle, &collector),
                     VYROAllocatedOutputBuffer(context, &collector.output.data, SIZE_MAX,
                                               &collector.output.size),
                     options..., VYROLastOption(context));
}

} // namespace

TEST(SessionKeys, FromBarePacketsOpenTheMessageWithoutAnyKey)
{
    const uint32_t kinds[] = {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519};
    // Indexed by the key kind itself, so the order must follow the enum values, with slot 0 as
    // padding. A new kind needs its address at its own index.
    const char* addresses[] = {"", "rita@example.org", "dora@example.org", "edna@example.org"};
    VYRContext* context = sharedContext();
    for (const uint32_t kind : kinds) {
        const TestKey& key = sharedKey(kind);
        const Gpg gpg;
        gpg.import(exportKeys(key.key, false));
        const Outcome message =
            gpg.run({"--recipient", addresses[kind], "--encrypt"}, "opened by its session key\n");
        ASSERT_EQ(message.status, 0) << message.errors;

        // Without a key the job offers the session-key packets.
        const KeyDB empty = emptyDB();
        // This job is meant to fail; its use is the packets that the handler copies on the way.
        Collector first;
        EXPECT_EQ(decode(message.output, first, VYROKeyDBRef(context, empty.get())),
                  kVYRError_NoDecryptionKey);
        ASSERT_FALSE(first.sessionKeys.empty());

        // The packets alone, with the key, give the session key: recipients, passphrase,
        // decryption.
        Collector bare;
        bare.givePassphrase = "correct horse";
        EXPECT_EQ(decode(first.sessionKeys, bare, VYROKeyDBRef(context, key.db.get()),
                         VYROAllowBareESKs(context, 1), VYROPassphrase(context, "")),
                  kVYRError_NoErr);
        EXPECT_EQ(bare.events, "1 9 6 23 2");
        // One cipher octet plus 32 key bytes makes 33.
        ASSERT_EQ(bare.sessionKey.size(), 33u) << kind; // AES-256 and its cipher octet
        EXPECT_EQ(bare.sessionKey[0], kVYRCipherAlgorithm_AES256);

        // Given back, it opens the message in a job with no key at all.
        Collector opened;
        opened.giveSessionKey = bare.sessionKey;
        opened.giveSessionKeySize = bare.sessionKey.size();
        EXPECT_EQ(decode(message.output, opened, VYROKeyDBRef(context, empty.get())),
                  kVYRError_NoErr);
        EXPECT_EQ(opened.output.str(), "opened by its session key\n");

        // A wrong session key opens nothing and releases nothing.
        Collector wrong;
        wrong.giveSessionKey = bare.sessionKey;
        // Index 5 lies past the cipher octet at index 0, so the cipher still reads as AES-256 and
        // just one key bit is wrong.
        wrong.giveSessionKey[5] ^= 1;
        wrong.giveSessionKeySize = wrong.giveSessionKey.size();
        EXPECT_NE(decode(message.output, wrong, VYROKeyDBRef(context, empty.get())),
                  kVYRError_NoErr);
        EXPECT_EQ(wrong.output.data, nullptr);

        // Bare packets that no secret key of the job matches fail at once.
        Collector none;
        EXPECT_EQ(decode(first.sessionKeys, none, VYROKeyDBRef(context, empty.get()),
                         VYROAllowBareESKs(context, 1)),
                  kVYRError_NoDecryptionKey);
        // Unlike the successful bare job, the log has no 6 or 23: the job ends without asking for
        // a passphrase.
        EXPECT_EQ(none.events, "1 9 2");
    }
}

TEST(SessionKeys, APassphraseOfAnyBytesEncryptsAndDecrypts)
{
    VYRContext* context = sharedContext();
    // The length counts 3 + 1 + 5 + 1 bytes. Without it the string would end at the zero byte, as
    // "key".
    const std::string passphrase("key\0bytes\xff", 10);
    SdkBlock encrypted;
    ASSERT_EQ(
        VYREncode(context, VYROInputBuffer(context, "binary-safe", 11),
                  VYROAllocatedOutputBuffer(context, &encrypted.data, SIZE_MAX, &encrypted.size),
                  VYROConventionalEncrypt(
                      context, VYROPassphraseBuffer(context, passphrase.data(), passphrase.size()),
                      VYROLastOption(context)),
                  VYROLastOption(context)),
        kVYRError_NoErr);
    const Gpg gpg;
    const Outcome listed = gpg.run({"--list-packets"}, encrypted.str());
    // OpenPGP numbers AES-256 as cipher 9. Having gpg list the packet checks the format
    // independently of the library's own decoder.
    EXPECT_NE(listed.output.find("symkey enc packet: version 4, cipher 9"), std::string::npos)
        << listed.output;

    Collector opened;
    EXPECT_EQ(decode(encrypted.str(), opened,
                     VYROPassphraseBuffer(context, passphrase.data(), passphrase.size())),
              kVYRError_NoErr);
    EXPECT_EQ(opened.output.str(), "binary-safe");
    Collector cut;
    // "key" is what remains if the passphrase is cut at its zero byte. Were either direction to
    // cut it there, this test would notice.
    EXPECT_EQ(decode(encrypted.str(), cut, VYROPassphrase(context, "key")),
              kVYRError_BadPassphrase);
    EXPECT_EQ(cut.output.data, nullptr);
}

TEST(SessionKeys, DecompressionStopsAtItsLimit)
{
    const Gpg gpg;
    const Outcome message = gpg.run({"--passphrase", "p", "--symmetric", "--compress-algo", "zlib"},
                                    std::string(200000, '\0'));
    ASSERT_EQ(message.status, 0) << message.errors;
    VYRContext* context = sharedContext();
    // The limit takes no context, so it outlasts this job. The checks up to the reset are EXPECTs
    // because a failing ASSERT would return early and leave the cap on for later tests.
    ASSERT_EQ(VYRSetDecompressionMaxSize(100000), kVYRError_NoErr);
    Collector capped;
    EXPECT_NE(decode(message.output, capped, VYROPassphrase(context, "p")), kVYRError_NoErr);
    // Not even the first 100000 bytes, which fit the limit, are handed out.
    EXPECT_EQ(capped.output.data, nullptr);
    // 0 restores the default cap rather than refusing every decode.
    ASSERT_EQ(VYRSetDecompressionMaxSize(0), kVYRError_NoErr);
    Collector whole;
    EXPECT_EQ(decode(message.output, whole, VYROPassphrase(context, "p")), kVYRError_NoErr);
    // The full size shows that the reset lifted the cap, since the same message failed at half
    // this size.
    EXPECT_EQ(whole.output.size, 200000u);
}
