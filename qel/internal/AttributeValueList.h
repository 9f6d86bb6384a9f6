// The free attributes of one managed object, in order.

#pragma once

#include "qel/internal/AttributeValue.h"
#include "qel/internal/Iterator.h"
#include "qel/internal/IteratorListManager.h"

#include <string>
#include <vector>

namespace VYR::qel::internal {

/// Owns its attributes. A list read from the server keeps every record, repeated names too;
/// addAttribute keeps the names it adds unique.
class AttributeValueList : public OwnedList<AttributeValue> {
public:
    AttributeValueList() = default;
    explicit AttributeValueList(const std::vector<qel__AttributeValue>& records);

    /// Appends an attribute. Throws VYRException: kVYRError_BadParams for an empty name,
    /// kVYRError_ItemAlreadyExists when an attribute has that name (compared byte for byte).
    void addAttribute(const std::string& name, const std::string& value);
    /// Removes the first attribute of that name. Throws VYRException: kVYRError_BadParams for an
    /// empty name, kVYRError_ItemNotFound when there is none.
    void removeAttribute(const std::string& name);
};

class AttributeValueListIterator : public Iterator<AttributeValueList, AttributeValue*> {
public:
    explicit AttributeValueListIterator(AttributeValueList& list) : Iterator(list) {}
};

} // namespace VYR::qel::internal
