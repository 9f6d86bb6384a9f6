// The containers that keep the views handed out for their elements, and the owning list that most
// containers of the core are.

#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace VYR::qel::internal {

/// Keeps views that an interface made of this container's elements, each with the function that
/// frees it, and frees them all when the container goes: a view stays valid exactly as long as
/// its container. The core knows nothing of the views' types.
class IteratorListManager {
public:
    using Deleter = void (*)(void*);

    IteratorListManager() = default;
    /// A copy starts with no views of its own.
    IteratorListManager(const IteratorListManager&) {}
    IteratorListManager& operator=(const IteratorListManager&) { return *this; }
    virtual ~IteratorListManager() { deleteEntries(); }

    /// Takes a view to free with `deleter` when the container goes; a null view is ignored.
    void registerEntry(void* view, Deleter deleter);

    /// Frees every view registered so far, in the order they came, and forgets them.
    void deleteEntries();

private:
    std::vector<std::pair<void*, Deleter>> registry_;
};

/// A container that owns its elements, in the order added, and hands out pointers to them.
template <class T>
class OwnedList : public IteratorListManager {
public:
    OwnedList() = default;
    /// Copies every element; the copy's views are its own.
    OwnedList(const OwnedList& other) : IteratorListManager(other)
    {
        elements_.reserve(other.elements_.size());
        for (const auto& element : other.elements_)
            elements_.push_back(std::make_unique<T>(*element));
    }
    OwnedList& operator=(const OwnedList&) = delete;

    /// Takes the element.
    void add(std::unique_ptr<T> element) { elements_.push_back(std::move(element)); }

    size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    /// The element at `index`, which must be below size(); it belongs to the list.
    T* at(size_t index) const { return elements_[index].get(); }

protected:
    std::vector<std::unique_ptr<T>> elements_;
};

} // namespace VYR::qel::internal
