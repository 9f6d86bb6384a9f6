// A list of texts, in the order added.

#pragma once

#include "qel/internal/Iterator.h"

#include <cstddef>
#include <list>
#include <string>
#include <vector>

namespace VYR::qel::internal {

/// Texts in insertion order, duplicates kept.
class StringList {
public:
    StringList() = default;
    explicit StringList(const std::vector<std::string>& strings) : strings_(strings) {}
    explicit StringList(const std::list<std::string>& strings)
        : strings_(strings.begin(), strings.end())
    {}

    void addString(const std::string& text) { strings_.push_back(text); }
    /// Removes every element equal to `text`, byte for byte; none is no error.
    void removeString(const std::string& text);
    /// A copy of the elements.
    std::vector<std::string> getStrings() const { return strings_; }
    /// Replaces the elements with copies of a range.
    template <class Position>
    void assign(Position first, Position last)
    {
        strings_.assign(first, last);
    }

    size_t size() const { return strings_.size(); }
    /// A copy of the element at `index`, which must be below size().
    std::string at(size_t index) const { return strings_[index]; }

    /// Equal when the elements are equal pair by pair, in order.
    bool operator==(const StringList& other) const = default;

private:
    std::vector<std::string> strings_;
};

/// Hands out the texts by value.
class StringListIterator : public Iterator<const StringList, std::string> {
public:
    explicit StringListIterator(const StringList& list) : Iterator(list) {}
};

} // namespace VYR::qel::internal
