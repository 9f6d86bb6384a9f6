// The message model and the byte list: writing messages, parts, headers and sections into a
// caller's list, and filling leaf sections from one.

#include "model/vyrMailMIMEOutput.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrIOVec.h"
#include "support/vyrMailFailure.h"

using namespace VYRMail;

namespace {

/// Appends references to the caller's list: with copy, one owned block; else the references.
/// The list receives all or nothing.
void sAppend(VYRIOVec* iov, const TextRefs& refs, bool copy)
{
    // The references are collected in a local list first, so an append that fails partway throws
    // before the caller's list has been touched.
    const VYRIOVecInstance gathered;
    for (const auto ref : refs) {
        check(VYRIOVecAppendData(gathered.get(), ref.data(), length32(ref.size()),
                                 kVYRIOVecOwnership_Borrowed));
    }
    // Without copy, the caller's list ends up pointing at the model's own pieces, so its entries
    // are good only until those pieces are changed or freed.
    check(VYRIOVecAppendIOVecCopy(iov, gathered.get(), copy));
}

// Copies in every case: the callers pass strings that sectionInForm has just made and that die
// with the statement, so references to them would dangle.
void sAppendOwned(VYRIOVec* iov, const std::string& bytes)
{
    check(VYRIOVecAppendDataCopy(iov, bytes.data(), length32(bytes.size()), 1));
}

/// Whether any piece of a byte list lies inside one of the leaf's own section pieces.
bool sRefersToOwnSections(const VYRMailPart* part, const VYRIOVec* iov)
{
    for (uint32_t at = 0; at < iov->count; ++at) {
        const auto* bytes = static_cast<const char*>(iov->items[at].data);
        for (const auto& section : part->sections) {
            for (const auto& piece : section->data.pieces()) {
                const auto view = piece.view();
                // A list piece is judged by its start address, with the end of the section piece
                // excluded: a section piece of 50 bytes at address 1000 matches starts from 1000
                // through 1049, not 1050. An empty section piece matches nothing.
                if (bytes >= view.data() && bytes < view.data() + view.size())
                    return true;
            }
        }
    }
    return false;
}

/// The content of a byte list as section bytes: one owned copy, or references to its pieces.
RawText sFromList(const VYRIOVec* iov, bool copy)
{
    RawText text;
    // Joining first gives the section a single piece, which sSectionPiece can later read in place.
    if (copy) {
        std::string joined;
        for (uint32_t at = 0; at < iov->count; ++at)
            joined.append(static_cast<const char*>(iov->items[at].data), iov->items[at].length);
        text.append(Piece::copied(joined));
        return text;
    }
    // The section will point at the bytes behind the list, so those bytes must outlive the section
    // or its replacement.
    for (uint32_t at = 0; at < iov->count; ++at) {
        text.append(Piece::borrowed(
            {static_cast<const char*>(iov->items[at].data), iov->items[at].length}));
    }
    return text;
}

// Empty bytes add no section at all: the charset and the annotation are then dropped, and the
// caller still reports success.
void sAppendSection(VYRContext* context, VYRMailPart* part, RawText bytes, const char* charset,
                    const VYRMailAnnotation* annotation)
{
    if (bytes.empty())
        return;
    VYRMailLeafPartSection* section = nullptr;
    check(VYRMailAppendNewLeafPartSection(context, part, annotation, charset, &section));
    section->data = std::move(bytes);
}

} // namespace

// No flag is accepted: any value but 0 is an error. The text is gathered afresh from the model and
// neither reads nor fills the message's own cache, which belongs to messageText.
int32_t VYRMailAppendMessageToIOVec(VYRIOVec* iov, VYRMailMessage* message, uint32_t flags,
                                    unsigned char copy)
{
    return guarded([&] {
        require(iov && message && flags == 0);
        TextRefs refs;
        emitMessage(refs, message);
        sAppend(iov, refs, copy);
    });
}

// Goes through partFullText, so the first call on a part also fills its full-text cache, and later
// calls reuse those references until the cache is dropped.
int32_t VYRMailAppendPartToIOVec(VYRIOVec* iov, VYRMailPart* part, unsigned char copy)
{
    return guarded([&] {
        require(iov && part);
        sAppend(iov, partFullText(part), copy);
    });
}

int32_t VYRMailCopyPartFullCache(VYRMailPart* part, VYRIOVec* iov, unsigned char copy)
{
    return VYRMailAppendPartToIOVec(iov, part, copy);
}

// Only the list is checked here; sectionInForm itself rejects a null part, a part that is no leaf,
// an index past the last section and an unknown form.
int32_t VYRMailAppendLeafPartSegmentToIOVec(VYRMailPart* part, VYRIOVec* iov,
                                            VYRMailPartDataForm form, uint32_t index)
{
    return guarded([&] {
        require(iov);
        sAppendOwned(iov, sectionInForm(part, index, form));
    });
}

// Each section is decoded and appended as a block of its own, so when one fails, the blocks of the
// sections before it stay in the list. The unnamed last argument has no effect.
int32_t VYRMailAppendAllLeafPartSegmentsToIOVec(VYRMailPart* part, VYRIOVec* iov,
                                                VYRMailPartDataForm form, uint32_t)
{
    return guarded([&] {
        require(iov && VYRMailIsPartLeaf(part));
        for (size_t index = 0; index < part->sections.size(); ++index)
            sAppendOwned(iov, sectionInForm(part, index, form));
    });
}

int32_t VYRMailAppendHeaderToIOVec(VYRIOVec* iov, const VYRMailHeader* header, unsigned char copy)
{
    return guarded([&] {
        require(iov && header);
        TextRefs refs;
        emitHeader(refs, *header);
        sAppend(iov, refs, copy);
    });
}

// Null headers are no error: emitHeaders then writes nothing. Only the list is required.
int32_t VYRMailAppendHeadersToIOVec(VYRIOVec* iov, const VYRMailHeaders* headers,
                                    unsigned char copy)
{
    return guarded([&] {
        require(iov);
        TextRefs refs;
        emitHeaders(refs, headers);
        sAppend(iov, refs, copy);
    });
}

// The text starts with the first parameter's lead, that is its ';', so it can follow a header
// value directly. Null parameters write nothing.
int32_t VYRMailAppendHeaderParametersToIOVec(VYRIOVec* iov,
                                             const VYRMailHeaderParameters* parameters,
                                             unsigned char copy)
{
    return guarded([&] {
        require(iov);
        TextRefs refs;
        emitParameters(refs, parameters);
        sAppend(iov, refs, copy);
    });
}

// A null list counts as an empty one: the call succeeds and the part gains no section. With copy 0
// the new section borrows the caller's bytes.
int32_t VYRMailAppendLeafPartIOVecCopy(VYRContext* context, VYRMailPart* part, const VYRIOVec* iov,
                                       const char* charset, const VYRMailAnnotation* annotation,
                                       unsigned char copy)
{
    return guarded([&] {
        require(VYRMailIsPartLeaf(part), "not a leaf");
        RawText bytes = iov ? sFromList(iov, copy) : RawText();
        sAppendSection(context, part, std::move(bytes), charset, annotation);
    });
}

int32_t VYRMailSetLeafPartIOVecCopy(VYRContext* context, VYRMailPart* part, const VYRIOVec* iov,
                                    const char* charset, const VYRMailAnnotation* annotation,
                                    unsigned char copy)
{
    return guarded([&] {
        require(VYRMailIsPartLeaf(part), "not a leaf");
        // The annotation, the charset and the list's bytes may belong to a section about to be
        // freed: they are taken before it goes, and bytes of its own are copied.
        const VYRMailAnnotationRef kept = annotation ? cloneAnnotation(*annotation) : nullptr;
        // Passing null for the charset stays distinct from passing an empty string: only null
        // leaves the new section's charset unnamed by the caller.
        const auto charsetCopy = charset ? std::optional<std::string>(charset) : std::nullopt;
        RawText bytes = iov ? sFromList(iov, copy || sRefersToOwnSections(part, iov)) : RawText();
        part->sections.clear();
        // The part's full-text cache holds views into the pieces just freed, so it must go at
        // once. It cannot be left to sAppendSection, which returns early on empty bytes; that is
        // the path by which this function empties a part.
        invalidatePartCache(part);
        sAppendSection(context, part, std::move(bytes),
                       charsetCopy ? charsetCopy->c_str() : nullptr, kept.get());
    });
}
