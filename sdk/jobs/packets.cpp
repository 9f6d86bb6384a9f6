// The outer OpenPGP packets of a message.

#include "sdk/jobs/packets.h"

#include <algorithm>

namespace VYR::sdk {

namespace {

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
    return std::pair<size_t, bool>{size_t{1} << (first & 0x1F), true};
}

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
            const size_t size = size_t{1} << type;
            if (bytes.size() - at < size)
                return std::nullopt;
            for (size_t i = 0; i < size; ++i)
                length = length << 8 | bytes[at++];
        }
        packet.bodyBegin = at;
    }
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

std::optional<std::vector<Packet>> readPackets(std::span<const uint8_t> bytes)
{
    std::vector<Packet> packets;
    size_t at = 0;
    while (at < bytes.size()) {
        const auto packet = sPacket(bytes, at);
        if (!packet)
            return std::nullopt;
        packets.push_back(*packet);
        at = packet->end;
    }
    if (packets.empty())
        return std::nullopt;
    return packets;
}

std::vector<std::span<const uint8_t>> packetBody(std::span<const uint8_t> bytes,
                                                 const Packet& packet)
{
    if (!packet.partial)
        return {bytes.subspan(packet.bodyBegin, packet.end - packet.bodyBegin)};
    std::vector<std::span<const uint8_t>> chunks;
    size_t at = packet.begin + 1;
    for (auto length = sNewLength(bytes, at); length; length = sNewLength(bytes, at)) {
        chunks.push_back(bytes.subspan(at, length->first));
        at += length->first;
        if (!length->second)
            break;
    }
    return chunks;
}

std::optional<LiteralData> soleLiteralData(std::span<const uint8_t> bytes)
{
    const auto packets = readPackets(bytes);
    if (!packets || packets->size() != 1 || packets->front().tag != kLiteralData ||
        packets->front().toTheEnd)
        return std::nullopt;
    // The header (the format, the length of the name, the name and the date) may lie across
    // chunks of a partial body.
    constexpr size_t kFixedHead = 2, kDateSize = 4;
    std::vector<uint8_t> head;
    size_t headSize = kFixedHead;
    LiteralData literal;
    for (std::span<const uint8_t> chunk : packetBody(bytes, packets->front())) {
        while (head.size() < headSize && !chunk.empty()) {
            head.push_back(chunk.front());
            chunk = chunk.subspan(1);
            if (head.size() == kFixedHead)
                headSize += head[1] + kDateSize;
        }
        if (!chunk.empty())
            literal.data.push_back(chunk);
    }
    // Data of every format is given as it stands, as binary data: the format octet tells only how
    // the sender saw it.
    if (head.size() < headSize)
        return std::nullopt;
    const auto name = std::span(head).subspan(kFixedHead, head[1]);
    literal.fileName.assign(name.begin(), std::ranges::find(name, 0));
    return literal;
}

std::optional<MessageKind> messageKind(const std::vector<Packet>& packets)
{
    bool sessionKeys = false, encryptedData = false, signatures = false, signedData = false;
    for (const Packet& packet : packets) {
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
            return std::nullopt;
    }
    if (encryptedData)
        return MessageKind::Encrypted;
    if (signedData)
        return MessageKind::Signed;
    if (signatures && !sessionKeys)
        return MessageKind::DetachedSignature;
    if (sessionKeys && !signatures)
        return MessageKind::SessionKeysOnly;
    return std::nullopt;
}

} // namespace VYR::sdk
