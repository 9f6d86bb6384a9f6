// Test keys, and the rewrite of a transferable secret key whose subkeys lose their secrets.

#include "tests/qel/internal/testKeys.h"

#include "tests/support/context.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace VYR::test {

namespace {

using Block = Owned<void, VYRFreeData>;

constexpr uint32_t kTestKeyBits = 1024;
constexpr uint8_t kTagSecretSubkey = 7;
constexpr uint8_t kTagPublicSubkey = 14;
constexpr uint8_t kVersion4 = 4;
constexpr uint8_t kAlgorithmRSA = 1;
constexpr uint32_t kCrc24Init = 0xB704CE;
constexpr uint32_t kCrc24Poly = 0x1864CFB;

void sRequire(bool holds, const char* what)
{
    if (!holds)
        throw std::runtime_error(what);
}

std::string sBase64(std::string_view bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string sUnbase64(const std::string& text)
{
    std::string bytes(3 * (text.size() / 4) + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    sRequire(length >= 0, "bad base64");
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

/// The packets of an armored block.
std::string sDearmored(const std::string& text)
{
    const size_t start = text.find("\n\n");
    const size_t end = text.find("\n=", start);
    const size_t last = text.find("-----END", start);
    sRequire(start != std::string::npos && last != std::string::npos, "not armored");
    std::string body;
    for (char c : text.substr(start + 2, std::min(end, last) - start - 2)) {
        if (c != '\n' && c != '\r')
            body += c;
    }
    return sUnbase64(body);
}

uint32_t sCrc24(std::string_view bytes)
{
    uint32_t crc = kCrc24Init;
    for (const unsigned char byte : bytes) {
        crc ^= static_cast<uint32_t>(byte) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000)
                crc ^= kCrc24Poly;
        }
    }
    return crc & 0xFFFFFF;
}

std::string sArmored(const std::string& packets)
{
    const uint32_t crc = sCrc24(packets);
    const char crcBytes[] = {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
                             static_cast<char>(crc)};
    std::string text = "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n";
    const std::string body = sBase64(packets);
    for (size_t at = 0; at < body.size(); at += 64)
        text += body.substr(at, 64) + "\n";
    text += "=" + sBase64(std::string_view(crcBytes, 3)) + "\n";
    return text + "-----END PGP PRIVATE KEY BLOCK-----\n";
}

struct Packet {
    uint8_t tag;
    std::string body;
};

/// Reads one packet at `at`, old or new header format, with a definite length.
Packet sReadPacket(const std::string& bytes, size_t& at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes.at(i)); };
    const uint8_t header = byte(at++);
    sRequire(header & 0x80, "not a packet");
    uint8_t tag = 0;
    size_t length = 0;
    if (header & 0x40) {
        tag = header & 0x3F;
        const uint8_t first = byte(at++);
        if (first < 192) {
            length = first;
        } else if (first < 224) {
            length = ((first - 192) << 8) + byte(at++) + 192;
        } else {
            sRequire(first == 255, "partial lengths");
            for (int i = 0; i < 4; ++i)
                length = (length << 8) | byte(at++);
        }
    } else {
        tag = (header >> 2) & 0x0F;
        const int sizes[] = {1, 2, 4};
        sRequire((header & 3) != 3, "indefinite length");
        for (int i = 0; i < sizes[header & 3]; ++i)
            length = (length << 8) | byte(at++);
    }
    Packet packet{tag, bytes.substr(at, length)};
    at += length;
    return packet;
}

std::string sWritePacket(const Packet& packet)
{
    std::string out(1, static_cast<char>(0xC0 | packet.tag));
    const uint32_t length = static_cast<uint32_t>(packet.body.size());
    out += static_cast<char>(0xFF);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(length >> shift);
    return out + packet.body;
}

constexpr uint8_t kTagSecretKey = 5;

/// Reads the MPI at `at` as a number, and steps over it.
Owned<BIGNUM, BN_free> sMPI(const std::string& body, size_t& at)
{
    const size_t bits =
        (static_cast<uint8_t>(body.at(at)) << 8) | static_cast<uint8_t>(body.at(at + 1));
    const size_t length = (bits + 7) / 8;
    sRequire(at + 2 + length <= body.size(), "a cut number");
    Owned<BIGNUM, BN_free> number(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(body.data() + at + 2),
                  static_cast<int>(length), nullptr));
    at += 2 + length;
    return number;
}

/// The public part of a version 4 RSA secret key body: its header and the MPIs n and e.
std::string sPublicPart(const std::string& body)
{
    sRequire(body.size() > 6 && static_cast<uint8_t>(body[0]) == kVersion4 &&
                 static_cast<uint8_t>(body[5]) == kAlgorithmRSA,
             "not a version 4 RSA key");
    size_t at = 6;
    for (int mpi = 0; mpi < 2; ++mpi) {
        const size_t bits =
            (static_cast<uint8_t>(body.at(at)) << 8) | static_cast<uint8_t>(body.at(at + 1));
        at += 2 + (bits + 7) / 8;
    }
    return body.substr(0, at);
}

} // namespace

std::string rsaPrivateKeyPem(VYRKeyDBObj* key)
{
    const std::string packets = sDearmored(exportedKey(key, true));
    size_t at = 0;
    const Packet packet = sReadPacket(packets, at);
    sRequire(packet.tag == kTagSecretKey, "no secret key");
    const size_t field = sPublicPart(packet.body).size();
    size_t mpi = 6;
    const auto n = sMPI(packet.body, mpi);
    const auto e = sMPI(packet.body, mpi);
    sRequire(mpi == field && static_cast<uint8_t>(packet.body.at(mpi)) == 0, "a protected key");
    ++mpi;
    const auto d = sMPI(packet.body, mpi);
    const auto p = sMPI(packet.body, mpi);
    const auto q = sMPI(packet.body, mpi);
    Owned<BN_CTX, BN_CTX_free> context(BN_CTX_new());
    Owned<BIGNUM, BN_free> one(BN_new()), pm1(BN_new()), qm1(BN_new()), dp(BN_new()), dq(BN_new()),
        qinv(BN_new());
    BN_one(one.get());
    BN_sub(pm1.get(), p.get(), one.get());
    BN_sub(qm1.get(), q.get(), one.get());
    BN_mod(dp.get(), d.get(), pm1.get(), context.get());
    BN_mod(dq.get(), d.get(), qm1.get(), context.get());
    sRequire(BN_mod_inverse(qinv.get(), q.get(), p.get(), context.get()), "no inverse");
    Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> build(OSSL_PARAM_BLD_new());
    for (const auto& [name, number] :
         {std::pair{OSSL_PKEY_PARAM_RSA_N, n.get()}, std::pair{OSSL_PKEY_PARAM_RSA_E, e.get()},
          std::pair{OSSL_PKEY_PARAM_RSA_D, d.get()},
          std::pair{OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()},
          std::pair{OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()},
          std::pair{OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()},
          std::pair{OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()},
          std::pair{OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()}})
        OSSL_PARAM_BLD_push_BN(build.get(), name, number);
    Owned<OSSL_PARAM, OSSL_PARAM_free> params(OSSL_PARAM_BLD_to_param(build.get()));
    Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> made(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    sRequire(made && EVP_PKEY_fromdata_init(made.get()) == 1 &&
                 EVP_PKEY_fromdata(made.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) == 1,
             "no RSA key");
    Owned<EVP_PKEY, EVP_PKEY_free> rsa(raw);
    Owned<BIO, BIO_free> bio(BIO_new(BIO_s_mem()));
    sRequire(PEM_write_bio_PrivateKey(bio.get(), rsa.get(), nullptr, nullptr, 0, nullptr, nullptr),
             "cannot write a key");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

TestKey makeKey(const std::string& userID, const std::string& passphrase)
{
    VYRContext* context = sharedContext();
    TestKey made;
    sRequire(VYRNewKeyDB(context, out(made.db)) == 0, "no key DB");
    sRequire(VYRGenerateKey(made.db.get(), &made.key,
                            VYROKeyGenType(context, kVYRKeyGen_RSA, kTestKeyBits),
                            VYROUserID(context, userID.c_str()),
                            passphrase.empty() ? VYRONullOption(context)
                                               : VYROPassphrase(context, passphrase.c_str()),
                            VYROLastOption(context)) == 0,
             "cannot make a key");
    return made;
}

std::string exportedKey(VYRKeyDBObj* key, bool withSecrets)
{
    VYRContext* context = sharedContext();
    void* data = nullptr;
    size_t size = 0;
    const int32_t result = VYRExport(
        context, VYROExportKeyDBObj(context, key), VYROOutputFormat(context, kVYRFormat_Keys),
        VYROArmorOutput(context, 1), VYROExportPrivateKeys(context, withSecrets ? 1 : 0),
        VYROAllocatedOutputBuffer(context, &data, static_cast<size_t>(-1), &size),
        VYROLastOption(context));
    const Block block(data);
    sRequire(result == 0, "cannot export a key");
    return std::string(static_cast<const char*>(data), size);
}

TestKey importedKey(const std::string& text)
{
    VYRContext* context = sharedContext();
    TestKey imported;
    sRequire(VYRImport(context, out(imported.db),
                       VYROInputBuffer(context, text.data(), text.size()),
                       VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)) == 0,
             "cannot import a key");
    Owned<VYRKeyIter, VYRFreeKeyIter> iterator;
    sRequire(VYRNewKeyIterFromKeyDB(imported.db.get(), out(iterator)) == 0, "no iterator");
    sRequire(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &imported.key) == 0,
             "no key");
    return imported;
}

TestKey publicOnly(VYRKeyDBObj* key)
{
    return importedKey(exportedKey(key, false));
}

TestKey withPublicSubkeys(VYRKeyDBObj* key)
{
    const std::string packets = sDearmored(exportedKey(key, true));
    std::string rewritten;
    for (size_t at = 0; at < packets.size();) {
        Packet packet = sReadPacket(packets, at);
        if (packet.tag == kTagSecretSubkey)
            packet = {kTagPublicSubkey, sPublicPart(packet.body)};
        rewritten += sWritePacket(packet);
    }
    return importedKey(sArmored(rewritten));
}

} // namespace VYR::test
