// Encrypting OpenPGP data with OpenSSL: the session key, its packet for each recipient, and the
// integrity-protected container in CFB mode, its random prefix first and its SHA-1 last.

#include "sdk/jobs/openssl_container.h"

#include "sdk/base/failure.h"
#include "sdk/base/secret.h"
#include "sdk/jobs/openssl_signature.h"
#include "sdk/jobs/packets.h"
#include "sdk/rnp/rnp.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/options.h>

#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

namespace VYR::sdk {

namespace {

constexpr uint8_t kRsaAlgorithm = 1;
constexpr uint8_t kModificationDetection = 0xD3;
constexpr size_t kSha1Size = 20;
constexpr size_t kAesBlock = 16;
/// The container is ciphered and hashed a block at a time, so that the hash reads what is still
/// in the cache.
constexpr size_t kChunk = 64 * 1024;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, rnp::Releaser<EVP_CIPHER_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, rnp::Releaser<EVP_PKEY_CTX_free>>;

/// A public-key session-key packet: the cipher octet, the key and its checksum, encrypted to the
/// recipient with PKCS #1 v1.5 padding.
void sAppendSessionKeyPacket(std::vector<uint8_t>& out, const SealRecipient& recipient,
                             uint32_t cipher, const Secret& key)
{
    Secret plain;
    plain.push_back(static_cast<uint8_t>(cipher));
    plain.insert(plain.end(), key.begin(), key.end());
    unsigned checksum = 0;
    for (const uint8_t octet : key)
        checksum += octet;
    plain.push_back(static_cast<uint8_t>(checksum >> 8));
    plain.push_back(static_cast<uint8_t>(checksum));

    const PkeyContext context(EVP_PKEY_CTX_new(recipient.key, nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, plain.data(), plain.size()) != 1)
        fail(kVYRError_UnknownError);
    std::vector<uint8_t> encrypted(size);
    if (EVP_PKEY_encrypt(context.get(), encrypted.data(), &size, plain.data(), plain.size()) != 1)
        fail(kVYRError_UnknownError);
    encrypted.resize(size);

    std::vector<uint8_t> body(1 + recipient.keyID.size());
    body[0] = 3; // the packet's version
    std::ranges::copy(recipient.keyID, body.begin() + 1);
    body.push_back(kRsaAlgorithm);
    appendMpi(body, encrypted);
    appendPacket(out, kPublicKeyEncryptedSessionKey, body);
}

/// Ciphers bytes into the output as they follow each other, hashing the plain side of those that
/// the container's hash covers.
class Sealer {
public:
    Sealer(const EVP_CIPHER* cipher, const Secret& key, uint8_t* output)
        : cipher_(EVP_CIPHER_CTX_new()), hash_(EVP_MD_CTX_new()), output_(output)
    {
        const uint8_t iv[kAesBlock] = {};
        if (!cipher_ || !hash_ ||
            EVP_EncryptInit_ex(cipher_.get(), cipher, nullptr, key.data(), iv) != 1 ||
            EVP_DigestInit_ex(hash_.get(), EVP_sha1(), nullptr) != 1)
            fail(kVYRError_UnknownError);
    }

    void add(std::span<const uint8_t> bytes, bool hashed = true)
    {
        for (size_t at = 0; at < bytes.size(); at += kChunk) {
            const size_t size = std::min(kChunk, bytes.size() - at);
            int written = 0;
            if ((hashed && EVP_DigestUpdate(hash_.get(), bytes.data() + at, size) != 1) ||
                EVP_EncryptUpdate(cipher_.get(), output_, &written, bytes.data() + at,
                                  static_cast<int>(size)) != 1 ||
                static_cast<size_t>(written) != size)
                fail(kVYRError_UnknownError);
            output_ += size;
        }
    }

    /// The modification-detection packet: its header is hashed, its SHA-1 then ciphered.
    void finish()
    {
        const uint8_t header[] = {kModificationDetection, kSha1Size};
        add(header);
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned size = 0;
        if (EVP_DigestFinal_ex(hash_.get(), digest, &size) != 1 || size != kSha1Size)
            fail(kVYRError_UnknownError);
        add(std::span(digest, size), false);
        int written = 0;
        if (EVP_EncryptFinal_ex(cipher_.get(), output_, &written) != 1 || written != 0)
            fail(kVYRError_UnknownError);
    }

private:
    CipherContext cipher_;
    DigestContext hash_;
    uint8_t* output_;
};

} // namespace

const EVP_CIPHER* sealingCipher(uint32_t cipher)
{
    switch (cipher) {
    case kVYRCipherAlgorithm_AES128:
        return EVP_aes_128_cfb128();
    case kVYRCipherAlgorithm_AES192:
        return EVP_aes_192_cfb128();
    case kVYRCipherAlgorithm_AES256:
        return EVP_aes_256_cfb128();
    default:
        return nullptr;
    }
}

void sealWithOpenSSL(uint32_t cipher, std::span<const SealRecipient> recipients,
                     std::span<const std::span<const uint8_t>> pieces, const PacketRoom& room)
{
    const EVP_CIPHER* algorithm = sealingCipher(cipher);
    require(algorithm != nullptr && !recipients.empty());
    Secret key(static_cast<size_t>(EVP_CIPHER_get_key_length(algorithm)));
    uint8_t prefix[kAesBlock + 2];
    if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1 ||
        RAND_bytes(prefix, kAesBlock) != 1)
        fail(kVYRError_UnknownError);
    prefix[kAesBlock] = prefix[kAesBlock - 2];
    prefix[kAesBlock + 1] = prefix[kAesBlock - 1];

    size_t inner = sizeof prefix + 2 + kSha1Size;
    for (const auto piece : pieces)
        inner += piece.size();
    std::vector<uint8_t> head;
    for (const SealRecipient& recipient : recipients)
        sAppendSessionKeyPacket(head, recipient, cipher, key);
    appendPacketHeader(head, kIntegrityProtectedData, 1 + inner);
    head.push_back(1); // the container's version
    const std::span<uint8_t> packets = room(head.size() + inner);
    std::ranges::copy(head, packets.begin());

    Sealer sealer(algorithm, key, packets.data() + head.size());
    sealer.add(prefix);
    for (const auto piece : pieces)
        sealer.add(piece);
    sealer.finish();
}

} // namespace VYR::sdk
