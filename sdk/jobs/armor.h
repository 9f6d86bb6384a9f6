// OpenPGP armor: writing it, and finding armored blocks in text.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::sdk {

struct ArmorHeader {
    std::string name;
    std::string value;
};

/// Armors data under a label ("PGP MESSAGE"), with header lines, in lines of 64 columns.
std::string armor(std::span<const uint8_t> data, std::string_view label,
                  const std::vector<ArmorHeader>& headers, std::string_view lineEnd);

/// One armored block of a text. For a clear-signed message, `signedText` is the text as signed
/// (dash-escaping and the blanks that end lines removed, line ends kept) and `data` the signature
/// block's packets.
struct ArmoredBlock {
    size_t begin = 0; ///< offset of the first line, after blanks before it
    size_t end = 0;   ///< offset after the tail line and its line end
    std::string label;
    std::vector<ArmorHeader> headers;
    std::vector<uint8_t> data;
    bool clearSigned = false;
    std::string signedText;
    std::vector<ArmorHeader> signatureHeaders;
};

/// Finds the well-formed blocks of a text one after another, from offsets that only grow.
/// Malformed armor is skipped over as text. All the searches of one finder together take time in
/// proportion to the length of the text.
class ArmorFinder {
public:
    /// The finder refers to `text`, which must outlive it.
    explicit ArmorFinder(std::string_view text) : text_(text) {}

    /// The first well-formed block at or after an offset, or none.
    std::optional<ArmoredBlock> next(size_t from);

private:
    std::optional<ArmoredBlock> clearSigned(size_t at, ArmoredBlock block);

    std::string_view text_;
    /// A clear-signed message that begins before this offset cannot be read: its text runs into
    /// the line that stopped an earlier one, with the same outcome.
    size_t unreadableClearSigned_ = 0;
};

/// The first well-formed block at or after an offset, or none.
std::optional<ArmoredBlock> findArmor(std::string_view text, size_t from);

/// The CRC-24 of bytes, as an armor checksum carries it.
uint32_t crc24(std::span<const uint8_t> data);

/// Base64 of bytes, without line breaks.
std::string base64(std::span<const uint8_t> data);

} // namespace VYR::sdk
