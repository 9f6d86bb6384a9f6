// Signing OpenPGP data with OpenSSL: the signature packet and, for signed data, the one-pass and
// literal packets around the data. RNP signs whatever this does not take.

#pragma once

#include "sdk/keys/key_material.h"
#include "sdk/keys/secret_numbers.h"

#include <rnp/rnp.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace VYR::sdk {

/// How a signature made here wraps the data.
struct SignatureShape {
    bool detached = false;     ///< the signature packet alone, or one-pass, literal, signature
    std::string_view fileName; ///< the literal packet's file name
    /// A signature over text, and literal text: the data is given with its line ends as CRLF.
    bool text = false;
};

/// Signed data in two pieces around the data: before it the one-pass packet and the literal
/// packet's header (nothing for a detached signature), after it the signature packet.
struct SignedPieces {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};

/// The largest data that the packets made here hold: the length of a literal packet, and of a
/// container around it with its signature, fits four octets.
constexpr size_t kLargestLiteralData = 0xFFFFFFFFu - 65536;

/// The header of a literal packet of binary data, or of text, of that size, with the name and
/// time in its body ahead of the data (the writers give 0: the data is no file with a time of its
/// own); the size is at most kLargestLiteralData and the name at most 255 octets.
std::vector<uint8_t> literalHeader(std::string_view fileName, uint32_t time, size_t size,
                                   bool text = false);

/// Appends a packet header of the current format for a body of that size.
void appendPacketHeader(std::vector<uint8_t>& out, uint8_t tag, size_t size);

/// Appends a packet of the current format.
void appendPacket(std::vector<uint8_t>& out, uint8_t tag, std::span<const uint8_t> body);

/// Appends a multiprecision integer: its size in bits, then its octets without leading zeros.
void appendMpi(std::vector<uint8_t>& out, std::span<const uint8_t> number);

/// A signature over the data by an RSA, DSA or Ed25519 key of version 4 of those numbers, with a
/// SHA-2 hash; none for another key, hash or shape, which RNP then signs. Throws Failure when the
/// key cannot be read or OpenSSL fails.
std::optional<SignedPieces> signedWithOpenSSL(const SecretNumbers& numbers, const KeyInfo& signer,
                                              uint32_t hash, std::span<const uint8_t> data,
                                              const SignatureShape& shape);

} // namespace VYR::sdk
