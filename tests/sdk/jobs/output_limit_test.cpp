// A decode told how much it may open stops inflating as soon as its sections pass that: small
// blocks that inflate far past it, from gpg or nested by the test, are refused before they are
// held, and honest blocks that fit decode whole, as gpg reads them.

#include "tests/sdk/support/openpgp_packets.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/heap/heap_count.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace VYR::test;

namespace {

// Runs VYRDecode at and around two bounds, the output limit given to one call and the
// decompression cap set for the whole process, and compares the result with what gpg opens.
// Messages come from one shared gpg home through gpgOutput, and compressedPacket can wrap them in
// a further layer. Each goes to decodeWithin, whose event handler, Watch, counts output events and
// restarts the heap measurement at a chosen section. The Decoded it returns carries the error
// code, the output and the memory held, which the tests check together. The last two tests change
// the cap and have to set it back before they end.
constexpr size_t kMiB = size_t{1} << 20;
// Has to stay between 3 MiB and 6 MiB: one 3 MiB block of the tests below fits and leaves 1 MiB,
// and a second one does not fit.
constexpr size_t kLimit = 4 * kMiB;
/// 16 MiB of zeros, four times the limit: what each hostile block opens to.
constexpr size_t kBombSize = 16 * kMiB;

// The gpg home that all the tests here share, made on first use so that its key is generated once.
// It is never deleted, so references to it stay valid until the process ends.
const Gpg& peer()
{
    static const Gpg* gpg = [] {
        auto* made = new Gpg;
        // The empty passphrase lets the --sign runs below work without passing one.
        made->generate("Signer <signer@example.org>", "ed25519", "");
        return made;
    }();
    return *gpg;
}

// Runs gpg on the input and returns its standard output. A failing run marks the test as failed
// but does not stop it, so the caller goes on with whatever gpg wrote.
std::string gpgOutput(const std::vector<std::string>& arguments, std::string_view input)
{
    const Outcome outcome = peer().run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

/// A compressed packet of ZLIB data around packets.
std::string compressedPacket(std::string_view inner)
{
    // The worst-case size for this input. compress2 reads it as the room available and overwrites
    // it with the length it wrote, which the resize below cuts the string to; without that the
    // packet would end in stray zeros.
    uLongf size = compressBound(inner.size());
    std::string deflated(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                        reinterpret_cast<const Bytef*>(inner.data()), inner.size(), 9),
              Z_OK);
    deflated.resize(size);
    // Tag 8 is compressed data, and its first body octet names the algorithm: 2 is ZLIB, which
    // matches the stream with a zlib header that compress2 writes.
    return packetOf(8, "\x02" + deflated);
}

/// What a decode reported, and the most it held beyond what it held when it began, or when the
/// section watched from began.
struct Decoded {
    int32_t code = 0;
    // Counted as the events arrive, so it can be 1 while output is empty: a block was opened, and
    // then a later one failed the decode.
    uint32_t outputs = 0; ///< output events
    std::string output;
    size_t held = 0;
};

// The state behind the event handler of one decode. The heap watch starts when this is constructed
// and starts again at section watchFrom; if the decode never gets that far, the measurement covers
// the whole run.
struct Watch {
    Decoded& decoded;
    HeapWatch heap;
    uint32_t sections = 0;
    uint32_t watchFrom = 0; ///< the section, counted from 0

    static int32_t handle(VYRContext*, VYREvent* event, void* self)
    {
        auto& watch = *static_cast<Watch*>(self);
        if (event->type == kVYREventType_Output)
            ++watch.decoded.outputs;
        // The counter is compared before it is incremented, and the type test comes first so that
        // other events do not advance it. With watchFrom 1, the first BeginLex compares 0 and the
        // second compares 1 and restarts the watch, leaving out what the first section already
        // holds.
        if (event->type == kVYREventType_BeginLex && watch.sections++ == watch.watchFrom)
            watch.heap.restart();
        return kVYRError_NoErr;
    }
};

// Decodes armored input under an output limit, with up to two further options. The output buffer
// itself is allowed SIZE_MAX, so a BufferTooSmall comes from the limit or the cap under test and
// not from the buffer's own maximum.
Decoded decodeWithin(std::string_view input, size_t limit, VYROptionList* more,
                     uint32_t watchFrom = 0, VYROptionList* also = nullptr)
{
    VYRContext* context = sharedContext();
    Decoded decoded;
    SdkBlock output;
    Watch watch{.decoded = decoded, .watchFrom = watchFrom};
    decoded.code =
        VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                  VYROMaxOutputSize(context, limit),
                  VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                  VYROEventHandler(context, Watch::handle, &watch), VYRODataIsASCII(context, 1),
                  more, also ? also : VYRONullOption(context), VYROLastOption(context));
    // Read before the output is copied into a string, since that copy is on the heap too and would
    // count as memory the decode held.
    decoded.held = watch.heap.grown();
    decoded.output = output.str();
    return decoded;
}

} // namespace

TEST(OutputLimit, ABlockThatInflatesPastTheLimitStopsThere)
{
    VYRContext* context = sharedContext();
    const std::string zeros(kBombSize, '\0');
    // A literal packet in a compressed one, neither signed nor encrypted.
    const auto stored = [&](const char* algorithm) {
        return gpgOutput({"--store", "-z", "9", "--compress-algo", algorithm}, zeros);
    };
    // Kept in a variable because it serves twice, as a case of its own and as the inner layer of
    // the nested one.
    const std::string zlib = stored("zlib");
    const struct {
        const char* name;
        std::string message;
        const char* passphrase;
    } bombs[] = {
        {"zlib", zlib, nullptr},
        {"zip", stored("zip"), nullptr},
        {"bzip2", stored("bzip2"), nullptr},
        // Compressed data inside compressed data, in well under 4 KB.
        {"nested", compressedPacket(zlib), nullptr},
        {"signed", gpgOutput({"--sign", "-z", "9", "--compress-algo", "zlib"}, zeros), nullptr},
        {"encrypted",
         gpgOutput({"--symmetric", "--passphrase", "p", "-z", "9", "--compress-algo", "zlib"},
                   zeros),
         "p"},
    };
    for (const auto& [name, message, passphrase] : bombs) {
        SCOPED_TRACE(name);
        const std::string text = armored(message, "MESSAGE");
        // Deflate shrinks data by at most about 1032 to 1, so one layer over 16 MiB still takes
        // some 16 KB. A size below 4 KB shows that the second layer is really there.
        if (std::string_view(name) == "nested") {
            ASSERT_LT(text.size(), 4096u);
        }
        // gpg reads each whole.
        EXPECT_EQ(gpgOutput({"--decrypt", "--passphrase", "p"}, message).size(), kBombSize);
        const Decoded decoded = decodeWithin(text, kLimit,
                                             passphrase ? VYROPassphrase(context, passphrase)
                                                        : VYRONullOption(context));
        // The pair of checks after the code makes sure that nothing of a refused block gets out,
        // neither as an event nor in the buffer.
        EXPECT_EQ(decoded.code, kVYRError_BufferTooSmall);
        EXPECT_EQ(decoded.outputs, 0u);
        EXPECT_TRUE(decoded.output.empty());
        // The buffer of what a section opens never grows past the limit; the rest is the run's.
        EXPECT_LT(decoded.held, kLimit + kLimit / 2 + kMiB);
    }
}

TEST(OutputLimit, TheSectionsOfADecodeShareTheLimit)
{
    // A signed block opens; one only compressed would hold no protection of its own.
    const std::string data(3 * kMiB, 'h');
    const std::string block =
        gpgOutput({"--armor", "--sign", "-z", "9", "--compress-algo", "zlib"}, data);
    // Compared inside ASSERT_TRUE, as the other large outputs are, because an equality assertion
    // would print megabytes of text on failure.
    ASSERT_TRUE(gpgOutput({"--decrypt"}, block) == data);
    const std::string bomb =
        armored(compressedPacket(gpgOutput({"--store", "-z", "9", "--compress-algo", "zlib"},
                                           std::string(kBombSize, '\0'))),
                "MESSAGE");
    // Two blocks of 3 MiB pass at exactly 6 MiB and fail one byte below. The limit thus counts the
    // literal data alone, not the signature packets and headers that inflate along with it. In the
    // last case the block after the refused one adds no output event.
    const struct {
        std::string text;
        size_t limit;
        int32_t code;
        uint32_t outputs;
        size_t mostHeld; ///< while the second section runs, or 0
    } cases[] = {
        {block + block, 2 * data.size(), kVYRError_NoErr, 2, 0},
        {block + block, SIZE_MAX, kVYRError_NoErr, 2, 0},
        {block + block, 0xFFFFFFFF, kVYRError_NoErr, 2, 0},
        {block + block, 2 * data.size() - 1, kVYRError_BufferTooSmall, 1, 0},
        {block + block, kLimit, kVYRError_BufferTooSmall, 1, 0},
        // The second block may open only the 1 MiB that the first left.
        {block + bomb, kLimit, kVYRError_BufferTooSmall, 1, 2 * kMiB},
        {block + bomb + block, kLimit, kVYRError_BufferTooSmall, 1, 2 * kMiB},
    };
    for (const auto& [text, limit, code, outputs, mostHeld] : cases) {
        SCOPED_TRACE(limit);
        // Watching from section 1 leaves the first block's 3 MiB out of the figure. The 2 MiB
        // bound is then the 1 MiB still allowed plus 1 MiB for the rest of the run.
        const Decoded decoded = decodeWithin(text, limit, VYRONullOption(sharedContext()), 1);
        EXPECT_EQ(decoded.code, code);
        EXPECT_EQ(decoded.outputs, outputs);
        // A decode that fails on its second block returns an empty buffer, although the first
        // block was already reported in an output event.
        EXPECT_TRUE(decoded.output == (code == kVYRError_NoErr ? data + data : ""));
        if (mostHeld) {
            EXPECT_LT(decoded.held, mostHeld);
        }
    }
}

TEST(OutputLimit, LiteralDataAloneInAContainerIsHeldToTheLimit)
{
    VYRContext* context = sharedContext();
    const std::string data(3 * kMiB, 'l');
    // With compression off, nothing is inflated here, so this covers the path where the data comes
    // straight out of the encrypted container. The low count keeps the hashing of the passphrase
    // short.
    const std::string message =
        armored(gpgOutput({"--symmetric", "--passphrase", "p", "--s2k-count", "65536",
                           "--compress-algo", "none"},
                          data),
                "MESSAGE");
    // The limit is inclusive: 3 MiB passes and one byte less fails. The packet headers and the
    // integrity code inside the container do not count.
    const struct {
        size_t limit;
        int32_t code;
    } cases[] = {
        {data.size(), kVYRError_NoErr},
        {data.size() - 1, kVYRError_BufferTooSmall},
        {kLimit / 4, kVYRError_BufferTooSmall},
    };
    for (const auto& [limit, code] : cases) {
        SCOPED_TRACE(limit);
        const Decoded decoded = decodeWithin(message, limit, VYROPassphrase(context, "p"));
        EXPECT_EQ(decoded.code, code);
        EXPECT_EQ(decoded.outputs, code == kVYRError_NoErr ? 1u : 0u);
        EXPECT_TRUE(decoded.output == (code == kVYRError_NoErr ? data : ""));
    }
}

TEST(OutputLimit, HoldsTheTextAsItIsDeliveredWithCRLF)
{
    VYRContext* context = sharedContext();
    // 1000 lines of two bytes make 2000 bytes here and 3000 once each line ends in CRLF.
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += "a\n";
    const std::string message =
        armored(gpgOutput({"--symmetric", "--passphrase", "p", "--s2k-count", "65536",
                           "--compress-algo", "none", "--textmode"},
                          data),
                "MESSAGE");
    std::string delivered;
    for (int i = 0; i < 1000; ++i)
        delivered += "a\r\n";
    // 3000 passes and 2999 fails. A limit of 2000, the size of the text as it was given to gpg,
    // fails as well.
    const struct {
        size_t limit;
        int32_t code;
    } cases[] = {
        {delivered.size(), kVYRError_NoErr},
        {delivered.size() - 1, kVYRError_BufferTooSmall},
        {data.size(), kVYRError_BufferTooSmall},
    };
    for (const auto& [limit, code] : cases) {
        SCOPED_TRACE(limit);
        // The 0 is the default for watchFrom, spelled out only to reach the line-end option behind
        // it.
        const Decoded decoded = decodeWithin(message, limit, VYROPassphrase(context, "p"), 0,
                                             VYROOutputLineEndType(context, kVYRLineEnd_CRLF));
        EXPECT_EQ(decoded.code, code);
        EXPECT_TRUE(decoded.output == (code == kVYRError_NoErr ? delivered : ""));
    }
}

TEST(OutputLimit, DataThatWasNotCompressedIsHeldToTheLimitAloneAndNotToTheCap)
{
    VYRContext* context = sharedContext();
    const std::string data(3 * kMiB, 'u');
    // Encrypts the same 3 MiB with the passphrase p, adding the arguments that set a case apart.
    const auto symmetric = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = {"--symmetric", "--passphrase", "p", "--s2k-count",
                                              "65536"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return armored(gpgOutput(arguments, data), "MESSAGE");
    };
    // The data is three times the 1 MiB cap set below, so the cases that succeed show that the cap
    // was not applied. The error tells the bounds apart: the 2 MiB limit gives BufferTooSmall, and
    // one block inflating past the cap gives CorruptData.
    const struct {
        const char* what;
        std::string message;
        size_t limit;
        int32_t code;
    } cases[] = {
        {"literal data alone", symmetric({"--compress-algo", "none"}), SIZE_MAX, kVYRError_NoErr},
        {"literal data alone, past the limit", symmetric({"--compress-algo", "none"}), 2 * kMiB,
         kVYRError_BufferTooSmall},
        {"signed data", symmetric({"--compress-algo", "none", "--sign"}), SIZE_MAX,
         kVYRError_NoErr},
        {"in a cipher that RNP reads",
         symmetric({"--compress-algo", "none", "--cipher-algo", "CAST5"}), SIZE_MAX,
         kVYRError_NoErr},
        {"in a cipher that RNP reads, past the limit",
         symmetric({"--compress-algo", "none", "--cipher-algo", "CAST5"}), 2 * kMiB,
         kVYRError_BufferTooSmall},
        // What compressed data inflates to is held to the cap.
        {"compressed", symmetric({"--compress-algo", "zlib"}), SIZE_MAX, kVYRError_CorruptData},
    };
    // gpg opens each of them.
    for (const auto& [what, message, limit, code] : cases)
        EXPECT_TRUE(gpgOutput({"--decrypt", "--passphrase", "p"}, message) == data) << what;
    // Takes no context, so the cap holds for whatever decodes until it is set again.
    ASSERT_EQ(VYRSetDecompressionMaxSize(kMiB), kVYRError_NoErr);
    for (const auto& [what, message, limit, code] : cases) {
        SCOPED_TRACE(what);
        const Decoded decoded = decodeWithin(message, limit, VYROPassphrase(context, "p"));
        EXPECT_EQ(decoded.code, code);
        EXPECT_TRUE(decoded.output == (code == kVYRError_NoErr ? data : ""));
    }
    // Reached even when a case fails, because the loop uses only EXPECT checks. An ASSERT in there
    // would return early and leave the 1 MiB cap in force for the tests that follow.
    VYRSetDecompressionMaxSize(0);
}

TEST(OutputLimit, TheSectionsOfADecodeShareTheDecompressionCap)
{
    // Each block inflates to three quarters of the cap; a message of a few such small blocks
    // would otherwise hold the cap many times over.
    const std::string data(3 * kMiB / 4, 'c');
    const auto signedBlock = [&](const char* algorithm) {
        return gpgOutput({"--armor", "--sign", "-z", "9", "--compress-algo", algorithm}, data);
    };
    const std::string compressed = signedBlock("zlib"), plain = signedBlock("none");
    // Makes sure the block is far smaller than its 768 KiB of data, so that opening it does count
    // as inflating.
    ASSERT_LT(compressed.size(), 16 * 1024u);
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += compressed;
    // A block that inflates past the cap is refused only once it inflated the cap.
    const std::string bomb =
        armored(compressedPacket(gpgOutput({"--store", "-z", "9", "--compress-algo", "zlib"},
                                           std::string(4 * kMiB, '\0'))),
                "MESSAGE");
    const std::string sealedBomb =
        gpgOutput({"--armor", "--symmetric", "--passphrase", "p", "--s2k-count", "65536", "-z", "9",
                   "--compress-algo", "zlib"},
                  std::string(4 * kMiB, '\0'));
    const struct {
        const char* what;
        std::string text;
        int32_t code;
        // How many copies of the data the returned buffer holds. It is 0 for two compressed
        // blocks, though the first alone would fit, because a failed decode returns nothing.
        size_t blocks; ///< that open
    } cases[] = {
        {"one compressed block", compressed, kVYRError_NoErr, 1},
        {"two compressed blocks", compressed + compressed, kVYRError_BufferTooSmall, 0},
        {"eight compressed blocks", eight, kVYRError_BufferTooSmall, 0},
        {"a block past the cap", bomb, kVYRError_CorruptData, 0},
        {"a compressed block after one past the cap", bomb + compressed, kVYRError_BufferTooSmall,
         0},
        {"a compressed block after an encrypted one past the cap", sealedBomb + compressed,
         kVYRError_BufferTooSmall, 0},
        // Data no larger than its block was not inflated.
        {"two blocks not compressed", plain + plain, kVYRError_NoErr, 2},
        {"a compressed block after one not compressed", plain + compressed, kVYRError_NoErr, 2},
        {"a block not compressed after a compressed one", compressed + plain, kVYRError_NoErr, 2},
    };
    ASSERT_EQ(VYRSetDecompressionMaxSize(kMiB), kVYRError_NoErr);
    // A block past the cap gives CorruptData when alone, but with a compressed block after it the
    // decode ends in BufferTooSmall, since the first used up what they share. One compressed and
    // one plain block pass in either order: 768 KiB of their 1536 KiB counts.
    for (const auto& [what, text, code, blocks] : cases) {
        SCOPED_TRACE(what);
        // The limit is SIZE_MAX so that only the cap can refuse a case. The passphrase matters
        // just to the case with the encrypted block.
        const Decoded decoded = decodeWithin(text, SIZE_MAX, VYROPassphrase(sharedContext(), "p"));
        EXPECT_EQ(decoded.code, code);
        std::string opened;
        for (size_t i = 0; i < blocks; ++i)
            opened += data;
        EXPECT_TRUE(decoded.output == opened);
    }
    VYRSetDecompressionMaxSize(0);
}
