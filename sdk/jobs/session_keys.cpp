// Session keys of OpenPGP messages, with OpenSSL for every cipher, hash and key agreement.

#include "sdk/jobs/session_keys.h"

#include "sdk/base/failure.h"
#include "sdk/jobs/job.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

namespace VYR::sdk {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, rnp::Releaser<EVP_CIPHER_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, rnp::Releaser<EVP_PKEY_CTX_free>>;
using BnContext = std::unique_ptr<BN_CTX, rnp::Releaser<BN_CTX_free>>;

constexpr uint8_t kSymmetricPacketVersion = 4;
constexpr uint8_t kS2KSimple = 0, kS2KSalted = 1, kS2KIterated = 3;
constexpr size_t kSaltSize = 8;
constexpr uint8_t kRewrapCipher = kVYRCipherAlgorithm_AES256;
constexpr uint8_t kRewrapHash = kVYRHashAlgorithm_SHA256;
// In sStringToKey the low four bits give 16 + 0 and the high four give a shift of 6 + 6, and 16 <<
// 12 is 65536.
constexpr uint8_t kRewrapCount = 0x60; // 65536 bytes hashed
constexpr uint8_t kPublicKeyPacketVersion = 3;
// Counts hex digits, not random octets: throwAwayPassphrase draws half as many octets and writes
// each as two digits.
constexpr size_t kThrowAwaySize = 24;
constexpr uint8_t kEcdhAlgorithm = kVYRPublicKeyAlgorithm_ECDH;
/// A point of Curve25519: a prefix octet, then the key as X25519 takes it.
constexpr uint8_t kX25519PointPrefix = 0x40;
constexpr size_t kX25519PointSize = 33;
/// The checked form of a session key is padded to whole blocks of the wrapping.
constexpr size_t kWrapBlock = 8;

struct CipherInfo {
    // Compared both with cipher octets read from packets and with the numbers that names resolve
    // to, so it has to be the OpenPGP number.
    uint32_t number;
    // In octets. A session key is one octet longer, for the cipher octet in front of it.
    size_t keySize;
    const char* cfb; ///< the name of its CFB mode in OpenSSL; null where RNP alone runs it
};

// CfbCiphers keeps its fetched ciphers by position in this table, so entries may be added or moved
// here without a change there.
constexpr CipherInfo kCiphers[] = {
    {kVYRCipherAlgorithm_IDEA, 16, nullptr},
    {kVYRCipherAlgorithm_TripleDES, 24, "DES-EDE3-CFB"},
    {kVYRCipherAlgorithm_CAST5, 16, "CAST5-CFB"},
    {kVYRCipherAlgorithm_Blowfish, 16, "BF-CFB"},
    {kVYRCipherAlgorithm_AES128, 16, "AES-128-CFB"},
    {kVYRCipherAlgorithm_AES192, 24, "AES-192-CFB"},
    {kVYRCipherAlgorithm_AES256, 32, "AES-256-CFB"},
    {kVYRCipherAlgorithm_Twofish, 32, nullptr},
    {kVYRCipherAlgorithm_Camellia128, 16, "CAMELLIA-128-CFB"},
    {kVYRCipherAlgorithm_Camellia192, 24, "CAMELLIA-192-CFB"},
    {kVYRCipherAlgorithm_Camellia256, 32, "CAMELLIA-256-CFB"},
};

const CipherInfo* sCipher(uint32_t number)
{
    const auto* found = std::ranges::find(kCiphers, number, &CipherInfo::number);
    return found == std::end(kCiphers) ? nullptr : found;
}

/// The CFB ciphers of OpenSSL, the old ones of its legacy provider included. They come from a
/// library context of their own, so that the host's stays as it is; they live as long as the
/// process.
class CfbCiphers {
public:
    CfbCiphers()
    {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        // Without a context the table stays all null, and every cipher then counts as one that
        // OpenSSL cannot run.
        if (!context)
            return;
        // A provider or a cipher that is missing leaves no error behind for others to find.
        ERR_set_mark();
        // Loading a provider by name stops OpenSSL from loading the default one by itself, so both
        // are named. The legacy provider brings CAST5 and Blowfish.
        OSSL_PROVIDER_load(context, "default");
        OSSL_PROVIDER_load(context, "legacy");
        for (size_t i = 0; i < std::size(kCiphers); ++i)
            if (kCiphers[i].cfb)
                ciphers_[i] = EVP_CIPHER_fetch(context, kCiphers[i].cfb, nullptr);
        ERR_pop_to_mark();
    }

    /// Null for a cipher that OpenSSL cannot run.
    const EVP_CIPHER* of(const CipherInfo& cipher) const
    {
        // The index is the distance from the start of kCiphers, so the argument must be an element
        // of that table, as sCipher returns it, and not a copy.
        return ciphers_[static_cast<size_t>(&cipher - std::begin(kCiphers))];
    }

private:
    const EVP_CIPHER* ciphers_[std::size(kCiphers)] = {};
};

const EVP_CIPHER* sCfb(const CipherInfo& cipher)
{
    // Built on the first call, once even when several threads arrive together, and only read
    // afterwards.
    static const CfbCiphers ciphers;
    return ciphers.of(cipher);
}

/// Cipher octet, key, and a two-octet sum of the key: the session key's checked form.
std::optional<Secret> sCheckedSessionKey(std::span<const uint8_t> decoded)
{
    // With at least three octets there is a cipher octet in front of the sum, so keyEnd is 1 or
    // more and the reads below stay inside.
    if (decoded.size() < 3)
        return std::nullopt;
    // For AES-256 the input has 35 octets: the cipher at 0, the key at 1 to 32 and the sum at 33
    // and 34, so keyEnd is 33. The sum leaves out the cipher octet: a key of 32 octets of FF adds
    // up to 8160, stored as 1F E0. The result keeps the cipher octet and drops the sum.
    const size_t keyEnd = decoded.size() - 2;
    uint32_t sum = 0;
    for (size_t i = 1; i < keyEnd; ++i)
        sum += decoded[i];
    const uint32_t stored = uint32_t{decoded[keyEnd]} << 8 | decoded[keyEnd + 1];
    Secret key(decoded.begin(), decoded.begin() + static_cast<ptrdiff_t>(keyEnd));
    if ((sum & 0xFFFF) != stored || !wellFormedSessionKey(key))
        return std::nullopt;
    return key;
}

/// Reads an MPI at `at`: two octets of bit count, then the number.
std::optional<std::span<const uint8_t>> sMpi(std::span<const uint8_t> body, size_t& at)
{
    // The min keeps the unsigned subtraction from wrapping round when `at` is already past the
    // end.
    if (body.size() - std::min(at, body.size()) < 2)
        return std::nullopt;
    const size_t bits = size_t{body[at]} << 8 | body[at + 1];
    // Rounds up to whole octets: a count of 2045 bits gives (2045 + 7) / 8 = 256. The position
    // moves past the number, so that consecutive calls read consecutive numbers.
    const size_t size = (bits + 7) / 8;
    at += 2;
    if (body.size() - at < size)
        return std::nullopt;
    const auto number = body.subspan(at, size);
    at += size;
    return number;
}

std::optional<Secret> sRsa(std::span<const uint8_t> encrypted, const SecretNumbers& numbers)
{
    const EvpKey key = signingKeyOf(numbers);
    const PkeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    // The number may have lost leading zeros; the cipher text has the modulus's size.
    const int modulusSize = EVP_PKEY_get_size(key.get());
    if (modulusSize <= 0 || encrypted.size() > static_cast<size_t>(modulusSize))
        return std::nullopt;
    // A 254-octet number under a 256-octet modulus gets two zero octets in front. Without them the
    // cipher text would not have the length that RSA decryption expects.
    std::vector<uint8_t> padded(static_cast<size_t>(modulusSize) - encrypted.size(), 0);
    padded.insert(padded.end(), encrypted.begin(), encrypted.end());
    Secret decoded(static_cast<size_t>(modulusSize));
    // Goes in as the room in the buffer and comes back as the length of the message with its
    // padding removed.
    size_t length = decoded.size();
    if (EVP_PKEY_decrypt(context.get(), decoded.data(), &length, padded.data(), padded.size()) != 1)
        return std::nullopt;
    decoded.resize(length);
    return sCheckedSessionKey(decoded);
}

std::optional<Secret> sElGamal(std::span<const uint8_t> body, size_t at,
                               const SecretNumbers& numbers)
{
    // The two initialisers run from left to right, and each moves `at`, so the first number is c1
    // and the second c2. Swapping them would decrypt to noise.
    const auto first = sMpi(body, at), second = sMpi(body, at);
    if (!first || !second)
        return std::nullopt;
    const BigNumber p = numbers.number(numbers.publicNumbers, "p");
    const BigNumber x = numbers.number(numbers.secretNumbers, "x");
    const BigNumber c1(BN_bin2bn(first->data(), static_cast<int>(first->size()), nullptr));
    const BigNumber c2(BN_bin2bn(second->data(), static_cast<int>(second->size()), nullptr));
    const BnContext context(BN_CTX_new());
    const BigNumber shared(BN_new()), inverse(BN_new()), message(BN_new());
    // m = c2 / c1^x mod p
    if (!c1 || !c2 || !context || !shared || !inverse || !message ||
        !BN_mod_exp_mont_consttime(shared.get(), c1.get(), x.get(), p.get(), context.get(),
                                   nullptr) ||
        !BN_mod_inverse(inverse.get(), shared.get(), p.get(), context.get()) ||
        !BN_mod_mul(message.get(), c2.get(), inverse.get(), p.get(), context.get()))
        return std::nullopt;
    const int size = BN_num_bytes(p.get());
    // Written at the full size of p, because the padding starts with a zero octet that a plain
    // conversion of the number would lose, shifting the positions tested below.
    Secret padded(static_cast<size_t>(size));
    if (BN_bn2binpad(message.get(), padded.data(), size) != size)
        return std::nullopt;
    // EME-PKCS1-v1_5: 00 02, at least eight non-zero octets, 00, then the message.
    if (padded.size() < 11 || padded[0] != 0 || padded[1] != 2)
        return std::nullopt;
    // The search starts after 00 02. Eight non-zero octets fill positions 2 to 9, so the earliest
    // separator allowed is at 10 and the message then starts at 11.
    const auto separator = std::find(padded.begin() + 2, padded.end(), 0);
    if (separator == padded.end() || separator - padded.begin() < 10)
        return std::nullopt;
    return sCheckedSessionKey(
        std::span(padded).subspan(static_cast<size_t>(separator - padded.begin()) + 1));
}

struct CurveInfo {
    const char* rnpName;
    // Without a length octet, which sEcdhWrapping puts in front when it builds the parameters.
    // These octets are hashed into the wrapping key, so a wrong one makes each unwrapping on that
    // curve fail.
    std::vector<uint8_t> oid;
    const char* group; ///< null for X25519
};

const CurveInfo* sCurve(const std::string& name)
{
    // Names are matched exactly, letter case included. A curve that is not listed gives null, and
    // sEcdh then opens nothing for it.
    static const CurveInfo kCurves[] = {
        {"Curve25519", {0x2B, 0x06, 0x01, 0x04, 0x01, 0x97, 0x55, 0x01, 0x05, 0x01}, nullptr},
        {"NIST P-256", {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, "P-256"},
        {"NIST P-384", {0x2B, 0x81, 0x04, 0x00, 0x22}, "P-384"},
        {"NIST P-521", {0x2B, 0x81, 0x04, 0x00, 0x23}, "P-521"},
    };
    const auto* found = std::ranges::find_if(
        kCurves, [&](const CurveInfo& curve) { return name == curve.rnpName; });
    return found == std::end(kCurves) ? nullptr : found;
}

/// The secret that two X25519 or NIST keys agree on: the x coordinate of one's secret times the
/// other's point.
std::optional<Secret> sDerived(EVP_PKEY* own, EVP_PKEY* peer)
{
    // Derivation takes two calls: the first, without a buffer, gives the size needed, and the
    // second fills the buffer and may lower the size to what it wrote.
    const PkeyContext context(EVP_PKEY_CTX_new(own, nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer) != 1 ||
        EVP_PKEY_derive(context.get(), nullptr, &size) != 1)
        return std::nullopt;
    Secret shared(size);
    if (EVP_PKEY_derive(context.get(), shared.data(), &size) != 1)
        return std::nullopt;
    shared.resize(size);
    return shared;
}

/// The shared secret of ECDH: the x coordinate of the recipient's secret times the sender's point.
std::optional<Secret> sSharedSecret(const CurveInfo& curve, std::span<const uint8_t> ephemeral,
                                    const SecretNumbers& numbers)
{
    EvpKey own, peer;
    if (!curve.group) {
        // Cv25519 keeps its secret big-endian; X25519 takes it little-endian.
        auto secret = rnp::bytesOfHex(numbers.secretNumbers["x"].str());
        if (secret.size() > 32 || ephemeral.size() != kX25519PointSize ||
            ephemeral[0] != kX25519PointPrefix) {
            // The decoded secret is wiped on this way out as well as after the copy below.
            OPENSSL_cleanse(secret.data(), secret.size());
            return std::nullopt;
        }
        // The zeros stand in for leading octets that the big-endian number lacks: a 31-octet
        // secret fills native[0] to native[30] once reversed, and native[31], the highest octet,
        // stays 0.
        Secret native(32, 0);
        std::copy(secret.rbegin(), secret.rend(), native.begin());
        OPENSSL_cleanse(secret.data(), secret.size());
        own.reset(
            EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, native.data(), native.size()));
        // The X25519 key is the 32 octets after the prefix octet.
        peer.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, ephemeral.data() + 1, 32));
    } else {
        // ECDH and ECDSA keys on a NIST curve are the same pair of a number and a point, so the
        // numbers go to signingKeyOf under the other type name, otherwise unchanged.
        own = signingKeyOf(
            SecretNumbers{"ECDSA", numbers.curve, numbers.publicNumbers, numbers.secretNumbers});
        EVP_PKEY* point = EVP_PKEY_new();
        // Ownership passes to `peer` at once, so the early return below frees the key.
        peer.reset(point);
        // The encoded point says nothing of its curve. The curve has to be copied from the own key
        // first, or the point could not be read.
        EVP_PKEY_copy_parameters(point, own.get());
        if (EVP_PKEY_set1_encoded_public_key(point, ephemeral.data(), ephemeral.size()) != 1)
            return std::nullopt;
    }
    if (!own || !peer)
        return std::nullopt;
    return sDerived(own.get(), peer.get());
}

/// How session keys are wrapped to an ECDH key: the hash of its key-derivation function, the
/// wrapping cipher, and the parameters that the function covers.
struct EcdhWrapping {
    const EVP_MD* digest = nullptr;
    const EVP_CIPHER* wrap = nullptr;
    // In octets, for the wrapping cipher; sKeyEncryptionKey cuts its hash to this size.
    size_t keySize = 0;
    std::vector<uint8_t> parameters;
};

/// The wrapping of the key-derivation parameters of a key, with its fingerprint; none for a hash
/// that OpenSSL does not run or a wrapping cipher other than AES.
std::optional<EcdhWrapping> sEcdhWrapping(const CurveInfo& curve, const SecretNumbers& numbers,
                                          std::span<const uint8_t> fingerprint)
{
    const uint32_t hash = hashNumber(numbers.kdfHash);
    const uint32_t wrapCipher = cipherNumber(numbers.keyWrapCipher);
    const CipherInfo* kek = sCipher(wrapCipher);
    // A single hash has to yield the whole wrapping key, so the hash may not be shorter than that
    // key. SHA-256 with its 32 octets serves all three AES sizes, while SHA-1 with 20 is refused
    // for the 24 of AES-192.
    EcdhWrapping wrapping{.digest = digestOf(hash)};
    // Keys are wrapped with AES alone.
    if (!kek || !wrapping.digest || wrapCipher < kVYRCipherAlgorithm_AES128 ||
        wrapCipher > kVYRCipherAlgorithm_AES256 ||
        static_cast<size_t>(EVP_MD_get_size(wrapping.digest)) < kek->keySize)
        return std::nullopt;
    wrapping.keySize = kek->keySize;
    wrapping.wrap = kek->keySize == 16   ? EVP_aes_128_wrap()
                    : kek->keySize == 24 ? EVP_aes_192_wrap()
                                         : EVP_aes_256_wrap();
    std::vector<uint8_t>& parameters = wrapping.parameters;
    // Sender and recipient must hash the very same octets, so order and lengths are fixed. For
    // Curve25519 they are 1 for the length, 10 for the curve, 5 for the algorithm and its
    // parameters and 20 for the sender text, 36 in all, and then the fingerprint. In the five, the
    // 3 counts the octets that follow it.
    parameters.push_back(static_cast<uint8_t>(curve.oid.size()));
    parameters.insert(parameters.end(), curve.oid.begin(), curve.oid.end());
    parameters.insert(parameters.end(), {kEcdhAlgorithm, 3, 1, static_cast<uint8_t>(hash),
                                         static_cast<uint8_t>(wrapCipher)});
    // The four blanks at the end belong to the hashed text and make it 20 octets long. Trimming
    // them would change every wrapping key.
    const std::string_view sender = "Anonymous Sender    ";
    parameters.insert(parameters.end(), sender.begin(), sender.end());
    parameters.insert(parameters.end(), fingerprint.begin(), fingerprint.end());
    return wrapping;
}

/// The key that wraps the session key: the hash of a counter of one, the shared secret and the
/// parameters, cut to the wrapping cipher's key size.
std::optional<Secret> sKeyEncryptionKey(const EcdhWrapping& wrapping, const Secret& shared)
{
    const DigestContext hashing(EVP_MD_CTX_new());
    // The counter is four octets, big-endian. It goes in before the shared secret and the
    // parameters; another order would derive a different key.
    const uint8_t counter[] = {0, 0, 0, 1};
    Secret derived(static_cast<size_t>(EVP_MD_get_size(wrapping.digest)));
    unsigned int derivedSize = 0;
    if (!hashing || EVP_DigestInit_ex(hashing.get(), wrapping.digest, nullptr) != 1 ||
        EVP_DigestUpdate(hashing.get(), counter, sizeof counter) != 1 ||
        EVP_DigestUpdate(hashing.get(), shared.data(), shared.size()) != 1 ||
        EVP_DigestUpdate(hashing.get(), wrapping.parameters.data(), wrapping.parameters.size()) !=
            1 ||
        EVP_DigestFinal_ex(hashing.get(), derived.data(), &derivedSize) != 1 ||
        derivedSize < wrapping.keySize)
        return std::nullopt;
    derived.resize(wrapping.keySize);
    return derived;
}

/// Runs a cipher over the data in the direction asked, from an initial vector or the cipher's
/// own when none is given; none when it fails, as unwrapping does for data wrapped under another
/// key.
std::optional<Secret> sRunCipher(const EVP_CIPHER* cipher, const Secret& key,
                                 std::span<const uint8_t> iv, std::span<const uint8_t> data,
                                 bool encrypt)
{
    const CipherContext context(EVP_CIPHER_CTX_new());
    // Wrapping gives more octets than it takes, eight more with AES key wrap, so the buffer has
    // room to spare and is cut to what was written.
    Secret result(data.size() + 2 * EVP_MAX_BLOCK_LENGTH);
    int length = 0, last = 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(),
                          iv.empty() ? nullptr : iv.data(), encrypt) != 1 ||
        EVP_CipherUpdate(context.get(), result.data(), &length, data.data(),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), result.data() + length, &last) != 1)
        return std::nullopt;
    result.resize(static_cast<size_t>(length) + static_cast<size_t>(last));
    return result;
}

std::optional<Secret> sEcdh(std::span<const uint8_t> body, size_t at, const SecretNumbers& numbers,
                            std::span<const uint8_t> fingerprint)
{
    const CurveInfo* curve = sCurve(numbers.curve);
    const auto ephemeral = sMpi(body, at);
    // After the sender's point there must still be an octet that gives the size of the wrapped
    // key.
    if (!curve || !ephemeral || at >= body.size())
        return std::nullopt;
    const size_t wrappedSize = body[at++];
    if (body.size() - at < wrappedSize)
        return std::nullopt;
    const auto wrapped = body.subspan(at, wrappedSize);

    const auto shared = sSharedSecret(*curve, *ephemeral, numbers);
    const auto wrapping = sEcdhWrapping(*curve, numbers, fingerprint);
    // Each step runs only when the one before gave a result. A key that does not fit shows when
    // the unwrapping fails, since AES key wrap checks its own result.
    const auto kek = shared && wrapping ? sKeyEncryptionKey(*wrapping, *shared) : std::nullopt;
    auto unwrapped = kek ? sRunCipher(wrapping->wrap, *kek, {}, wrapped, false) : std::nullopt;
    // PKCS #5 padding: n octets of the value n.
    if (!unwrapped || unwrapped->empty())
        return std::nullopt;
    // The count may exceed the eight octets of a block, since some senders pad further to hide the
    // key's size: an AES-128 key in its checked form has 19 octets, and padded to 40 it ends in 21
    // octets of the value 21. Taking those off leaves the 19.
    const uint8_t padding = unwrapped->back();
    if (padding == 0 || padding > unwrapped->size() ||
        !std::all_of(unwrapped->end() - padding, unwrapped->end(),
                     [&](uint8_t byte) { return byte == padding; }))
        return std::nullopt;
    unwrapped->resize(unwrapped->size() - padding);
    return sCheckedSessionKey(*unwrapped);
}

/// The key that a string-to-key specifier makes of a passphrase.
std::optional<Secret> sStringToKey(std::span<const uint8_t> specifier, size_t& at,
                                   const Secret& passphrase, size_t keySize)
{
    // The specifier starts at `at`, which moves past it as it is read. Callers rely on that to
    // find what follows, an initial vector or an encrypted session key.
    if (at + 2 > specifier.size())
        return std::nullopt;
    const uint8_t type = specifier[at++];
    const EVP_MD* digest = digestOf(specifier[at++]);
    if (!digest || (type != kS2KSimple && type != kS2KSalted && type != kS2KIterated))
        return std::nullopt;
    std::span<const uint8_t> salt;
    size_t count = 0;
    if (type != kS2KSimple) {
        if (at + kSaltSize > specifier.size())
            return std::nullopt;
        salt = specifier.subspan(at, kSaltSize);
        at += kSaltSize;
    }
    if (type == kS2KIterated) {
        if (at >= specifier.size())
            return std::nullopt;
        const uint8_t coded = specifier[at++];
        // The octet codes a count as a mantissa of 16 to 31 and a shift of 6 to 21, so the
        // largest, FF, means 31 << 21 = 65011712 octets.
        count = size_t{16u + (coded & 15)} << ((coded >> 4) + 6);
    }
    Secret seed(salt.begin(), salt.end());
    seed.insert(seed.end(), passphrase.begin(), passphrase.end());
    // Salt and passphrase are hashed whole at least once, even when the count is smaller. For the
    // simple and salted types the count is 0, which makes it exactly once.
    const size_t total = std::max(count, seed.size());
    // The hash takes the repeated seed in blocks of whole copies, so that a count of millions of
    // octets costs the hashing of them rather than a call for each copy.
    constexpr size_t kBlockSize = 64 * 1024;
    Secret repeated;
    // The seed is empty for a simple specifier with an empty passphrase. The test avoids a
    // division by zero here, and the hashing loop below then has nothing to add.
    if (!seed.empty()) {
        // A salt of 8 octets and a passphrase of 12 make a seed of 20, so 3276 copies give a block
        // of 65520. A count of 65536 then takes one block and the first 16 octets of it again.
        // Whole copies matter: the sequence must go on unbroken from one block to the next.
        const size_t copies = std::max<size_t>(1, kBlockSize / seed.size());
        repeated.reserve(copies * seed.size());
        for (size_t i = 0; i < copies; ++i)
            repeated.insert(repeated.end(), seed.begin(), seed.end());
    }

    Secret key;
    const DigestContext hashing(EVP_MD_CTX_new());
    const size_t digestSize = static_cast<size_t>(EVP_MD_get_size(digest));
    std::vector<uint8_t> zeros;
    Secret block(digestSize);
    // One digest may be shorter than the key. Each further round hashes one more zero octet in
    // front, so that its digest differs: for a 32-octet key, SHA-1 needs two rounds, the second
    // behind a single zero, and their 40 octets are cut to 32.
    for (size_t round = 0; key.size() < keySize; ++round, zeros.push_back(0)) {
        if (!hashing || EVP_DigestInit_ex(hashing.get(), digest, nullptr) != 1 ||
            EVP_DigestUpdate(hashing.get(), zeros.data(), zeros.size()) != 1)
            return std::nullopt;
        for (size_t hashed = 0; hashed < total && !repeated.empty();) {
            const size_t take = std::min(repeated.size(), total - hashed);
            if (EVP_DigestUpdate(hashing.get(), repeated.data(), take) != 1)
                return std::nullopt;
            hashed += take;
        }
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(hashing.get(), block.data(), &size) != 1)
            return std::nullopt;
        key.insert(key.end(), block.begin(), block.begin() + size);
    }
    key.resize(keySize);
    return key;
}

/// Runs OpenPGP's CFB mode without its resynchronisation, from a zero vector; none when OpenSSL
/// cannot run the cipher.
std::optional<Secret> sRunCfb(const CipherInfo& cipher, const Secret& key,
                              std::span<const uint8_t> data, bool encrypt)
{
    const EVP_CIPHER* cfb = sCfb(cipher);
    if (!cfb)
        return std::nullopt;
    // One block long, so 8 octets for Triple DES and 16 for AES.
    const std::vector<uint8_t> zeros(static_cast<size_t>(EVP_CIPHER_get_iv_length(cfb)), 0);
    return sRunCipher(cfb, key, zeros, data, encrypt);
}

} // namespace

// Reads, from `at`, the octet that tells how the secret is protected, the cipher, the
// string-to-key specifier, the initial vector, and then the encrypted numbers with their check at
// the end. Gives the numbers without the check, or nothing when the form is not handled or the
// check fails, as it does for a wrong passphrase.
std::optional<Secret> openSecretKeyData(std::span<const uint8_t> body, size_t at,
                                        const Secret& passphrase)
{
    constexpr uint8_t kSummed = 255, kHashed = 254;
    constexpr size_t kSha1Size = 20, kSumSize = 2;
    if (at + 2 > body.size() || (body[at] != kHashed && body[at] != kSummed))
        return std::nullopt;
    const bool hashed = body[at++] == kHashed;
    const CipherInfo* cipher = sCipher(body[at++]);
    const EVP_CIPHER* cfb = cipher ? sCfb(*cipher) : nullptr;
    if (!cfb)
        return std::nullopt;
    // Moves `at` from the specifier to the initial vector, so the bounds test and the two subspans
    // below must come after it.
    const auto key = sStringToKey(body, at, passphrase, cipher->keySize);
    const auto ivSize = static_cast<size_t>(EVP_CIPHER_get_iv_length(cfb));
    if (!key || at + ivSize > body.size())
        return std::nullopt;
    auto plain = sRunCipher(cfb, *key, body.subspan(at, ivSize), body.subspan(at + ivSize), false);
    const size_t checkSize = hashed ? kSha1Size : kSumSize;
    if (!plain || plain->size() < checkSize)
        return std::nullopt;
    const size_t size = plain->size() - checkSize;
    const std::span<const uint8_t> data(plain->data(), size),
        check(plain->data() + size, checkSize);
    if (hashed) {
        uint8_t digest[kSha1Size] = {};
        if (EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha1(), nullptr) != 1 ||
            !std::ranges::equal(check, digest))
            return std::nullopt;
    } else {
        // The sum covers every octet of the data and is compared modulo 65536, high octet first:
        // FF FF 03 adds up to 513 and has to be followed by 02 01.
        uint32_t sum = 0;
        for (const uint8_t byte : data)
            sum += byte;
        if (check[0] != ((sum >> 8) & 0xFF) || check[1] != (sum & 0xFF))
            return std::nullopt;
    }
    plain->resize(size);
    return plain;
}

// Tells from four octets, with no passphrase, whether openSecretKeyData handles this protection,
// cipher, specifier type and hash. Salt, initial vector and data are not looked at, so a true
// answer does not promise that the key opens.
bool opensSecretKeyData(std::span<const uint8_t> body, size_t at)
{
    constexpr uint8_t kSummed = 255, kHashed = 254;
    if (at + 4 > body.size() || (body[at] != kSummed && body[at] != kHashed))
        return false;
    const CipherInfo* cipher = sCipher(body[at + 1]);
    const uint8_t specifier = body[at + 2];
    return cipher && sCfb(*cipher) && digestOf(body[at + 3]) &&
           (specifier == kS2KSimple || specifier == kS2KSalted || specifier == kS2KIterated);
}

// Tests just the cipher octet and the length, 33 octets for AES-256. Ciphers that OpenSSL does not
// run, such as Twofish, pass too.
bool wellFormedSessionKey(const Secret& sessionKey)
{
    if (sessionKey.empty())
        return false;
    const CipherInfo* cipher = sCipher(sessionKey[0]);
    return cipher && sessionKey.size() == cipher->keySize + 1;
}

std::optional<Secret> openPublicKeyPacket(std::span<const uint8_t> body, const SecretNumbers& key,
                                          std::span<const uint8_t> fingerprint)
{
    // One version octet and eight octets of key ID come before the algorithm. The key ID is not
    // compared here, so which key to try is up to the caller.
    constexpr size_t kAlgorithmOffset = 9;
    if (body.size() <= kAlgorithmOffset + 1 || body[0] != kPublicKeyPacketVersion)
        return std::nullopt;
    size_t at = kAlgorithmOffset + 1;
    // The algorithm in the packet and the type of the key must agree, so that numbers of one kind
    // are never used as another. Algorithm 2 is handled as RSA.
    switch (body[kAlgorithmOffset]) {
    case kVYRPublicKeyAlgorithm_RSA:
    case 2: {
        const auto encrypted = sMpi(body, at);
        return encrypted && key.type == "RSA" ? sRsa(*encrypted, key) : std::nullopt;
    }
    case kVYRPublicKeyAlgorithm_ElGamal:
        return key.type == "ELGAMAL" ? sElGamal(body, at, key) : std::nullopt;
    case kVYRPublicKeyAlgorithm_ECDH:
        return key.type == "ECDH" ? sEcdh(body, at, key, fingerprint) : std::nullopt;
    }
    return std::nullopt;
}

bool wrapsToEcdh(const SecretNumbers& key)
{
    const CurveInfo* curve = sCurve(key.curve);
    // A curve without a group is X25519, the one that ecdhWrappedSessionKey makes points for. The
    // empty fingerprint does no harm, because the parameters built here are thrown away and it has
    // no part in whether they can be built.
    return key.type == "ECDH" && curve && !curve->group && sEcdhWrapping(*curve, key, {});
}

WrappedSessionKey ecdhWrappedSessionKey(const Secret& checked, const SecretNumbers& key,
                                        std::span<const uint8_t> fingerprint)
{
    // This is what allows the curve and the wrapping to be dereferenced below without tests of
    // their own.
    require(wrapsToEcdh(key));
    const auto wrapping = sEcdhWrapping(*sCurve(key.curve), key, fingerprint);
    const auto point = rnp::bytesOfHex(key.publicNumbers["point"].str());
    if (point.size() != kX25519PointSize || point[0] != kX25519PointPrefix)
        fail(kVYRError_CorruptData);
    const EvpKey peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, point.data() + 1, point.size() - 1));
    // A new key for each call, so wrapping the same session key twice gives different points and
    // different wrapped octets.
    const EvpKey ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    WrappedSessionKey made;
    made.point.resize(kX25519PointSize);
    made.point[0] = kX25519PointPrefix;
    size_t size = kX25519PointSize - 1;
    if (!peer || !ephemeral ||
        EVP_PKEY_get_raw_public_key(ephemeral.get(), made.point.data() + 1, &size) != 1 ||
        size != kX25519PointSize - 1)
        fail(kVYRError_UnknownError);
    // The recipient comes to the same secret from the other side, with its own secret number and
    // the point stored in the result.
    const auto shared = sDerived(ephemeral.get(), peer.get());
    const auto kek = shared ? sKeyEncryptionKey(*wrapping, *shared) : std::nullopt;
    if (!kek)
        fail(kVYRError_UnknownError);

    // PKCS #5 padding: n octets of the value n, at least one.
    Secret padded = checked;
    // An AES-256 session key in its checked form has 35 octets, and 35 % 8 is 3, so five octets of
    // 05 bring it to 40, which wrap to 48. A length already a multiple of 8 gets a whole block
    // more, so the last octet can be read as a count.
    const size_t padding = kWrapBlock - padded.size() % kWrapBlock;
    padded.insert(padded.end(), padding, static_cast<uint8_t>(padding));
    const auto wrapped = sRunCipher(wrapping->wrap, *kek, {}, padded, true);
    if (!wrapped)
        fail(kVYRError_UnknownError);
    made.wrapped.assign(wrapped->begin(), wrapped->end());
    return made;
}

std::optional<Secret> openPassphrasePacket(std::span<const uint8_t> body, const Secret& passphrase)
{
    if (body.size() < 2 || body[0] != kSymmetricPacketVersion)
        return std::nullopt;
    const CipherInfo* cipher = sCipher(body[1]);
    if (!cipher)
        return std::nullopt;
    size_t at = 2;
    const auto key = sStringToKey(body, at, passphrase, cipher->keySize);
    if (!key)
        return std::nullopt;
    // Nothing follows the specifier, so the derived key is itself the session key, for the cipher
    // the packet names. Any passphrase gives a well-formed key this way; a wrong one has to be
    // found out against the encrypted data, as sessionKeyFit does.
    if (at == body.size()) {
        Secret sessionKey{body[1]};
        sessionKey.insert(sessionKey.end(), key->begin(), key->end());
        return sessionKey;
    }
    // There is no sum to check here, so a wrong passphrase can slip through: of 33 random octets,
    // the first names a cipher with a 32-octet key in 3 cases out of 256. A result is a candidate
    // rather than proof of the passphrase.
    auto sessionKey = sRunCfb(*cipher, *key, body.subspan(at), false);
    if (!sessionKey || !wellFormedSessionKey(*sessionKey))
        return std::nullopt;
    return sessionKey;
}

std::vector<uint8_t> passphrasePacket(const Secret& sessionKey, const Secret& passphrase)
{
    constexpr size_t kSaltAt = 4, kCountAt = kSaltAt + kSaltSize;
    // Thirteen octets: version, cipher, specifier type and hash, then 8 of salt and one for the
    // count.
    std::vector<uint8_t> body(kCountAt + 1);
    body[0] = kSymmetricPacketVersion;
    body[1] = kRewrapCipher;
    body[2] = kS2KIterated;
    body[3] = kRewrapHash;
    if (RAND_bytes(body.data() + kSaltAt, kSaltSize) != 1)
        fail(kVYRError_UnknownError);
    body[kCountAt] = kRewrapCount;
    // The key is derived from the specifier just written, through the same function that opens it,
    // so salt and count must be in place by now.
    size_t at = 2;
    const CipherInfo& cipher = *sCipher(kRewrapCipher);
    const auto key = sStringToKey(body, at, passphrase, cipher.keySize);
    const auto encrypted = key ? sRunCfb(cipher, *key, sessionKey, true) : std::nullopt;
    if (!encrypted)
        fail(kVYRError_UnknownError);

    constexpr uint8_t kNewFormatTag = 0xC0 | 3;
    constexpr size_t kHeaderSize = 2;
    std::vector<uint8_t> packet(kHeaderSize + body.size() + encrypted->size());
    packet[0] = kNewFormatTag;
    // A single length octet holds values below 192 in the new packet format. The largest session
    // key has 33 octets, which makes 13 + 33 = 46.
    packet[1] = static_cast<uint8_t>(body.size() + encrypted->size());
    std::ranges::copy(*encrypted, std::ranges::copy(body, packet.begin() + kHeaderSize).out);
    return packet;
}

KeyFit sessionKeyFit(const Secret& sessionKey, std::span<const uint8_t> encryptedBody, uint8_t tag)
{
    constexpr uint8_t kIntegrityProtectedTag = 18, kSymmetricallyEncryptedTag = 9;
    if (!wellFormedSessionKey(sessionKey))
        return KeyFit::Wrong;
    const CipherInfo& cipher = *sCipher(sessionKey[0]);
    const EVP_CIPHER* cfb = sCfb(cipher);
    // Unchecked is not a refusal: the key is well formed, but this test does not apply to the
    // packet or OpenSSL cannot run the cipher.
    if ((tag != kIntegrityProtectedTag && tag != kSymmetricallyEncryptedTag) || !cfb)
        return KeyFit::Unchecked; // RNP checks these itself
    const size_t block = static_cast<size_t>(EVP_CIPHER_get_iv_length(cfb));
    const size_t skip = tag == kIntegrityProtectedTag ? 1 : 0; // the version octet
    if (encryptedBody.size() < skip + block + 2)
        return KeyFit::Wrong;
    const Secret key(sessionKey.begin() + 1, sessionKey.end());
    // The data starts with a block of random octets whose last two are repeated. With AES 18
    // octets are decrypted, and 14 and 15 must equal 16 and 17; with Triple DES it is 10, and 6
    // and 7 against 8 and 9. A wrong key passes by chance about once in 65536, so Right means a
    // very likely fit, not a certain one.
    const auto prefix = sRunCfb(cipher, key, encryptedBody.subspan(skip, block + 2), false);
    return prefix && (*prefix)[block - 2] == (*prefix)[block] &&
                   (*prefix)[block - 1] == (*prefix)[block + 1]
               ? KeyFit::Right
               : KeyFit::Wrong;
}

Secret throwAwayPassphrase()
{
    // Twelve octets, 96 random bits, which become 24 hex digits. The raw octets are wiped as soon
    // as the digits are made.
    uint8_t random[kThrowAwaySize / 2];
    if (RAND_bytes(random, sizeof random) != 1)
        fail(kVYRError_UnknownError);
    const std::string hex = rnp::hexOf(random);
    OPENSSL_cleanse(random, sizeof random);
    return secretOf(hex);
}

} // namespace VYR::sdk
