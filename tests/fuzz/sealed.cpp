// Fuzz target: any bytes as the plaintext of a valid integrity-protected container under a known
// session key, so that what a container holds is parsed, opened and verified past its checks. The
// key of the decode target verifies what it signed (the seeds are signed by it).

#include "tests/support/context.h"
#include "tests/support/files.h"

#include <vyr/sdk.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kOutputLimit = 1 << 22;
constexpr size_t kBlock = 16;
constexpr uint8_t kContainerTag = 0xC0 | 18;
constexpr uint8_t kContainerVersion = 1;
constexpr uint8_t kCodeHeader[] = {0xD3, 0x14};
/// The session key: the cipher octet (AES-256), then its key.
constexpr std::array<uint8_t, 33> kSessionKey = {
    9,    0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23,
    0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1, 0xD2, 0xC3, 0xB4,
    0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};

VYRKeyDB* sKeys()
{
    static VYRKeyDB* db = [] {
        VYRContext* context = VYR::test::sharedContext();
        const std::string text = VYR::test::readFile(VYR_FUZZ_DECODE_KEY);
        VYRKeyDB* made = nullptr;
        VYRImport(context, &made, VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context));
        return made;
    }();
    return db;
}

/// The container around the packets: a prefix with its repeated octets, the packets and the
/// modification-detection packet, enciphered in CFB under the session key. The prefix is fixed,
/// so that an input always makes the same container.
std::vector<uint8_t> sSealed(const uint8_t* packets, size_t size)
{
    std::vector<uint8_t> plain(kBlock, 0xA5);
    plain.insert(plain.end(), {0xA5, 0xA5});
    plain.insert(plain.end(), packets, packets + size);
    plain.insert(plain.end(), std::begin(kCodeHeader), std::end(kCodeHeader));
    std::array<uint8_t, SHA_DIGEST_LENGTH> code{};
    SHA1(plain.data(), plain.size(), code.data());
    plain.insert(plain.end(), code.begin(), code.end());

    std::vector<uint8_t> body(1 + plain.size());
    body[0] = kContainerVersion;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const std::array<uint8_t, kBlock> iv{};
    int written = 0;
    if (!cipher ||
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cfb128(), nullptr, kSessionKey.data() + 1,
                           iv.data()) != 1 ||
        EVP_EncryptUpdate(cipher.get(), body.data() + 1, &written, plain.data(),
                          static_cast<int>(plain.size())) != 1)
        return {};

    std::vector<uint8_t> packet = {kContainerTag, 0xFF};
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<uint8_t>(body.size() >> shift));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kOutputLimit)
        return 0;
    const std::vector<uint8_t> message = sSealed(data, size);
    if (message.empty())
        return 0;
    VYRContext* context = VYR::test::sharedContext();
    void* output = nullptr;
    size_t outputSize = 0;
    VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
              VYROKeyDBRef(context, sKeys()),
              VYROSessionKey(context, kSessionKey.data(), kSessionKey.size()),
              VYROAllocatedOutputBuffer(context, &output, kOutputLimit, &outputSize),
              VYROLastOption(context));
    VYRFreeData(output);
    return 0;
}
