// The sections of a decode's input: an armored message that is damaged stays a damaged section.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Gathers what one decode reports: the type number of each event, joined by spaces in order of
// arrival, and one block for each output. The struct owns the blocks and deletes them when it
// goes, so it must outlive the decode and is passed by reference; a copy would delete the same
// blocks twice.
struct Events {
    std::string types;
    std::vector<SdkBlock*> outputs;

    ~Events()
    {
        for (SdkBlock* block : outputs)
            delete block;
    }

    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& events = *static_cast<Events*>(self);
        // The type is noted before the filter below, so events that need no answer are recorded
        // too.
        events.types += (events.types.empty() ? "" : " ") + std::to_string(event->type);
        if (event->type != kVYREventType_Output)
            return kVYRError_NoErr;
        // The block is stored before the job learns of it, so the destructor frees it even if the
        // call below fails. The job writes through the addresses of its members; holding pointers
        // keeps those addresses fixed when the vector grows.
        auto* block = events.outputs.emplace_back(new SdkBlock);
        return VYRAddJobOptions(
            event->job, VYROAllocatedOutputBuffer(context, &block->data, SIZE_MAX, &block->size),
            VYROLastOption(context));
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const SdkBlock* block : outputs)
            all.push_back(block->str());
        return all;
    }
};

/// Decodes text as the mail engine does: text passes through around the blocks.
int32_t decodeText(std::string_view input, const TestKey& key, Events& events)
{
    VYRContext* context = sharedContext();
    // No output buffer is given here: the handler adds one at each output event, which keeps the
    // sections apart.
    return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                     VYROEventHandler(context, Events::handle, &events),
                     VYROKeyDBRef(context, key.db.get()), VYROPassphrase(context, "correct horse"),
                     VYRODataIsASCII(context, 1), VYROPassThroughIfUnrecognized(context, 1),
                     VYROLastOption(context));
}

/// Binary packets under the armor of a message, with a checksum that fits them.
std::string armoredAsMessage(const Gpg& gpg, std::string_view packets)
{
    const Outcome armored = gpg.run({"--enarmor"}, packets);
    EXPECT_EQ(armored.status, 0) << armored.errors;
    std::string text = armored.output;
    // The name stands in both the BEGIN and the END line, so the loop runs until neither holds it.
    // The checksum covers the packets only and still fits after the renaming.
    for (size_t at; (at = text.find("ARMORED FILE")) != std::string::npos;)
        text.replace(at, 12, "MESSAGE");
    return text;
}

} // namespace

TEST(Sections, AnArmoredMessageWhosePacketsDoNotParseIsDamagedAsGpgSays)
{
    const TestKey& key = sharedKey(kVYRKeyGen_RSA);
    const Gpg gpg;
    // The encryptions and the export below look the recipient up in this keyring.
    gpg.import(exportKeys(key.key, true));
    const Outcome binary =
        gpg.run({"--trust-model", "always", "--recipient", "rita@example.org", "--encrypt"},
                std::string(2000, 'x'));
    ASSERT_EQ(binary.status, 0) << binary.errors;
    const Outcome good = gpg.run(
        {"--trust-model", "always", "--recipient", "rita@example.org", "--armor", "--encrypt"},
        "inner\n");
    ASSERT_EQ(good.status, 0) << good.errors;
    // The second cut below reads the packet length from the two octets after this one, so another
    // header form would make it cut at the wrong place.
    ASSERT_EQ(binary.output[0], '\x85'); // a public-key packet of a two-octet length
    std::string badHeader = binary.output;
    badHeader[0] = '\x80'; // an old-format header of tag 0
    // Exported without --armor, since the packets get their armor from armoredAsMessage.
    const Outcome keyPackets = gpg.run({"--export", "rita@example.org"});
    ASSERT_EQ(keyPackets.status, 0);

    // The second cut keeps the header octet, the two length octets and the body they count:
    // lengths 0x01 0x0C give 3 + 256 + 12 = 271 octets. The encrypted data that followed is gone
    // entirely, whereas the first cut leaves it 10 octets short.
    const struct {
        const char* what;
        std::string packets;
        bool gpgFails; ///< else it finds nothing to decrypt, and says nothing
    } cases[] = {
        {"cut", binary.output.substr(0, binary.output.size() - 10), true},
        {"cut after its session key",
         binary.output.substr(0, 3 + 256 * uint8_t(binary.output[1]) + uint8_t(binary.output[2])),
         false},
        {"tag 0", badHeader, true},
        {"a key, not a message", keyPackets.output, true},
    };
    for (const auto& [what, packets, gpgFails] : cases) {
        const std::string damaged = armoredAsMessage(gpg, packets);
        const Outcome byGpg = gpg.run(
            {"--passphrase", "correct horse", "--pinentry-mode", "loopback", "--decrypt"}, damaged);
        EXPECT_EQ(byGpg.status != 0, gpgFails) << what;
        EXPECT_EQ(byGpg.output, "") << what;

        // Alone, the job fails; beside a message that opens, it is reported as not opened.
        Events alone;
        // The plain text before the armor is still delivered as an output, although the job as a
        // whole returns an error.
        EXPECT_EQ(decodeText("Hello,\n" + damaged, key, alone), kVYRError_CorruptData) << what;
        EXPECT_EQ(alone.types, "1 13 8 11 14 13 26 8 3 14 2") << what;
        EXPECT_EQ(alone.texts(), std::vector<std::string>{"Hello,\n"}) << what;

        // A second collector, because types and outputs only ever grow.
        Events beside;
        EXPECT_EQ(decodeText(good.output + "between\n" + damaged, key, beside), kVYRError_NoErr)
            << what;
        EXPECT_EQ(beside.types, "1 13 8 9 23 11 14 13 8 11 14 13 26 8 3 14 2") << what;
        // The damaged section adds no output of its own, not even an empty one.
        EXPECT_EQ(beside.texts(), (std::vector<std::string>{"inner\n", "between\n"})) << what;
    }
}
