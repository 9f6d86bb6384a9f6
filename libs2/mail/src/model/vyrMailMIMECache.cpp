// Dropping the caches of the message model when a part changes, or when a body is read.

#include "model/vyrMailMIMETree.h"
#include "support/vyrMailJournal.h"

namespace VYRMail {

void invalidatePartCache(VYRMailPart* part, CacheDrop drop)
{
    if (part && isJournaling())
        JournalNode::add("VYRMailInvalidatePartCache").text("type", part->type.c_str());
    for (VYRMailPart* at = part; at; at = at->parent) {
        for (auto& slot : at->bodyCache)
            slot.data.reset();
        at->fullText.reset();
        if (drop == CacheDrop::Edit)
            at->receivedText.reset();
        const bool isTopPart = !at->parent || at->parent->kind == kVYRMailPartKind_RFC822Message;
        if (isTopPart && at->message)
            at->message->cache.reset();
    }
}

void invalidateMessageCache(VYRMailMessage* message)
{
    if (!message)
        return;
    message->cache.reset();
    // The part that holds an embedded message is the parent of its top part.
    if (message->topPart)
        invalidatePartCache(message->topPart->parent);
}

} // namespace VYRMail

void VYRMailInvalidatePartCache(VYRMailPart* part)
{
    VYRMail::invalidatePartCache(part);
}

void VYRMailInvalidateMessageCache(VYRMailMessage* message)
{
    VYRMail::invalidateMessageCache(message);
}
