// OpenPGP packets taken apart and put together again, so that a test can forge what a hostile
// sender would send: a signature with other subpackets, a key with a packet more or less.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::test {

enum PacketTag : uint8_t {
    kTagSignature = 2,
    kTagUserID = 13,
    kTagPublicSubkey = 14,
};

enum SubpacketType : uint8_t {
    kSubpacketIssuer = 16,
    kSubpacketEmbeddedSignature = 32,
    kSubpacketIssuerFingerprint = 33,
};

/// One packet: its whole bytes, header included, and the body when its length is definite.
struct Packet {
    uint8_t tag = 0;
    std::string bytes;
    std::string body;
};

/// Binary OpenPGP data cut into packets; throws when a packet runs past the end.
std::vector<Packet> packetsOf(std::string_view bytes);

/// A packet with a new-format header.
std::string packetOf(uint8_t tag, std::string_view body);

/// The packets put together again.
std::string joined(const std::vector<Packet>& packets);

struct Subpacket {
    uint8_t type = 0; ///< the critical bit included
    std::string data;
};

/// A version 4 signature packet's body, taken apart.
struct Signature {
    std::string fixed; ///< version, type, public-key and hash algorithm
    std::vector<Subpacket> hashed;
    std::vector<Subpacket> unhashed;
    std::string rest; ///< the left 16 bits of the hash and the signature's numbers

    static Signature of(std::string_view body);
    std::string body() const;
    uint8_t type() const { return static_cast<uint8_t>(fixed.at(1)); }
    /// Drops every subpacket of a type from both areas.
    void drop(uint8_t subpacketType);
    /// Flips a bit of the signature's last number, so that it no longer verifies.
    void damage();
};

/// ASCII armor around binary data, with its checksum.
std::string armored(std::string_view binary, std::string_view label);

/// The 8 bytes of a key ID out of a fingerprint in hex.
std::string keyIDBytesOfFingerprint(std::string_view hex);

} // namespace VYR::test
