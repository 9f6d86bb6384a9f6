// The annotation list: shared references to annotation records, each list holding its own clones.

#include "annotations/vyrMailAnnotations.h"
#include "support/vyrMailFailure.h"

#include <new>

// Keeps annotations in order, cloning each record on the way in so that later changes to the
// source do not reach the list. Get shares a reference, while VYRMailPeekAnnoListAnnotation lends
// a pointer that the caller must not free. The C functions at the end wrap the class and turn
// failures into codes or null.
void VYRMailAnnoList::AddOuterClone(const VYRMailAnnotation* annotation)
{
    if (!annotation)
        return;
    try {
        annotations.push_back(VYRMail::cloneAnnotation(*annotation));
    } catch (const std::bad_alloc&) {
        VYRMail::VYRException::Throw(
            "AddOuterClone", __LINE__, kVYRError_OutOfMemory,
            VYRMail::VYRException::GetStringForError(kVYRError_OutOfMemory));
    }
}

void VYRMailAnnoList::AddOuterClone(const VYRMailAnnoList* other)
{
    if (!other)
        return;
    // By index and up to the count it had, so that a list can take clones of itself.
    const size_t count = other->annotations.size();
    // An iterator would be invalidated when a list adding to itself reallocates.
    for (size_t index = 0; index < count; ++index)
        AddOuterClone(other->annotations[index].get());
}

std::unique_ptr<VYRMailAnnoList> VYRMailAnnoList::Clone() const
{
    auto clone = std::make_unique<VYRMailAnnoList>();
    clone->AddOuterClone(this);
    clone->excludeFromAnnotation = excludeFromAnnotation;
    return clone;
}

VYRMailAnnotationRef VYRMailAnnoList::Get(size_t index) const
{
    return index < annotations.size() ? annotations[index] : nullptr;
}

bool VYRMailAnnoList::IsSigned() const
{
    for (const auto& annotation : annotations) {
        if (annotation && annotation->isSigned)
            return true;
    }
    return false;
}

// Looks for the other list's signatures here in the same order; `next` never moves back. With A, C
// here and C, A wanted, C uses up both entries and A is missing, so the result is true. Unsigned
// entries are passed over on both sides.
bool VYRMailAnnoList::IsLessProtectedThan(const VYRMailAnnoList& other) const
{
    constexpr uint32_t kSameSignatureSeconds = 120;
    size_t next = 0;
    for (const auto& wanted : other.annotations) {
        if (!wanted || !wanted->isSigned)
            continue;
        bool found = false;
        while (next < annotations.size() && !found) {
            const auto& own = annotations[next++];
            found = own && own->isSigned &&
                    VYRMailCompareAnnotationSigs(own.get(), wanted.get(), kSameSignatureSeconds);
        }
        if (!found)
            return true;
    }
    return false;
}

using namespace VYRMail;

VYRMailAnnoList* VYRMailNewAnnoList(void)
{
    return new (std::nothrow) VYRMailAnnoList();
}

void VYRMailFreeAndNullifyAnnoList(VYRMailAnnoList** list)
{
    // The caller's pointer is null before the list is destroyed.
    if (list)
        delete std::exchange(*list, nullptr);
}

uint32_t VYRMailGetAnnoListCount(const VYRMailAnnoList* list)
{
    return list ? static_cast<uint32_t>(list->annotations.size()) : 0;
}

VYRMailAnnotation* VYRMailPeekAnnoListAnnotation(const VYRMailAnnoList* list, uint32_t index)
{
    return list && index < list->annotations.size() ? list->annotations[index].get() : nullptr;
}

// A null annotation succeeds and adds nothing; a null list is an error.
int32_t VYRMailAddAnnotationToList(const VYRMailAnnotation* annotation, VYRMailAnnoList* list)
{
    return guarded(
        [&] {
            require(list);
            list->AddOuterClone(annotation);
        },
        kVYRError_UnknownError);
}

// Cloning a null list succeeds with a null result.
int32_t VYRMailCloneAnnoList(const VYRMailAnnoList* list, VYRMailAnnoList** out)
{
    if (!out)
        return kVYRError_BadParams;
    *out = nullptr;
    if (!list)
        return kVYRError_NoErr;
    const int32_t result = guarded([&] { *out = list->Clone().release(); });
    // Every failure to clone is reported as lack of memory, and the output stays null.
    return result == kVYRError_NoErr ? result : kVYRError_OutOfMemory;
}
