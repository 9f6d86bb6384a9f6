// One permission rule: which group or consumer may do what to which object.

#pragma once

#include "qel/protocol/records.h"

#include <cstdint>
#include <string>

struct soap;

namespace VYR::qel::internal {

/// The kind of object a rule is on, and so which target field counts.
enum PermissionTargetType : int32_t {
    kPermissionTarget_None = -1, ///< read from a record that named no target; sends none
    kPermissionTarget_MAK = 0,
    kPermissionTarget_MEKSeries = 1,
    kPermissionTarget_MSD = 2,
    kPermissionTarget_Consumer = 3,
};

/// Interfaces pass whole lists of rules between objects and never look inside one.
class PermissionRule {
public:
    explicit PermissionRule(const qel__PermissionRule& record);

    /// Writes `uuid` into the target field of the rule's kind; the kind stays.
    void setTargetUUID(const std::string& uuid);
    /// Writes the consumer source; a group source, when there is one, still wins on the wire.
    void setSourceConsumer(const std::string& uuid) { sourceConsumerUUID_ = uuid; }

    /// Fills `record`, its texts copied into the context's memory, where they live until that
    /// memory is released. Throws std::bad_alloc.
    void toqel__PermissionRule(soap* context, qel__PermissionRule& record) const;

private:
    std::string* targetField();
    const std::string* targetField() const;

    int32_t targetType_ = kPermissionTarget_None;
    std::string sourceGroupUUID_;
    std::string sourceConsumerUUID_;
    std::string targetMAKUUID_;
    std::string targetMEKSeriesUUID_;
    std::string targetMSDUUID_;
    std::string targetConsumerUUID_;
    int32_t action_ = kVYRqelPermissionAction_Create;
};

} // namespace VYR::qel::internal
