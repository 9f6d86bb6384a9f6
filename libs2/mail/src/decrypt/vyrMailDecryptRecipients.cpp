// The recipients of an encrypted message: a dry run of decrypt-and-verify with no keys, collecting
// the key IDs that every encrypted section names.

#include "common/owned.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/encrypt.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace VYRMail;

namespace {

/// What the dry run saw: the key IDs of each recipients event, in order.
struct Collector {
    std::vector<std::vector<VYRKeyID>> events;
    std::vector<VYRKeyID> all() const
    {
        std::vector<VYRKeyID> joined;
        for (const auto& event : events)
            joined.insert(joined.end(), event.begin(), event.end());
        return joined;
    }
};

int32_t sCollect(VYRContext*, VYREvent* event, void* userValue)
{
    if (event->type != kVYREventType_Recipients)
        return kVYRError_NoErr;
    return guarded([&] {
        auto& collector = *static_cast<Collector*>(userValue);
        const auto& data = event->data.recipients;
        collector.events.emplace_back(data.keyIDs,
                                      data.keyIDs + (data.keyIDs ? data.keyIDCount : 0));
    });
}

Collector sDryRun(VYRContext* context, VYRMailMessage* message)
{
    require(message != nullptr && VYRMailPeekMessageTopPart(message) != nullptr, "no message");
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> empty;
    check(VYRNewKeyDB(context, VYR::out(empty)));
    VYR::Owned<VYRMailMessage, VYRMailDeleteMessage> copy;
    check(VYRMailCloneMessage(context, message, VYR::out(copy)));
    Collector collector;
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = empty.get();
    options.eventHandler = sCollect;
    options.eventHandlerData = &collector;
    options.skipSpoof = 1;
    options.noHomogenize = 1;
    VYRMailDecryptAndVerifyResult result{};
    // A message that cannot be opened is what a dry run expects.
    (void)VYRMailDecryptAndVerifyMessage(context, copy.get(), &options, nullptr, &result);
    return collector;
}

/// Quick answers that need no dry run: an unprotected message, and one that S/MIME protects,
/// list no recipients who can read all of it.
bool sHasNoFullRecipients(VYRMailMessage* message)
{
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    unsigned char secured = 0;
    if (VYRMailIsPartSecured(top, 0, 0, &secured) == kVYRError_NoErr && !secured)
        return true;
    return VYRMailIsPartSecuredWith(top, kVYRMailSecurityFormat_SMIME, &secured) ==
               kVYRError_NoErr &&
           secured;
}

bool sSameKeyID(const VYRKeyID& a, const VYRKeyID& b)
{
    return VYRCompareKeyIDs(&a, &b) == 0;
}

/// Each distinct key ID once, in the order first seen, that `keep` accepts.
std::vector<VYRKeyID> sDistinct(const std::vector<VYRKeyID>& all, auto&& keep)
{
    std::vector<VYRKeyID> distinct;
    for (const VYRKeyID& id : all) {
        const auto same = [&](const VYRKeyID& other) { return sSameKeyID(id, other); };
        if (std::ranges::none_of(distinct, same) && keep(id))
            distinct.push_back(id);
    }
    return distinct;
}

void sHandOut(const std::vector<VYRKeyID>& list, VYRKeyID** keyIDs, uint32_t* count)
{
    VYRKeyID* array = nullptr;
    if (!list.empty()) {
        array = static_cast<VYRKeyID*>(std::malloc(list.size() * sizeof(VYRKeyID)));
        if (!array)
            fail(kVYRError_OutOfMemory, "no key ID list");
        std::ranges::copy(list, array);
    }
    *keyIDs = array;
    *count = length32(list.size());
}

} // namespace

int32_t VYRMailGetEncryptedRecipientKeyIDs(VYRContext* context, VYRMailMessage* message,
                                           VYRKeyID** keyIDs, uint32_t* count)
{
    return guarded([&] {
        require(keyIDs && count, "no place for the key IDs");
        const Collector collector = sDryRun(context, message);
        sHandOut(sDistinct(collector.all(), [](const VYRKeyID&) { return true; }), keyIDs, count);
    });
}

int32_t VYRMailGetFullyEncryptedRecipientKeyIDs(VYRContext* context, VYRMailMessage* message,
                                                VYRKeyID** keyIDs, uint32_t* count)
{
    return guarded([&] {
        require(keyIDs && count, "no place for the key IDs");
        if (message && sHasNoFullRecipients(message)) {
            *keyIDs = nullptr;
            *count = 0;
            return;
        }
        const Collector collector = sDryRun(context, message);
        // An ID counts once per event that names it, however often the event names it.
        const auto inEveryEvent = [&](const VYRKeyID& id) {
            return std::ranges::all_of(collector.events, [&](const auto& event) {
                return std::ranges::any_of(
                    event, [&](const VYRKeyID& other) { return sSameKeyID(id, other); });
            });
        };
        sHandOut(sDistinct(collector.all(), inEveryEvent), keyIDs, count);
    });
}

void VYRMailFreeEncryptedRecipientKeyIDs(VYRKeyID* keyIDs)
{
    std::free(keyIDs);
}
