// The shape of an OpenPGP message: which sequences of packets make one message and nothing else.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// What the packets of a message make.
struct MessageShape {
    /// The packets make one OpenPGP message with nothing after it: literal data; compressed data
    /// that holds one message; a message after a signature, or between a one-pass signature and
    /// its signature; or encrypted data after its session keys. Marker and padding packets are
    /// ignored wherever they stand.
    bool oneMessage = false;
    /// Literal data inside compressed data has a format octet that RNP refuses.
    bool literalFormatInside = false;
};

/// The shape of the packets of a message. Compressed data is inflated on the way, never past the
/// decompression limit or `limit`, and nothing of it is kept; what lies past them is left to the
/// reader that meets it, and stops there. Encrypted data is taken as it stands.
MessageShape shapeOf(std::span<const uint8_t> packets, size_t limit);

/// A copy of the packets as RNP is to read them: without the marker and padding packets that
/// stand among them, and with every literal packet whose format octet RNP refuses marked as binary
/// data, which is how such data is read; none when the packets need neither. For literal data
/// inside compressed data the copy holds what the compressed data held, inflated (within the same
/// limits; none past them).
std::optional<std::vector<uint8_t>> packetsForRnp(std::span<const uint8_t> packets,
                                                  const MessageShape& shape, size_t limit);

} // namespace VYR::sdk
