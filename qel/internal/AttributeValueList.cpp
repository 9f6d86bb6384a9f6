// Adding and removing attributes by name.

#include "qel/internal/AttributeValueList.h"

#include "qel/internal/Exception.h"

#include <vyr/sdk/errors.h>

#include <algorithm>

namespace VYR::qel::internal {

namespace {

// Builds and edits an ordered list by linear search on the names; both edits do their checks first
// and throw before the list is touched.
void sRequireName(const std::string& name)
{
    if (name.empty())
        throw VYRException(kVYRError_BadParams);
}

} // namespace

AttributeValueList::AttributeValueList(const std::vector<qel__AttributeValue>& records)
{
    // Records bypass addAttribute, so an empty or repeated name in them is kept instead of
    // throwing.
    for (const auto& record : records)
        add(std::make_unique<AttributeValue>(record));
}

void AttributeValueList::addAttribute(const std::string& name, const std::string& value)
{
    sRequireName(name);
    if (std::ranges::any_of(elements_, [&](const auto& e) { return e->getAttribute() == name; }))
        throw VYRException(kVYRError_ItemAlreadyExists);
    add(std::make_unique<AttributeValue>(name, value));
}

void AttributeValueList::removeAttribute(const std::string& name)
{
    sRequireName(name);
    // With the names a, b, a, removing a leaves b, a; a second call removes the other one.
    const auto found =
        std::ranges::find_if(elements_, [&](const auto& e) { return e->getAttribute() == name; });
    if (found == elements_.end())
        throw VYRException(kVYRError_ItemNotFound);
    elements_.erase(found);
}

} // namespace VYR::qel::internal
