// Annotating a message: decides which runs are shown, gives notices a body when the message has
// none, and hands each run's notice to the writer of its type.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/journal.h>

#include <algorithm>
#include <cstring>

namespace VYRMail {

namespace {

constexpr int32_t kApplyWalkDepth = 30;
constexpr uint32_t kGatherMask = 0x70;
constexpr uint32_t kGatherForm = 0x10;
constexpr char kUnprotectedLine[] = "* VYR Unprotected\r\n";
constexpr char kNewBodyText[] = "Content-Type: text/plain\r\n\r\n\r\n";

bool sHasAnnotation(const AnnoSummaryGroup& group)
{
    return !group.annotations.annotations.empty();
}

/// A decrypted group whose notice names no signer: its footer is empty, so nothing shows where its
/// text ends.
bool sDecryptedWithoutSigner(const AnnoSummaryGroup& group)
{
    const auto& list = group.annotations.annotations;
    return std::ranges::any_of(list, [](const auto& a) { return a && a->encrypted; }) &&
           std::ranges::none_of(list, [](const auto& a) { return a && a->isSigned; });
}

/// The group of a run, found by its stored index (which need not be its position any more).
const AnnoSummaryGroup* sGroup(const VYRMailAnnoSummary& summary, unsigned long index)
{
    const AnnoNoticeIndex::Group* entry = summary.noticeIndex.find(index);
    return entry ? entry->group : nullptr;
}

int32_t sClearAnnotationProc(VYRMailPart* part, void*)
{
    auto clear = [](const AnnoListOwner& list) {
        if (list)
            list->annotations.clear();
    };
    switch (part->kind) {
    case kVYRMailPartKind_RFC822Message:
        clear(part->embeddedAnnotations);
        if (part->embedded && part->embedded->topPart)
            return VYRMailIterateParts(part->embedded->topPart.get(), sClearAnnotationProc, nullptr,
                                       kApplyWalkDepth);
        return kVYRError_NoErr;
    case kVYRMailPartKind_Multipart:
        clear(part->multipartAnnotations);
        return kVYRError_NoErr;
    default:
        for (const auto& section : part->sections)
            clear(section->annotations);
        return kVYRError_NoErr;
    }
}

struct BodySearch {
    bool found = false;
    VYRMailPart* emptyPlain = nullptr;
    VYRMailPart* emptyHTML = nullptr;
};

int32_t sFindBodyProc(VYRMailPart* part, void* data)
{
    auto* search = static_cast<BodySearch*>(data);
    if (part->kind != kVYRMailPartKind_Leaf || VYRMailIsPartAttachment(part))
        return kVYRError_NoErr;
    const bool plain = VYRMailIsPartTextPlain(part, nullptr);
    const bool html = VYRMailIsPartTextHTML(part, nullptr);
    if (VYRMailIsPartEmpty(part)) {
        if (plain) {
            if (!search->emptyPlain)
                search->emptyPlain = part;
        } else if (html && !search->emptyHTML) {
            search->emptyHTML = part;
        }
    } else if (plain || html || VYRMailIsPartTextEnriched(part, nullptr)) {
        search->found = true;
    }
    return kVYRError_NoErr;
}

} // namespace

void AnnoVisibleSet::AccumulateText(std::string& header, std::string& footer,
                                    const NoticeFlags& flags)
{
    if (!text.empty())
        text += "\r\n";
    text += header;
    text += footer;
    header.clear();
    footer.clear();
    gathered.badOrWarning = gathered.badOrWarning || flags.badOrWarning;
    gathered.skipped = gathered.skipped || flags.skipped;
    gathered.unprotected = gathered.unprotected || flags.unprotected;
}

void AnnoUniformRun::Apply(AnnoActivePartInfo& active, const VYRMailAnnoOptions& options,
                           VYRMailContentType type, bool gather)
{
    if (!visible)
        return;
    const uint32_t mode = options.mode & kAnnotationTypeMask;
    std::string header, footer;
    NoticeFlags flags;
    BuildHeaderFooter(active.context, group, options, mode == kVYRqelAnnotationType_Compact,
                      carriesOtherGroups, header, footer, flags);
    if (mode == kVYRqelAnnotationType_ProblemsOnly && !flags.badOrWarning &&
        !flags.otherGroupsAdded)
        return;
    if (gather)
        set->AccumulateText(header, footer, flags);
    else
        ApplyToType(active, type, std::move(header), std::move(footer), flags.badOrWarning,
                    flags.skipped);
}

void AnnoUniformRun::ApplyToType(AnnoActivePartInfo& active, VYRMailContentType type,
                                 std::string header, std::string footer, bool badOrWarning,
                                 bool skipped)
{
    switch (type) {
    case kVYRMailContentType_TextPlain:
        return ApplyPlain(active, header, footer, false);
    case kVYRMailContentType_TextEnriched:
        return ApplyPlain(active, header, footer, true);
    case kVYRMailContentType_TextHTML:
        return ApplyHTML(active, header, footer,
                         badOrWarning ? kVYRMailAnnoColor_Bad
                         : skipped    ? kVYRMailAnnoColor_NotChecked
                                      : kVYRMailAnnoColor_Good);
    case kVYRMailContentType_RichText:
        return ApplyRTF(active, std::move(header), std::move(footer));
    default:
        return;
    }
}

void AnnoVisibleSet::Apply(VYRContext* context, const VYRMailAnnoOptions& given,
                           std::unordered_map<VYRMailPart*, unsigned long>& inserted)
{
    AnnoActivePartInfo active(context, inserted);
    VYRMailAnnoOptions options = given;
    options.mainBodyOnly = given.mainBodyOnly;
    options.exemptParts = given.exemptParts;
    options.exemptPartCount = given.exemptPartCount;
    if (misleading)
        options.mode = (given.mode & ~kAnnotationTypeMask) | kVYRqelAnnotationType_Compact;
    const bool gather = (given.mode & kGatherMask) == kGatherForm;

    auto annotated = [&](const AnnoUniformRun& run) {
        const AnnoSummaryGroup* group = sGroup(*summary, run.group);
        return group && sHasAnnotation(*group);
    };
    bool anyAnnotated = false, anyAnnotatedText = false, anyUnended = false;
    for (const auto& run : runs) {
        if (annotated(*run)) {
            anyAnnotated = true;
            anyAnnotatedText = anyAnnotatedText || !run->allWhitespace;
            anyUnended = anyUnended || sDecryptedWithoutSigner(*sGroup(*summary, run->group));
        }
    }
    bool lastMarked = false;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // Decrypted text has no footer of its own; the sender's text beside it shows where it
        // ends with its own notice.
        if (!annotated(**run) && anyAnnotated && !(anyUnended && !(*run)->allWhitespace))
            continue;
        if ((options.mode & kAnnotationTypeMask) != kVYRqelAnnotationType_Compact &&
            (*run)->allWhitespace && anyAnnotatedText)
            continue;
        (*run)->visible = true;
        if (!std::exchange(lastMarked, true))
            (*run)->carriesOtherGroups = true;
    }

    for (const auto& run : runs)
        run->Apply(active, options, contentType, gather);

    if (!gather || text.empty())
        return;
    if (!gathered.unprotected) {
        for (const auto& run : runs) {
            if (!run->allWhitespace && !annotated(*run)) {
                text += std::string("\r\n") + kUnprotectedLine;
                break;
            }
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i]->ApplyToType(active, contentType, std::string(),
                             i + 1 == runs.size() ? text : std::string(), gathered.badOrWarning,
                             gathered.skipped);
    }
}

} // namespace VYRMail

using namespace VYRMail;

void VYRMailAnnoSummary::ApplyPreProcess(VYRContext* context, VYRMailPart*& newBody,
                                         VYRMailPart*& newMultipart, VYRMailPart*& formerTop)
{
    VYRMailPart* top = message->topPart.get();
    BodySearch search;
    check(VYRMailIterateParts(top, sFindBodyProc, &search, kApplyWalkDepth), "ApplyPreProcess");

    auto addSet = [&](VYRMailPart* part, VYRMailContentType type) {
        auto set = std::make_shared<AnnoVisibleSet>(this, type);
        auto run = std::make_shared<AnnoUniformRun>();
        run->set = set.get();
        run->AddSection({part, 0});
        set->runs.push_back(std::move(run));
        visibleSets.push_back(std::move(set));
    };
    for (auto [part, type] : {std::pair{search.emptyPlain, kVYRMailContentType_TextPlain},
                              std::pair{search.emptyHTML, kVYRMailContentType_TextHTML}}) {
        if (!part)
            continue;
        check(VYRMailSetLeafPartDataCopy(context, part, "\r\n", 2, 0, nullptr, nullptr, 0),
              "ApplyPreProcess");
        addSet(part, type);
    }
    if (search.emptyPlain || search.emptyHTML || options.mainBodyOnly || search.found)
        return;
    if (VYRMailIsPartMultipart(top) && !VYRMailIsPartMultipartMixed(top))
        return;
    if (!VYRMailIsPartMultipartMixed(top)) {
        check(VYRMailNewMultipart(context, "mixed", nullptr, &newMultipart), "ApplyPreProcess");
        VYRMailSetPartMessage(newMultipart, message);
        formerTop = top;
        if (const int32_t error = VYRMailInsertChildPart(newMultipart, 0, top, 0)) {
            VYRMailFreePart(std::exchange(newMultipart, nullptr));
            formerTop = nullptr;
            check(error, "ApplyPreProcess");
        }
        VYRMailSetMessageTopPart(message, newMultipart);
        top = newMultipart;
    }
    check(VYRMailNewPartFromData(context, kNewBodyText, std::strlen(kNewBodyText), nullptr, 0,
                                 &newBody),
          "ApplyPreProcess");
    if (const int32_t error = VYRMailInsertChildPart(top, 0, newBody, 0)) {
        VYRMailFreePart(std::exchange(newBody, nullptr));
        check(error, "ApplyPreProcess");
    }
    addSet(newBody, kVYRMailContentType_TextPlain);
}

void VYRMailAnnoSummary::ApplyPostProcess(VYRMailPart* newBody, VYRMailPart* newMultipart,
                                          VYRMailPart* formerTop)
{
    if (!newBody)
        return;
    unsigned char whitespace = 0;
    check(VYRMailIsPartAllWhitespace(newBody, &whitespace), "ApplyPostProcess");
    if (!whitespace)
        return;
    VYRMailDeletePart(newBody);
    if (newMultipart && formerTop) {
        VYRMailRemovePart(formerTop);
        VYRMailSetMessageTopPart(message, formerTop);
        VYRMailFreePart(newMultipart);
    }
}

void VYRMailAnnoSummary::SetPartsToNull()
{
    noticeIndex = {};
    for (const auto& group : groups) {
        group->groupedParts.clear();
        group->partIndex.clear();
    }
    visibleSets.clear();
}

void VYRMailAnnoSummary::Apply(VYRContext* context)
{
    if (groups.empty() || (groups.size() == 1 && !sHasAnnotation(*groups[0])))
        return;
    VYRMailPart* newBody = nullptr;
    VYRMailPart* newMultipart = nullptr;
    VYRMailPart* formerTop = nullptr;
    ApplyPreProcess(context, newBody, newMultipart, formerTop);
    noticeIndex.Fill(*this);
    // One count of inserted sections per part for the whole annotation, so that a later set
    // in the same part still finds its sections.
    std::unordered_map<VYRMailPart*, unsigned long> inserted;
    for (const auto& set : visibleSets)
        set->Apply(context, options, inserted);
    for (const auto& [part, count] : inserted) {
        // A failed conversion leaves the part as it is, readable in its sections' charsets.
        unsigned char changed = 0;
        if (count != 0 &&
            (VYRMailIsPartTextPlain(part, nullptr) || VYRMailIsPartTextEnriched(part, nullptr)))
            VYRMailConvertPartCharset(context, part, nullptr, &changed);
    }
    ApplyPostProcess(newBody, newMultipart, formerTop);
    SetPartsToNull();
}

int32_t VYRMailAnnotateMessage(VYRContext* context, VYRMailMessage* message,
                               const VYRMailAnnoOptions* options)
{
    return guarded([&] {
        require(options != nullptr && message != nullptr, "VYRMailAnnotateMessage");
        const VYRDBG_JournalNode scope("VYRMailAnnotateMessage");
        VYRDBG_VYRMailMIMEPart(scope.handle(), message->topPart.get());
        if (options->mode == 0 || VYRMailIsMessageUUEncoded(message))
            return int32_t(kVYRError_NoErr);
        VYRMailAnnoSummary summary(message, *options);
        VYRDBG_VYRMailAnnotationSummary(scope.handle(), &summary);
        summary.Apply(context);
        const int32_t result = VYRMailIterateParts(message->topPart.get(), sClearAnnotationProc,
                                                   nullptr, kApplyWalkDepth);
        VYRDBG_VYRMailMIMEPart(scope.handle(), message->topPart.get());
        if (result != kVYRError_NoErr)
            return failed(result, "emptying the annotation lists failed");
        return result;
    });
}
