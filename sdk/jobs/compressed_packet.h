// A compressed-data packet written with zlib, for the packets that the OpenSSL writing path makes.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// Whether the packets written here take a compression for data of that size: none, or ZIP or
/// ZLIB for data whose deflated form surely keeps a length of four octets.
bool writesCompression(uint32_t compression, size_t size);

/// The packets, given in pieces that follow each other, in a compressed-data packet of ZIP (raw
/// deflate) or ZLIB at level 6. Throws Failure when zlib fails.
std::vector<uint8_t> compressedPacket(uint32_t compression,
                                      std::span<const std::span<const uint8_t>> pieces);

} // namespace VYR::sdk
