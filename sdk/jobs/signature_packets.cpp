// Reading signature packets without checking them.

#include "sdk/jobs/signature_packets.h"

#include "sdk/jobs/job.h"
#include "sdk/jobs/packets.h"
#include "sdk/keys/key_material.h"

#include <algorithm>

namespace VYR::sdk {

namespace {

constexpr uint8_t kVersion4 = 4;
constexpr uint8_t kBinarySignature = 0x00;
constexpr uint8_t kTextSignature = 0x01;
constexpr size_t kFixedFields = 4; ///< version, type, public-key and hash algorithm
constexpr size_t kLeft16Size = 2;

enum SubpacketType : uint8_t {
    kCreationTime = 2,
    kExpirationTime = 3,
    kIssuer = 16,
    kIssuerFingerprint = 33,
};
constexpr uint8_t kSubpacketTypeMask = 0x7F;
constexpr size_t kKeyIDSize = 8;
constexpr uint8_t kFingerprintVersion4 = 4;
constexpr size_t kFingerprint4Size = 20;
constexpr uint8_t kTwoOctetLengths = 192; ///< the first byte of a length in two bytes
constexpr uint8_t kFourOctetLength = 255; ///< the mark of a length in the four bytes after it
constexpr size_t kBitsPerByte = 8;

/// The number of MPIs that a signature of a public-key algorithm ends with.
struct Algorithm {
    uint8_t id;
    size_t mpis;
};
constexpr Algorithm kAlgorithms[] = {
    {1, 1},  {3, 1},  // RSA
    {17, 2},          // DSA
    {19, 2}, {22, 2}, // ECDSA, EdDSA
};

/// Bytes read from the front; every read that runs past the end throws.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    struct Short {};

    bool done() const { return bytes_.empty(); }

    uint8_t byte() { return take(1)[0]; }

    uint32_t number(size_t size)
    {
        uint32_t value = 0;
        for (const uint8_t byte : take(size))
            value = value << 8 | byte;
        return value;
    }

    std::span<const uint8_t> take(size_t size)
    {
        if (bytes_.size() < size)
            throw Short{};
        const auto taken = bytes_.first(size);
        bytes_ = bytes_.subspan(size);
        return taken;
    }

private:
    std::span<const uint8_t> bytes_;
};

size_t sSubpacketLength(Reader& reader)
{
    const uint8_t first = reader.byte();
    if (first < kTwoOctetLengths)
        return first;
    if (first < kFourOctetLength)
        return ((first - kTwoOctetLengths) << 8) + reader.byte() + kTwoOctetLengths;
    return reader.number(4);
}

/// The keys that a signature names, as a check looks for its signer: the hashed issuer
/// fingerprint first, then an issuer key ID of either area.
struct Issuers {
    std::optional<VYRKeyID> fingerprint;
    std::optional<VYRKeyID> keyID;
};

/// Takes what a signature tells of itself from one area of subpackets.
void sReadSubpackets(std::span<const uint8_t> area, bool hashed, SignatureOutcome& signature,
                     Issuers& issuers)
{
    Reader reader(area);
    while (!reader.done()) {
        const size_t length = sSubpacketLength(reader);
        if (length == 0)
            throw Reader::Short{};
        Reader subpacket(reader.take(length));
        const uint8_t type = subpacket.byte() & kSubpacketTypeMask;
        const size_t size = length - 1;
        if (type == kCreationTime && hashed && size == 4)
            signature.created = subpacket.number(4);
        else if (type == kExpirationTime && hashed && size == 4)
            signature.expires = subpacket.number(4);
        else if (type == kIssuer && size == kKeyIDSize && !issuers.keyID)
            issuers.keyID = keyIDOf(subpacket.take(kKeyIDSize));
        else if (type == kIssuerFingerprint && size == 1 + kFingerprint4Size && hashed &&
                 !issuers.fingerprint && subpacket.byte() == kFingerprintVersion4)
            issuers.fingerprint = keyIDOf(subpacket.take(kFingerprint4Size).last(kKeyIDSize));
    }
}

std::optional<SignatureOutcome> sReadSignature(std::span<const uint8_t> body)
{
    Reader reader(body);
    const auto fixed = reader.take(kFixedFields);
    const auto* algorithm = std::ranges::find(kAlgorithms, fixed[2], &Algorithm::id);
    if (fixed[0] != kVersion4 || (fixed[1] != kBinarySignature && fixed[1] != kTextSignature) ||
        algorithm == std::end(kAlgorithms) || !hashName(fixed[3]))
        return std::nullopt;
    SignatureOutcome signature{.status = RNP_ERROR_KEY_NOT_FOUND, .hash = fixed[3]};
    Issuers issuers;
    const auto hashed = reader.take(reader.number(2));
    const auto unhashed = reader.take(reader.number(2));
    sReadSubpackets(hashed, true, signature, issuers);
    sReadSubpackets(unhashed, false, signature, issuers);
    reader.take(kLeft16Size);
    for (size_t i = 0; i < algorithm->mpis; ++i)
        reader.take((reader.number(2) + kBitsPerByte - 1) / kBitsPerByte); // bits, to whole bytes
    if (!reader.done())
        return std::nullopt;
    // A signature that names no key at all has no signer that a check could find.
    signature.signer = issuers.fingerprint.value_or(issuers.keyID.value_or(VYRKeyID{}));
    return signature;
}

} // namespace

std::optional<std::vector<SignatureOutcome>> readSignatures(std::span<const uint8_t> packets)
{
    const auto read = readPackets(packets);
    if (!read || read->empty())
        return std::nullopt;
    std::vector<SignatureOutcome> signatures;
    try {
        for (const Packet& packet : *read) {
            if (packet.tag != kSignaturePacket || packet.partial)
                return std::nullopt;
            auto signature =
                sReadSignature(packets.subspan(packet.bodyBegin, packet.end - packet.bodyBegin));
            if (!signature)
                return std::nullopt;
            signatures.push_back(*signature);
        }
    } catch (const Reader::Short&) {
        return std::nullopt;
    }
    return signatures;
}

} // namespace VYR::sdk
