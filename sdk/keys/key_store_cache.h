// The RNP key stores that a context's encodes loaded, kept so that a key is loaded and its secret
// checked by RNP once rather than for every job.

#pragma once

#include "sdk/keys/key_store.h"

#include <array>
#include <list>
#include <memory>
#include <span>
#include <vector>

namespace VYR::sdk {

/// A few stores, each exactly what a new store would hold after loading a list of keys. A store is
/// served again only while every key that it was made from is held by a database with the same
/// packets and the same subkeys left out, before any of them expires, and while no other job uses
/// it; secret keys that a job unlocked in it must be locked again by that job. Belongs to one
/// context, and so to one thread at a time.
class KeyStoreCache {
public:
    KeyStoreCache();

    /// A store loaded with the keys that the objects belong to, in their order, as KeyStore::add
    /// loads them. The caller shares it for the job; failures are those of loading.
    std::shared_ptr<KeyStore> storeFor(std::span<const VYRKeyDBObj* const> objects);

    /// Stops serving a store, for a job that could not put it back as it found it.
    void drop(const std::shared_ptr<KeyStore>& store);

private:
    /// Gives up the stores that hold a key which no database holds any more, so that its secret
    /// stays no longer than the next encode after the last database that held it.
    void forgetKeysNoLongerHeld();

    using Digest = std::array<uint8_t, 32>;

    struct Entry {
        Digest digest{};
        std::vector<std::weak_ptr<const KeyMaterial>> materials;
        uint64_t expiry = 0; ///< seconds since 1970; served only before
        std::shared_ptr<KeyStore> store;
    };

    std::list<Entry> entries_; ///< the one used last first
};

} // namespace VYR::sdk
