// The annotation summary: walks a message in document order, puts sections whose protection is the
// same into one group, and collects the sections shown as text into visible sets and runs.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"

#include <vyr/mail/journal.h>

#include <algorithm>
#include <cstring>

namespace VYRMail {

namespace {

constexpr int32_t kWalkDepth = 1000000;
constexpr uint32_t kAnyTime = 0xFFFFFFFF;
constexpr uint32_t kSameSignatureSeconds = 120;
constexpr uint32_t kWeakCipherLow = 100;
constexpr uint32_t kWeakCipherHigh = 101;

bool sIsWeakCipher(uint32_t cipher)
{
    return cipher == kWeakCipherLow || cipher == kWeakCipherHigh;
}

/// The encryption flags of a list or chain, accumulated over the entries passed.
struct EncryptionSeen {
    bool encrypted = false;
    bool strong = false;

    void pass(const VYRMailAnnotation* annotation)
    {
        if (annotation && annotation->encrypted) {
            encrypted = true;
            strong = strong || !sIsWeakCipher(annotation->cipherAlgorithm);
        }
    }
    bool operator==(const EncryptionSeen&) const = default;
};

const VYRMailAnnoList* sContainerList(const VYRMailPart* part)
{
    if (part->kind == kVYRMailPartKind_Multipart)
        return part->multipartAnnotations.get();
    if (part->kind == kVYRMailPartKind_RFC822Message)
        return part->embeddedAnnotations.get();
    return nullptr;
}

struct GroupWalk {
    VYRMailAnnoSummary* summary;
    bool inBody;
};

int32_t sGroupPartProc(VYRMailPart* part, void* data)
{
    auto* walk = static_cast<GroupWalk*>(data);
    walk->summary->GroupPart(part, walk->inBody);
    return kVYRError_NoErr;
}

int32_t sHasAnnotationProc(VYRMailPart* part, void* data)
{
    if (VYRMailIsPartAnnotated(part)) {
        *static_cast<bool*>(data) = true;
        return kVYRError_EndOfIteration; // found: ends the walk
    }
    if (part->kind == kVYRMailPartKind_RFC822Message && part->embedded)
        return VYRMailIterateParts(part->embedded->topPart.get(), sHasAnnotationProc, data,
                                   kWalkDepth);
    return kVYRError_NoErr;
}

bool sIsAnnotatedInside(VYRMailMessage* message)
{
    bool found = false;
    if (message)
        VYRMailIterateParts(message->topPart.get(), sHasAnnotationProc, &found, kWalkDepth);
    return found;
}

/// Whether a shown section counts as main body when only the main body is shown.
bool sInMainBody(const VYRMailPart* part)
{
    const VYRMailPart* top = part->message ? part->message->topPart.get() : nullptr;
    if (!top || !part->parent)
        return false;
    if (part->parent == top && VYRMailIsPartMultipartAlternative(top))
        return true;
    const VYRMailPart* first = VYRMailPeekPartMultipartSubPart(top, 0);
    return VYRMailIsPartMultipartMixed(top) && first && VYRMailIsPartMultipartAlternative(first) &&
           part->parent == first;
}

bool sProtects(const VYRMailLeafPartSection& section)
{
    if (!section.annotations)
        return false;
    for (const auto& annotation : section.annotations->annotations) {
        if (annotation && (annotation->encrypted || annotation->isSigned))
            return true;
    }
    return false;
}

} // namespace

AnnoChain annoChain(const VYRMailAnnoList* own, const VYRMailPart* start)
{
    AnnoChain chain;
    auto add = [&](const VYRMailAnnoList* list) {
        if (!list)
            return;
        for (const auto& annotation : list->annotations) {
            if (annotation)
                chain.push_back(annotation.get());
        }
    };
    add(own);
    for (const VYRMailPart* part = start; part; part = part->parent)
        add(sContainerList(part));
    return chain;
}

std::string annoGroupKey(const std::vector<const VYRMailAnnotation*>& annotations)
{
    EncryptionSeen seen;
    std::string key;
    const char* last = nullptr;
    for (const VYRMailAnnotation* annotation : annotations) {
        seen.pass(annotation);
        if (!annotation->isSigned)
            continue;
        if (last && std::strcmp(last, annotation->fullKeyIDString) == 0)
            continue;
        last = annotation->fullKeyIDString;
        key += last;
        key += '\n';
    }
    return key + (seen.encrypted ? 'e' : '-') + (seen.strong ? 's' : '-');
}

namespace {

/// The creation time of the first signature that annoListEquals compares a chain by (the last of
/// a run of equal ones when they fold), or -1 for a chain without a signature.
int64_t sLeadTime(const AnnoChain& chain, bool fold)
{
    size_t lead = 0;
    while (lead < chain.size() && !chain[lead]->isSigned)
        ++lead;
    if (lead == chain.size())
        return -1;
    for (size_t next = lead + 1; fold && next < chain.size(); ++next) {
        if (!chain[next]->isSigned)
            continue;
        if (!VYRMailCompareAnnotationSigs(chain[lead], chain[next], kAnyTime))
            break;
        lead = next;
    }
    return chain[lead]->creationTime;
}

} // namespace

bool annoListEquals(const VYRMailAnnoList& list, const AnnoChain& chain, bool fold)
{
    const auto& own = list.annotations;
    EncryptionSeen ownSeen, chainSeen;
    size_t i = 0, j = 0;
    for (;;) {
        while (i < own.size() && !(own[i] && own[i]->isSigned))
            ownSeen.pass(own[i++].get());
        while (j < chain.size() && !chain[j]->isSigned)
            chainSeen.pass(chain[j++]);
        if (fold && j < chain.size()) {
            for (size_t k = j + 1; k < chain.size(); ++k) {
                chainSeen.pass(chain[k]);
                if (!chain[k]->isSigned)
                    continue;
                if (!VYRMailCompareAnnotationSigs(chain[j], chain[k], kAnyTime))
                    break;
                j = k;
            }
        }
        const VYRMailAnnotation* x = i < own.size() ? own[i].get() : nullptr;
        const VYRMailAnnotation* y = j < chain.size() ? chain[j] : nullptr;
        if (!x && !y)
            return ownSeen == chainSeen;
        if (!x || !y)
            return false;
        if (x == y && ownSeen == chainSeen)
            return true;
        if (!VYRMailCompareAnnotationSigs(x, y, kSameSignatureSeconds))
            return false;
        ownSeen.pass(x);
        chainSeen.pass(y);
        ++i;
        ++j;
    }
}

void annoListPopulate(VYRMailAnnoList& list, const AnnoChain& chain, bool fold)
{
    bool encrypted = false;
    uint32_t format = 0;
    VYRKeyID keyID{};
    uint32_t cipher = 0;
    bool strongTaken = false;
    for (const VYRMailAnnotation* annotation : chain) {
        if (annotation->encrypted) {
            if (format == 0)
                format = annotation->encodingFormat;
            if (!encrypted)
                keyID = annotation->encryptionKeyID;
            if (!strongTaken) {
                cipher = annotation->cipherAlgorithm;
                strongTaken = !sIsWeakCipher(cipher);
            }
            encrypted = true;
        }
        if (annotation->isSigned) {
            list.AddOuterClone(annotation);
            VYRMailClearAnnotationEncryptionData(list.annotations.back().get());
        }
    }
    auto& entries = list.annotations;
    if (fold) {
        for (size_t i = 0; i + 1 < entries.size();) {
            if (VYRMailCompareAnnotationSigs(entries[i].get(), entries[i + 1].get(), kAnyTime))
                entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
            else
                ++i;
        }
    }
    if (!encrypted)
        return;
    if (entries.size() != 1)
        entries.push_back(cloneAnnotation(VYRMailAnnotation()));
    VYRMailAnnotation& target = *entries.back();
    target.encrypted = true;
    if (target.encodingFormat == 0)
        target.encodingFormat = format;
    target.encryptionKeyID = keyID;
    target.cipherAlgorithm = cipher;
}

bool AnnoSectionID::IsWhitespace() const
{
    if (part->kind != kVYRMailPartKind_Leaf)
        return false;
    unsigned char whitespace = 0;
    check(VYRMailIsLeafPartSectionAllWhitespace(part, static_cast<uint32_t>(section), &whitespace),
          "IsWhitespace");
    return whitespace != 0;
}

void AnnoSummaryGroup::AddPart(const AnnoSectionID& section, bool visible)
{
    const bool sectionWhitespace = section.IsWhitespace();
    if (const auto found = partIndex.find(section.part); found != partIndex.end()) {
        groupedParts[found->second].AddLeaf(sectionWhitespace, section.section);
    } else {
        partIndex.emplace(section.part, groupedParts.size());
        groupedParts.emplace_back(section.part, visible, sectionWhitespace, section.section);
        if (!visible)
            ++attachments;
    }
    if (!visible || !sectionWhitespace)
        whitespace = false;
}

void AnnoUniformRun::AddSection(const AnnoSectionID& section)
{
    sections.push_back(section);
    if (allWhitespace && !section.IsWhitespace())
        allWhitespace = false;
}

bool AnnoVisibleSet::IsCompatibleWithSection(const AnnoSectionID& section) const
{
    const bool spansHTML = contentType == kVYRMailContentType_TextHTML &&
                           mailOption(kVYRMailEsotericOption_SpanHTMLAnnotations) != 0;
    if (contentType != kVYRMailContentType_TextPlain &&
        contentType != kVYRMailContentType_TextEnriched && !spansHTML)
        return false;
    if (runs.empty())
        return true;
    if (mailOption(kVYRMailEsotericOption_SpanAnnotations) == 0)
        return false;
    const auto& last = runs.back()->sections;
    if (last.empty())
        return true;
    const VYRMailPart* lastPart = last.back().part;
    if (lastPart == section.part)
        return true;
    return lastPart->parent && lastPart->parent == section.part->parent &&
           VYRMailIsPartMultipartMixed(lastPart->parent);
}

void AnnoVisibleSet::FindUniformRunForSection(const AnnoSectionID& section, unsigned long group)
{
    if (runs.empty() || runs.back()->group != group || runs.back()->closed) {
        auto run = std::make_shared<AnnoUniformRun>();
        run->set = this;
        run->group = group;
        runs.push_back(std::move(run));
    }
    runs.back()->AddSection(section);
}

} // namespace VYRMail

using namespace VYRMail;

VYRMailAnnoSummary::VYRMailAnnoSummary(VYRMailMessage* message, const VYRMailAnnoOptions& options)
    : message(message),
      foldDuplicateSignatures((options.mode & kAnnotationTypeMask) != kVYRqelAnnotationType_Compact)
{
    // All six fields: the assignment operator of the options copies only three.
    this->options.mode = options.mode;
    this->options.mainBodyOnly = options.mainBodyOnly;
    this->options.exemptParts = options.exemptParts;
    this->options.exemptPartCount = options.exemptPartCount;
    this->options.textCallback = options.textCallback;
    this->options.textCallbackData = options.textCallbackData;
    GroupWalk walk{this, true};
    check(VYRMailIterateParts(message->topPart.get(), sGroupPartProc, &walk, kWalkDepth),
          "VYRMailAnnoSummary");
    SetFlags();
}

void VYRMailAnnoSummary::GroupPart(VYRMailPart* part, bool inBody)
{
    if (const VYRMailAnnoList* single = VYRMailPeekPartAnnoListIfSingle(part);
        single && single->excludeFromAnnotation)
        return;
    if (part->kind == kVYRMailPartKind_RFC822Message) {
        if (sIsAnnotatedInside(part->embedded.get())) {
            GroupWalk walk{this, false};
            check(VYRMailIterateParts(part->embedded->topPart.get(), sGroupPartProc, &walk,
                                      kWalkDepth),
                  "GroupPart");
        } else {
            FindGroupForPart({part, 0}, annoChain(part->embeddedAnnotations.get(), part->parent),
                             false);
        }
        return;
    }
    if (part->kind != kVYRMailPartKind_Leaf)
        return;

    bool anyMarked = false;
    for (const auto& section : part->sections)
        anyMarked = anyMarked || sProtects(*section);
    const VYRMailContentType type = VYRMailGetPartContentType(part);
    const bool inlineText = !VYRMailIsPartAttachment(part) && VYRMailIsContentTypeInline(type);
    const bool visible = inBody && inlineText && (!options.mainBodyOnly || sInMainBody(part));
    for (size_t i = 0; i < part->sections.size(); ++i) {
        const AnnoSectionID section{part, i};
        if (anyMarked && !sProtects(*part->sections[i]) && inlineText && section.IsWhitespace())
            continue; // blank text between protected sections joins no group
        const uint32_t group = FindGroupForPart(
            section, annoChain(part->sections[i]->annotations.get(), part->parent), visible);
        if (visible)
            FindVisibleSetForSection(section, type, group);
    }
}

uint32_t VYRMailAnnoSummary::FindGroupForPart(const AnnoSectionID& section, const AnnoChain& chain,
                                              bool visible)
{
    // Only groups of the chain's key and near its time can equal it; of those the last that does
    // is taken.
    auto& candidates = groupIndex[annoGroupKey(chain)];
    const int64_t time = sLeadTime(chain, foldDuplicateSignatures);
    const int64_t tolerance = time < 0 ? 0 : kSameSignatureSeconds;
    std::shared_ptr<AnnoSummaryGroup> group;
    size_t found = 0;
    for (auto candidate = candidates.lower_bound(time - tolerance);
         candidate != candidates.end() && candidate->first <= time + tolerance; ++candidate) {
        const size_t position = candidate->second;
        if ((!group || position > found) &&
            annoListEquals(groups[position]->annotations, chain, foldDuplicateSignatures)) {
            group = groups[position];
            found = position;
        }
    }
    if (!group) {
        group = std::make_shared<AnnoSummaryGroup>();
        group->index = static_cast<uint32_t>(groups.size());
        annoListPopulate(group->annotations, chain, foldDuplicateSignatures);
        candidates.emplace(time, groups.size());
        groups.push_back(group);
    }
    if (group->index != lastGroupIndex && !visibleSets.empty())
        visibleSets.back()->CloseVisibleRun();
    group->AddPart(section, visible);
    lastGroupIndex = group->index;
    return group->index;
}

void VYRMailAnnoSummary::FindVisibleSetForSection(const AnnoSectionID& section,
                                                  VYRMailContentType type, unsigned long group)
{
    if (visibleSets.empty() || visibleSets.back()->contentType != type ||
        !visibleSets.back()->IsCompatibleWithSection(section))
        visibleSets.push_back(std::make_shared<AnnoVisibleSet>(this, type));
    visibleSets.back()->FindUniformRunForSection(section, group);
}

void VYRMailAnnoSummary::SetFlags()
{
    for (const auto& group : groups) {
        for (const auto& annotation : group->annotations.annotations) {
            const uint8_t status = signatureStatusFlags(annotation.get());
            if ((status & kSignatureStatus_GroupMask) == kSignatureStatus_Bad ||
                (status & kSignatureStatus_WarningMask) != 0)
                imperfect = true;
        }
    }
    if (groups.size() == 1)
        return;
    for (const auto& group : groups) {
        if (group->attachments == 0)
            continue;
        for (const auto& set : visibleSets) {
            if (set->misleading)
                continue;
            for (const auto& run : set->runs) {
                if (group->annotations.IsLessProtectedThan(groups[run->group]->annotations)) {
                    set->misleading = misleading = true;
                    break;
                }
            }
        }
    }
}

void VYRMailAnnoSummary::Simplify()
{
    const bool anySubstantial = std::any_of(groups.begin(), groups.end(),
                                            [](const auto& group) { return !group->whitespace; });
    if (anySubstantial)
        std::erase_if(groups, [](const auto& group) { return group->whitespace; });
    groupIndex.clear(); // positions no longer hold
}

int32_t VYRMailSummarizeAnnotations(VYRContext* context, VYRMailMessage* message,
                                    const VYRMailAnnoOptions* options, VYRMailAnnoSummary** out)
{
    return guarded(
        [&] {
            require(context && message && options && out, "VYRMailSummarizeAnnotations");
            *out = nullptr;
            *out = std::make_unique<VYRMailAnnoSummary>(message, *options).release();
            (*out)->Simplify();
            (*out)->ComputeNotifierAndLog();
            VYRDBG_VYRMailAnnotationSummary(JournalNode::current().handle(), *out);
        },
        kVYRError_UnknownError);
}

void VYRMailFreeAnnotationSummary(VYRMailAnnoSummary* summary)
{
    delete summary;
}

unsigned char VYRMailIsAnnoSummarySigImperfect(const VYRMailAnnoSummary* summary)
{
    return summary && summary->imperfect;
}

uint32_t VYRMailGetAnnoSummaryGroupCount(const VYRMailAnnoSummary* summary)
{
    return summary ? static_cast<uint32_t>(summary->groups.size()) : 0;
}

const VYRMailAnnoList* VYRMailPeekAnnoSummaryGroupAnnoList(const VYRMailAnnoSummary* summary,
                                                           uint32_t index)
{
    if (!summary || index >= summary->groups.size())
        return nullptr;
    return &summary->groups[index]->annotations;
}
