// The shape of an OpenPGP message, read from a stream of packets so that compressed data is
// walked without being kept.

#include "sdk/jobs/message_shape.h"
#include "sdk/jobs/openpgp_run.h"
#include "sdk/jobs/packets.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace VYR::sdk {

namespace {

constexpr uint8_t kPacketBit = 0x80;
constexpr uint8_t kNewFormatBit = 0x40;
// Compressed data inside compressed data deeper than this is not read as a message.
constexpr int kMaxNesting = 32;
constexpr size_t kWindow = size_t{1} << 14;

enum Compression : uint8_t { kUncompressed = 0, kZip = 1, kZlib = 2, kBzip2 = 3 };

/// Bytes read in order; a read of nothing is the end.
class Source {
public:
    virtual ~Source() = default;
    /// Reads up to the room's size; 0 at the end. A damaged stream ends as `broken`.
    virtual size_t read(std::span<uint8_t> room) = 0;
    bool broken = false;

    std::optional<uint8_t> octet()
    {
        uint8_t byte = 0;
        if (read({&byte, 1}) != 1)
            return std::nullopt;
        return byte;
    }
    /// Passes over up to `count` bytes; how many there were.
    virtual size_t skip(size_t count)
    {
        std::array<uint8_t, kWindow> room{};
        size_t skipped = 0;
        while (skipped < count) {
            const size_t read =
                this->read(std::span(room).first(std::min(kWindow, count - skipped)));
            if (read == 0)
                break;
            skipped += read;
        }
        return skipped;
    }
    /// Passes over what is left.
    void drain()
    {
        while (skip(SIZE_MAX) != 0) {
        }
    }
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t read(std::span<uint8_t> room) override
    {
        const size_t count = std::min(room.size(), bytes_.size() - at_);
        std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(at_), count, room.begin());
        at_ += count;
        return count;
    }
    size_t skip(size_t count) override
    {
        count = std::min(count, bytes_.size() - at_);
        at_ += count;
        return count;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

/// A new-format length: the length and whether more chunks follow.
struct Length {
    size_t size = 0;
    bool partial = false;
};

std::optional<Length> sNewLength(Source& from)
{
    const auto first = from.octet();
    if (!first)
        return std::nullopt;
    if (*first < 192)
        return Length{*first};
    if (*first < 224) {
        const auto second = from.octet();
        if (!second)
            return std::nullopt;
        return Length{(size_t{*first} - 192) * 256 + *second + 192};
    }
    if (*first == 255) {
        size_t size = 0;
        for (int i = 0; i < 4; ++i) {
            const auto next = from.octet();
            if (!next)
                return std::nullopt;
            size = size << 8 | *next;
        }
        return Length{size};
    }
    return Length{size_t{1} << (*first & 0x1F), true};
}

/// The body of one packet, over the chunks of a partial length.
class BodySource final : public Source {
public:
    BodySource(Source& from, Length first, bool toTheEnd)
        : from_(from), left_(first.size), partial_(first.partial), toTheEnd_(toTheEnd)
    {}
    size_t read(std::span<uint8_t> room) override
    {
        return take(room.size(), [&](size_t count) { return from_.read(room.first(count)); });
    }
    size_t skip(size_t count) override
    {
        return take(count, [&](size_t wanted) { return from_.skip(wanted); });
    }

private:
    /// Takes up to `wanted` bytes of the body with `step`, within the chunk at hand.
    size_t take(size_t wanted, auto step)
    {
        if (toTheEnd_)
            return step(wanted);
        while (left_ == 0 && partial_) {
            const auto next = sNewLength(from_);
            if (!next) {
                broken = true;
                return 0;
            }
            left_ = next->size;
            partial_ = next->partial;
        }
        const size_t count = step(std::min(wanted, left_));
        if (count == 0 && left_ > 0 && wanted > 0)
            broken = true;
        left_ -= count;
        return count;
    }

    Source& from_;
    size_t left_;
    bool partial_;
    bool toTheEnd_;
};

/// What may still be inflated, shared by every level of nesting.
struct Budget {
    size_t left;
    bool spent = false;
    bool literalFormatInside = false;

    size_t allow(size_t wanted)
    {
        if (left == 0)
            spent = true;
        return std::min(wanted, left);
    }
    void take(size_t count) { left -= std::min(left, count); }
};

/// How a decompressor steps: the end of its data, a step that went on, or broken data.
enum class Step { Ended, Went, Broken };

/// Deflated data (ZIP raw, or ZLIB).
struct Deflated {
    using Stream = z_stream;
    using Byte = Bytef;
    static bool start(Stream& stream, bool zlibHeader)
    {
        return inflateInit2(&stream, zlibHeader ? MAX_WBITS : -MAX_WBITS) == Z_OK;
    }
    static void end(Stream& stream) { inflateEnd(&stream); }
    static Step step(Stream& stream)
    {
        const int result = inflate(&stream, Z_NO_FLUSH);
        return result == Z_STREAM_END ? Step::Ended : result == Z_OK ? Step::Went : Step::Broken;
    }
};

/// BZip2 data.
struct BZip2 {
    using Stream = bz_stream;
    using Byte = char;
    static bool start(Stream& stream, bool) { return BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK; }
    static void end(Stream& stream) { BZ2_bzDecompressEnd(&stream); }
    static Step step(Stream& stream)
    {
        const int result = BZ2_bzDecompress(&stream);
        return result == BZ_STREAM_END ? Step::Ended : result == BZ_OK ? Step::Went : Step::Broken;
    }
};

/// Compressed data read through, inflating no more than the budget allows.
template <class Codec>
class DecompressingSource final : public Source {
public:
    DecompressingSource(Source& from, Budget& budget, bool zlibHeader = false)
        : from_(from), budget_(budget)
    {
        ready_ = Codec::start(stream_, zlibHeader);
        broken = !ready_;
    }
    ~DecompressingSource() override
    {
        if (ready_)
            Codec::end(stream_);
    }
    DecompressingSource(const DecompressingSource&) = delete;
    DecompressingSource& operator=(const DecompressingSource&) = delete;

    size_t read(std::span<uint8_t> room) override
    {
        const size_t allowed = budget_.allow(room.size());
        if (!ready_ || ended_ || allowed == 0)
            return 0;
        stream_.next_out = reinterpret_cast<typename Codec::Byte*>(room.data());
        stream_.avail_out = static_cast<unsigned>(allowed);
        while (stream_.avail_out == allowed && !ended_) {
            if (stream_.avail_in == 0 && !inputEnded_) {
                stream_.next_in = reinterpret_cast<typename Codec::Byte*>(input_.data());
                stream_.avail_in = static_cast<unsigned>(from_.read(input_));
                inputEnded_ = stream_.avail_in == 0;
            }
            // Output may still come after the last input; none at all means the stream was cut.
            const Step step = Codec::step(stream_);
            if (step == Step::Ended) {
                ended_ = true;
            } else if (step == Step::Broken || (inputEnded_ && stream_.avail_out == allowed)) {
                broken = true;
                return 0;
            }
        }
        const size_t count = allowed - stream_.avail_out;
        budget_.take(count);
        return count;
    }

private:
    Source& from_;
    Budget& budget_;
    typename Codec::Stream stream_{};
    std::array<uint8_t, kWindow> input_{};
    bool ready_ = false;
    bool inputEnded_ = false;
    bool ended_ = false;
};

/// Format octets that RNP reads as literal data.
bool sRnpReadsFormat(uint8_t format)
{
    return format == 'b' || format == 't' || format == 'u' || format == 'l' || format == '1';
}

/// Whether a marker's body is what every marker holds, and nothing more; it is read.
bool sIsMarkerBody(Source& body)
{
    for (const char expected : kMarkerBody)
        if (body.octet() != static_cast<uint8_t>(expected))
            return false;
    return !body.octet();
}

/// The packets of a stream, one packet looked ahead; markers and padding are passed over.
class PacketStream {
public:
    PacketStream(Source& from, Budget& budget, int depth)
        : from_(from), budget_(budget), depth_(depth)
    {}

    /// The tag of the next packet; none at the end, or when its header does not read.
    std::optional<uint8_t> peek()
    {
        while (!body_ && readHeader() && (tag_ == kMarker || tag_ == kPadding)) {
            if (tag_ == kMarker && !sIsMarkerBody(*body_))
                broken_ = true;
            skip();
        }
        return body_ ? std::optional<uint8_t>(tag_) : std::nullopt;
    }
    /// Passes over the packet looked at.
    void skip()
    {
        body_->drain();
        broken_ = broken_ || body_->broken;
        body_.reset();
    }
    /// Whether the compressed packet looked at holds one message and nothing else.
    bool compressedHoldsOneMessage();
    /// Whether the stream ended cleanly, with every packet read whole.
    bool endsCleanly() { return !peek() && !broken_ && !from_.broken; }
    bool spent() const { return budget_.spent; }
    /// Passes over the literal packet looked at, noting a format octet that RNP refuses inside
    /// compressed data.
    void skipLiteral()
    {
        if (depth_ > 0)
            if (const auto format = body_->octet(); format && !sRnpReadsFormat(*format))
                budget_.literalFormatInside = true;
        skip();
    }

private:
    bool readHeader()
    {
        const auto header = from_.octet();
        if (!header)
            return false;
        if (!(*header & kPacketBit)) {
            broken_ = true;
            return false;
        }
        std::optional<Length> length;
        bool toTheEnd = false;
        if (*header & kNewFormatBit) {
            tag_ = *header & 0x3F;
            length = sNewLength(from_);
        } else {
            tag_ = (*header >> 2) & 0x0F;
            const int type = *header & 0x03;
            if (type == 3) {
                toTheEnd = true;
                length = Length{};
            } else {
                size_t size = 0;
                for (int i = 0; i < (1 << type); ++i) {
                    const auto next = from_.octet();
                    if (!next) {
                        broken_ = true;
                        return false;
                    }
                    size = size << 8 | *next;
                }
                length = Length{size};
            }
        }
        if (!length || tag_ == 0) {
            broken_ = true;
            return false;
        }
        body_.emplace(from_, *length, toTheEnd);
        return true;
    }

    Source& from_;
    Budget& budget_;
    int depth_;
    uint8_t tag_ = 0;
    std::optional<BodySource> body_;
    bool broken_ = false;
};

/// A source of what a compressed packet's body holds, over a source of that body, or none for an
/// algorithm that is not known.
std::unique_ptr<Source> sInflated(Source& body, uint8_t algorithm, Budget& budget)
{
    if (algorithm == kZip || algorithm == kZlib)
        return std::make_unique<DecompressingSource<Deflated>>(body, budget, algorithm == kZlib);
    if (algorithm == kBzip2)
        return std::make_unique<DecompressingSource<BZip2>>(body, budget);
    return nullptr;
}

bool sIsSessionKey(uint8_t tag)
{
    return tag == kPublicKeyEncryptedSessionKey || tag == kSymmetricKeyEncryptedSessionKey;
}

bool sIsEncryptedData(uint8_t tag)
{
    return tag == kSymmetricallyEncryptedData || tag == kIntegrityProtectedData ||
           tag == kAeadEncryptedData;
}

/// Reads one message off the stream. Signatures that stand before a message, and one-pass
/// signatures, are counted rather than recursed into, so that a long run of them costs no depth.
bool sMessage(PacketStream& stream)
{
    size_t onePassSignatures = 0;
    auto tag = stream.peek();
    while (tag && (*tag == kSignaturePacket || *tag == kOnePassSignature)) {
        if (*tag == kOnePassSignature)
            ++onePassSignatures;
        stream.skip();
        tag = stream.peek();
    }
    if (!tag)
        return false;
    if (*tag == kLiteralData) {
        stream.skipLiteral();
    } else if (*tag == kCompressedData) {
        if (!stream.compressedHoldsOneMessage())
            return false;
    } else if (sIsSessionKey(*tag) || sIsEncryptedData(*tag)) {
        while (tag && sIsSessionKey(*tag)) {
            stream.skip();
            tag = stream.peek();
        }
        if (!tag || !sIsEncryptedData(*tag))
            return false;
        stream.skip();
    } else {
        return false;
    }
    for (; onePassSignatures > 0; --onePassSignatures) {
        if (stream.peek() != kSignaturePacket)
            return false;
        stream.skip();
    }
    return true;
}

bool sOneMessage(PacketStream& stream)
{
    const bool read = sMessage(stream);
    // Inflating stopped at the limit: the reader that goes on judges the rest, and stops there.
    if (stream.spent())
        return true;
    return read && stream.endsCleanly();
}

bool PacketStream::compressedHoldsOneMessage()
{
    BodySource& body = *body_;
    const auto algorithm = body.octet();
    bool holds = false;
    if (algorithm && depth_ < kMaxNesting) {
        const std::unique_ptr<Source> inner = sInflated(body, *algorithm, budget_);
        if (*algorithm == kUncompressed) {
            PacketStream packets(body, budget_, depth_ + 1);
            holds = sOneMessage(packets);
        } else if (inner) {
            PacketStream packets(*inner, budget_, depth_ + 1);
            holds = sOneMessage(packets);
        }
    }
    if (budget_.spent)
        return true;
    skip();
    return holds;
}

/// The packets with every compressed packet in place of the packets it holds, inflated whole; none
/// past the budget or for data that does not inflate.
std::optional<std::vector<uint8_t>> sFlattened(std::span<const uint8_t> packets, Budget& budget,
                                               int depth)
{
    const auto read = readPackets(packets);
    if (!read || depth >= kMaxNesting)
        return std::nullopt;
    std::vector<uint8_t> flat;
    for (const Packet& packet : *read) {
        if (packet.tag != kCompressedData) {
            flat.insert(flat.end(), packets.begin() + static_cast<ptrdiff_t>(packet.begin),
                        packets.begin() + static_cast<ptrdiff_t>(packet.end));
            continue;
        }
        std::vector<uint8_t> body;
        forEachChunk(packets, packet, [&](std::span<const uint8_t> chunk) {
            body.insert(body.end(), chunk.begin(), chunk.end());
        });
        if (body.empty())
            return std::nullopt;
        MemorySource compressed{std::span<const uint8_t>(body).subspan(1)};
        std::unique_ptr<Source> inflated = sInflated(compressed, body[0], budget);
        Source* from = body[0] == kUncompressed ? &compressed : inflated.get();
        if (!from)
            return std::nullopt;
        std::vector<uint8_t> inner;
        std::array<uint8_t, kWindow> room{};
        while (const size_t count = from->read(room))
            inner.insert(inner.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(count));
        if (budget.spent || from->broken)
            return std::nullopt;
        const auto innerFlat = sFlattened(inner, budget, depth + 1);
        if (!innerFlat)
            return std::nullopt;
        flat.insert(flat.end(), innerFlat->begin(), innerFlat->end());
    }
    return flat;
}

} // namespace

MessageShape shapeOf(std::span<const uint8_t> packets, size_t limit)
{
    if (packets.empty())
        return {};
    MemorySource source(packets);
    Budget budget{.left = std::min(limit, decompressionLimit())};
    PacketStream stream(source, budget, 0);
    const bool oneMessage = sOneMessage(stream);
    return {.oneMessage = oneMessage, .literalFormatInside = budget.literalFormatInside};
}

std::optional<std::vector<uint8_t>> packetsForRnp(std::span<const uint8_t> packets,
                                                  const MessageShape& shape, size_t limit)
{
    std::optional<std::vector<uint8_t>> flat;
    if (shape.literalFormatInside) {
        Budget budget{.left = std::min(limit, decompressionLimit())};
        flat = sFlattened(packets, budget, 0);
        if (!flat)
            return std::nullopt;
        packets = *flat;
    }
    const auto read = readPackets(packets);
    if (!read)
        return flat;
    const bool anyToChange = std::ranges::any_of(*read, [&](const Packet& packet) {
        return packet.tag == kMarker || packet.tag == kPadding ||
               (packet.tag == kLiteralData && packet.bodyBegin < packet.end &&
                !sRnpReadsFormat(packets[packet.bodyBegin]));
    });
    if (!anyToChange)
        return flat;
    std::vector<uint8_t> changed;
    changed.reserve(packets.size());
    for (const Packet& packet : *read) {
        if (packet.tag == kMarker || packet.tag == kPadding)
            continue;
        const size_t at = changed.size();
        changed.insert(changed.end(), packets.begin() + static_cast<ptrdiff_t>(packet.begin),
                       packets.begin() + static_cast<ptrdiff_t>(packet.end));
        // The format octet opens the body, also the first chunk of a partial one.
        if (packet.tag == kLiteralData && packet.bodyBegin < packet.end &&
            !sRnpReadsFormat(packets[packet.bodyBegin]))
            changed[at + packet.bodyBegin - packet.begin] = 'b';
    }
    return changed;
}

} // namespace VYR::sdk
