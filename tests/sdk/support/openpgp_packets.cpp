// OpenPGP packets taken apart and put together again.

#include "tests/sdk/support/openpgp_packets.h"

#include <stdexcept>

namespace VYR::test {

namespace {

// Splits OpenPGP data into packets and puts it together again, with room to alter a signature in
// between. Reader walks the input and throws when it runs short. packetsOf keeps each packet's
// original bytes, which joined strings together unchanged. Signature::of opens a signature body
// into parts that drop and damage modify; body() writes them back, packetOf adds a header, and
// armored produces the text form.
constexpr uint8_t kNewFormat = 0xC0;
constexpr uint8_t kNewFormatBit = 0x40;
constexpr uint8_t kTwoOctets = 192;
constexpr uint8_t kPartial = 224;
constexpr uint8_t kFiveOctets = 255;
constexpr size_t kFixedFields = 4;

/// Bytes read from the front; a read past the end throws.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool done() const { return at_ == bytes_.size(); }
    size_t at() const { return at_; }

    uint8_t byte() { return static_cast<uint8_t>(take(1)[0]); }

    // Big-endian: the bytes 01 02 give 258.
    uint32_t number(size_t size)
    {
        uint32_t value = 0;
        for (const char byte : take(size))
            value = value << 8 | static_cast<uint8_t>(byte);
        return value;
    }

    std::string_view take(size_t size)
    {
        // Comparing with what is left cannot wrap, as at_ never passes the end; at_ + size could
        // overflow for a huge size.
        if (bytes_.size() - at_ < size)
            throw std::runtime_error("OpenPGP data cut short");
        const std::string_view taken = bytes_.substr(at_, size);
        at_ += size;
        return taken;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

/// A new-format length; partial lengths set `partial`.
size_t sLength(Reader& reader, bool& partial)
{
    const uint8_t first = reader.byte();
    partial = first >= kPartial && first < kFiveOctets;
    if (first < kTwoOctets)
        return first;
    // Two octets cover 192 to 8383: C1 00 gives (1 << 8) + 0 + 192 = 448.
    if (first < kPartial)
        return ((first - kTwoOctets) << 8) + reader.byte() + kTwoOctets;
    if (first == kFiveOctets)
        return reader.number(4);
    // The low five bits are a power of two, so E9 means a chunk of 512 bytes.
    return size_t{1} << (first & 0x1F);
}

// The inverse of sLength for whole lengths, always in the shortest form: 448 becomes C1 00. It
// never writes partial lengths.
std::string sLengthOf(size_t length)
{
    std::string bytes;
    if (length < kTwoOctets) {
        bytes += static_cast<char>(length);
    } else if (length < 8384) {
        bytes += static_cast<char>(((length - kTwoOctets) >> 8) + kTwoOctets);
        bytes += static_cast<char>((length - kTwoOctets) & 0xFF);
    } else {
        bytes += static_cast<char>(kFiveOctets);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((length >> shift) & 0xFF);
    }
    return bytes;
}

std::vector<Subpacket> sSubpackets(std::string_view area)
{
    std::vector<Subpacket> subpackets;
    Reader reader(area);
    while (!reader.done()) {
        bool partial = false;
        const size_t length = sLength(reader, partial);
        // The length counts the type octet, so zero would leave no type to read below.
        if (length == 0 || partial)
            throw std::runtime_error("a malformed subpacket");
        const std::string_view subpacket = reader.take(length);
        subpackets.push_back(
            {static_cast<uint8_t>(subpacket[0]), std::string(subpacket.substr(1))});
    }
    return subpackets;
}

std::string sArea(const std::vector<Subpacket>& subpackets)
{
    std::string area;
    for (const Subpacket& subpacket : subpackets)
        area += sLengthOf(subpacket.data.size() + 1) + static_cast<char>(subpacket.type) +
                subpacket.data;
    // The two-octet count in front is what Signature::of reads before each area.
    return std::string{static_cast<char>(area.size() >> 8), static_cast<char>(area.size() & 0xFF)} +
           area;
}

uint32_t sCrc24(std::string_view bytes)
{
    constexpr uint32_t kInit = 0xB704CE;
    constexpr uint32_t kPolynomial = 0x1864CFB;
    uint32_t crc = kInit;
    for (const char byte : bytes) {
        crc ^= static_cast<uint32_t>(static_cast<uint8_t>(byte)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            // Bit 24 is the one just shifted out of the 24-bit register; the polynomial includes
            // it, so the XOR clears it too.
            if (crc & 0x1000000)
                crc ^= kPolynomial;
        }
    }
    return crc & 0xFFFFFF;
}

// Three bytes make four digits, and absent bytes become '='. The single byte 41 gives the group
// 410000 and the text "QQ==".
std::string sBase64(std::string_view bytes)
{
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<uint8_t>(bytes[i + 2]);
        text += kDigits[(group >> 18) & 0x3F];
        text += kDigits[(group >> 12) & 0x3F];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 0x3F] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 0x3F] : '=';
    }
    return text;
}

} // namespace

std::vector<Packet> packetsOf(std::string_view bytes)
{
    std::vector<Packet> packets;
    Reader reader(bytes);
    while (!reader.done()) {
        const size_t begin = reader.at();
        const uint8_t header = reader.byte();
        Packet packet;
        std::string body;
        bool definite = true;
        if (header & kNewFormatBit) {
            packet.tag = header & 0x3F;
            for (bool partial = true; partial;) {
                const size_t length = sLength(reader, partial);
                // One partial chunk marks the whole packet as not definite. Its body is then left
                // empty, though its bytes are still kept in full.
                definite = definite && !partial;
                body += reader.take(length);
            }
        } else {
            packet.tag = (header >> 2) & 0x0F;
            // The low two bits select the width of the length field; 1 means two octets.
            const size_t length = reader.number(size_t{1} << (header & 0x03));
            body = reader.take(length);
        }
        packet.bytes = bytes.substr(begin, reader.at() - begin);
        if (definite)
            packet.body = std::move(body);
        packets.push_back(std::move(packet));
    }
    return packets;
}

// The tag has to stay below 64, or it would spill into the format bits.
std::string packetOf(uint8_t tag, std::string_view body)
{
    return static_cast<char>(kNewFormat | tag) + sLengthOf(body.size()) + std::string(body);
}

// Reads only the stored bytes. A change to a packet's body has no effect here until the packet is
// rebuilt with packetOf.
std::string joined(const std::vector<Packet>& packets)
{
    std::string bytes;
    for (const Packet& packet : packets)
        bytes += packet.bytes;
    return bytes;
}

// Whatever follows the two subpacket areas goes into rest without being interpreted.
Signature Signature::of(std::string_view body)
{
    Reader reader(body);
    Signature signature;
    signature.fixed = reader.take(kFixedFields);
    signature.hashed = sSubpackets(reader.take(reader.number(2)));
    signature.unhashed = sSubpackets(reader.take(reader.number(2)));
    signature.rest = body.substr(reader.at());
    return signature;
}

std::string Signature::body() const
{
    return fixed + sArea(hashed) + sArea(unhashed) + rest;
}

void Signature::drop(uint8_t subpacketType)
{
    for (auto* area : {&hashed, &unhashed})
        std::erase_if(*area, [&](const Subpacket& subpacket) {
            // The top bit of the type is the critical flag, so 90 and 10 (hex) both match type 16.
            return (subpacket.type & 0x7F) == subpacketType;
        });
}

// Flips one bit of the last byte, so lengths and structure stay intact. Needs a non-empty rest; a
// second call undoes the first.
void Signature::damage()
{
    rest.back() = static_cast<char>(rest.back() ^ 0x01);
}

std::string armored(std::string_view binary, std::string_view label)
{
    constexpr size_t kLine = 64;
    std::string text = "-----BEGIN PGP " + std::string(label) + "-----\n\n";
    const std::string digits = sBase64(binary);
    // 50 bytes make 68 digits, so one line of 64 and one of 4.
    for (size_t i = 0; i < digits.size(); i += kLine)
        text += digits.substr(i, kLine) + "\n";
    // The checksum covers the binary data, not the digits. Its three bytes, highest first, fill
    // four digits without padding.
    const uint32_t crc = sCrc24(binary);
    const char crcBytes[] = {static_cast<char>(crc >> 16), static_cast<char>((crc >> 8) & 0xFF),
                             static_cast<char>(crc & 0xFF)};
    text += "=" + sBase64(std::string_view(crcBytes, 3)) + "\n";
    text += "-----END PGP " + std::string(label) + "-----\n";
    return text;
}

std::string keyIDBytesOfFingerprint(std::string_view hex)
{
    std::string bytes;
    // Sixteen hex digits are the eight bytes of the key ID. With fewer, the start position wraps
    // around and substr throws.
    const std::string_view last = hex.substr(hex.size() - 16);
    for (size_t i = 0; i < last.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(last.substr(i, 2)), nullptr, 16));
    return bytes;
}

} // namespace VYR::test
