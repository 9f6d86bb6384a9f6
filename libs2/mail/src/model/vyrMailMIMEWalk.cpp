// Walks through the part tree: recursive walks with a callback, and an iterator that lets the
// caller remove parts as it goes. Neither enters the message of an embedded-message part.

#include "common/ascii.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <new>
#include <vector>

using namespace VYRMail;

struct VYRMailPartIter {
    static constexpr size_t kInitialCapacity = 10;
    static constexpr uint32_t kMaximumDepth = 30;

    VYRMailPart* root = nullptr;
    VYRMailPart* current = nullptr;
    std::vector<uint32_t> indices; // the current part's index at each level below the root
    uint32_t depth = 0;
    VYRMailVisitMailMIMEPartsFlags flags = 0;
    bool childrenOnly = false;
    bool descend = true;   // the current part's children may be entered
    bool returned = false; // the current part has been offered
};

namespace {

/// The text a reader sees: text/plain unless a text/html alternative stands beside it, and
/// text/html as an alternative.
bool sIsBodyText(const VYRMailPart* part)
{
    if (part->kind == kVYRMailPartKind_RFC822Message)
        return true;
    const VYRMailPart* parent = part->parent;
    const bool inAlternative = VYRMailIsPartMultipartAlternative(parent);
    if (VYRMailIsPartTextHTML(part, nullptr))
        return inAlternative;
    if (!VYRMailIsPartTextPlain(part, nullptr))
        return false;
    if (!inAlternative)
        return true;
    for (const auto& sibling : parent->children) {
        if (VYRMailIsPartTextHTML(sibling->child.get(), nullptr))
            return false;
    }
    return true;
}

struct VisitFilter {
    VYRMailVisitMailMIMEPartsFlags flags;
    VYRMailPartProc callback;
    void* data;
};

int32_t sVisitMatchingPart(VYRMailPart* part, void* data)
{
    const auto& filter = *static_cast<VisitFilter*>(data);
    return partMatchesFlags(part, filter.flags) ? callHost(filter.callback, part, filter.data)
                                                : kVYRError_NoErr;
}

int32_t sIterateChildren(VYRMailPart* part, VYRMailPartProc callback, void* data, int32_t depth)
{
    if (part->kind != kVYRMailPartKind_Multipart)
        return kVYRError_NoErr;
    // After each child the position moves by the change of the count, so that a callback may
    // remove the part it is given, or earlier siblings, without a sibling being skipped.
    for (size_t index = 0; index < part->children.size();) {
        const size_t before = part->children.size();
        const int32_t result =
            VYRMailIterateParts(part->children[index]->child.get(), callback, data, depth - 1);
        if (result != kVYRError_NoErr)
            return result;
        const size_t after = part->children.size();
        index = index + 1 + after - before;
    }
    return kVYRError_NoErr;
}

VYRMailPart* sChild(const VYRMailPart* multipart, uint32_t index)
{
    return VYRMailPeekPartMultipartSubPart(multipart, index);
}

bool sHasChildren(const VYRMailPart* part)
{
    return VYRMailGetPartMultipartCount(part) > 0;
}

/// Moves past the current part and its subtree to the part that follows in pre-order, not yet
/// offered; false, with no current part, when nothing follows.
bool sMoveToFollowing(VYRMailPartIter& iter)
{
    // Up through the levels whose children are done, to the next sibling.
    for (;;) {
        VYRMailPart* parent = iter.current->parent;
        if (iter.depth == 0 || !sHasChildren(parent)) {
            iter.current = nullptr;
            return false;
        }
        const uint32_t next = iter.indices[iter.depth - 1] + 1;
        if (next < VYRMailGetPartMultipartCount(parent)) {
            iter.indices[iter.depth - 1] = next;
            iter.current = sChild(parent, next);
            iter.returned = false;
            return true;
        }
        --iter.depth;
        iter.current = parent;
        iter.descend = false;
    }
}

/// Moves to the next part in pre-order and offers it when it matches; false at the end.
int32_t sAdvance(VYRMailPartIter& iter, VYRMailPart** found)
{
    for (;;) {
        if (!iter.returned) {
            iter.returned = true;
            iter.descend = true;
            if (partMatchesFlags(iter.current, iter.flags)) {
                *found = iter.current;
                return kVYRError_NoErr;
            }
        }
        if (sHasChildren(iter.current) && iter.descend && (!iter.childrenOnly || iter.depth == 0)) {
            if (iter.depth + 1 >= VYRMailPartIter::kMaximumDepth)
                return failed(kVYRError_DepthLimitExceeded, "tree too deep");
            if (iter.indices.size() <= iter.depth)
                iter.indices.resize(std::max(iter.indices.size() * 2, size_t{iter.depth} + 1));
            iter.indices[iter.depth++] = 0;
            iter.current = sChild(iter.current, 0);
            iter.returned = false;
            continue;
        }
        if (!sMoveToFollowing(iter))
            return kVYRError_EndOfIteration;
    }
}

} // namespace

namespace VYRMail {

bool partMatchesFlags(const VYRMailPart* part, VYRMailVisitMailMIMEPartsFlags flags)
{
    const bool excluded =
        ((flags & kVYRMailVisit_SkipAttachments) && part->attachment) ||
        ((flags & kVYRMailVisit_SkipInlineLeaves) && part->kind == kVYRMailPartKind_Leaf &&
         !part->attachment) ||
        ((flags & kVYRMailVisit_SkipLeaves) && part->kind == kVYRMailPartKind_Leaf) ||
        ((flags & kVYRMailVisit_SkipRFC822Messages) &&
         part->kind == kVYRMailPartKind_RFC822Message) ||
        ((flags & kVYRMailVisit_SkipMultiparts) && part->kind == kVYRMailPartKind_Multipart) ||
        ((flags & kVYRMailVisit_BodyTextOnly) && !sIsBodyText(part));
    return !excluded && !(flags & kVYRMailVisit_MatchNone);
}

} // namespace VYRMail

int32_t VYRMailIterateParts(VYRMailPart* part, VYRMailPartProc callback, void* data, int32_t depth)
{
    if (!callback)
        return failed(kVYRError_BadParams, "no callback");
    if (!part)
        return kVYRError_NoErr;
    if (depth < 0)
        return failed(kVYRError_DepthLimitExceeded, "tree too deep");
    if (const int32_t result = callHost(callback, part, data))
        return result;
    return sIterateChildren(part, callback, data, depth);
}

int32_t VYRMailVisitParts(VYRMailPart* part, VYRMailVisitMailMIMEPartsFlags flags,
                          VYRMailPartProc callback, void* data, int32_t depth)
{
    if (!callback)
        return failed(kVYRError_BadParams, "no callback");
    if (!part)
        return kVYRError_NoErr;
    if (depth < 0)
        return failed(kVYRError_DepthLimitExceeded, "tree too deep");
    VisitFilter filter{flags, callback, data};
    if (const int32_t result = sVisitMatchingPart(part, &filter))
        return result;
    return sIterateChildren(part, sVisitMatchingPart, &filter, depth);
}

int32_t VYRMailNewPartIter(VYRMailPart* root, VYRMailVisitMailMIMEPartsFlags flags,
                           VYRMailPartIter** iter)
{
    return guarded([&] {
        require(root && iter);
        auto made = std::make_unique<VYRMailPartIter>();
        made->root = made->current = root;
        made->indices.resize(VYRMailPartIter::kInitialCapacity);
        made->flags = flags;
        *iter = made.release();
    });
}

int32_t VYRMailNewPartIterFromMultipart(VYRMailPart* multipart, VYRMailPartIter** iter)
{
    return guarded([&] {
        require(VYRMailIsPartMultipart(multipart) && iter);
        auto made = std::make_unique<VYRMailPartIter>();
        made->root = made->current = multipart;
        made->indices.resize(VYRMailPartIter::kInitialCapacity);
        made->childrenOnly = made->descend = made->returned = true;
        *iter = made.release();
    });
}

int32_t VYRMailPartIterNext(VYRMailPartIter* iter, VYRMailPart** part)
{
    return guarded([&] {
        require(iter && part);
        *part = nullptr;
        if (!iter->current)
            return int32_t{kVYRError_EndOfIteration};
        // A failed step leaves the iterator as it was.
        VYRMailPartIter step = *iter;
        const int32_t result = sAdvance(step, part);
        if (result != kVYRError_DepthLimitExceeded)
            *iter = std::move(step);
        return result;
    });
}

int32_t VYRMailPartIterRewind(VYRMailPartIter* iter)
{
    if (!iter)
        return kVYRError_BadParams;
    iter->current = iter->root;
    iter->returned = iter->childrenOnly;
    iter->depth = 0;
    iter->descend = true;
    return kVYRError_NoErr;
}

int32_t VYRMailPartIterIndex(const VYRMailPartIter* iter)
{
    if (!iter || !iter->current || iter->depth == 0)
        return -1;
    return static_cast<int32_t>(iter->indices[iter->depth - 1]);
}

int32_t VYRMailPartIterRemovePart(VYRMailPartIter* iter)
{
    return guarded([&] {
        require(iter && iter->current && iter->depth > 0, "no part to remove");
        VYRMailPart* removed = iter->current;
        VYRMailPart* parent = removed->parent;
        const uint32_t index = iter->indices[iter->depth - 1];
        VYRMailRemovePart(removed);

        // The sibling that followed now holds the removed part's index; after the last child the
        // iterator goes on past the parent's subtree, as if its children were done.
        if (index < VYRMailGetPartMultipartCount(parent)) {
            iter->current = sChild(parent, index);
            iter->returned = false;
            iter->descend = true;
        } else {
            --iter->depth;
            iter->current = parent;
            iter->descend = false;
            sMoveToFollowing(*iter);
        }
    });
}

void VYRMailFreePartIter(VYRMailPartIter* iter)
{
    delete iter;
}
