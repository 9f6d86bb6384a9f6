// The permission rules of one object, in order.

#pragma once

#include "qel/internal/PermissionRule.h"

#include <memory>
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

/// The rule list that an object lends, made on its first use. A later list is taken into the one
/// lent, so that every view of it, through whichever wrapper, stays valid; only a list shared with
/// a copy of the object is left to the copy, and kept for the views lent before, while the object
/// lives.
class LentPermissions {
public:
    explicit operator bool() const { return list_ != nullptr; }
    PermissionList& operator*() const { return *list_; }
    PermissionList* operator->() const { return list_.get(); }

    void take(PermissionList rules)
    {
        if (list_ && list_.use_count() == 1) {
            *list_ = std::move(rules);
            return;
        }
        auto taken = std::make_shared<PermissionList>(std::move(rules));
        if (list_)
            lentBefore_.push_back(std::move(list_));
        list_ = std::move(taken);
    }

private:
    std::shared_ptr<PermissionList> list_; // shared with the copies of the object
    std::vector<std::shared_ptr<PermissionList>> lentBefore_;
};

} // namespace VYR::qel::internal
