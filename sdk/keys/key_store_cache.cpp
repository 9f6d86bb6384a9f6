// The RNP key stores that a context's encodes loaded, kept for the jobs after.

#include "sdk/keys/key_store_cache.h"

#include "sdk/base/failure.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace VYR::sdk {

namespace {

/// Enough for a signer and the recipients of a few kinds of mail; each holds a few keys.
constexpr size_t kStoresKept = 4;

using DigestContext = std::unique_ptr<EVP_MD_CTX, rnp::Releaser<EVP_MD_CTX_free>>;

/// The keys that the objects belong to, in the order of loading, copies of one key included.
std::vector<const VYRKeyDBObj*> sKeysOf(std::span<const VYRKeyDBObj* const> objects)
{
    std::vector<const VYRKeyDBObj*> keys;
    for (const VYRKeyDBObj* object : objects)
        if (object->key->material)
            keys.push_back(object->key);
    return keys;
}

/// A digest of all that a store loaded with the keys holds: their packets, public and secret,
/// and the subkeys left out.
std::array<uint8_t, 32> sDigestOf(const std::vector<const VYRKeyDBObj*>& keys)
{
    const DigestContext hashing(EVP_MD_CTX_new());
    const auto add = [&hashing](std::span<const uint8_t> bytes) {
        // Each field goes in with its length, so that no two lists of fields read alike.
        const uint64_t size = bytes.size();
        if (EVP_DigestUpdate(hashing.get(), &size, sizeof size) != 1 ||
            EVP_DigestUpdate(hashing.get(), bytes.data(), bytes.size()) != 1)
            fail(kVYRError_OutOfMemory);
    };
    if (!hashing || EVP_DigestInit_ex(hashing.get(), EVP_sha256(), nullptr) != 1)
        fail(kVYRError_OutOfMemory);
    for (const VYRKeyDBObj* key : keys) {
        add(key->fingerprint);
        add(key->material->publicPackets);
        add(key->material->secretPackets);
        for (const VYRKeyDBObj* subkey : key->subkeys)
            if (subkey->removed)
                add(subkey->fingerprint);
    }
    std::array<uint8_t, 32> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(hashing.get(), digest.data(), &size) != 1 || size != digest.size())
        fail(kVYRError_OutOfMemory);
    return digest;
}

std::vector<std::weak_ptr<const KeyMaterial>>
sMaterialsOf(const std::vector<const VYRKeyDBObj*>& keys)
{
    std::vector<std::weak_ptr<const KeyMaterial>> materials;
    for (const VYRKeyDBObj* key : keys)
        materials.emplace_back(key->material);
    return materials;
}

/// When the first of the keys or subkeys expires, after which a store made before would no longer
/// judge them as a new store does; never for keys without an expiry.
uint64_t sFirstExpiry(const std::vector<const VYRKeyDBObj*>& keys)
{
    uint64_t first = std::numeric_limits<uint64_t>::max();
    const auto note = [&first](const KeyInfo& info) {
        if (info.expiration != 0)
            first = std::min(first, uint64_t{info.creation} + info.expiration);
    };
    for (const VYRKeyDBObj* key : keys) {
        note(key->material->primary);
        std::ranges::for_each(key->material->subkeys, note);
    }
    return first;
}

uint64_t sNow()
{
    return static_cast<uint64_t>(std::time(nullptr));
}

} // namespace

KeyStoreCache::KeyStoreCache()
{
    // Botan, under RNP, keeps secret memory in a pool that goes away at exit. A store made here
    // sets the pool up before the context is complete, so that a context that lives until exit,
    // in a static object, is freed before the pool and its stores with it.
    rnp::newFfi();
}

std::shared_ptr<KeyStore> KeyStoreCache::storeFor(std::span<const VYRKeyDBObj* const> objects)
{
    forgetKeysNoLongerHeld();
    const auto keys = sKeysOf(objects);
    const Digest digest = sDigestOf(keys);
    // A store that a job holds is not lent to another, which might find its keys unlocked.
    const auto kept = std::ranges::find_if(entries_, [&digest](const Entry& entry) {
        return entry.digest == digest && entry.store.use_count() == 1 && sNow() < entry.expiry;
    });
    if (kept != entries_.end()) {
        kept->materials = sMaterialsOf(keys);
        entries_.splice(entries_.begin(), entries_, kept);
        return kept->store;
    }
    auto store = std::make_shared<KeyStore>();
    for (const VYRKeyDBObj* key : keys)
        store->add(*key);
    entries_.push_front({digest, sMaterialsOf(keys), sFirstExpiry(keys), store});
    if (entries_.size() > kStoresKept)
        entries_.pop_back();
    return store;
}

void KeyStoreCache::drop(const std::shared_ptr<KeyStore>& store)
{
    entries_.remove_if([&store](const Entry& entry) { return entry.store == store; });
}

void KeyStoreCache::forgetKeysNoLongerHeld()
{
    entries_.remove_if([](const Entry& entry) {
        return std::ranges::any_of(entry.materials, &std::weak_ptr<const KeyMaterial>::expired);
    });
}

} // namespace VYR::sdk
