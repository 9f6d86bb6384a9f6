// Signing OpenPGP data with OpenSSL: the hash over the data and the signature's trailer, the RSA,
// DSA or Ed25519 signature of the bridged key, and the packets around it.

#include "sdk/jobs/openssl_signature.h"

#include "sdk/base/failure.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/packets.h"
#include "sdk/keys/secret_numbers.h"

#include <vyr/sdk/options.h>

#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <ctime>

namespace VYR::sdk {

namespace {

// Type octets written into the packets. The signature type goes into both the one-pass packet and
// the signature packet, and the literal packet's format octet follows the same `text` flag, so all
// three agree.
constexpr uint8_t kBinarySignature = 0x00;
constexpr uint8_t kTextSignature = 0x01;
constexpr uint8_t kBinaryData = 'b';
constexpr uint8_t kTextData = 't';
constexpr uint8_t kCreationTimeSubpacket = 2;
constexpr uint8_t kIssuerKeyIDSubpacket = 16;
constexpr uint8_t kIssuerFingerprintSubpacket = 33;
constexpr size_t kFingerprintSize = 20;
constexpr size_t kKeyIDSize = 8;

using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, rnp::Releaser<EVP_PKEY_CTX_free>>;

/// The digest of a hash that signatures are made with here: one of SHA-2.
const EVP_MD* sDigest(uint32_t hash)
{
    // The list is checked before digestOf is asked, so a hash outside these four gives null and
    // signedWithOpenSSL declines the job instead of failing.
    const bool sha2 = hash == kVYRHashAlgorithm_SHA224 || hash == kVYRHashAlgorithm_SHA256 ||
                      hash == kVYRHashAlgorithm_SHA384 || hash == kVYRHashAlgorithm_SHA512;
    return sha2 ? digestOf(hash) : nullptr;
}

// Writes the low `octets` octets of the value, most significant first: 0x1234 in two octets gives
// 12 34. The shift is signed because the loop ends when it drops below zero.
void sAppendNumber(std::vector<uint8_t>& out, uint64_t value, int octets)
{
    for (int shift = 8 * (octets - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

/// A key that signs here: its algorithm, and the type and curve by which RNP tells its numbers.
struct SigningAlgorithm {
    uint8_t number;
    std::string_view type;
    std::string_view curve;
};

// An algorithm added here also needs a case in sSignatureNumbers, whose default takes whatever is
// neither RSA nor DSA as Ed25519. An empty curve means that the curve is not compared.
constexpr SigningAlgorithm kSigningAlgorithms[] = {
    {kVYRPublicKeyAlgorithm_RSA, "RSA", ""},
    {kVYRPublicKeyAlgorithm_DSA, "DSA", ""},
    {kVYRPublicKeyAlgorithm_EdDSA, "EDDSA", "Ed25519"},
};

using Number = std::vector<uint8_t>;

/// The PKCS #1 v1.5 signature of a digest of that hash.
Number sRsaSignature(EVP_PKEY* key, const EVP_MD* digest, std::span<const uint8_t> hashed)
{
    const PkeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    size_t size = 0;
    // Naming the digest makes OpenSSL put the hash's identifier into the padded block, as PKCS #1
    // v1.5 signatures require. The call with a null buffer only asks for the largest size.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), digest) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &size, hashed.data(), hashed.size()) != 1)
        fail(kVYRError_UnknownError);
    Number signature(size);
    if (EVP_PKEY_sign(context.get(), signature.data(), &size, hashed.data(), hashed.size()) != 1)
        fail(kVYRError_UnknownError);
    signature.resize(size);
    return signature;
}

/// The DSA signature of a digest, which OpenSSL cuts to the size of the group order, as r and s.
std::vector<Number> sDsaSignature(EVP_PKEY* key, std::span<const uint8_t> hashed)
{
    const PkeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &size, hashed.data(), hashed.size()) != 1)
        fail(kVYRError_UnknownError);
    // The size asked for is an upper bound, since DER integers vary in length. The second call
    // sets `size` to what was written, and the parser below is given that size, not the buffer's.
    Number der(size);
    if (EVP_PKEY_sign(context.get(), der.data(), &size, hashed.data(), hashed.size()) != 1)
        fail(kVYRError_UnknownError);
    const uint8_t* at = der.data();
    const std::unique_ptr<DSA_SIG, rnp::Releaser<DSA_SIG_free>> signature(
        d2i_DSA_SIG(nullptr, &at, static_cast<long>(size)));
    if (!signature)
        fail(kVYRError_UnknownError);
    const BIGNUM *r = nullptr, *s = nullptr;
    // r and s still belong to `signature`, so their octets are copied out before it is released.
    DSA_SIG_get0(signature.get(), &r, &s);
    std::vector<Number> numbers;
    for (const BIGNUM* number : {r, s}) {
        numbers.emplace_back(static_cast<size_t>(BN_num_bytes(number)));
        BN_bn2bin(number, numbers.back().data());
    }
    return numbers;
}

/// The Ed25519 signature of a digest, the digest being the message that it signs, as r and s.
std::vector<Number> sEdDsaSignature(EVP_PKEY* key, std::span<const uint8_t> hashed)
{
    constexpr size_t kHalf = 32;
    const std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
    Number signature(2 * kHalf);
    size_t size = signature.size();
    // No digest is named, because Ed25519 does its own hashing and OpenSSL refuses one here. It
    // also signs in a single call, without separate updates.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size, hashed.data(), hashed.size()) != 1 ||
        size != signature.size())
        fail(kVYRError_UnknownError);
    return {Number(signature.begin(), signature.begin() + kHalf),
            Number(signature.begin() + kHalf, signature.end())};
}

/// The numbers of a signature of a digest of that hash by a key of that algorithm.
std::vector<Number> sSignatureNumbers(uint8_t algorithm, EVP_PKEY* key, const EVP_MD* digest,
                                      std::span<const uint8_t> hashed)
{
    switch (algorithm) {
    case kVYRPublicKeyAlgorithm_RSA:
        return {sRsaSignature(key, digest, hashed)};
    case kVYRPublicKeyAlgorithm_DSA:
        return sDsaSignature(key, hashed);
    default:
        return sEdDsaSignature(key, hashed);
    }
}

} // namespace

void appendPacketHeader(std::vector<uint8_t>& out, uint8_t tag, size_t size)
{
    // The two top bits mark the current packet format and the low six hold the tag: tag 2 gives
    // 0xC2.
    out.push_back(static_cast<uint8_t>(0xC0 | tag));
    if (size < 192) {
        out.push_back(static_cast<uint8_t>(size));
    } else if (size < 8384) {
        // Two octets cover 192 to 8383, the first staying within 192 to 223. A size of 1000 leaves
        // 808, or 0x328, and is written as 195, 40; a reader gets back 3 * 256 + 40 + 192.
        out.push_back(static_cast<uint8_t>(((size - 192) >> 8) + 192));
        out.push_back(static_cast<uint8_t>(size - 192));
    } else {
        // The writers keep their packets within four octets of length.
        require(size <= 0xFFFFFFFFu);
        out.push_back(0xFF);
        sAppendNumber(out, size, 4);
    }
}

void appendPacket(std::vector<uint8_t>& out, uint8_t tag, std::span<const uint8_t> body)
{
    appendPacketHeader(out, tag, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

void appendMpi(std::vector<uint8_t>& out, std::span<const uint8_t> number)
{
    // Leading zeros go first, then the unset high bits of the top octet are taken off the count.
    // 00 01 FF becomes 01 FF with 16 - 7 = 9 bits, written 00 09 01 FF. A number of zeros alone,
    // or an empty one, is written as a bit count of 0 with no octets.
    size_t first = 0;
    while (first < number.size() && number[first] == 0)
        ++first;
    const auto octets = number.subspan(first);
    size_t bits = octets.size() * 8;
    if (!octets.empty())
        for (uint8_t top = octets[0]; !(top & 0x80); top = static_cast<uint8_t>(top << 1))
            --bits;
    sAppendNumber(out, bits, 2);
    out.insert(out.end(), octets.begin(), octets.end());
}

std::vector<uint8_t> literalHeader(std::string_view fileName, uint32_t time, size_t size, bool text)
{
    std::vector<uint8_t> header;
    // The 6 counts the format octet, the name's length octet and the four octets of time. The
    // length also covers data that is not appended here, so exactly `size` octets must follow the
    // returned header.
    appendPacketHeader(header, kLiteralData, 6 + fileName.size() + size);
    header.push_back(text ? kTextData : kBinaryData);
    header.push_back(static_cast<uint8_t>(fileName.size()));
    header.insert(header.end(), fileName.begin(), fileName.end());
    sAppendNumber(header, time, 4);
    return header;
}

std::optional<SignedPieces> signedWithOpenSSL(const SecretNumbers& numbers, const KeyInfo& signer,
                                              uint32_t hash, std::span<const uint8_t> data,
                                              const SignatureShape& shape)
{
    const EVP_MD* digest = sDigest(hash);
    const auto* algorithm =
        std::ranges::find(kSigningAlgorithms, signer.algorithm, &SigningAlgorithm::number);
    // These refusals come before any key is built. The code below writes version 4 layouts with a
    // 20-octet fingerprint, and the name's length has a single octet.
    if (!digest || signer.version != 4 || signer.fingerprint.size() != kFingerprintSize ||
        algorithm == std::end(kSigningAlgorithms) || shape.fileName.size() > 255 ||
        data.size() > kLargestLiteralData)
        return std::nullopt;
    // The secret numbers must be of the kind that the signer's algorithm number promises, as that
    // number is written into the packets while the numbers do the signing.
    if (numbers.type != algorithm->type ||
        (!algorithm->curve.empty() && numbers.curve != algorithm->curve))
        return std::nullopt;
    const EvpKey secret = signingKeyOf(numbers);
    const std::span<const uint8_t> fingerprint = signer.fingerprint;
    // A version 4 key ID is the last 8 of the fingerprint's 20 octets.
    const auto keyID = fingerprint.subspan(kFingerprintSize - kKeyIDSize);
    const auto created = static_cast<uint32_t>(std::time(nullptr));

    // The hashed part: version, type, algorithms, and the subpackets of time and issuer.
    const uint8_t type = shape.text ? kTextSignature : kBinarySignature;
    std::vector<uint8_t> hashed = {4, type, algorithm->number, static_cast<uint8_t>(hash)};
    // A subpacket's length counts its type octet: 5 is the type and four octets of time. The
    // fingerprint's 22 is the type, the key version 4 and 20 octets.
    std::vector<uint8_t> subpackets = {5, kCreationTimeSubpacket};
    sAppendNumber(subpackets, created, 4);
    subpackets.insert(subpackets.end(),
                      {static_cast<uint8_t>(kFingerprintSize + 2), kIssuerFingerprintSubpacket, 4});
    subpackets.insert(subpackets.end(), fingerprint.begin(), fingerprint.end());
    sAppendNumber(hashed, subpackets.size(), 2);
    hashed.insert(hashed.end(), subpackets.begin(), subpackets.end());
    // The trailer holds the length of the hashed part without the trailer itself. The subpackets
    // take 6 + 23 = 29 octets, so the hashed part is 4 + 2 + 29 = 35 long and the trailer ends in
    // 00 00 00 23.
    std::vector<uint8_t> trailer = {4, 0xFF};
    sAppendNumber(trailer, hashed.size(), 4);

    const std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>> hashing(EVP_MD_CTX_new());
    uint8_t value[EVP_MAX_MD_SIZE];
    unsigned valueSize = 0;
    // A verifier hashes in this same order: data, hashed part, trailer. The data goes in as given,
    // so text must already have its CRLF line ends.
    if (!hashing || EVP_DigestInit_ex(hashing.get(), digest, nullptr) != 1 ||
        EVP_DigestUpdate(hashing.get(), data.data(), data.size()) != 1 ||
        EVP_DigestUpdate(hashing.get(), hashed.data(), hashed.size()) != 1 ||
        EVP_DigestUpdate(hashing.get(), trailer.data(), trailer.size()) != 1 ||
        EVP_DigestFinal_ex(hashing.get(), value, &valueSize) != 1)
        fail(kVYRError_UnknownError);
    const auto signature =
        sSignatureNumbers(algorithm->number, secret.get(), digest, std::span(value, valueSize));

    // The packet begins with the very octets that were hashed. `hashed` is not to be used after
    // this move.
    std::vector<uint8_t> body = std::move(hashed);
    // The unhashed area: 10 octets, being a length octet of 9, the type and the key ID. The
    // signature does not cover it.
    sAppendNumber(body, kKeyIDSize + 2, 2);
    body.insert(body.end(), {static_cast<uint8_t>(kKeyIDSize + 1), kIssuerKeyIDSubpacket});
    body.insert(body.end(), keyID.begin(), keyID.end());
    // The digest's first two octets let a reader spot a mismatch early.
    body.insert(body.end(), value, value + 2);
    for (const Number& number : signature)
        appendMpi(body, number);

    SignedPieces pieces;
    if (!shape.detached) {
        // Here the hash comes before the algorithm, the reverse of their order in the signature
        // packet.
        std::vector<uint8_t> onePass = {3, type, static_cast<uint8_t>(hash), algorithm->number};
        onePass.insert(onePass.end(), keyID.begin(), keyID.end());
        onePass.push_back(1); // the last one-pass packet: the data follows
        appendPacket(pieces.before, kOnePassSignature, onePass);
        const auto header = literalHeader(shape.fileName, 0, data.size(), shape.text);
        pieces.before.insert(pieces.before.end(), header.begin(), header.end());
    }
    appendPacket(pieces.after, kSignaturePacket, body);
    return pieces;
}

} // namespace VYR::sdk
