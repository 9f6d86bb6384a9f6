// A compressed-data packet written with zlib, for the packets that the OpenSSL writing path makes.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// Whether compressedPacket takes a compression: none, ZIP or ZLIB.
bool writesCompression(uint32_t compression);

/// The packets, given in pieces that follow each other, in a compressed-data packet of ZIP (raw
/// deflate) or ZLIB at level 6. Throws Failure when zlib fails.
std::vector<uint8_t> compressedPacket(uint32_t compression,
                                      std::span<const std::span<const uint8_t>> pieces);

} // namespace VYR::sdk
