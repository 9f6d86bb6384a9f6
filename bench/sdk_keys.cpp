// The cost of copying a key into another database, beside reading the same key from its text: a
// copy shares what was read and parses nothing again. A key of many user IDs costs time linear in
// them to read and to copy. Opening what gpg sealed with a passphrase at the largest string-to-key
// count, beside the bare hashing of that count with OpenSSL.

#include "tests/support/context.h"
#include "tests/support/gpg_home.h"
#include "tests/support/process.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <rnp/rnp.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using KeyIter = Owned<VYRKeyIter, VYRFreeKeyIter>;

struct Fixture {
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
    std::string text;

    Fixture()
    {
        VYRContext* context = sharedContext();
        VYRNewKeyDB(context, out(db));
        VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_RSA, 2048),
                       VYROUserID(context, "Bench <bench@example.org>"), VYROLastOption(context));
        void* data = nullptr;
        size_t size = 0;
        VYRExport(context, VYROExportKeyDBObj(context, key), VYROArmorOutput(context, 1),
                  VYROAllocatedOutputBuffer(context, &data, SIZE_MAX, &size),
                  VYROLastOption(context));
        text.assign(static_cast<const char*>(data), size);
        VYRFreeData(data);
    }
};

const Fixture& fixture()
{
    static const Fixture* made = new Fixture;
    return *made;
}

void BM_CopyKey(benchmark::State& state)
{
    const Fixture& key = fixture();
    for (auto _ : state) {
        KeyDB target;
        VYRNewKeyDB(sharedContext(), out(target));
        benchmark::DoNotOptimize(VYRCopyKeyDBObj(key.key, target.get(), nullptr));
    }
}

void BM_ImportKey(benchmark::State& state)
{
    const Fixture& key = fixture();
    VYRContext* context = sharedContext();
    for (auto _ : state) {
        KeyDB imported;
        benchmark::DoNotOptimize(VYRImport(
            context, out(imported), VYROInputBuffer(context, key.text.data(), key.text.size()),
            VYROLastOption(context)));
    }
}

/// The binary public key of an Ed25519 key made by RNP; `key` must be a handle of it.
std::string sExported(rnp_key_handle_t key)
{
    rnp_output_t output = nullptr;
    rnp_output_to_memory(&output, 0);
    rnp_key_export(key, output, RNP_KEY_EXPORT_PUBLIC | RNP_KEY_EXPORT_SUBKEYS);
    uint8_t* bytes = nullptr;
    size_t size = 0;
    rnp_output_memory_get_buf(output, &bytes, &size, false);
    std::string text(reinterpret_cast<const char*>(bytes), size);
    rnp_output_destroy(output);
    return text;
}

/// The public key of an Ed25519 key without subkeys with `count` user IDs, each signed by the key,
/// made by RNP itself. Each user ID is added to the key alone and taken off again once its packets
/// are kept, so that making the key costs time linear in them.
const std::string& keyOfUserIDs(int64_t count)
{
    static std::map<int64_t, std::string> made;
    std::string& key = made[count];
    if (!key.empty())
        return key;
    rnp_ffi_t ffi = nullptr;
    rnp_ffi_create(&ffi, "GPG", "GPG");
    rnp_key_handle_t handle = nullptr;
    rnp_generate_key_ex(ffi, "EDDSA", nullptr, 0, 0, nullptr, nullptr, "User 0 <user0@example.org>",
                        nullptr, &handle);
    key = sExported(handle);
    const size_t alone = key.size();
    for (int64_t i = 1; i < count; ++i) {
        const std::string userID =
            "User " + std::to_string(i) + " <user" + std::to_string(i) + "@example.org>";
        rnp_key_add_uid(handle, userID.c_str(), "SHA256", 0, 0, i == count - 1);
        key += sExported(handle).substr(alone); // the user ID and its signature
        rnp_uid_handle_t uid = nullptr;
        rnp_key_get_uid_handle_at(handle, 1, &uid);
        rnp_uid_remove(handle, uid);
        rnp_uid_handle_destroy(uid);
    }
    rnp_key_handle_destroy(handle);
    rnp_ffi_destroy(ffi);
    return key;
}

void BM_ImportKeyOfManyUserIDs(benchmark::State& state)
{
    const std::string& text = keyOfUserIDs(state.range(0));
    VYRContext* context = sharedContext();
    for (auto _ : state) {
        KeyDB imported;
        benchmark::DoNotOptimize(VYRImport(context, out(imported),
                                           VYROInputBuffer(context, text.data(), text.size()),
                                           VYROLastOption(context)));
    }
}

void BM_CopyKeyOfManyUserIDs(benchmark::State& state)
{
    const std::string& text = keyOfUserIDs(state.range(0));
    VYRContext* context = sharedContext();
    KeyDB imported;
    VYRImport(context, out(imported), VYROInputBuffer(context, text.data(), text.size()),
              VYROLastOption(context));
    for (auto _ : state) {
        KeyDB target;
        VYRNewKeyDB(context, out(target));
        benchmark::DoNotOptimize(
            VYRCopyKeys(VYRPeekKeyDBRootKeySet(imported.get()), target.get(), nullptr));
    }
}

void BM_PrimaryUserIDOfManyUserIDs(benchmark::State& state)
{
    const std::string& text = keyOfUserIDs(state.range(0));
    VYRContext* context = sharedContext();
    KeyDB imported;
    VYRImport(context, out(imported), VYROInputBuffer(context, text.data(), text.size()),
              VYROLastOption(context));
    KeyIter iterator;
    VYRNewKeyIterFromKeyDB(imported.get(), out(iterator));
    VYRKeyDBObj* key = nullptr;
    VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key);
    char name[256];
    size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VYRGetPrimaryUserIDName(key, name, sizeof name, &size));
}

/// The largest count that gpg writes, and the passphrase sealed with it.
constexpr uint32_t kLargestCount = 65011712;
constexpr std::string_view kPassphrase = "open sesame";

/// Decodes what gpg sealed at the largest count: one string-to-key of that count a decode.
void BM_PassphraseOfTheLargestCount(benchmark::State& state)
{
    const GpgHome gpg;
    const std::string sealed =
        gpg({"--pinentry-mode", "loopback", "--passphrase", std::string(kPassphrase), "--s2k-count",
             std::to_string(kLargestCount), "--s2k-digest-algo", "SHA256", "--cipher-algo",
             "AES256", "--compress-algo", "none", "--symmetric"},
            "a few bytes\n");
    VYRContext* context = sharedContext();
    for (auto _ : state) {
        void* data = nullptr;
        size_t size = 0;
        if (VYRDecode(context, VYROInputBuffer(context, sealed.data(), sealed.size()),
                      VYROPassphrase(context, std::string(kPassphrase).c_str()),
                      VYROAllocatedOutputBuffer(context, &data, SIZE_MAX, &size),
                      VYROLastOption(context)) != 0)
            state.SkipWithError("the sealed text did not open");
        VYRFreeData(data);
    }
}

/// The bare work of that string-to-key: SHA-256 over the count's octets of salt and passphrase.
void BM_HashOfTheLargestCount(benchmark::State& state)
{
    std::string seed = "saltsalt" + std::string(kPassphrase);
    std::string block;
    while (block.size() + seed.size() <= 64 * 1024)
        block += seed;
    EVP_MD_CTX* hashing = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        EVP_DigestInit_ex(hashing, EVP_sha256(), nullptr);
        for (size_t hashed = 0; hashed < kLargestCount;) {
            const size_t take = std::min<size_t>(block.size(), kLargestCount - hashed);
            EVP_DigestUpdate(hashing, block.data(), take);
            hashed += take;
        }
        EVP_DigestFinal_ex(hashing, digest, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(hashing);
}

} // namespace

BENCHMARK(BM_CopyKey);
BENCHMARK(BM_ImportKey);
BENCHMARK(BM_ImportKeyOfManyUserIDs)
    ->RangeMultiplier(2)
    ->Range(2048, 16384)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyKeyOfManyUserIDs)
    ->RangeMultiplier(2)
    ->Range(2048, 16384)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrimaryUserIDOfManyUserIDs)
    ->RangeMultiplier(2)
    ->Range(2048, 16384)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassphraseOfTheLargestCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashOfTheLargestCount)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
