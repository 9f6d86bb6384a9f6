// A list of permission rules to and from the wire.

#include "qel/internal/PermissionList.h"

namespace VYR::qel::internal {

PermissionList::PermissionList(const std::vector<qel__PermissionRule>& records)
    : rules_(records.begin(), records.end())
{}

// Changes this list's own rules only. ObjectPermissions::set calls it on a copy, so the caller's
// list keeps its targets.
void PermissionList::setTargetUUID(const std::string& uuid)
{
    for (auto& rule : rules_)
        rule.setTargetUUID(uuid);
}

void PermissionList::setSourceConsumer(const std::string& uuid)
{
    for (auto& rule : rules_)
        rule.setSourceConsumer(uuid);
}

void PermissionList::toqel__Permissions(soap* context,
                                        std::vector<qel__PermissionRule>& records) const
{
    records.clear();
    // Room for one record per rule is made up front, so the vector does not move records already
    // filled while later ones are appended.
    records.reserve(rules_.size());
    for (const auto& rule : rules_)
        rule.toqel__PermissionRule(context, records.emplace_back());
}

} // namespace VYR::qel::internal
