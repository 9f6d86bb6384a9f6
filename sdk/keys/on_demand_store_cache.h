// The RNP key stores that a context's decodes loaded on demand, kept so that a key is loaded and
// checked by RNP once rather than for every job.

#pragma once

#include "sdk/keys/key_store.h"

#include <array>
#include <list>
#include <memory>
#include <vector>

namespace VYR::sdk {

/// What a store that loads keys through a list of databases, in their order, would load for any
/// key asked: one digest for each database, of the keys it holds as they stand now.
using KeyView = std::vector<std::array<uint8_t, 32>>;

/// The view of databases; those that come twice count once, where they come first.
KeyView keyViewOf(std::span<VYRKeyDB* const> dbs);

/// A few stores, each served again only to a job whose databases would load every key alike
/// (the same view), before RNP would judge one of its keys otherwise, while every key that it
/// loaded is still held by a database, and only while no other job uses it; secret keys that a
/// job unlocked in it must be locked again by that job. Belongs to one context, and so to one
/// thread at a time.
class OnDemandStoreCache {
public:
    /// A store for a job with a view: a kept one, or else a new one, kept from now on for that
    /// view. The caller shares it for the job and sets its finder.
    std::shared_ptr<KeyStore> storeFor(const KeyView& view);

    /// Stops serving a store, for a job that could not put it back as it found it, or that left
    /// it other than a new store for its view would be.
    void drop(const std::shared_ptr<KeyStore>& store);

private:
    struct Kept {
        KeyView view;
        std::shared_ptr<KeyStore> store;
    };

    std::list<Kept> stores_; ///< the one used last first
};

} // namespace VYR::sdk
