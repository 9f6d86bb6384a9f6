// Salted digests of secrets, and random tokens.

#include "tests/server/State.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <string_view>

namespace VYR::test::keyserver {

namespace {

// Makes salted digests, tokens and UUIDs with OpenSSL, drawing their randomness from sRandomBytes.
// A Secret hashes its passphrase once with a new salt, and matches repeats the hash with that same
// salt to compare. OpenSSL failures throw runtime_error, so no caller goes on with weak or partial
// data.
constexpr size_t kSaltSize = 16;
constexpr size_t kTokenLength = 32;
constexpr std::string_view kTokenAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string sRandomBytes(size_t count)
{
    std::string bytes(count, '\0');
    // RAND_bytes reports success as 1 and failure as 0 or a negative value, so testing for
    // non-zero would not do.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

std::string sDigest(const std::string& salt, const std::string& passphrase)
{
    const std::string input = salt + passphrase;
    // Sized for the largest digest OpenSSL has, then cut to the 32 bytes that SHA-256 gives.
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned length = 0;
    if (!EVP_Digest(input.data(), input.size(), reinterpret_cast<unsigned char*>(digest.data()),
                    &length, EVP_sha256(), nullptr))
        throw std::runtime_error("no digest");
    OPENSSL_cleanse(const_cast<char*>(input.data()), input.size());
    digest.resize(length);
    return digest;
}

} // namespace

// The digest is computed from salt_, so salt_ must stay declared before digest_ in the class:
// members are initialised in declaration order.
Secret::Secret(const std::string& passphrase)
    : salt_(sRandomBytes(kSaltSize)), digest_(sDigest(salt_, passphrase))
{}

bool Secret::matches(const std::string& passphrase) const
{
    const auto digest = sDigest(salt_, passphrase);
    // Takes the same time wherever the bytes differ. Both digests come from sDigest and have equal
    // length, so one size serves for both.
    return CRYPTO_memcmp(digest.data(), digest_.data(), digest.size()) == 0;
}

std::string State::newUuid()
{
    constexpr std::string_view kHex = "0123456789abcdef";
    constexpr size_t kVersionByte = 6;
    constexpr size_t kVariantByte = 8;
    auto bytes = sRandomBytes(16);
    // Marks a version 4 UUID: 0xA7 becomes 0x47, so the third group starts with '4'. The variant
    // byte likewise becomes 0x80 to 0xBF.
    bytes[kVersionByte] = static_cast<char>((bytes[kVersionByte] & 0x0F) | 0x40);
    bytes[kVariantByte] = static_cast<char>((bytes[kVariantByte] & 0x3F) | 0x80);
    std::string uuid;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid += '-';
        const auto byte = static_cast<unsigned char>(bytes[i]);
        uuid += kHex[byte >> 4];
        uuid += kHex[byte & 0x0F];
    }
    return uuid;
}

std::string State::newToken()
{
    // Bytes past the last whole run of the alphabet are drawn again, so that every character
    // is equally likely.
    constexpr auto kUsable = 256 / kTokenAlphabet.size() * kTokenAlphabet.size();
    std::string token;
    while (token.size() < kTokenLength) {
        for (const char c : sRandomBytes(kTokenLength)) {
            const auto byte = static_cast<unsigned char>(c);
            // With 62 characters, kUsable is 4 * 62 = 248, so bytes 248 to 255 are skipped. A
            // round with skipped bytes leaves the token short, and the length test stops the next
            // round once it is full.
            if (byte < kUsable && token.size() < kTokenLength)
                token += kTokenAlphabet[byte % kTokenAlphabet.size()];
        }
    }
    return token;
}

} // namespace VYR::test::keyserver
