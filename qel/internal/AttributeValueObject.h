// What every managed object shares: its free attributes, and the flags that its next save reads.

#pragma once

#include "qel/internal/AttributeValueList.h"

#include <string>
#include <vector>

namespace VYR::qel::internal {

/// The base of MAK, MEK, MEKSeries, MSD and Consumer.
class AttributeValueObject {
public:
    AttributeValueObject() = default;
    explicit AttributeValueObject(const std::vector<qel__AttributeValue>& records)
        : attributes_(records)
    {}
    /// Copies the attributes, not the views handed out for them.
    AttributeValueObject(const AttributeValueObject&) = default;
    AttributeValueObject& operator=(const AttributeValueObject&) = delete;
    virtual ~AttributeValueObject() = default;

    /// Marks everything about the object as changed for the next save.
    virtual void setDirty() = 0;

    /// The object's own list, lent for the object's life.
    AttributeValueList& peekAttributes() { return attributes_; }
    const AttributeValueList& peekAttributes() const { return attributes_; }

    /// Adds or removes through the list (which says how they fail), then marks the object changed;
    /// a failed call changes nothing.
    void addAttribute(const std::string& name, const std::string& value);
    void removeAttribute(const std::string& name);

    /// Appends one record per attribute, in order, to `records`, which is not emptied first.
    void toqel__AttributeValues(std::vector<qel__AttributeValue>& records) const;

protected:
    AttributeValueList attributes_;
};

} // namespace VYR::qel::internal
