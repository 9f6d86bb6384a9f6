// Copying a list of key IDs.

#include "qel/internal/KeyIDList.h"

namespace VYR::qel::internal {

KeyIDList::KeyIDList(const KeyIDList& other)
{
    ids_.reserve(other.ids_.size());
    for (const auto& id : other.ids_)
        addKeyID(*id);
}

} // namespace VYR::qel::internal
