// The secret numbers of a key out of its secret packet.

#include "sdk/jobs/secret_keys.h"

#include "sdk/base/failure.h"
#include "sdk/jobs/packets.h"
#include "sdk/jobs/session_keys.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <utility>

namespace VYR::sdk {

namespace {

constexpr uint8_t kSecretKeyPacket = 5, kSecretSubkeyPacket = 7;
constexpr uint8_t kKeyVersion = 4, kUnprotected = 0;
constexpr size_t kFingerprintSize = 20;

/// Reads a key packet's body, failing with kVYRError_CorruptData past its end.
struct Reader {
    std::span<const uint8_t> body;
    size_t at = 0;

    std::span<const uint8_t> take(size_t size)
    {
        if (size > body.size() - at)
            fail(kVYRError_CorruptData);
        at += size;
        return body.subspan(at - size, size);
    }
    uint8_t octet() { return take(1)[0]; }
    /// A multiprecision integer's octets.
    std::span<const uint8_t> mpi()
    {
        const auto length = take(2);
        const size_t bits = size_t{length[0]} << 8 | length[1];
        return take((bits + 7) / 8);
    }
    /// A field of a length octet and that many octets.
    void skipField() { take(octet()); }
};

/// The names that the numbers of a secret key go by, in the order of its packet.
struct Algorithm {
    int32_t number;
    int publicNumbers; ///< before the secret part, beyond curve fields
    bool curve;        ///< a curve identifier comes first
    bool kdf;          ///< key-derivation parameters follow the point
    const char* secret[4];
};

constexpr Algorithm kAlgorithms[] = {
    {kVYRPublicKeyAlgorithm_RSA, 2, false, false, {"d", "p", "q", "u"}},
    {kVYRPublicKeyAlgorithm_DSA, 4, false, false, {"x"}},
    {kVYRPublicKeyAlgorithm_ElGamal, 3, false, false, {"x"}},
    {kVYRPublicKeyAlgorithm_ECDH, 1, true, true, {"x"}},
    {kVYRPublicKeyAlgorithm_ECDSA, 1, true, false, {"x"}},
    {kVYRPublicKeyAlgorithm_EdDSA, 1, true, false, {"x"}},
};

/// Hex of secret bytes in one block of its final size, so that no copy is left on the way.
std::string sHexOf(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return hex;
}

/// Whether a key packet's public part is that of the key with a fingerprint (version 4).
bool sIsKey(std::span<const uint8_t> publicPart, std::span<const uint8_t> fingerprint)
{
    const uint8_t head[] = {0x99, static_cast<uint8_t>(publicPart.size() >> 8),
                            static_cast<uint8_t>(publicPart.size())};
    uint8_t digest[kFingerprintSize] = {};
    unsigned int size = 0;
    using DigestContext = std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>>;
    const DigestContext hashing(EVP_MD_CTX_new());
    return hashing && EVP_DigestInit_ex(hashing.get(), EVP_sha1(), nullptr) == 1 &&
           EVP_DigestUpdate(hashing.get(), head, sizeof head) == 1 &&
           EVP_DigestUpdate(hashing.get(), publicPart.data(), publicPart.size()) == 1 &&
           EVP_DigestFinal_ex(hashing.get(), digest, &size) == 1 &&
           std::ranges::equal(fingerprint, std::span(digest, size));
}

/// The secret numbers in the cleartext of a secret part, as texts by name.
rnp::Json sSecretNumbers(const Algorithm& algorithm, std::span<const uint8_t> cleartext)
{
    Reader reader{cleartext};
    std::vector<std::pair<std::string, std::string>> numbers;
    for (const char* name : algorithm.secret)
        if (name)
            numbers.emplace_back(name, sHexOf(reader.mpi()));
    return rnp::Json::objectOfTexts(std::move(numbers));
}

} // namespace

std::optional<SecretNumbers> openedNumbersOf(rnp_key_handle_t key, const VYRKeyDBObj& keyOrSubkey,
                                             const std::vector<Secret>& passphrases)
{
    const KeyMaterial* material = keyOrSubkey.key->material.get();
    const KeyInfo* info = keyOrSubkey.info();
    if (!material || !info || !info->hasSecret || material->secretPackets.empty())
        fail(kVYRError_NotKeyPair);
    const auto* algorithm = std::ranges::find(kAlgorithms, info->algorithm, &Algorithm::number);
    if (algorithm == std::end(kAlgorithms) || info->fingerprint.size() != kFingerprintSize)
        fail(kVYRError_UnsupportedAlgorithm);
    const std::span<const uint8_t> packets = material->secretPackets;
    const auto read = readPackets(packets);
    if (!read)
        fail(kVYRError_CorruptData);
    for (const Packet& packet : *read) {
        if ((packet.tag != kSecretKeyPacket && packet.tag != kSecretSubkeyPacket) || packet.partial)
            continue;
        const auto body = packets.subspan(packet.bodyBegin, packet.end - packet.bodyBegin);
        Reader reader{body};
        if (reader.octet() != kKeyVersion)
            continue;
        reader.take(4); // creation time
        if (reader.octet() != algorithm->number)
            continue;
        if (algorithm->curve)
            reader.skipField();
        for (int i = 0; i < algorithm->publicNumbers; ++i)
            reader.mpi();
        if (algorithm->kdf)
            reader.skipField();
        if (!sIsKey(body.first(reader.at), info->fingerprint))
            continue;
        SecretNumbers numbers = publicNumbersOf(key);
        if (body[reader.at] == kUnprotected) {
            numbers.secretNumbers = sSecretNumbers(*algorithm, body.subspan(reader.at + 1));
            return numbers;
        }
        // A protection that is not run here is RNP's to open.
        if (!opensSecretKeyData(body, reader.at))
            fail(kVYRError_UnsupportedAlgorithm);
        for (const Secret& passphrase : passphrases)
            if (const auto cleartext = openSecretKeyData(body, reader.at, passphrase)) {
                numbers.secretNumbers = sSecretNumbers(*algorithm, *cleartext);
                return numbers;
            }
        return std::nullopt;
    }
    fail(kVYRError_NotKeyPair);
}

} // namespace VYR::sdk
