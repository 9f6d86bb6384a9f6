// Secret key numbers never stay behind in freed memory: a watch on freed blocks reads every block
// as it is freed during signing and decryption jobs and looks for a known secret in it, as raw
// bytes and as hex.

#include "tests/sdk/support/openpgp_packets.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/freed_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace VYR::test;

namespace {

using Context = VYR::Owned<VYRContext, VYRFreeContext>;

/// The forms of the secrets looked for, and how often a freed block held one. The hook takes no
/// memory of its own.
struct Watch {
    static constexpr size_t kForms = 36;
    static constexpr size_t kLongest = 1024;
    char forms[kForms][kLongest] = {};
    size_t sizes[kForms] = {};
    size_t count = 0;
    std::atomic<bool> armed{false};
    std::atomic<size_t> found{0};
    std::atomic<size_t> foundForm{0};

    void add(std::string_view form)
    {
        ASSERT_LT(count, kForms);
        ASSERT_LE(form.size(), kLongest);
        std::memcpy(forms[count], form.data(), form.size());
        sizes[count++] = form.size();
    }
};

Watch gWatch;

void sOnFree(const char* bytes, size_t size)
{
    if (!gWatch.armed.load())
        return;
    for (size_t i = 0; i < gWatch.count; ++i)
        if (size >= gWatch.sizes[i] &&
            std::search(bytes, bytes + size, gWatch.forms[i], gWatch.forms[i] + gWatch.sizes[i]) !=
                bytes + size) {
            ++gWatch.found;
            gWatch.foundForm = i;
        }
}

std::string sHex(std::string_view bytes, const char* digits)
{
    std::string hex;
    for (const unsigned char byte : bytes)
        hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

/// The secret numbers of the unprotected secret key packets of binary key data: RSA d, p and q,
/// the scalar of an EdDSA or ECDH key.
std::vector<std::string> sSecretNumbers(std::string_view binary)
{
    constexpr uint8_t kSecretKey = 5, kSecretSubkey = 7, kRSA = 1, kECDH = 18, kEdDSA = 22;
    std::vector<std::string> numbers;
    for (const Packet& packet : packetsOf(binary)) {
        if (packet.tag != kSecretKey && packet.tag != kSecretSubkey)
            continue;
        const std::string& body = packet.body;
        size_t at = 6; // version, creation time, algorithm
        const auto mpi = [&] {
            const size_t bits =
                (static_cast<uint8_t>(body.at(at)) << 8) | static_cast<uint8_t>(body.at(at + 1));
            const std::string number = body.substr(at + 2, (bits + 7) / 8);
            at += 2 + number.size();
            return number;
        };
        const uint8_t algorithm = static_cast<uint8_t>(body.at(5));
        if (algorithm == kRSA) {
            mpi(), mpi();
        } else if (algorithm == kEdDSA || algorithm == kECDH) {
            at += 1 + static_cast<uint8_t>(body.at(at)); // the curve
            mpi();
            if (algorithm == kECDH)
                at += 1 + static_cast<uint8_t>(body.at(at)); // the key wrap
        } else {
            continue;
        }
        EXPECT_EQ(body.at(at++), 0) << "the key must not be protected";
        numbers.push_back(mpi());
        if (algorithm == kRSA)
            numbers.push_back(mpi()), numbers.push_back(mpi());
    }
    return numbers;
}

struct Subject {
    const char* what;
    std::string algorithm;
};

} // namespace

TEST(FreedSecrets, NoFreedBlockHoldsASecretNumberAfterSigningOrDecrypting)
{
    ASSERT_TRUE(watchFreedBlocks(sOnFree));
    const Subject subjects[] = {{"RSA", "rsa2048"}, {"Ed25519 and Cv25519", "ed25519"}};
    for (const auto& [what, algorithm] : subjects) {
        const Gpg gpg;
        const std::string fingerprint = gpg.generate("Sam <sam@example.org>", algorithm, "");
        const Outcome added = gpg.run({"--passphrase", "", "--quick-add-key", fingerprint,
                                       algorithm == "rsa2048" ? "rsa2048" : "cv25519", "encr"});
        ASSERT_EQ(added.status, 0) << added.errors;
        const std::string secretKey = gpg.exportKey(fingerprint, true);
        const std::vector<std::string> numbers =
            sSecretNumbers(gpg.run({"--dearmor"}, secretKey).output);
        ASSERT_FALSE(numbers.empty()) << what;
        gWatch.count = 0;
        for (const std::string& number : numbers) {
            gWatch.add(number);
            gWatch.add(sHex(number, "0123456789ABCDEF"));
            gWatch.add(sHex(number, "0123456789abcdef"));
        }
        const std::string encrypted =
            gpg.run({"--armor", "--recipient", fingerprint, "--encrypt"}, "for Sam\n").output;
        // As it came, and protected by the library (the key and each subkey).
        for (const char* passphrase : {"", "Sam's own"}) {
            const KeyDB db = importKeys(secretKey);
            ASSERT_TRUE(db);
            KeyIter iterator;
            VYRKeyDBObj* key = nullptr;
            VYRNewKeyIterFromKeyDB(db.get(), out(iterator));
            ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key),
                      kVYRError_NoErr);
            VYRContext* shared = sharedContext();
            std::vector<VYRKeyDBObj*> keyAndSubkeys = {key};
            for (VYRKeyDBObj* subkey = nullptr;
                 VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Subkey, &subkey) ==
                 kVYRError_NoErr;)
                keyAndSubkeys.push_back(subkey);
            for (VYRKeyDBObj* object : keyAndSubkeys) {
                if (*passphrase) {
                    EXPECT_EQ(VYRChangePassphrase(object, VYROPassphrase(shared, ""),
                                                  VYROPassphrase(shared, passphrase),
                                                  VYROLastOption(shared)),
                              kVYRError_NoErr);
                }
            }
            gWatch.found = 0;
            gWatch.armed = true;
            {
                Context context;
                VYRNewContext(out(context));
                VYRContext* c = context.get();
                const std::string text = "signed by Sam\n";
                SdkBlock signedData, decrypted;
                EXPECT_EQ(
                    VYREncode(
                        c, VYROInputBuffer(c, text.data(), text.size()),
                        VYROSignWithKey(c, key, VYROPassphrase(c, passphrase), VYROLastOption(c)),
                        VYROAllocatedOutputBuffer(c, &signedData.data, SIZE_MAX, &signedData.size),
                        VYROLastOption(c)),
                    kVYRError_NoErr)
                    << what;
                EXPECT_EQ(VYRDecode(c, VYROInputBuffer(c, encrypted.data(), encrypted.size()),
                                    VYROKeyDBRef(c, db.get()), VYROPassphrase(c, passphrase),
                                    VYROAllocatedOutputBuffer(c, &decrypted.data, SIZE_MAX,
                                                              &decrypted.size),
                                    VYROLastOption(c)),
                          kVYRError_NoErr)
                    << what;
                EXPECT_EQ(decrypted.str(), "for Sam\n") << what;
            }
            gWatch.armed = false;
            EXPECT_EQ(gWatch.found.load(), 0u)
                << what << ": form " << gWatch.foundForm.load() << " of " << gWatch.count;
        }
    }
    watchFreedBlocks(nullptr);
}
