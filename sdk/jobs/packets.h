// The outer OpenPGP packets of a message: where they are and what kind of message they make.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::sdk {

enum PacketTag : uint8_t {
    kPublicKeyEncryptedSessionKey = 1,
    kSignaturePacket = 2,
    kSymmetricKeyEncryptedSessionKey = 3,
    kOnePassSignature = 4,
    kCompressedData = 8,
    kSymmetricallyEncryptedData = 9,
    kMarker = 10,
    kLiteralData = 11,
    kIntegrityProtectedData = 18,
    kAeadEncryptedData = 20,
    kPadding = 21,
};

/// What a marker packet holds, always; readers refuse a marker that holds anything else.
constexpr std::string_view kMarkerBody = "PGP";

struct Packet {
    uint8_t tag = 0;
    size_t begin = 0;     ///< offset of the packet's header
    size_t bodyBegin = 0; ///< offset of its body (of the first chunk when partial)
    size_t end = 0;       ///< offset after it
    bool partial = false;
    bool toTheEnd = false; ///< an old-format length that runs to the end of the bytes
};

/// The packet whose header is at `at`; none when no packet parses there. A walk with it holds one
/// packet at a time.
std::optional<Packet> packetAt(std::span<const uint8_t> bytes, size_t at);

/// The packets of bytes that are nothing but packets; none when they do not parse to their end.
std::optional<std::vector<Packet>> readPackets(std::span<const uint8_t> bytes);

/// Walks the packets of bytes in place, giving each in turn to `visit`, which stops the walk by
/// answering false. True when the bytes are packets to their end, at least one, and the walk was
/// not stopped.
bool forEachPacket(std::span<const uint8_t> bytes, const std::function<bool(const Packet&)>& visit);

/// Whether bytes are nothing but packets, at least one.
bool arePackets(std::span<const uint8_t> bytes);

/// The packet that bytes are; none when they are not one packet, which is known at the second.
std::optional<Packet> onlyPacket(std::span<const uint8_t> bytes);

/// Gives the body of a packet of the bytes to `chunk`, in place: the chunks of a partial body in
/// their order, or the one body of any other.
void forEachChunk(std::span<const uint8_t> bytes, const Packet& packet,
                  const std::function<void(std::span<const uint8_t>)>& chunk);

/// The first octets of a packet's body across its chunks, at most `count`.
std::vector<uint8_t> bodyHead(std::span<const uint8_t> bytes, const Packet& packet, size_t count);

/// What a literal packet holds: its file name, and where its data stands.
struct LiteralData {
    std::string fileName;
    Packet packet;
    size_t headSize = 0; ///< the octets of its body before the data
    size_t size = 0;     ///< of the data
};

/// Whether a packet is a marker that holds what every marker holds.
bool isMarker(std::span<const uint8_t> bytes, const Packet& packet);

/// The literal data of bytes that are one literal packet and nothing else but markers and padding
/// before it, whatever its format octet; none for any other packets, and for a packet whose length
/// runs to the end of whatever holds it.
std::optional<LiteralData> soleLiteralData(std::span<const uint8_t> bytes);

/// Gives the data of a literal packet of the bytes to `chunk`, in place and in order.
void forEachDataChunk(std::span<const uint8_t> bytes, const LiteralData& literal,
                      const std::function<void(std::span<const uint8_t>)>& chunk);

enum class MessageKind { Encrypted, Signed, DetachedSignature, SessionKeysOnly };

/// What packets that parsed make: none when they are not an OpenPGP message.
std::optional<MessageKind> messageKind(const std::vector<Packet>& packets);
/// What the packets of bytes make, read in place: none when they do not parse or are not an
/// OpenPGP message.
std::optional<MessageKind> messageKindOf(std::span<const uint8_t> bytes);

} // namespace VYR::sdk
