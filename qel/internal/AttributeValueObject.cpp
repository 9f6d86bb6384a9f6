// Attribute changes of a managed object, and its attributes as records.

#include "qel/internal/AttributeValueObject.h"

namespace VYR::qel::internal {

// Passes each edit to the owned list and calls setDirty only after the list has accepted it, since
// a throw skips that line; records are filled by walking the same list from front to back.
void AttributeValueObject::addAttribute(const std::string& name, const std::string& value)
{
    attributes_.addAttribute(name, value);
    setDirty();
}

void AttributeValueObject::removeAttribute(const std::string& name)
{
    attributes_.removeAttribute(name);
    setDirty();
}

void AttributeValueObject::toqel__AttributeValues(std::vector<qel__AttributeValue>& records) const
{
    for (size_t i = 0; i < attributes_.size(); ++i) {
        const AttributeValue& attribute = *attributes_.at(i);
        records.push_back({attribute.getAttribute(), attribute.getValue()});
    }
}

} // namespace VYR::qel::internal
