// The bidirectional iterators over the core's containers, plain and paginated.

#pragma once

#include "qel/internal/Exception.h"

#include <vyr/sdk/errors.h>

#include <cstddef>

namespace VYR::qel::internal {

/// Walks a container with `size()` and `at(index)`; made before the first element. `next`
/// returns the element after the one returned last, `previous` the element before it. The cursor
/// is an index, so elements that the container gains meanwhile are met in turn. The container
/// must outlive the iterator, and nothing may be removed from it while it is walked.
template <class Container, class T>
class IteratorBase {
public:
    explicit IteratorBase(Container& container) : container_(container) {}
    virtual ~IteratorBase() = default;

    /// The element at the cursor, which then moves on. Throws VYRException with
    /// kVYRError_EndOfIteration when there is none.
    virtual T next()
    {
        if (!hasNext())
            throw VYRException(kVYRError_EndOfIteration);
        return container_.at(position_++);
    }

    /// The element before the one returned last, which the cursor then moves back to. Throws
    /// VYRException with kVYRError_EndOfIteration when there is none.
    virtual T previous()
    {
        if (!hasPrevious())
            throw VYRException(kVYRError_EndOfIteration);
        --position_;
        return container_.at(position_ - 1);
    }

    virtual bool hasNext() { return position_ < container_.size(); }
    virtual bool hasPrevious() { return position_ >= 2; }

    /// The container walked, for the interfaces that register views with it.
    Container& getContainer() const { return container_; }

protected:
    Container& container_;
    size_t position_ = 0;
};

template <class Container, class T>
class Iterator : public IteratorBase<Container, T> {
public:
    using IteratorBase<Container, T>::IteratorBase;
};

/// Walks a search result, whose `fetchNextPage()` appends the next page: at the end of what was
/// fetched, `hasNext` asks for one more page. Throws what the fetch throws; the cursor then stays
/// where it was, and a later `hasNext` asks again.
template <class Container, class T>
class PaginatedIterator : public IteratorBase<Container, T> {
public:
    using IteratorBase<Container, T>::IteratorBase;

    bool hasNext() override
    {
        if (this->position_ < this->container_.size())
            return true;
        this->container_.fetchNextPage();
        return this->position_ < this->container_.size();
    }
};

} // namespace VYR::qel::internal
