// The view and iterator patterns that every public container shares: views kept by their parent
// wrapper, and entry wrappers handed out by iterators and freed by the core container.

#pragma once

#include "qel/api/Translate.h"

#include <memory>

namespace VYR::qel::api {

/// Reaches the core pointer of a public wrapper that a parent re-points.
struct Access {
    template <class Wrapper, class Core>
    static void repoint(Wrapper& wrapper, Core* core)
    {
        wrapper.impl = core;
    }
};

/// The parent's view in `slot`: made over the core object that `peek` lends on the first call,
/// kept after. A failed first call stores nothing, so the next one asks again.
template <class View, class Peek>
View* viewOf(View*& slot, Peek&& peek)
{
    return translated([&] {
        if (!slot)
            slot = new View(peek(), false);
        return slot;
    });
}

/// As viewOf, but the core is asked each time and the one view follows the object it lends, which
/// the parent may have replaced since.
template <class View, class Peek>
View* followedViewOf(View*& slot, Peek&& peek)
{
    return translated([&] {
        auto* core = peek();
        if (!slot)
            slot = new View(core, false);
        else
            Access::repoint(*slot, core);
        return slot;
    });
}

/// A new entry wrapper over `core`, registered with the container that the core iterator walks,
/// which frees it when it dies.
template <class Entry, class CoreIterator, class Core>
Entry* handedOut(CoreIterator& iterator, Core* core)
{
    auto entry = std::make_unique<Entry>(core, false);
    iterator.getContainer().registerEntry(entry.get(),
                                          [](void* view) { delete static_cast<Entry*>(view); });
    return entry.release();
}

/// The steps of a public iterator over a core iterator, each translated.
template <class Entry, class CoreIterator>
struct Walk {
    static bool hasNext(CoreIterator* core)
    {
        return translated([&] { return core->hasNext(); });
    }
    static bool hasPrevious(CoreIterator* core)
    {
        return translated([&] { return core->hasPrevious(); });
    }
    static Entry* next(CoreIterator* core)
    {
        return translated([&] { return handedOut<Entry>(*core, core->next()); });
    }
    static Entry* previous(CoreIterator* core)
    {
        return translated([&] { return handedOut<Entry>(*core, core->previous()); });
    }
};

/// A new core iterator over a public container's core object.
template <class CoreIterator, class Container>
CoreIterator* iteratorOver(const Container& container)
{
    return translated([&] { return new CoreIterator(*container.getImpl()); });
}

} // namespace VYR::qel::api
