// The RNP key stores that a context's decodes loaded on demand, kept so that a key is loaded and
// checked by RNP once rather than for every job.

#pragma once

#include "sdk/keys/key_store.h"

#include <list>
#include <memory>

namespace VYR::sdk {

/// A few stores, each served again only to a job for which it is exactly what a new store would
/// become (KeyStore::loadsAlike), and only while no other job uses it; secret keys that a job
/// unlocked in it must be locked again by that job. Belongs to one context, and so to one thread
/// at a time.
class OnDemandStoreCache {
public:
    /// A store for a job whose keys `finder` finds: a kept one that loads alike, or else a new one,
    /// kept from now on. The caller shares it for the job and sets its finder.
    std::shared_ptr<KeyStore> storeFor(const KeyStore::Finder& finder);

    /// Stops serving a store, for a job that could not put it back as it found it.
    void drop(const std::shared_ptr<KeyStore>& store);

private:
    std::list<std::shared_ptr<KeyStore>> stores_; ///< the one used last first
};

} // namespace VYR::sdk
