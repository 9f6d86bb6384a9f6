// The iterator family of the C interface: one template for the six functions of every list.

#pragma once

#include "qel/capi/Frame.h"

#include <memory>

namespace VYR::qel::capi {

/// A new iterator over a list, before its first element; the caller owns it.
template <class IteratorHandle, class ListHandle>
void newIterator(ListHandle list, IteratorHandle* out)
{
    given(out);
    giveNew(out, std::make_unique<typename Core<IteratorHandle>::type>(core(list)));
}

template <class IteratorHandle>
void stepsForward(IteratorHandle iterator, unsigned char* out)
{
    given(out);
    giveFlag(out, core(iterator).hasNext());
}

template <class IteratorHandle>
void stepsBack(IteratorHandle iterator, unsigned char* out)
{
    given(out);
    giveFlag(out, core(iterator).hasPrevious());
}

/// Lends the next element; past the end the core fails with kVYRError_EndOfIteration.
template <class IteratorHandle, class ElementHandle>
void stepForward(IteratorHandle iterator, ElementHandle* out)
{
    given(out);
    *out = handleOf<ElementHandle>(core(iterator).next());
}

/// Lends the element before the one last returned.
template <class IteratorHandle, class ElementHandle>
void stepBack(IteratorHandle iterator, ElementHandle* out)
{
    given(out);
    *out = handleOf<ElementHandle>(core(iterator).previous());
}

} // namespace VYR::qel::capi
