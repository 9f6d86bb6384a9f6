// Cutting a decode job's input into sections: armored messages and signatures, clear-signed
// text, and the text around them that passes through.

#pragma once

#include "sdk/jobs/armor.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::sdk {

inline constexpr std::string_view kArmoredMessage = "PGP MESSAGE";
inline constexpr std::string_view kArmoredSignature = "PGP SIGNATURE";

/// One section of a decode job's input. A section with text passes through; any other is
/// protected and holds OpenPGP packets.
struct Section {
    size_t offset = 0;
    std::string_view text;                 ///< passed-through text
    std::vector<uint8_t> packets;          ///< OpenPGP packets, decoded from armor
    std::span<const uint8_t> inputPackets; ///< or the input, when it is nothing but packets
    std::vector<ArmorHeader> armorHeaders; ///< of an armored message
    bool armoredMessage = false;
    bool damaged = false; ///< an armored message whose packets do not make one
    bool clearSigned = false;
    std::string signedText; ///< of a clear-signed message
    /// The known hashes that the "Hash" lines of a clear-signed message name, when it has such
    /// lines.
    std::optional<std::vector<uint32_t>> declaredHashes;
    std::string charset;

    /// The section's OpenPGP packets, wherever they are held.
    std::span<const uint8_t> packetBytes() const
    {
        return inputPackets.empty() ? std::span<const uint8_t>(packets) : inputPackets;
    }
};

/// How the input is cut.
struct CutRules {
    bool text = false;        ///< the input is text, and a blank line of it is kept
    bool passThrough = false; ///< the text around the blocks becomes sections of its own
};

/// The sections of text: armored blocks, and the text around them when it passes through. Key
/// blocks and other armor count as text; an armored message that does not parse is a damaged
/// section. None when the input is binary data that is not text.
/// The sections refer to `input`, which must outlive them.
std::vector<Section> cutSections(std::span<const uint8_t> input, CutRules rules);

} // namespace VYR::sdk
