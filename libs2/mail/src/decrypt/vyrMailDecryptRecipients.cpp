// The recipients of an encrypted message: a dry run of decrypt-and-verify with no keys, collecting
// the key IDs that every encrypted section names.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include "common/ascii.h"

#include "common/owned.h"

#include <vyr/mail/decrypt.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace VYRMail;

namespace {

/// What the dry run saw: the key IDs of each recipients event, in order.
struct Collector {
    // One inner list per event, kept apart because the fully-encrypted query has to test each
    // event separately. An event that names no IDs still leaves an empty list here.
    std::vector<std::vector<VYRKeyID>> events;
    // Flattens the events in arrival order and keeps duplicates; sDistinct removes them later.
    std::vector<VYRKeyID> all() const
    {
        std::vector<VYRKeyID> joined;
        for (const auto& event : events)
            joined.insert(joined.end(), event.begin(), event.end());
        return joined;
    }
};

// Event handler for the dry run. `userValue` must be the Collector that sDryRun put in
// `eventHandlerData`. Other event types are passed over with no error, and the copying runs inside
// guarded so that a failure comes back as the handler's return code.
int32_t sCollect(VYRContext*, VYREvent* event, void* userValue)
{
    if (event->type != kVYREventType_Recipients)
        return kVYRError_NoErr;
    return guarded([&] {
        auto& collector = *static_cast<Collector*>(userValue);
        const auto& data = event->data.recipients;
        // The IDs are copied into the collector. With a null `keyIDs` the range is empty whatever
        // `keyIDCount` says, so no null pointer is advanced.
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
    // Decrypt-and-verify can replace parts of the message it is given, so it runs on a clone and
    // the caller's message keeps its structure.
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
    // Holds whatever events arrived before the run ended; a message that raised no recipients
    // event gives an empty collector, not an error.
    return collector;
}

bool sHasSMIMEName(const VYRMailPart* part)
{
    // One character more than the four of ".p7m": "a.p7m" passes, a bare ".p7m" does not.
    constexpr size_t kShortestName = 5;
    const char* fileName = VYRMailPeekPartFilenameUTF8(part);
    const std::string_view name = fileName ? fileName : "";
    return name.size() >= kShortestName &&
           std::ranges::any_of(
               std::initializer_list<std::string_view>{".p7m", ".p7s", ".p7c"},
               [&](std::string_view end) { return VYR::ascii::iendsWith(name, end); });
}

/// Whether S/MIME protects the part or a part below it, where an OpenPGP layer ends the search.
bool sIsSecuredWithSMIME(VYRMailPart* part, int32_t depth)
{
    // The top part has depth 0, so parts down to depth 100 are examined and anything deeper counts
    // as not S/MIME. Each embedded message and each multipart level adds one.
    constexpr int32_t kMaxDepth = 100;
    if (!part || depth > kMaxDepth)
        return false;
    if (VYRMailIsPartRFC822Message(part)) {
        VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(part);
        return sIsSecuredWithSMIME(VYRMailPeekMessageTopPart(inner), depth + 1);
    }
    if (VYRMailIsPartLeaf(part)) {
        // Tested before the name, so a text part does not count even when it is called "note.p7m".
        if (VYRMailIsPartText(part, nullptr, nullptr))
            return false;
        return VYRMailIsPartOfType(part, "application", "pkcs7-mime") ||
               VYRMailIsPartOfType(part, "application", "x-pkcs7-mime") || sHasSMIMEName(part);
    }
    if (!VYRMailIsPartMultipart(part))
        return false;
    const VYRMailHeaderParameter* parameter =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "protocol");
    const char* protocol = parameter ? VYRMailPeekPartHeaderParameterValue(parameter) : nullptr;
    const std::string_view subtype = VYRMailPeekPartSubtype(part);
    // A signed multipart that names its protocol is decided by that name alone, and its children
    // are not searched. Without a protocol it falls through to the search of the children below.
    if (VYR::ascii::iequals(subtype, "signed") && protocol)
        return VYR::ascii::iequals(protocol, "application/pkcs7-signature") ||
               VYR::ascii::iequals(protocol, "application/x-pkcs7-signature");
    if (VYR::ascii::iequals(subtype, "encrypted") && protocol &&
        VYR::ascii::iequals(protocol, "application/pgp-encrypted"))
        return false;
    if (isModifiedMultipartEncrypted(part))
        return false;
    return std::ranges::any_of(part->children, [&](const auto& slot) {
        return sIsSecuredWithSMIME(slot->child.get(), depth + 1);
    });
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
        // The duplicate test comes first, so `keep` is not run again for an ID already accepted.
        // IDs A, B, A give A, B when `keep` accepts both.
        if (std::ranges::none_of(distinct, same) && keep(id))
            distinct.push_back(id);
    }
    return distinct;
}

// Passes a malloc'ed array to the caller, who releases it with
// VYRMailFreeEncryptedRecipientKeyIDs. An empty list gives a null array and a count of 0. If the
// allocation fails, neither output has been written.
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

// Gives the union over all events: events {A, B} and {B, C} yield A, B, C.
int32_t VYRMailGetEncryptedRecipientKeyIDs(VYRContext* context, VYRMailMessage* message,
                                           VYRKeyID** keyIDs, uint32_t* count)
{
    return guarded([&] {
        require(keyIDs && count, "no place for the key IDs");
        const Collector collector = sDryRun(context, message);
        sHandOut(sDistinct(collector.all(), [](const VYRKeyID&) { return true; }), keyIDs, count);
    });
}

// Gives the intersection over all events: {A, B} and {B, C} yield only B, the one key named for
// every encrypted section reported. A single event without IDs therefore empties the list.
int32_t VYRMailGetFullyEncryptedRecipientKeyIDs(VYRContext* context, VYRMailMessage* message,
                                                VYRKeyID** keyIDs, uint32_t* count)
{
    return guarded([&] {
        require(keyIDs && count, "no place for the key IDs");
        // A message that S/MIME protects lists no recipients here.
        if (message && sIsSecuredWithSMIME(VYRMailPeekMessageTopPart(message), 0)) {
            *keyIDs = nullptr;
            *count = 0;
            // Leaves before the dry run, with the outputs already set to an empty list.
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
    // Pairs with the malloc in sHandOut; the null array of an empty list may be passed too.
    std::free(keyIDs);
}
