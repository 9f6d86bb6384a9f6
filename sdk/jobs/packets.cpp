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
