// The integrity-protected container of OpenPGP with OpenSSL, in CFB mode, its random prefix
// first and its SHA-1 last: encrypting it under a new session key with a packet of that key for
// each RSA or ECDH recipient, and decrypting it.

#include "sdk/jobs/openssl_container.h"

#include "sdk/base/failure.h"
#include "sdk/base/secret.h"
#include "sdk/jobs/openssl_signature.h"
#include "sdk/jobs/packets.h"
#include "sdk/jobs/session_keys.h"
#include "sdk/rnp/rnp.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/options.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace VYR::sdk {

namespace {

constexpr uint8_t kRsaAlgorithm = kVYRPublicKeyAlgorithm_RSA;
constexpr uint8_t kEcdhAlgorithm = kVYRPublicKeyAlgorithm_ECDH;
constexpr uint8_t kModificationDetection = 0xD3;
constexpr size_t kSha1Size = 20;
constexpr size_t kAesBlock = 16;
constexpr size_t kPrefixSize = kAesBlock + 2;
constexpr size_t kTrailerSize = 2 + kSha1Size; ///< the modification-detection packet
constexpr uint8_t kContainerVersion = 1;
/// The container is ciphered and hashed a block at a time, so that the hash reads what is still
/// in the cache.
constexpr size_t kChunk = 64 * 1024;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, rnp::Releaser<EVP_CIPHER_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, rnp::Releaser<EVP_PKEY_CTX_free>>;

/// A session key in its checked form encrypted to an RSA key with PKCS #1 v1.5 padding.
std::vector<uint8_t> sRsaEncrypted(EVP_PKEY* key, const Secret& plain)
{
    const PkeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, plain.data(), plain.size()) != 1)
        fail(kVYRError_UnknownError);
    std::vector<uint8_t> encrypted(size);
    if (EVP_PKEY_encrypt(context.get(), encrypted.data(), &size, plain.data(), plain.size()) != 1)
        fail(kVYRError_UnknownError);
    encrypted.resize(size);
    return encrypted;
}

/// A public-key session-key packet: the cipher octet, the key and its checksum, encrypted to an
/// RSA recipient or wrapped to an ECDH one.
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

    std::vector<uint8_t> body(1 + recipient.keyID.size());
    body[0] = 3; // the packet's version
    std::ranges::copy(recipient.keyID, body.begin() + 1);
    if (recipient.ecdh) {
        const WrappedSessionKey made =
            ecdhWrappedSessionKey(plain, *recipient.ecdh, recipient.fingerprint);
        body.push_back(kEcdhAlgorithm);
        appendMpi(body, made.point);
        body.push_back(static_cast<uint8_t>(made.wrapped.size()));
        body.insert(body.end(), made.wrapped.begin(), made.wrapped.end());
    } else {
        body.push_back(kRsaAlgorithm);
        appendMpi(body, sRsaEncrypted(recipient.key, plain));
    }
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

/// An AES cipher of OpenPGP in the two modes that containers take here.
struct AesCipher {
    uint32_t number;
    const EVP_CIPHER* (*cfb)();
    const EVP_CIPHER* (*ecb)();
};

constexpr AesCipher kAesCiphers[] = {
    {kVYRCipherAlgorithm_AES128, EVP_aes_128_cfb128, EVP_aes_128_ecb},
    {kVYRCipherAlgorithm_AES192, EVP_aes_192_cfb128, EVP_aes_192_ecb},
    {kVYRCipherAlgorithm_AES256, EVP_aes_256_cfb128, EVP_aes_256_ecb},
};

const AesCipher* sAesCipher(uint32_t cipher)
{
    const auto* found = std::ranges::find(kAesCiphers, cipher, &AesCipher::number);
    return found == std::end(kAesCiphers) ? nullptr : found;
}

/// Deciphers CFB without resynchronisation, from an IV of zeros. The key stream of a block is the
/// cipher of the block of ciphertext before it, so the key stream of a whole stretch comes from one
/// call of the block cipher in ECB mode, which OpenSSL runs over many blocks at once; deciphering
/// block after block would wait for each before the next.
class Opener {
public:
    Opener(const EVP_CIPHER* blockCipher, std::span<const uint8_t> key)
        : cipher_(EVP_CIPHER_CTX_new())
    {
        if (!cipher_ ||
            EVP_EncryptInit_ex(cipher_.get(), blockCipher, nullptr, key.data(), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(cipher_.get(), 0) != 1)
            fail(kVYRError_UnknownError);
    }
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;
    ~Opener() { OPENSSL_cleanse(stream_, sizeof stream_); }

    /// Deciphers at most kChunk bytes that follow those before into `out`, which must not
    /// overlap them.
    void open(std::span<const uint8_t> in, uint8_t* out)
    {
        size_t at = 0;
        for (; at < in.size() && used_ != 0; ++at)
            out[at] = take(in[at]);
        const size_t whole = (in.size() - at) / kAesBlock * kAesBlock;
        if (whole > 0) {
            cipher(previous_, out + at, kAesBlock);
            cipher(in.data() + at, out + at + kAesBlock, whole - kAesBlock);
            sMix(std::span(out + at, whole), in.subspan(at, whole));
            std::memcpy(previous_, in.data() + at + whole - kAesBlock, kAesBlock);
            at += whole;
        }
        for (; at < in.size(); ++at)
            out[at] = take(in[at]);
    }

private:
    /// Deciphers a byte of the block begun, or of one that begins with it.
    uint8_t take(uint8_t in)
    {
        if (used_ == 0)
            cipher(previous_, stream_, kAesBlock);
        current_[used_] = in;
        const uint8_t plain = in ^ stream_[used_];
        if (++used_ == kAesBlock) {
            std::memcpy(previous_, current_, kAesBlock);
            used_ = 0;
        }
        return plain;
    }

    void cipher(const uint8_t* in, uint8_t* out, size_t size)
    {
        int written = 0;
        if (size != 0 &&
            (EVP_EncryptUpdate(cipher_.get(), out, &written, in, static_cast<int>(size)) != 1 ||
             static_cast<size_t>(written) != size))
            fail(kVYRError_UnknownError);
    }

    /// Combines the key stream in `out` with the ciphertext, a word at a time.
    static void sMix(std::span<uint8_t> out, std::span<const uint8_t> in)
    {
        size_t at = 0;
        for (; at + sizeof(uint64_t) <= out.size(); at += sizeof(uint64_t)) {
            uint64_t stream = 0, text = 0;
            std::memcpy(&stream, out.data() + at, sizeof stream);
            std::memcpy(&text, in.data() + at, sizeof text);
            stream ^= text;
            std::memcpy(out.data() + at, &stream, sizeof stream);
        }
        for (; at < out.size(); ++at)
            out[at] ^= in[at];
    }

    CipherContext cipher_;
    uint8_t previous_[kAesBlock] = {}; ///< the block of ciphertext before, or the IV
    uint8_t current_[kAesBlock] = {};  ///< the block of ciphertext begun
    uint8_t stream_[kAesBlock] = {};   ///< the key stream of the block begun
    size_t used_ = 0;                  ///< of the block begun
};

/// Where a stretch of a container's body goes deciphered; nowhere for the version octet.
struct Stretch {
    size_t begin;
    size_t end;
    uint8_t* into;
};

} // namespace

const EVP_CIPHER* sealingCipher(uint32_t cipher)
{
    const AesCipher* aes = sAesCipher(cipher);
    return aes ? aes->cfb() : nullptr;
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

std::optional<OpenedContainer> openWithOpenSSL(const Secret& sessionKey,
                                               std::span<const uint8_t> bytes,
                                               const Packet& container, const PacketsHead& look)
{
    const AesCipher* aes = sessionKey.empty() ? nullptr : sAesCipher(sessionKey[0]);
    const EVP_CIPHER* blockCipher = aes ? aes->ecb() : nullptr;
    if (!blockCipher ||
        sessionKey.size() != 1 + static_cast<size_t>(EVP_CIPHER_get_key_length(blockCipher)))
        return std::nullopt;
    OpenedContainer opened;
    size_t total = 0;
    forEachChunk(bytes, container, [&](std::span<const uint8_t> chunk) { total += chunk.size(); });
    if (total < 1 + kPrefixSize + kTrailerSize ||
        bodyHead(bytes, container, 1).front() != kContainerVersion)
        return opened;

    uint8_t prefix[kPrefixSize] = {}, trailer[kTrailerSize] = {};
    const size_t packetsEnd = total - kTrailerSize;
    if (look) {
        const std::vector<uint8_t> head =
            bodyHead(bytes, container, 1 + kPrefixSize + kPacketsHead);
        uint8_t plain[kPrefixSize + kPacketsHead] = {};
        Opener(blockCipher, std::span(sessionKey).subspan(1))
            .open(std::span(head).subspan(1), plain);
        const size_t shown = std::min(head.size() - 1 - kPrefixSize, packetsEnd - 1 - kPrefixSize);
        look(std::span<const uint8_t>(plain + kPrefixSize, shown), packetsEnd - 1 - kPrefixSize);
        OPENSSL_cleanse(plain, sizeof plain);
    }
    uint8_t* packets = opened.packets.extend(packetsEnd - 1 - kPrefixSize).data();
    const Stretch stretches[] = {{0, 1, nullptr},
                                 {1, 1 + kPrefixSize, prefix},
                                 {1 + kPrefixSize, packetsEnd, packets},
                                 {packetsEnd, total, trailer}};
    Opener opener(blockCipher, std::span(sessionKey).subspan(1));
    const DigestContext hash(EVP_MD_CTX_new());
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha1(), nullptr) != 1)
        fail(kVYRError_UnknownError);
    size_t at = 0;
    forEachChunk(bytes, container, [&](std::span<const uint8_t> chunk) {
        for (size_t done = 0; done < chunk.size();) {
            const size_t size = std::min(kChunk, chunk.size() - done);
            for (const Stretch& stretch : stretches) {
                const size_t from = std::max(at, stretch.begin);
                const size_t to = std::min(at + size, stretch.end);
                if (from >= to || !stretch.into)
                    continue;
                const auto in = chunk.subspan(done + (from - at), to - from);
                uint8_t* out = stretch.into + (from - stretch.begin);
                opener.open(in, out);
                // The hash covers all before the code, the packet's own header with it.
                if (stretch.into != trailer && EVP_DigestUpdate(hash.get(), out, in.size()) != 1)
                    fail(kVYRError_UnknownError);
            }
            at += size;
            done += size;
        }
    });

    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_DigestUpdate(hash.get(), trailer, 2) != 1 ||
        EVP_DigestFinal_ex(hash.get(), digest, &size) != 1 || size != kSha1Size)
        fail(kVYRError_UnknownError);
    opened.intact = prefix[kAesBlock - 2] == prefix[kAesBlock] &&
                    prefix[kAesBlock - 1] == prefix[kAesBlock + 1] &&
                    trailer[0] == kModificationDetection && trailer[1] == kSha1Size &&
                    CRYPTO_memcmp(digest, trailer + 2, kSha1Size) == 0;
    if (!opened.intact)
        opened.packets = OutputBytes();
    return opened;
}

} // namespace VYR::sdk
