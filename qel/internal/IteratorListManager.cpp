// The views that a container frees when it goes.

#include "qel/internal/IteratorListManager.h"

namespace VYR::qel::internal {

void IteratorListManager::registerEntry(void* view, Deleter deleter)
{
    if (view)
        registry_.emplace_back(view, deleter);
}

void IteratorListManager::deleteEntries()
{
    auto registry = std::exchange(registry_, {});
    for (const auto& [view, deleter] : registry)
        deleter(view);
}

} // namespace VYR::qel::internal
