// The bare OpenSSL work that protecting and opening OpenPGP data contains, for the benchmarks that
// set the client beside it: one RSA-2048 signature, one RSA decryption of a session key, and
// AES-256-CFB with SHA-1 over the bytes (the cipher and the integrity hash of a protected
// container).

#pragma once

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace VYR::test {

class OpenSSLWork {
public:
    explicit OpenSSLWork(unsigned bits) : key_(EVP_RSA_gen(bits), EVP_PKEY_free)
    {
        if (!key_)
            throw std::runtime_error("no RSA key");
        sessionKey_.assign(32, 0x5a);
        wrapped_ = encryptSessionKey();
    }

    /// One check of a signature over the SHA-256 of the bytes, made here beforehand.
    bool verify(std::span<const unsigned char> bytes,
                std::span<const unsigned char> signature) const
    {
        const Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        return context &&
               EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) ==
                   1 &&
               EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(),
                                bytes.size()) == 1;
    }

    /// One PKCS #1 v1.5 signature over the SHA-256 of the bytes.
    std::vector<unsigned char> sign(std::span<const unsigned char> bytes) const
    {
        const Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::vector<unsigned char> signature(static_cast<size_t>(EVP_PKEY_get_size(key_.get())));
        size_t size = signature.size();
        if (!context ||
            EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &size, bytes.data(), bytes.size()) != 1)
            throw std::runtime_error("the signature failed");
        signature.resize(size);
        return signature;
    }

    /// The session key encrypted to the public key (PKCS #1 v1.5), as a sender does.
    std::vector<unsigned char> encryptSessionKey() const
    {
        const KeyContext context(EVP_PKEY_CTX_new(key_.get(), nullptr), EVP_PKEY_CTX_free);
        size_t size = 0;
        if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_encrypt(context.get(), nullptr, &size, sessionKey_.data(),
                             sessionKey_.size()) != 1)
            throw std::runtime_error("the encryption failed");
        std::vector<unsigned char> wrapped(size);
        if (EVP_PKEY_encrypt(context.get(), wrapped.data(), &size, sessionKey_.data(),
                             sessionKey_.size()) != 1)
            throw std::runtime_error("the encryption failed");
        wrapped.resize(size);
        return wrapped;
    }

    /// One RSA decryption of the wrapped session key; the size of what came out.
    size_t decryptSessionKey() const
    {
        const KeyContext context(EVP_PKEY_CTX_new(key_.get(), nullptr), EVP_PKEY_CTX_free);
        std::vector<unsigned char> opened(wrapped_.size());
        size_t size = opened.size();
        if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_decrypt(context.get(), opened.data(), &size, wrapped_.data(),
                             wrapped_.size()) != 1)
            throw std::runtime_error("the decryption failed");
        return size;
    }

    /// AES-256-CFB over the bytes into the output, which has their size, and SHA-1 over the
    /// plain side: the bytes when encrypting, the output when decrypting.
    void cipherWithHash(std::span<const unsigned char> bytes, unsigned char* output,
                        bool encrypt) const
    {
        const CipherContext cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        const Context hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        const unsigned char iv[16] = {};
        if (!cipher || !hash ||
            EVP_CipherInit_ex(cipher.get(), EVP_aes_256_cfb128(), nullptr, sessionKey_.data(), iv,
                              encrypt ? 1 : 0) != 1 ||
            EVP_DigestInit_ex(hash.get(), EVP_sha1(), nullptr) != 1)
            throw std::runtime_error("no cipher");
        // In blocks, as a stream runs, so that the hash reads bytes still in the cache.
        constexpr size_t kBlock = 64 * 1024;
        for (size_t at = 0; at < bytes.size(); at += kBlock) {
            const size_t size = std::min(kBlock, bytes.size() - at);
            int written = 0;
            if (EVP_CipherUpdate(cipher.get(), output + at, &written, bytes.data() + at,
                                 static_cast<int>(size)) != 1 ||
                EVP_DigestUpdate(hash.get(), encrypt ? bytes.data() + at : output + at, size) != 1)
                throw std::runtime_error("the cipher failed");
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned size = 0;
        if (EVP_DigestFinal_ex(hash.get(), digest, &size) != 1)
            throw std::runtime_error("the hash failed");
    }

private:
    using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
    using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    std::vector<unsigned char> sessionKey_;
    std::vector<unsigned char> wrapped_;
};

} // namespace VYR::test
