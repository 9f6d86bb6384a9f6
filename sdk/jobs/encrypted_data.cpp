// Whether data is encrypted through and through: an OpenPGP message of encrypted packets, bare
// or armored (with no armor header line but those that say how it was made), or CMS enveloped
// data, with nothing readable beside it or in a field that the encryption leaves out.

#include "common/ascii.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/armor.h"
#include "sdk/jobs/packets.h"

#include <vyr/sdk/jobs.h>

#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <iconv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace VYR::sdk {

namespace {

constexpr std::string_view kMessageLabel = "PGP MESSAGE";
/// The one value of a "Content" armor header line that says only how the block was made.
constexpr std::string_view kViewerContent = "VYR-EML";
constexpr size_t kLongestCharsetName = 40;
constexpr size_t kChecksumLineLength = 5;

bool sIsBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    });
}

bool sIsEncryptedData(uint8_t tag)
{
    return tag == kSymmetricallyEncryptedData || tag == kIntegrityProtectedData ||
           tag == kAeadEncryptedData;
}

/// Whether the first byte of a packet's body is a version that its kind has: a field of fixed
/// content outside the encryption.
bool sHasKnownVersion(std::span<const uint8_t> bytes, const Packet& packet)
{
    if (packet.tag == kSymmetricallyEncryptedData)
        return true; // ciphertext from its first byte
    if (packet.bodyBegin >= packet.end)
        return false;
    const uint8_t version = bytes[packet.bodyBegin];
    switch (packet.tag) {
    case kPublicKeyEncryptedSessionKey:
        return version == 3 || version == 6;
    case kSymmetricKeyEncryptedSessionKey:
        return version >= 4 && version <= 6;
    case kIntegrityProtectedData:
        return version == 1 || version == 2;
    case kAeadEncryptedData:
        return version == 1;
    default:
        return false;
    }
}

/// Whether a packet may stand before the encrypted data: a session key, or a marker, whose body is
/// always the same three bytes.
bool sIsLeadingPacket(std::span<const uint8_t> bytes, const Packet& packet)
{
    if (packet.tag == kMarker)
        return isMarker(bytes, packet);
    return (packet.tag == kPublicKeyEncryptedSessionKey ||
            packet.tag == kSymmetricKeyEncryptedSessionKey) &&
           sHasKnownVersion(bytes, packet);
}

/// Session-key packets and markers, then one encrypted-data packet that ends with the bytes: any
/// other packet (literal data, a signature, compressed data) would be readable without a key, and
/// a length that runs to the end would take any bytes after the ciphertext for part of it. The
/// walk stops at the first packet that does not fit, holding one packet at a time.
bool sIsEncryptedMessage(std::span<const uint8_t> bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const auto packet = packetAt(bytes, at);
        if (!packet || packet->toTheEnd)
            return false;
        if (sIsEncryptedData(packet->tag))
            return packet->end == bytes.size() && sHasKnownVersion(bytes, *packet);
        if (!sIsLeadingPacket(bytes, *packet))
            return false;
        at = packet->end;
    }
    return false;
}

/// Whether a text names a charset that the system converts: a name and nothing else.
bool sIsCharsetName(const std::string& name)
{
    const bool token =
        !name.empty() && name.size() <= kLongestCharsetName &&
        std::ranges::all_of(name, [](char c) {
            return ascii::isAlnum(c) || c == '-' || c == '_' || c == '.' || c == ':' || c == '+';
        });
    if (!token)
        return false;
    const iconv_t converter = iconv_open(name.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(converter);
    return true;
}

/// Whether an armor header line says only how the block was made, in a value that can be checked:
/// a charset's name, or the viewer's content mark. A comment, a version or any other line may
/// hold readable text of its own.
bool sIsPlainArmorHeader(const ArmorHeader& header)
{
    if (ascii::iequals(header.name, "Charset"))
        return sIsCharsetName(header.value);
    if (ascii::iequals(header.name, "Content"))
        return ascii::iequals(header.value, kViewerContent);
    return false;
}

/// The checksum line of data: "=" and the Base64 of its CRC-24.
std::string sChecksumLine(std::span<const uint8_t> data)
{
    const uint32_t crc = crc24(data);
    const uint8_t bytes[] = {static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                             static_cast<uint8_t>(crc)};
    return "=" + base64(bytes);
}

/// Whether the body lines of an armored block hold its data alone: a line read as a checksum is
/// skipped by the reader, so one may stand only last, and only as the checksum of the data.
bool sHasOnlyItsChecksum(std::string_view block, std::span<const uint8_t> data)
{
    bool inBody = false;
    std::optional<std::string_view> checksum;
    size_t at = block.find('\n');
    while (at != std::string_view::npos && at + 1 < block.size()) {
        const size_t next = block.find('\n', at + 1);
        const std::string_view line = ascii::trimmed(block.substr(at + 1, next - at - 1));
        at = next;
        if (!inBody) {
            inBody = line.empty();
            continue;
        }
        if (line.starts_with("-----"))
            break;
        if (checksum)
            return false;
        if (line.starts_with('=') && line.size() == kChecksumLineLength)
            checksum = line;
    }
    return !checksum || *checksum == sChecksumLine(data);
}

/// One armored encrypted message, with nothing but white space before and after it.
bool sIsArmoredEncryptedMessage(std::string_view text)
{
    const auto block = findArmor(text, 0);
    return block && block->label == kMessageLabel && !block->clearSigned &&
           sIsBlank(text.substr(0, block->begin)) && sIsBlank(text.substr(block->end)) &&
           std::ranges::all_of(block->headers, sIsPlainArmorHeader) &&
           sHasOnlyItsChecksum(text.substr(block->begin, block->end - block->begin), block->data) &&
           sIsEncryptedMessage(block->data);
}

/// Whether the fields of CMS enveloped data, as DER, are only those that the encryption covers or
/// that say how it was made: originator information (certificates) and attributes that are not
/// encrypted (any that stand beside the recipients and the content, tagged by context) may hold
/// readable text of their own.
bool sHasOnlyEncryptedFields(const CMS_ContentInfo* cms)
{
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(const_cast<CMS_ContentInfo*>(cms), &der);
    if (size <= 0)
        return false;
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owner(
        der, [](unsigned char* bytes) { OPENSSL_free(bytes); });
    const unsigned char* at = der;
    const unsigned char* const end = der + size;
    long length = 0;
    int tag = 0, kind = 0;
    const auto enter = [&](int wantedTag, int wantedKind) {
        const unsigned char* start = at;
        const int read = ASN1_get_object(&at, &length, &tag, &kind, end - at);
        return read != 0x80 && (read & V_ASN1_CONSTRUCTED) && tag == wantedTag &&
               kind == wantedKind && at > start;
    };
    // ContentInfo: the type, then the content in [0]; the content is a sequence of fields.
    if (!enter(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL))
        return false;
    const unsigned char* type = at;
    if (ASN1_get_object(&at, &length, &tag, &kind, end - at) == 0x80 || tag != V_ASN1_OBJECT)
        return false;
    at += length;
    if (at <= type || !enter(0, V_ASN1_CONTEXT_SPECIFIC) ||
        !enter(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL))
        return false;
    const unsigned char* const fieldsEnd = at + length;
    while (at < fieldsEnd) {
        if (ASN1_get_object(&at, &length, &tag, &kind, fieldsEnd - at) == 0x80 ||
            kind != V_ASN1_UNIVERSAL)
            return false;
        at += length;
    }
    return at == fieldsEnd;
}

/// CMS enveloped or authenticated-enveloped data, DER or BER, that fills the bytes.
bool sIsEnvelopedData(std::span<const uint8_t> bytes)
{
    const unsigned char* at = bytes.data();
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &at, static_cast<long>(bytes.size())), CMS_ContentInfo_free);
    if (!cms || at != bytes.data() + bytes.size())
        return false;
    const int type = OBJ_obj2nid(CMS_get0_type(cms.get()));
    return (type == NID_pkcs7_enveloped || type == NID_id_smime_ct_authEnvelopedData) &&
           sHasOnlyEncryptedFields(cms.get());
}

} // namespace

} // namespace VYR::sdk

int32_t VYRIsDataEncrypted(const void* data, size_t length, unsigned char* encrypted)
{
    return VYR::sdk::guarded([&] {
        VYR::sdk::require(encrypted && (data || length == 0));
        *encrypted = 0;
        if (length == 0)
            return;
        const std::span bytes(static_cast<const uint8_t*>(data), length);
        const std::string_view text(static_cast<const char*>(data), length);
        *encrypted = VYR::sdk::sIsEncryptedMessage(bytes) ||
                     VYR::sdk::sIsArmoredEncryptedMessage(text) ||
                     VYR::sdk::sIsEnvelopedData(bytes);
    });
}
