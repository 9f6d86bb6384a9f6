// The RNP key stores that a context's decodes loaded on demand, kept for the jobs after.

#include "sdk/keys/on_demand_store_cache.h"

#include <algorithm>

namespace VYR::sdk {

namespace {

/// Enough for the decodes of a few mailboxes; each holds the keys of a few senders.
constexpr size_t kStoresKept = 4;

} // namespace

std::shared_ptr<KeyStore> OnDemandStoreCache::storeFor(const KeyStore::Finder& finder)
{
    // A store holding a key that no database holds any more goes, so that its secret stays no
    // longer than the next decode after the last database that held it.
    stores_.remove_if([](const auto& store) { return !store->keysStillHeld(); });
    // A store that a job holds is not lent to another, which might find its keys unlocked.
    const auto kept = std::ranges::find_if(stores_, [&finder](const auto& store) {
        return store.use_count() == 1 && store->loadsAlike(finder);
    });
    if (kept != stores_.end()) {
        stores_.splice(stores_.begin(), stores_, kept);
        return stores_.front();
    }
    stores_.push_front(std::make_shared<KeyStore>());
    if (stores_.size() > kStoresKept)
        stores_.pop_back();
    return stores_.front();
}

void OnDemandStoreCache::drop(const std::shared_ptr<KeyStore>& store)
{
    stores_.remove(store);
}

} // namespace VYR::sdk
