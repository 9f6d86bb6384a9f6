// Operations on the part tree that the model's own files, and the engine's other areas, share.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VYRMail {

/// Makes room for one more item before an edit begins, so that the insertion that ends it cannot
/// fail halfway. The room grows by doubling: a list filled one item at a time stays linear.
template <class T>
void reserveOneMore(std::vector<T>& items)
{
    if (items.size() == items.capacity())
        items.reserve(std::max<size_t>(1, items.size() * 2));
}

/// Whether a part matches the visit flags of a walk.
bool partMatchesFlags(const VYRMailPart* part, VYRMailVisitMailMIMEPartsFlags flags);

/// How a cache is dropped: for an edit, which also ends the use of a part's received text, or
/// for a read of a body, which leaves it.
enum class CacheDrop { Edit, Read };

/// Drops the caches of a part and of everything above it, up through embedded-message parts to
/// the outermost message.
void invalidatePartCache(VYRMailPart* part, CacheDrop drop = CacheDrop::Edit);

/// Drops the cached serialisation of a message and of every message that holds it.
void invalidateMessageCache(VYRMailMessage* message);

/// Inserts a detached or attached child into a multipart at min(index, count), with the given
/// boundary line or, when it is empty, one made from the multipart's boundary.
void insertChild(VYRMailPart* multipart, size_t index, VYRMailPart* child, RawText boundaryLine);

/// The delimiter line of a boundary: "\r\n--" boundary "\r\n".
RawText delimiterLine(std::string_view boundary);

/// The close delimiter of a boundary: "\r\n--" boundary "--\r\n".
RawText closeDelimiter(std::string_view boundary);

/// Replaces every section of a leaf by one holding `bytes` (none when empty), in `charset`.
void setLeafData(VYRContext* context, VYRMailPart* part, Piece bytes,
                 std::optional<std::string> charset);

/// The annotation lists of a part: the embedded message's, the multipart's, or every section's.
template <class Visit>
void forEachAnnoList(VYRMailPart* part, Visit&& visit)
{
    switch (part->kind) {
    case kVYRMailPartKind_RFC822Message:
        visit(part->embeddedAnnotations);
        break;
    case kVYRMailPartKind_Multipart:
        visit(part->multipartAnnotations);
        break;
    case kVYRMailPartKind_Leaf:
        for (const auto& section : part->sections)
            visit(section->annotations);
        break;
    default:
        break;
    }
}

} // namespace VYRMail
