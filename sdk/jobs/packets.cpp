// The outer OpenPGP packets of a message.

#include "sdk/jobs/packets.h"

#include <algorithm>

namespace VYR::sdk {

namespace {

// Finds OpenPGP packets in a span of bytes and tells from their tags what kind of message they
// form. sPacket parses one header and checks that the whole body lies within the bytes, and the
// walks go from the end of one packet to the header of the next. A Packet holds offsets and no
// data, so later calls need the same bytes that it was parsed from. A partial body has length
// octets between its chunks, so forEachChunk reads those lengths again, and the functions for body
// heads and literal data build on it.
constexpr uint8_t kPacketBit = 0x80;
constexpr uint8_t kNewFormatBit = 0x40;

/// Reads a new-format length at `at`; gives the length and whether it is a partial one.
std::optional<std::pair<size_t, bool>> sNewLength(std::span<const uint8_t> bytes, size_t& at)
{
    if (at >= bytes.size())
        return std::nullopt;
    const uint8_t first = bytes[at++];
    if (first < 192)
        return std::pair<size_t, bool>{first, false};
    if (first < 224) {
        if (at >= bytes.size())
            return std::nullopt;
        // Two octets cover 192 to 8383: 0xC5 0xFB gives (5 << 8) + 251 + 192 = 1723.
        return std::pair<size_t, bool>{((first - 192) << 8) + bytes[at++] + 192, false};
    }
    if (first == 255) {
        if (at + 4 > bytes.size())
            return std::nullopt;
        const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 |
                              size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        return std::pair<size_t, bool>{length, false};
    }
    // First octets 224 to 254 remain, whose low five bits are a power of two: 0xE9 gives 1 << 9 =
    // 512.
    return std::pair<size_t, bool>{size_t{1} << (first & 0x1F), true};
}

// Reads the packet whose header is at `at`, which must lie within the bytes: the header octet is
// read without a check, so the callers make it.
std::optional<Packet> sPacket(std::span<const uint8_t> bytes, size_t at)
{
    Packet packet{.begin = at};
    const uint8_t header = bytes[at++];
    if (!(header & kPacketBit))
        return std::nullopt;
    size_t length = 0;
    if (header & kNewFormatBit) {
        packet.tag = header & 0x3F;
        auto first = sNewLength(bytes, at);
        if (!first)
            return std::nullopt;
        packet.bodyBegin = at;
        packet.partial = first->second;
        // Steps over the partial chunks. Each length read moves `at` past its own octets, so after
        // the loop `at` is at the body of the last chunk and `first` holds its definite length.
        while (first && first->second) {
            if (bytes.size() - at < first->first)
                return std::nullopt;
            at += first->first;
            first = sNewLength(bytes, at);
        }
        if (!first)
            return std::nullopt;
        length = first->first;
    } else {
        packet.tag = (header >> 2) & 0x0F;
        const uint8_t type = header & 0x03;
        if (type == 3) {
            length = bytes.size() - at; // indeterminate: to the end
            packet.toTheEnd = true;
        } else {
            // Types 0, 1 and 2 stand for 1, 2 and 4 length octets, the highest first: 0x01 0x02
            // gives 258.
            const size_t size = size_t{1} << type;
            if (bytes.size() - at < size)
                return std::nullopt;
            for (size_t i = 0; i < size; ++i)
                length = length << 8 | bytes[at++];
        }
        packet.bodyBegin = at;
    }
    // `at` never passes the size, so the subtraction cannot wrap. For a partial body only the last
    // chunk is left to check here.
    if (bytes.size() - at < length || packet.tag == 0)
        return std::nullopt;
    packet.end = at + length;
    return packet;
}

bool sIs(uint8_t tag, std::initializer_list<uint8_t> tags)
{
    return std::ranges::find(tags, tag) != tags.end();
}

} // namespace

std::optional<Packet> packetAt(std::span<const uint8_t> bytes, size_t at)
{
    return at < bytes.size() ? sPacket(bytes, at) : std::nullopt;
}

bool forEachPacket(std::span<const uint8_t> bytes, const std::function<bool(const Packet&)>& visit)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const auto packet = sPacket(bytes, at);
        if (!packet || !visit(*packet))
            return false;
        // The end lies at least one octet past the header's start, so the walk always moves on.
        at = packet->end;
    }
    return !bytes.empty();
}

std::optional<std::vector<Packet>> readPackets(std::span<const uint8_t> bytes)
{
    std::vector<Packet> packets;
    // A packet that does not parse discards those collected before it.
    if (!forEachPacket(bytes, [&](const Packet& packet) {
            packets.push_back(packet);
            return true;
        }))
        return std::nullopt;
    return packets;
}

bool arePackets(std::span<const uint8_t> bytes)
{
    return forEachPacket(bytes, [](const Packet&) { return true; });
}

std::optional<Packet> onlyPacket(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const auto packet = sPacket(bytes, 0);
    if (!packet || packet->end != bytes.size())
        return std::nullopt;
    return packet;
}

void forEachChunk(std::span<const uint8_t> bytes, const Packet& packet,
                  const std::function<void(std::span<const uint8_t>)>& chunk)
{
    if (!packet.partial)
        return chunk(bytes.subspan(packet.bodyBegin, packet.end - packet.bodyBegin));
    // Only the new format has partial lengths, and its header is one octet, so the first length
    // stands right after it. The bounds of the chunks were checked when the packet was parsed.
    size_t at = packet.begin + 1;
    for (auto length = sNewLength(bytes, at); length; length = sNewLength(bytes, at)) {
        chunk(bytes.subspan(at, length->first));
        at += length->first;
        if (!length->second)
            break;
    }
}

std::vector<uint8_t> bodyHead(std::span<const uint8_t> bytes, const Packet& packet, size_t count)
{
    std::vector<uint8_t> head;
    forEachChunk(bytes, packet, [&](std::span<const uint8_t> chunk) {
        // Once the head holds `count` octets this is 0: later chunks are still walked but add
        // nothing.
        const size_t taken = std::min(count - head.size(), chunk.size());
        head.insert(head.end(), chunk.begin(), chunk.begin() + taken);
    });
    return head;
}

bool isMarker(std::span<const uint8_t> bytes, const Packet& packet)
{
    const auto body = bytes.subspan(packet.bodyBegin, packet.end - packet.bodyBegin);
    return packet.tag == kMarker && !packet.partial && !packet.toTheEnd &&
           std::ranges::equal(body, kMarkerBody, {}, {},
                              [](char c) { return static_cast<uint8_t>(c); });
}

std::optional<LiteralData> soleLiteralData(std::span<const uint8_t> bytes)
{
    // Markers and padding before it are passed over, as every reader passes over them.
    size_t at = 0;
    // onlyPacket wants one packet that fills its bytes, so whatever may stand before the literal
    // packet has to be stepped over first.
    for (auto ignored = packetAt(bytes, at);
         ignored && (isMarker(bytes, *ignored) || (ignored->tag == kPadding && !ignored->toTheEnd));
         ignored = packetAt(bytes, at))
        at = ignored->end;
    auto packet = onlyPacket(bytes.subspan(at));
    if (!packet || packet->tag != kLiteralData || packet->toTheEnd)
        return std::nullopt;
    // onlyPacket counted from `at`; the offsets must count from the start of `bytes`, which
    // forEachChunk is given below.
    packet->begin += at, packet->bodyBegin += at, packet->end += at;
    // The header (the format, the length of the name, the name and the date) may lie across
    // chunks of a partial body.
    constexpr size_t kFixedHead = 2, kDateSize = 4;
    std::vector<uint8_t> head;
    // Two octets are enough to learn the length of the name, and the full size of the header
    // follows from it.
    size_t headSize = kFixedHead;
    LiteralData literal{.packet = *packet};
    forEachChunk(bytes, *packet, [&](std::span<const uint8_t> chunk) {
        while (head.size() < headSize && !chunk.empty()) {
            head.push_back(chunk.front());
            chunk = chunk.subspan(1);
            // True only once, as the head grows by one octet at a time. A name of 8 octets makes
            // the header 2 + 8 + 4 = 14.
            if (head.size() == kFixedHead)
                headSize += head[1] + kDateSize;
        }
        // What the loop left of the chunk is data; a chunk that lies wholly in the header adds 0.
        literal.size += chunk.size();
    });
    // Data of every format is given as it stands, as binary data: the format octet tells only how
    // the sender saw it.
    if (head.size() < headSize)
        return std::nullopt;
    literal.headSize = headSize;
    const auto name = std::span(head).subspan(kFixedHead, head[1]);
    // The name is cut at its first zero octet, if it has one.
    literal.fileName.assign(name.begin(), std::ranges::find(name, 0));
    return literal;
}

void forEachDataChunk(std::span<const uint8_t> bytes, const LiteralData& literal,
                      const std::function<void(std::span<const uint8_t>)>& chunk)
{
    size_t head = literal.headSize;
    forEachChunk(bytes, literal.packet, [&](std::span<const uint8_t> piece) {
        // A header of 14 octets over chunks of 8 and 16 skips 8, then 6, and gives the last 10 as
        // data.
        const size_t skipped = std::min(head, piece.size());
        head -= skipped;
        if (piece.size() > skipped)
            chunk(piece.subspan(skipped));
    });
}

namespace {

/// What the packets of a message seen so far make.
struct KindTally {
    // The flags tell only that such a packet was seen; order and repeats leave no trace.
    bool sessionKeys = false, encryptedData = false, signatures = false, signedData = false;

    /// False for a packet that no message holds.
    bool add(const Packet& packet)
    {
        if (sIs(packet.tag, {kPublicKeyEncryptedSessionKey, kSymmetricKeyEncryptedSessionKey}))
            sessionKeys = true;
        else if (sIs(packet.tag,
                     {kSymmetricallyEncryptedData, kIntegrityProtectedData, kAeadEncryptedData}))
            encryptedData = true;
        else if (packet.tag == kSignaturePacket)
            signatures = true;
        else if (sIs(packet.tag, {kOnePassSignature, kCompressedData, kLiteralData}))
            signedData = true;
        else if (packet.tag != kMarker)
            return false;
        return true;
    }

    std::optional<MessageKind> kind() const;
};

} // namespace

std::optional<MessageKind> messageKind(const std::vector<Packet>& packets)
{
    KindTally tally;
    for (const Packet& packet : packets)
        if (!tally.add(packet))
            return std::nullopt;
    return tally.kind();
}

std::optional<MessageKind> messageKindOf(std::span<const uint8_t> bytes)
{
    KindTally tally;
    // A packet that the tally refuses stops the walk, so the rest is not parsed.
    if (!forEachPacket(bytes, [&](const Packet& packet) { return tally.add(packet); }))
        return std::nullopt;
    return tally.kind();
}

std::optional<MessageKind> KindTally::kind() const
{
    // The order of these tests decides. Encrypted data outweighs everything beside it, and a
    // signature next to signed data makes a signed message, not a detached signature.
    if (encryptedData)
        return MessageKind::Encrypted;
    if (signedData)
        return MessageKind::Signed;
    if (signatures && !sessionKeys)
        return MessageKind::DetachedSignature;
    if (sessionKeys && !signatures)
        return MessageKind::SessionKeysOnly;
    // Markers alone end here, and so do session keys with signatures but no data.
    return std::nullopt;
}

} // namespace VYR::sdk
