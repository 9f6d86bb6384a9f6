// Whether data is encrypted through and through: an OpenPGP message of encrypted packets, bare
// or armored (with no armor header line but those that say how it was made), or CMS enveloped
// data, with nothing readable beside it.

#include "common/ascii.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/armor.h"
#include "sdk/jobs/packets.h"

#include <vyr/sdk/jobs.h>

#include <openssl/cms.h>
#include <openssl/objects.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace VYR::sdk {

namespace {

constexpr std::string_view kMessageLabel = "PGP MESSAGE";
/// The armor header lines that say how a block was made, and nothing of its content.
constexpr std::string_view kPlainArmorHeaders[] = {"Version", "Charset", "Content"};

bool sIsBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    });
}

/// Session-key packets and markers, then one encrypted-data packet that runs to the end: any
/// other packet (literal data, a signature, compressed data) would be readable without a key.
bool sIsEncryptedMessage(std::span<const uint8_t> bytes)
{
    bool encrypted = false;
    return forEachPacket(bytes,
                         [&](const Packet& packet) {
                             if (encrypted)
                                 return false; // a packet after the encrypted data
                             encrypted = packet.tag == kSymmetricallyEncryptedData ||
                                         packet.tag == kIntegrityProtectedData ||
                                         packet.tag == kAeadEncryptedData;
                             return encrypted || packet.tag == kPublicKeyEncryptedSessionKey ||
                                    packet.tag == kSymmetricKeyEncryptedSessionKey ||
                                    packet.tag == kMarker;
                         }) &&
           encrypted;
}

/// Whether an armor header line says only how the block was made: a comment or any other line
/// may hold readable text of its own.
bool sIsPlainArmorHeader(const ArmorHeader& header)
{
    return std::ranges::any_of(kPlainArmorHeaders, [&](std::string_view name) {
        return ascii::iequals(header.name, name);
    });
}

/// One armored encrypted message, with nothing but white space before and after it.
bool sIsArmoredEncryptedMessage(std::string_view text)
{
    const auto block = findArmor(text, 0);
    return block && block->label == kMessageLabel && !block->clearSigned &&
           sIsBlank(text.substr(0, block->begin)) && sIsBlank(text.substr(block->end)) &&
           std::ranges::all_of(block->headers, sIsPlainArmorHeader) &&
           sIsEncryptedMessage(block->data);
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
    return type == NID_pkcs7_enveloped || type == NID_id_smime_ct_authEnvelopedData;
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
