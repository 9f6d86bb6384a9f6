// The RNP key stores that a context's decodes loaded on demand, kept for the jobs after.

#include "sdk/keys/on_demand_store_cache.h"

#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"

#include <openssl/evp.h>

#include <algorithm>

namespace VYR::sdk {

namespace {

/// Enough for the decodes of a few mailboxes; each holds the keys of a few senders.
constexpr size_t kStoresKept = 4;

/// Everything that a look-up of a key in the database can give: each key as it is found, by key
/// ID or by fingerprint, in order, with the material it would be loaded from and the subkeys that
/// it leaves out. A store holds on to the material of each key it loaded, so one that is gone is
/// never taken for another made at its place afterwards.
std::array<uint8_t, 32> sDigestOf(const VYRKeyDB& db)
{
    std::vector<uint8_t> fields;
    // Each field goes in with its length, so that no two lists of fields read alike.
    const auto add = [&fields](std::span<const uint8_t> bytes) {
        const uint64_t size = bytes.size();
        const auto* length = reinterpret_cast<const uint8_t*>(&size);
        fields.insert(fields.end(), length, length + sizeof size);
        fields.insert(fields.end(), bytes.begin(), bytes.end());
    };
    const auto addValue = [&add](const auto& value) {
        add(std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
    };
    for (const VYRKeyDBObj* key : db.keys) {
        if (key->removed)
            continue;
        addValue(reinterpret_cast<uintptr_t>(key->material.get()));
        add(key->fingerprint);
        if (key->requestedID)
            add(key->requestedID->bytes);
        for (const VYRKeyDBObj* subkey : key->subkeys) {
            add(subkey->fingerprint);
            addValue(subkey->removed);
        }
    }
    std::array<uint8_t, 32> digest{};
    unsigned int size = 0;
    if (EVP_Digest(fields.data(), fields.size(), digest.data(), &size, EVP_sha256(), nullptr) !=
            1 ||
        size != digest.size())
        fail(kVYRError_OutOfMemory);
    return digest;
}

} // namespace

KeyView keyViewOf(std::span<VYRKeyDB* const> dbs)
{
    KeyView view;
    for (size_t i = 0; i < dbs.size(); ++i) {
        const VYRKeyDB& db = *dbs[i];
        if (std::find(dbs.begin(), dbs.begin() + static_cast<ptrdiff_t>(i), &db) !=
            dbs.begin() + static_cast<ptrdiff_t>(i))
            continue;
        if (db.digestSerial != db.serial) {
            db.digest = sDigestOf(db);
            db.digestSerial = db.serial;
        }
        view.push_back(db.digest);
    }
    return view;
}

std::shared_ptr<KeyStore> OnDemandStoreCache::storeFor(const KeyView& view)
{
    // A store holding a key that no database holds any more goes, so that its secret stays no
    // longer than the next decode after the last database that held it; so does one that RNP
    // would judge otherwise by now.
    const uint64_t now = secondsNow();
    stores_.remove_if([now](const Kept& kept) {
        return !kept.store->keysStillHeld() ||
               (now >= kept.store->judgedUntil() && kept.store.use_count() == 1);
    });
    // A store that a job holds is not lent to another, which might find its keys unlocked.
    const auto kept = std::ranges::find_if(stores_, [&](const Kept& kept) {
        return kept.store.use_count() == 1 && kept.view == view && now < kept.store->judgedUntil();
    });
    if (kept != stores_.end()) {
        stores_.splice(stores_.begin(), stores_, kept);
        return stores_.front().store;
    }
    stores_.push_front({view, std::make_shared<KeyStore>()});
    if (stores_.size() > kStoresKept)
        stores_.pop_back();
    return stores_.front().store;
}

void OnDemandStoreCache::drop(const std::shared_ptr<KeyStore>& store)
{
    stores_.remove_if([&store](const Kept& kept) { return kept.store == store; });
}

} // namespace VYR::sdk
