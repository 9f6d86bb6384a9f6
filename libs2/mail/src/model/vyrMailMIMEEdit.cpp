// Changing the part tree: detaching, deleting, inserting and replacing parts, and removing the
// parts that were marked for it.

#include "common/ascii.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/journal.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

using namespace VYRMail;

namespace {

constexpr int32_t kDoomedWalkDepth = 40;

using Slots = decltype(VYRMailPart::children);

/// The slot of a multipart that holds `child`, or the end. The search runs from both ends at
/// once, so that a child near either end is found at once.
Slots::iterator sFindSlot(VYRMailPart* multipart, const VYRMailPart* child)
{
    Slots& children = multipart->children;
    for (size_t front = 0, back = children.size(); front < back; ++front) {
        if (children[front]->child.get() == child)
            return children.begin() + static_cast<ptrdiff_t>(front);
        if (children[--back]->child.get() == child)
            return children.begin() + static_cast<ptrdiff_t>(back);
    }
    return children.end();
}

/// The slot of a multipart that holds `child`, or nullptr.
VYRMailMultipartSection* sSlotOf(VYRMailPart* multipart, const VYRMailPart* child)
{
    if (!VYRMailIsPartMultipart(multipart))
        return nullptr;
    const auto at = sFindSlot(multipart, child);
    return at == multipart->children.end() ? nullptr : at->get();
}

size_t sIndexOf(VYRMailPart* multipart, const VYRMailPart* child)
{
    return static_cast<size_t>(sFindSlot(multipart, child) - multipart->children.begin());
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

/// Puts the parts, in order, at `index` of a multipart, each in a new slot, with one shift of
/// the children after them.
void sInsertParts(VYRMailPart* multipart, size_t index, std::vector<PartOwner>& parts)
{
    std::vector<std::unique_ptr<VYRMailMultipartSection>> slots;
    slots.reserve(parts.size());
    for (size_t made = 0; made < parts.size(); ++made) {
        slots.push_back(std::make_unique<VYRMailMultipartSection>());
        slots.back()->boundaryLine = delimiterLine(multipart->boundary);
    }
    Slots& children = multipart->children;
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<ptrdiff_t>(index),
                    std::make_move_iterator(slots.begin()), std::make_move_iterator(slots.end()));
    for (size_t at = 0; at < parts.size(); ++at) {
        VYRMailPart* part = parts[at].release();
        children[index + at]->child.reset(part);
        part->parent = multipart;
        VYRMailSetPartMessage(part, multipart->message);
    }
    invalidatePartCache(multipart);
}

/// Takes every child out of a detached multipart/mixed, in order, each given the multipart's
/// annotations; a multipart/mixed child is dissolved in its turn.
void sTakeDissolvedChildren(VYRMailPart* mixed, std::vector<PartOwner>& parts)
{
    Slots children = std::move(mixed->children);
    mixed->children.clear();
    for (const auto& slot : children) {
        PartOwner part(slot->child.release());
        part->parent = nullptr;
        VYRMailSetPartMessage(part.get(), nullptr);
        check(VYRMailAddPartAnnoList(part.get(), mixed->multipartAnnotations.get()));
        if (sIsMixed(part.get()))
            sTakeDissolvedChildren(part.get(), parts);
        else
            parts.push_back(std::move(part));
    }
}

/// Dissolves a multipart/mixed into `multipart` at `index`: its children take its place in order.
void sInsertChildrenOf(VYRMailPart* multipart, size_t index, VYRMailPart* child)
{
    require(!sIsAncestorOrSelf(child, multipart), "a part cannot hold itself");
    VYRMailRemovePart(child);
    PartOwner emptied(child);
    std::vector<PartOwner> parts;
    sTakeDissolvedChildren(child, parts);
    sInsertParts(multipart, index, parts);
}

void sDissolveIntoSlot(VYRMailPart* parent, size_t index, VYRMailPart* replacement)
{
    PartOwner emptied(replacement);
    std::vector<PartOwner> parts;
    // Room first, so that no child is released from its slot before an owner holds it.
    parts.reserve(replacement->children.size());
    for (const auto& slot : replacement->children) {
        parts.emplace_back(slot->child.release());
        parts.back()->parent = nullptr;
    }
    replacement->children.clear();
    // The first child takes the slot, and the others follow it in order.
    PartOwner first = std::move(parts.front());
    parts.erase(parts.begin());
    sInsertParts(parent, index + 1, parts);
    sTakeSlot(*parent->children[index], parent, first.release());
}

/// The doomed parts of a walk, in its order; those inside a doomed part go with it.
struct DoomedParts {
    std::vector<VYRMailPart*> parts;
};

int32_t sCollectDoomedPart(VYRMailPart* part, void* data)
{
    if (!part->doomed)
        return kVYRError_NoErr;
    if (isJournaling())
        VYRDBG_VYRMailMIMEPart(JournalNode::add("sRemoveDoomedPartProc").handle(), part);
    return guarded([&] { static_cast<DoomedParts*>(data)->parts.push_back(part); });
}

bool sHasDoomedAncestor(const VYRMailPart* part, const VYRMailPart* root)
{
    for (const VYRMailPart* at = part; at != root && at->parent; at = at->parent) {
        if (at->parent->doomed)
            return true;
    }
    return false;
}

/// Takes the doomed parts out of the tree below `root`, with one pass over the children of each
/// multipart that holds some, and frees them from the last.
void sRemoveDoomedParts(VYRMailPart* root, const std::vector<VYRMailPart*>& doomed)
{
    std::vector<PartOwner> taken;
    // Room for every doomed part, so that none leaves its slot before an owner holds it.
    taken.reserve(doomed.size() + 1);
    if (root->doomed) {
        VYRMailRemovePart(root);
        taken.emplace_back(root);
    } else {
        const std::unordered_set<const VYRMailPart*> found(doomed.begin(), doomed.end());
        std::vector<VYRMailPart*> parents;
        std::unordered_set<const VYRMailPart*> seen;
        for (VYRMailPart* part : doomed) {
            if (!sHasDoomedAncestor(part, root) && seen.insert(part->parent).second)
                parents.push_back(part->parent);
        }
        for (VYRMailPart* parent : parents) {
            for (const auto& slot : parent->children) {
                if (!found.contains(slot->child.get()))
                    continue;
                taken.emplace_back(slot->child.release());
                taken.back()->parent = nullptr;
                VYRMailSetPartMessage(taken.back().get(), nullptr);
            }
            std::erase_if(parent->children, [](const auto& slot) { return !slot->child; });
            invalidatePartCache(parent);
            if (parent->message)
                parent->message->cache.reset();
        }
    }
    while (!taken.empty())
        taken.pop_back();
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
    VYRMailMultipartSection* made = slot.get();

    // The slot takes its place before the child leaves its old one, so that a failure loses
    // nothing; a child that moves within the multipart counts at its new place.
    Slots& children = multipart->children;
    const auto current = child->parent == multipart ? sFindSlot(multipart, child) : children.end();
    const bool moves = current != children.end();
    index = std::min(index, children.size() - (moves ? 1 : 0));
    const bool fromBefore = moves && static_cast<size_t>(current - children.begin()) < index;
    children.insert(children.begin() + static_cast<ptrdiff_t>(index + (fromBefore ? 1 : 0)),
                    std::move(slot));

    VYRMailRemovePart(child);
    made->child.reset(child);
    child->parent = multipart;
    if (multipart->closeDelimiter.empty() && !multipart->boundary.empty())
        multipart->closeDelimiter = closeDelimiter(multipart->boundary);
    VYRMailSetPartMessage(child, multipart->message);
    invalidatePartCache(multipart);
}

} // namespace VYRMail

void VYRMailRemovePart(VYRMailPart* part)
{
    if (!part)
        return;
    if (VYRMailPart* parent = part->parent) {
        if (parent->kind == kVYRMailPartKind_Multipart) {
            const auto at = sFindSlot(parent, part);
            if (at != parent->children.end()) {
                (void)(*at)->child.release();
                parent->children.erase(at);
            }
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
    const int32_t removed = guarded([&] { sRemoveDoomedParts(part, doomed.parts); });
    return result != kVYRError_NoErr ? result : removed;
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
        // The message the part already holds stays; any other takes its place.
        if (part->embedded.get() != message)
            part->embedded.reset(message);
        if (top)
            top->parent = part;
    });
}
