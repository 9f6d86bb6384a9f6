// Changing the part tree: detaching, deleting, inserting and replacing parts, and removing the
// parts that were marked for it.

#include "common/ascii.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/journal.h>

#include <algorithm>

using namespace VYRMail;

namespace {

constexpr int32_t kDoomedWalkDepth = 40;

/// The slot of a multipart that holds `child`, or nullptr.
VYRMailMultipartSection* sSlotOf(VYRMailPart* multipart, const VYRMailPart* child)
{
    if (!VYRMailIsPartMultipart(multipart))
        return nullptr;
    for (const auto& slot : multipart->children) {
        if (slot->child.get() == child)
            return slot.get();
    }
    return nullptr;
}

size_t sIndexOf(const VYRMailPart* multipart, const VYRMailPart* child)
{
    const auto& children = multipart->children;
    const auto at = std::ranges::find_if(
        children, [&](const auto& slot) { return slot->child.get() == child; });
    return static_cast<size_t>(at - children.begin());
}

bool sIsAncestorOrSelf(const VYRMailPart* candidate, const VYRMailPart* part)
{
    for (; part; part = part->parent) {
        if (part == candidate)
            return true;
    }
    return false;
}

bool sIsMixed(const VYRMailPart* part)
{
    return VYRMailIsPartMultipartMixed(part);
}

bool sIsTopPartOfItsMessage(const VYRMailPart* part)
{
    return part->message && part->message->topPart.get() == part;
}

/// Puts `part` into a slot that held another part, which the slot gives up.
void sTakeSlot(VYRMailMultipartSection& slot, VYRMailPart* parent, VYRMailPart* part)
{
    (void)slot.child.release();
    slot.child.reset(part);
    part->parent = parent;
    VYRMailSetPartMessage(part, parent->message);
}

/// Makes `part` its message's top part in place of `old`.
void sTakeTopPart(VYRMailMessage* message, VYRMailPart* old, VYRMailPart* part)
{
    (void)message->topPart.release();
    message->topPart.reset(part);
    part->parent = old->parent;
    VYRMailSetPartMessage(part, message);
    invalidateMessageCache(message);
}

/// Dissolves a multipart/mixed into `multipart` at `index`: its children take its place in order.
void sInsertChildrenOf(VYRMailPart* multipart, size_t index, VYRMailPart* child)
{
    VYRMailRemovePart(child);
    PartOwner emptied(child);
    while (!child->children.empty()) {
        VYRMailPart* first = child->children.front()->child.get();
        check(VYRMailAddPartAnnoList(first, child->multipartAnnotations.get()));
        const size_t before = multipart->children.size();
        check(VYRMailInsertChildPart(multipart, static_cast<uint32_t>(index), first, 1));
        index += multipart->children.size() - before;
    }
}

void sDissolveIntoSlot(VYRMailPart* parent, size_t index, VYRMailPart* replacement)
{
    // The children from the last to the second follow the slot in order; the first takes it.
    while (replacement->children.size() > 1) {
        VYRMailPart* last = replacement->children.back()->child.get();
        check(VYRMailInsertChildPart(parent, static_cast<uint32_t>(index + 1), last, 0));
    }
    VYRMailPart* first = replacement->children.front()->child.release();
    replacement->children.clear();
    first->parent = nullptr;
    sTakeSlot(*parent->children[index], parent, first);
    VYRMailFreePart(replacement);
}

struct DoomedParts {
    std::vector<VYRMailPart*> parts;
};

int32_t sCollectDoomedPart(VYRMailPart* part, void* data)
{
    if (!part->doomed)
        return kVYRError_NoErr;
    if (isJournaling())
        VYRDBG_VYRMailMIMEPart(JournalNode::add("sRemoveDoomedPartProc").handle(), part);
    auto& doomed = static_cast<DoomedParts*>(data)->parts;
    return guarded([&] {
        doomed.reserve(doomed.size() + 1);
        VYRMailRemovePart(part);
        doomed.push_back(part);
    });
}

} // namespace

namespace VYRMail {

RawText delimiterLine(std::string_view boundary)
{
    return RawText(Piece::copied("\r\n--" + std::string(boundary) + "\r\n"));
}

RawText closeDelimiter(std::string_view boundary)
{
    return RawText(Piece::copied("\r\n--" + std::string(boundary) + "--\r\n"));
}

void insertChild(VYRMailPart* multipart, size_t index, VYRMailPart* child, RawText boundaryLine)
{
    require(!sIsAncestorOrSelf(child, multipart), "a part cannot hold itself");
    auto slot = std::make_unique<VYRMailMultipartSection>();
    slot->boundaryLine =
        boundaryLine.empty() ? delimiterLine(multipart->boundary) : std::move(boundaryLine);
    multipart->children.reserve(multipart->children.size() + 1);

    VYRMailRemovePart(child);
    slot->child.reset(child);
    child->parent = multipart;
    VYRMailSetPartMessage(child, multipart->message);
    index = std::min(index, multipart->children.size());
    multipart->children.insert(multipart->children.begin() + static_cast<ptrdiff_t>(index),
                               std::move(slot));
    invalidatePartCache(multipart);
}

} // namespace VYRMail

void VYRMailRemovePart(VYRMailPart* part)
{
    if (!part)
        return;
    if (VYRMailPart* parent = part->parent) {
        if (parent->kind == kVYRMailPartKind_Multipart && sSlotOf(parent, part)) {
            auto at = parent->children.begin() + static_cast<ptrdiff_t>(sIndexOf(parent, part));
            (void)(*at)->child.release();
            parent->children.erase(at);
        }
        invalidatePartCache(parent);
        part->parent = nullptr;
    }
    if (VYRMailMessage* message = part->message) {
        if (message->topPart.get() == part)
            (void)message->topPart.release();
        message->cache.reset();
        VYRMailSetPartMessage(part, nullptr);
    }
}

void VYRMailDeletePart(VYRMailPart* part)
{
    VYRMailRemovePart(part);
    VYRMailFreePart(part);
}

int32_t VYRMailDeleteDoomedParts(VYRMailPart* part)
{
    if (!part)
        return kVYRError_BadParams;
    DoomedParts doomed;
    const int32_t result =
        VYRMailVisitParts(part, 0, sCollectDoomedPart, &doomed, kDoomedWalkDepth);
    for (auto at = doomed.parts.rbegin(); at != doomed.parts.rend(); ++at)
        VYRMailFreePart(*at);
    return result;
}

int32_t VYRMailInsertChildPart(VYRMailPart* multipart, uint32_t index, VYRMailPart* child,
                               unsigned char flatten)
{
    return guarded([&] {
        require(VYRMailIsPartMultipart(multipart) && child);
        const size_t at = std::min<size_t>(index, multipart->children.size());
        if (flatten && sIsMixed(multipart) && sIsMixed(child))
            sInsertChildrenOf(multipart, at, child);
        else
            insertChild(multipart, at, child, {});
    });
}

int32_t VYRMailAppendChildPart(VYRMailPart* multipart, VYRMailPart* child, unsigned char flatten)
{
    if (!VYRMailIsPartMultipart(multipart))
        return kVYRError_BadParams;
    return VYRMailInsertChildPart(multipart, VYRMailGetPartMultipartCount(multipart), child,
                                  flatten);
}

int32_t VYRMailReplacePartWithPart(VYRMailPart* oldPart, VYRMailPart* newPart,
                                   unsigned char* flattened)
{
    if (flattened)
        *flattened = 0;
    if (!oldPart || !newPart || oldPart == newPart)
        return kVYRError_NoErr;
    return guarded([&] {
        require(!sIsAncestorOrSelf(newPart, oldPart), "a part cannot replace its ancestor");
        VYRMailRemovePart(newPart);
        VYRMailPart* parent = oldPart->parent;
        VYRMailMessage* message = oldPart->message;

        if (VYRMailMultipartSection* slot = sSlotOf(parent, oldPart)) {
            const size_t index = sIndexOf(parent, oldPart);
            const bool dissolve = sIsMixed(newPart) && !newPart->children.empty() &&
                                  sIsMixed(parent) && !sIsTopPartOfItsMessage(oldPart);
            if (dissolve) {
                sDissolveIntoSlot(parent, index, newPart);
                if (flattened)
                    *flattened = 1;
            } else {
                sTakeSlot(*slot, parent, newPart);
            }
            invalidatePartCache(parent);
        } else if (message && message->topPart.get() == oldPart) {
            sTakeTopPart(message, oldPart, newPart);
        } else {
            VYRMailSetPartMessage(newPart, message);
            newPart->parent = parent;
        }
        VYRMailSetPartMessage(oldPart, nullptr);
        oldPart->parent = nullptr;
    });
}

void VYRMailReplaceMultipartWithOnlyChild(VYRMailPart** part)
{
    VYRMailPart* multipart = part ? *part : nullptr;
    if (VYRMailGetPartMultipartCount(multipart) != 1)
        return;
    PartOwner emptied(multipart);
    VYRMailPart* child = multipart->children.front()->child.release();
    multipart->children.clear();
    child->parent = nullptr;
    if (multipart->multipartAnnotations) {
        for (const auto& annotation : multipart->multipartAnnotations->annotations)
            (void)VYRMailAddPartAnnotation(child, annotation.get());
    }

    VYRMailPart* parent = multipart->parent;
    if (VYRMailMultipartSection* slot = sSlotOf(parent, multipart)) {
        sTakeSlot(*slot, parent, child);
    } else if (sIsTopPartOfItsMessage(multipart)) {
        sTakeTopPart(multipart->message, multipart, child);
    } else {
        child->parent = parent;
        VYRMailSetPartMessage(child, multipart->message);
    }
    multipart->parent = nullptr;
    multipart->message = nullptr;
    invalidatePartCache(child);
    *part = child;
}

int32_t VYRMailReplaceEmbeddedMessagePartMessage(VYRMailPart* part, VYRMailMessage* message,
                                                 unsigned char move)
{
    return guarded([&] {
        require(VYRMailIsPartRFC822Message(part) && message);
        VYRMailPart* top = message->topPart.get();
        if (move && top) {
            if (const VYRMailAnnoList* list = VYRMailPeekPartAnnoListIfSingle(top)) {
                if (!part->embeddedAnnotations)
                    part->embeddedAnnotations = std::make_unique<VYRMailAnnoList>();
                part->embeddedAnnotations->AddOuterClone(list);
                VYRMailClearPartAnnotations(top, 0);
            }
        }
        invalidatePartCache(part);
        part->embedded.reset(message);
        if (top)
            top->parent = part;
    });
}
