// The permission rules of one object, in order.

#pragma once

#include "qel/internal/PermissionRule.h"

#include <string>
#include <vector>

namespace VYR::qel::internal {

/// A plain list of rules; copies copy the rules.
class PermissionList {
public:
    PermissionList() = default;
    explicit PermissionList(const std::vector<qel__PermissionRule>& records);

    /// Points every rule at the object `uuid`; each rule keeps its kind of target.
    void setTargetUUID(const std::string& uuid);
    /// Makes `uuid` the consumer source of every rule.
    void setSourceConsumer(const std::string& uuid);

    /// Empties `records`, then appends one record per rule, its texts in the context's memory.
    /// Throws std::bad_alloc.
    void toqel__Permissions(soap* context, std::vector<qel__PermissionRule>& records) const;

    size_t size() const { return rules_.size(); }

private:
    std::vector<PermissionRule> rules_;
};

} // namespace VYR::qel::internal
