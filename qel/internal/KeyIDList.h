// A list of key IDs, in the order added.

#pragma once

#include "qel/internal/Iterator.h"

#include <vyr/sdk/keys.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace VYR::qel::internal {

/// Copies of key IDs in insertion order, duplicates kept. Iterated with
/// `Iterator<KeyIDList, VYRKeyID*>`, which lends the list's own copies.
class KeyIDList {
public:
    KeyIDList() = default;
    KeyIDList(const KeyIDList& other);
    KeyIDList& operator=(const KeyIDList&) = delete;

    /// Appends a copy of the whole ID.
    void addKeyID(const VYRKeyID& id) { ids_.push_back(std::make_unique<VYRKeyID>(id)); }

    size_t size() const { return ids_.size(); }
    /// The list's copy at `index`, which must be below size().
    VYRKeyID* at(size_t index) const { return ids_[index].get(); }

private:
    std::vector<std::unique_ptr<VYRKeyID>> ids_;
};

} // namespace VYR::qel::internal
