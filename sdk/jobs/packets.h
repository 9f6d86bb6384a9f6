// The outer OpenPGP packets of a message: where they are and what kind of message they make.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
};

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

/// The body of a packet that readPackets found in the bytes: the chunks of a partial body in
/// their order, or the one body of any other.
std::vector<std::span<const uint8_t>> packetBody(std::span<const uint8_t> bytes,
                                                 const Packet& packet);

/// What a literal packet holds.
struct LiteralData {
    std::string fileName;
    std::vector<std::span<const uint8_t>> data; ///< in chunks that follow each other
};

/// The literal data of bytes that are one literal packet and nothing else, whatever its format
/// octet; none for any other packets, and for a packet whose length runs to the end of whatever
/// holds it.
std::optional<LiteralData> soleLiteralData(std::span<const uint8_t> bytes);

enum class MessageKind { Encrypted, Signed, DetachedSignature, SessionKeysOnly };

/// What packets that parsed make: none when they are not an OpenPGP message.
std::optional<MessageKind> messageKind(const std::vector<Packet>& packets);

} // namespace VYR::sdk
