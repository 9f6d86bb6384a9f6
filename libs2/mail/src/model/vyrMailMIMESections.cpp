// The body sections of leaf parts, and the annotations that parts hold.

#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

using namespace VYRMail;

namespace {

void sRequireLeaf(const VYRMailPart* part)
{
    require(VYRMailIsPartLeaf(part), "not a leaf");
}

std::optional<std::string> sOptional(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

/// Whether bytes lie inside one of the part's own section pieces.
bool sIsOwnBody(const VYRMailPart* part, const void* data)
{
    const auto* bytes = static_cast<const char*>(data);
    for (const auto& section : part->sections) {
        for (const auto& piece : section->data.pieces()) {
            const auto view = piece.view();
            if (bytes >= view.data() && bytes < view.data() + view.size())
                return true;
        }
    }
    return false;
}

/// The bytes a section receives: a copy, or the caller's piece with its ownership code. Bytes that
/// lie in the part's own sections, which may be freed before they are used, are always copied.
Piece sBodyPiece(const VYRMailPart* part, const void* data, uint32_t length, int32_t ownership,
                 bool copy)
{
    const auto* bytes = static_cast<const char*>(data);
    if (copy ||
        (static_cast<Ownership>(ownership) == Ownership::Borrowed && sIsOwnBody(part, data)))
        return Piece::copied({bytes, length});
    return Piece::adopted(bytes, length, static_cast<Ownership>(ownership));
}

VYRMailLeafPartSection* sInsertSection(VYRContext* context, VYRMailPart* part, size_t index,
                                       const VYRMailAnnotation* annotation,
                                       std::optional<std::string> charset)
{
    sRequireLeaf(part);
    require(index <= part->sections.size(), "no such section");
    invalidatePartCache(part);
    auto section = std::make_unique<VYRMailLeafPartSection>();
    section->charset = charset;
    section->annotations = std::make_unique<VYRMailAnnoList>();
    section->annotations->AddOuterClone(annotation);
    reserveOneMore(part->sections);
    if (!part->charset && charset) {
        part->charset = charset;
        check(VYRMailSetPartCharsetHeader(context, part, charset->c_str()));
    }
    auto* made = section.get();
    part->sections.insert(part->sections.begin() + static_cast<ptrdiff_t>(index),
                          std::move(section));
    return made;
}

void sAppendData(VYRContext* context, VYRMailPart* part, Piece bytes,
                 std::optional<std::string> charset, const VYRMailAnnotation* annotation)
{
    if (bytes.empty())
        return;
    VYRMailLeafPartSection* section =
        sInsertSection(context, part, part->sections.size(), annotation, std::move(charset));
    section->data.append(std::move(bytes));
}

} // namespace

namespace VYRMail {

void setLeafData(VYRContext* context, VYRMailPart* part, Piece bytes,
                 std::optional<std::string> charset)
{
    sRequireLeaf(part);
    part->sections.clear();
    invalidatePartCache(part);
    sAppendData(context, part, std::move(bytes), std::move(charset), nullptr);
}

} // namespace VYRMail

int32_t VYRMailInsertNewLeafPartSection(VYRContext* context, VYRMailPart* part, uint32_t index,
                                        const VYRMailAnnotation* annotation, const char* charset,
                                        VYRMailLeafPartSection** section)
{
    if (section)
        *section = nullptr;
    return guarded([&] {
        VYRMailLeafPartSection* made =
            sInsertSection(context, part, index, annotation, sOptional(charset));
        if (section)
            *section = made;
    });
}

int32_t VYRMailAppendNewLeafPartSection(VYRContext* context, VYRMailPart* part,
                                        const VYRMailAnnotation* annotation, const char* charset,
                                        VYRMailLeafPartSection** section)
{
    return VYRMailInsertNewLeafPartSection(context, part,
                                           VYRMailIsPartLeaf(part) ? part->sections.size() : 0,
                                           annotation, charset, section);
}

int32_t VYRMailAppendLeafPartDataCopy(VYRContext* context, VYRMailPart* part, const void* data,
                                      uint32_t length, int32_t ownership, const char* charset,
                                      const VYRMailAnnotation* annotation, unsigned char copy)
{
    return guarded([&] {
        sRequireLeaf(part);
        require(data || length == 0);
        if (length == 0) {
            if (!copy)
                Piece::adopted(static_cast<const char*>(data), 0,
                               static_cast<Ownership>(ownership));
            return;
        }
        auto charsetCopy = sOptional(charset);
        sAppendData(context, part, sBodyPiece(part, data, length, ownership, copy),
                    std::move(charsetCopy), annotation);
    });
}

int32_t VYRMailSetLeafPartDataCopy(VYRContext* context, VYRMailPart* part, const void* data,
                                   uint32_t length, int32_t ownership, const char* charset,
                                   const VYRMailAnnotation* annotation, unsigned char copy)
{
    return guarded([&] {
        sRequireLeaf(part);
        require(data || length == 0);
        // The annotation, the charset and the bytes may belong to a section about to be freed.
        const VYRMailAnnotationRef kept = annotation ? cloneAnnotation(*annotation) : nullptr;
        auto charsetCopy = sOptional(charset);
        Piece bytes = length ? sBodyPiece(part, data, length, ownership, copy)
                             : Piece::adopted(copy ? nullptr : static_cast<const char*>(data), 0,
                                              static_cast<Ownership>(ownership));
        part->sections.clear();
        invalidatePartCache(part);
        sAppendData(context, part, std::move(bytes), std::move(charsetCopy), kept.get());
    });
}

VYRMailAnnoList* VYRMailPeekPartAnnoListIfSingle(const VYRMailPart* part)
{
    if (!part)
        return nullptr;
    switch (part->kind) {
    case kVYRMailPartKind_RFC822Message:
        return part->embeddedAnnotations.get();
    case kVYRMailPartKind_Multipart:
        return part->multipartAnnotations.get();
    case kVYRMailPartKind_Leaf:
        return part->sections.size() == 1 ? part->sections.front()->annotations.get() : nullptr;
    default:
        return nullptr;
    }
}

int32_t VYRMailAddPartAnnoList(VYRMailPart* part, const VYRMailAnnoList* list)
{
    return guarded([&] {
        require(part && part->kind != 0, "not a part");
        if (!list)
            return;
        // A copy first: the list may be one of the part's own.
        const auto clones = list->Clone();
        forEachAnnoList(part, [&](AnnoListOwner& target) {
            if (!target)
                target = std::make_unique<VYRMailAnnoList>();
            target->AddOuterClone(clones.get());
        });
    });
}

int32_t VYRMailAddPartAnnotation(VYRMailPart* part, const VYRMailAnnotation* annotation)
{
    return guarded([&] {
        require(part && part->kind != 0, "not a part");
        const VYRMailAnnotationRef clone = annotation ? cloneAnnotation(*annotation) : nullptr;
        forEachAnnoList(part, [&](AnnoListOwner& target) {
            if (!target)
                target = std::make_unique<VYRMailAnnoList>();
            target->AddOuterClone(clone.get());
        });
    });
}

int32_t VYRMailSetPartAnnotation(VYRMailPart* part, const VYRMailAnnotation* annotation)
{
    return guarded([&] {
        require(part && part->kind != 0, "not a part");
        const VYRMailAnnotationRef clone = annotation ? cloneAnnotation(*annotation) : nullptr;
        VYRMailClearPartAnnotations(part, 0);
        check(VYRMailAddPartAnnotation(part, clone.get()));
    });
}

void VYRMailClearPartAnnotations(VYRMailPart* part, unsigned char recursive)
{
    if (!part)
        return;
    forEachAnnoList(part, [](AnnoListOwner& list) {
        if (list)
            list->annotations.clear();
    });
    if (!recursive)
        return;
    for (const auto& slot : part->children)
        VYRMailClearPartAnnotations(slot->child.get(), 1);
    if (part->embedded)
        VYRMailClearPartAnnotations(part->embedded->topPart.get(), 1);
}
