// One free attribute of a managed object: a name and a text value.

#pragma once

#include "qel/protocol/records.h"

#include <string>

namespace VYR::qel::internal {

class AttributeValue {
public:
    AttributeValue(std::string attribute, std::string value)
        : attribute_(std::move(attribute)), value_(std::move(value))
    {}
    explicit AttributeValue(const qel__AttributeValue& record)
        : attribute_(record.attribute), value_(record.value)
    {}

    /// Valid while the attribute lives.
    const std::string& getAttribute() const { return attribute_; }
    const std::string& getValue() const { return value_; }

    /// Neither setter checks the other names of a list, nor marks the owning object changed: the
    /// change is saved with the next save that something else brings about.
    void setAttribute(const std::string& attribute) { attribute_ = attribute; }
    void setValue(const std::string& value) { value_ = value; }

private:
    std::string attribute_;
    std::string value_;
};

} // namespace VYR::qel::internal
