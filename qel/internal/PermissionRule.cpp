// A permission rule to and from its wire record.

#include "qel/internal/PermissionRule.h"

#include <stdsoap2.h>

#include <new>
#include <utility>

namespace VYR::qel::internal {

namespace {

// The selectors of the record's two choices.
constexpr int32_t kSourceGroup = 1;
constexpr int32_t kSourceConsumer = 2;
constexpr int32_t kNoTargetChoice = 0;

/// A target selector is the target kind plus one.
constexpr int32_t sTargetChoice(int32_t targetType)
{
    return targetType + 1;
}

std::string sText(const char* text)
{
    return text ? std::string(text) : std::string();
}

char* sCopy(soap* context, const std::string& text)
{
    char* copy = soap_strdup(context, text.c_str());
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

} // namespace

PermissionRule::PermissionRule(const qel__PermissionRule& record) : action_(record.action)
{
    if (record.source_choice == kSourceConsumer)
        sourceConsumerUUID_ = sText(record.source.source_consumer_uuid);
    else if (record.source_choice == kSourceGroup)
        sourceGroupUUID_ = sText(record.source.source_group_uuid);

    for (const int32_t type : {kPermissionTarget_MAK, kPermissionTarget_MEKSeries,
                               kPermissionTarget_MSD, kPermissionTarget_Consumer}) {
        if (record.target_choice == sTargetChoice(type)) {
            targetType_ = type;
            *targetField() = sText(record.target.target_mak_uuid);
        }
    }
}

std::string* PermissionRule::targetField()
{
    return const_cast<std::string*>(std::as_const(*this).targetField());
}

const std::string* PermissionRule::targetField() const
{
    switch (targetType_) {
    case kPermissionTarget_MAK:
        return &targetMAKUUID_;
    case kPermissionTarget_MEKSeries:
        return &targetMEKSeriesUUID_;
    case kPermissionTarget_MSD:
        return &targetMSDUUID_;
    case kPermissionTarget_Consumer:
        return &targetConsumerUUID_;
    default:
        return nullptr;
    }
}

void PermissionRule::setTargetUUID(const std::string& uuid)
{
    if (std::string* field = targetField())
        *field = uuid;
}

void PermissionRule::toqel__PermissionRule(soap* context, qel__PermissionRule& record) const
{
    if (sourceGroupUUID_.empty()) {
        record.source_choice = kSourceConsumer;
        record.source.source_consumer_uuid = sCopy(context, sourceConsumerUUID_);
    } else {
        record.source_choice = kSourceGroup;
        record.source.source_group_uuid = sCopy(context, sourceGroupUUID_);
    }
    if (const std::string* target = targetField()) {
        record.target_choice = sTargetChoice(targetType_);
        record.target.target_mak_uuid = sCopy(context, *target);
    } else {
        record.target_choice = kNoTargetChoice;
        record.target.target_mak_uuid = nullptr;
    }
    record.action = static_cast<qel__PermissionAction>(action_);
}

} // namespace VYR::qel::internal
