// The notifier and the log of a summary: the one verdict a host shows, every distinct signature
// with the parts it leaves out, and the stored form in which a host keeps both.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace VYRMail {

namespace {

constexpr uint32_t kAnyTime = 0xFFFFFFFF;
constexpr uint32_t kTypeBody = 0;
constexpr uint32_t kTypeAttachment = 1;
constexpr uint32_t kTypeMessage = 2;
/// The smallest stored log signature: presence, disclaimer and a zero count.
constexpr uint64_t kMinLogSigBytes = 1 + 1 + 4;
/// The smallest stored unsigned part: an empty name and its type.
constexpr uint64_t kMinUnsignedBytes = 4 + 4;

struct PartView {
    const AnnoGroupedPart* groupedPart;
    std::string name;
    uint32_t type;
};

struct SigView {
    const VYRMailAnnotation* annotation;
    /// The groups that the signature signs, by position in the summary, in order.
    std::vector<size_t> groups;
    /// The last section of each part that the signature covers.
    std::unordered_map<const VYRMailPart*, unsigned long> lastSignedSection;
    /// Some shown signed part is the message's body.
    bool signsBody = false;
};

/// What the log needs of one grouped part, whichever signature it is weighed for: made once, so
/// that weighing every signature against every part costs no memory of its own.
struct PartFacts {
    PartView view;
    /// The part's name and type among the distinct ones of the summary.
    size_t key = 0;
    bool exempt = false;
    /// A part of its own below the body, which is a trailer when the signature signs the body.
    bool trailerShape = false;
    /// Shown plain text, which may hold a trailer below a signed block.
    bool shownPlainText = false;
    /// Body text of white space alone, which no signature leaves out.
    bool blankBody = false;
    /// The signatures that cover some section of the part, in order; none when empty.
    const std::vector<size_t>* signers = nullptr;
};

PartView sPartView(const AnnoGroupedPart& groupedPart)
{
    AnnotationSectionKind kind = kVYRMailAnnotationSection_Body;
    std::string name = annotationNameForPart(groupedPart.part, kind);
    switch (kind) {
    case kVYRMailAnnotationSection_Attachment:
        return {&groupedPart, std::move(name), kTypeAttachment};
    case kVYRMailAnnotationSection_Message:
        return {&groupedPart, std::move(name), kTypeMessage};
    default:
        return {&groupedPart, std::string(), kTypeBody};
    }
}

int sProblemRank(const VYRMailAnnotation& a)
{
    if (a.sigSkipped)
        return 6;
    if (a.knownKey && !a.verified)
        return 5;
    if (!a.knownKey)
        return 4;
    if (a.keyRevoked)
        return 3;
    if (a.keyExpired)
        return 2;
    if (a.mismatchedKey)
        return 1;
    return 0;
}

bool sIsExempt(const VYRMailAnnoOptions& options, const VYRMailPart* part)
{
    for (uint32_t i = 0; options.exemptParts && i < options.exemptPartCount; ++i) {
        if (options.exemptParts[i] == part)
            return true;
    }
    return false;
}

/// Whether the way up from a part to the top part passes only through alternative, mixed and
/// related multiparts, each kind at most once.
bool sReachesTopThroughBodyLayers(const VYRMailPart* part, const VYRMailPart* top)
{
    bool alternative = false, mixed = false, related = false;
    for (const VYRMailPart* up = part->parent; up; up = up->parent) {
        bool* seen = VYRMailIsPartMultipartAlternative(up) ? &alternative
                     : VYRMailIsPartMultipartMixed(up)     ? &mixed
                     : VYRMailIsPartMultipartRelated(up)   ? &related
                                                           : nullptr;
        if (!seen || std::exchange(*seen, true))
            return false;
        if (up == top)
            return true;
    }
    return false;
}

/// A part of its own below the body that is a footer when the body is signed.
bool sHasTrailerShape(const VYRMailPart* part)
{
    const VYRMailPart* top = part->message ? part->message->topPart.get() : nullptr;
    if (part->attachment || !VYRMailIsPartTextPlain(part, nullptr) || part->sections.size() != 1)
        return false;
    const VYRMailAnnoList* list = VYRMailPeekPartAnnoListIfSingle(part);
    return !(list && list->IsSigned()) && top && part->parent == top &&
           VYRMailIsPartMultipartMixed(top) && !top->children.empty() &&
           top->children.back()->child.get() == part;
}

/// Text appended below a signed block in the same part: it must lie behind the last section of
/// that part which the signature covers, so that text forged between two copies of a signed
/// block is never taken for a trailer.
bool sIsTrailerText(const AnnoGroupedPart& unsignedPart, const SigView& view)
{
    VYRMailPart* part = unsignedPart.part;
    if (!unsignedPart.visible || !VYRMailIsPartTextPlain(part, nullptr))
        return false;
    const auto lastSigned = view.lastSignedSection.find(part);
    if (lastSigned == view.lastSignedSection.end())
        return false;
    for (const unsigned long index : unsignedPart.sections) {
        unsigned char whitespace = 0;
        check(
            VYRMailIsLeafPartSectionAllWhitespace(part, static_cast<uint32_t>(index), &whitespace),
            "ComputeNotifierAndLog");
        if (whitespace)
            continue;
        const VYRMailAnnoList* own =
            index < part->sections.size() ? part->sections[index]->annotations.get() : nullptr;
        return index > lastSigned->second && !(own && own->IsSigned());
    }
    return false;
}

VYRMailAnnotationRef sCloneWithEncryption(const VYRMailAnnotation& annotation,
                                          const VYRMailAnnotation* encryption)
{
    auto clone = cloneAnnotation(annotation);
    if (encryption)
        VYRMailCloneAnnotationEncryptionData(encryption, clone.get());
    return clone;
}

/// The distinct signatures of a summary, one view each, and what its annotations hold besides.
struct Signatures {
    std::vector<SigView> views;
    const VYRMailAnnotation* firstEncrypted = nullptr;
    size_t annotationCount = 0;
};

/// Every grouped part of a summary once, group by group, and where each group's parts begin.
struct Parts {
    std::vector<PartFacts> facts;
    std::vector<size_t> groupStart; // one more than there are groups
    size_t keys = 0;
    std::unordered_map<const VYRMailPart*, std::vector<size_t>> signersOfPart;
};

/// Which logged signature stands for the message: the first bad one, the gravest problem and the
/// first that leaves nothing unsigned.
struct Verdict {
    std::optional<size_t> bad, gravest, full;
    bool everyOneLeavesOutside = true;
};

/// What tells signatures apart besides their result: two signatures that differ here are never
/// the same, so that each is compared only with the few that share it.
std::string sSignatureBucket(const VYRMailAnnotation& annotation)
{
    std::string bucket = annotation.fullKeyIDString;
    for (const auto& text : {&annotation.sigUserIDName, &annotation.issuer}) {
        bucket += '\0';
        bucket += *text ? std::string("+") + text->get() : std::string("-");
    }
    return bucket;
}

/// Logs each distinct signature once, in the order met, with the groups it signs, and the first
/// encryption.
Signatures sCollectSignatures(VYRMailAnnoSummary& summary)
{
    Signatures found;
    std::unordered_map<std::string, std::vector<size_t>> buckets;
    for (size_t position = 0; position < summary.groups.size(); ++position) {
        for (const auto& annotation : summary.groups[position]->annotations.annotations) {
            ++found.annotationCount;
            if (annotation->encrypted && !found.firstEncrypted) {
                found.firstEncrypted = annotation.get();
                summary.logEnc = cloneAnnotation(VYRMailAnnotation());
                VYRMailCloneAnnotationEncryptionData(annotation.get(), summary.logEnc.get());
            }
            if (!annotation->isSigned)
                continue;
            auto& bucket = buckets[sSignatureBucket(*annotation)];
            const auto known = std::ranges::find_if(bucket, [&](size_t index) {
                return VYRMailCompareAnnotationSigs(found.views[index].annotation, annotation.get(),
                                                    kAnyTime);
            });
            if (known != bucket.end()) {
                auto& groups = found.views[*known].groups;
                if (groups.back() != position)
                    groups.push_back(position);
                continue;
            }
            bucket.push_back(found.views.size());
            found.views.push_back({annotation.get(), {position}, {}});
            VYRMailAnnoSummary::LogSig logSig;
            logSig.annotation = cloneAnnotation(VYRMailAnnotation());
            check(VYRMailCloneAnnotationSignatureData(annotation.get(), logSig.annotation.get()),
                  "ComputeNotifierAndLog");
            summary.logSigs.push_back(std::move(logSig));
        }
    }
    return found;
}

/// The facts of every grouped part, each distinct name and type numbered in the order met.
Parts sCollectParts(const VYRMailAnnoSummary& summary, const std::vector<SigView>& views)
{
    Parts parts;
    for (size_t i = 0; i < views.size(); ++i) {
        for (const auto& [part, last] : views[i].lastSignedSection)
            parts.signersOfPart[part].push_back(i);
    }
    std::map<std::pair<std::string, uint32_t>, size_t> keys;
    for (const auto& group : summary.groups) {
        parts.groupStart.push_back(parts.facts.size());
        for (const auto& groupedPart : group->groupedParts) {
            PartFacts facts{sPartView(groupedPart)};
            facts.key =
                keys.try_emplace({facts.view.name, facts.view.type}, keys.size()).first->second;
            facts.exempt = sIsExempt(summary.options, groupedPart.part);
            facts.blankBody = facts.view.type == kTypeBody && groupedPart.whitespace;
            facts.trailerShape = sHasTrailerShape(groupedPart.part);
            facts.shownPlainText =
                groupedPart.visible && VYRMailIsPartTextPlain(groupedPart.part, nullptr);
            if (const auto found = parts.signersOfPart.find(groupedPart.part);
                found != parts.signersOfPart.end())
                facts.signers = &found->second;
            parts.facts.push_back(std::move(facts));
        }
    }
    parts.groupStart.push_back(parts.facts.size());
    parts.keys = keys.size();
    return parts;
}

/// Records, for each signature, the last section it covers of each part and whether it signs
/// the body: only the groups that the signature signs are looked at.
void sMapCoverage(const VYRMailAnnoSummary& summary, std::vector<SigView>& views)
{
    const VYRMailPart* top = summary.message ? summary.message->topPart.get() : nullptr;
    for (SigView& view : views) {
        for (const size_t position : view.groups) {
            for (const auto& groupedPart : summary.groups[position]->groupedParts) {
                auto& last = view.lastSignedSection[groupedPart.part];
                last = std::max(last, *std::max_element(groupedPart.sections.begin(),
                                                        groupedPart.sections.end()));
                view.signsBody =
                    view.signsBody || (groupedPart.visible && top &&
                                       sReachesTopThroughBodyLayers(groupedPart.part, top));
            }
        }
    }
}

/// Logs the parts that each signature leaves unsigned, trailers and white space aside, and
/// weighs the signatures.
Verdict sListUnsignedParts(VYRMailAnnoSummary& summary, const std::vector<SigView>& views,
                           const Parts& parts)
{
    // Which signature last listed each distinct name and type, counted from 1.
    std::vector<size_t> listedBy(parts.keys, 0);
    const uint32_t type = summary.options.mode & kAnnotationTypeMask;
    const bool trailerRuleApplies =
        (type == kVYRqelAnnotationType_Full || type == kVYRqelAnnotationType_Compact) &&
        !(summary.message && VYRMailIsMessageUUEncoded(summary.message));
    Verdict verdict;
    int gravestRank = 0;
    for (size_t i = 0; i < summary.logSigs.size(); ++i) {
        auto& logSig = summary.logSigs[i];
        const VYRMailAnnotation& signature = *logSig.annotation;
        if (!verdict.bad && !signature.sigSkipped && signature.knownKey && !signature.verified)
            verdict.bad = i;
        if (const int rank = sProblemRank(signature); rank > gravestRank) {
            gravestRank = rank;
            verdict.gravest = i;
        }
        bool trailerSeen = false, anyUnsigned = false, anyOutside = false;
        const SigView& sig = views[i];
        auto signedGroup = sig.groups.begin();
        for (size_t position = 0; position < summary.groups.size(); ++position) {
            if (signedGroup != sig.groups.end() && *signedGroup == position) {
                ++signedGroup;
                continue;
            }
            for (size_t j = parts.groupStart[position]; j < parts.groupStart[position + 1]; ++j) {
                const PartFacts& facts = parts.facts[j];
                if (facts.blankBody)
                    continue;
                const bool trailerText =
                    trailerRuleApplies && facts.shownPlainText && facts.signers &&
                    std::binary_search(facts.signers->begin(), facts.signers->end(), i) &&
                    sIsTrailerText(*facts.view.groupedPart, sig);
                if ((facts.trailerShape && sig.signsBody) || trailerText) {
                    trailerSeen = true;
                    continue;
                }
                if (std::exchange(listedBy[facts.key], i + 1) != i + 1)
                    logSig.unsignedParts.push_back({facts.view.name, facts.view.type});
                anyUnsigned = true;
                anyOutside = anyOutside || !facts.exempt;
            }
        }
        verdict.everyOneLeavesOutside = verdict.everyOneLeavesOutside && anyOutside;
        if (!anyUnsigned) {
            if (!verdict.full)
                verdict.full = i;
            logSig.disclaimer = trailerSeen;
        }
    }
    return verdict;
}

/// The notifier of several annotations: the first bad signature, else the first whole one, else
/// the gravest problem of a partly signed message.
void sChooseNotifier(VYRMailAnnoSummary& summary, const Verdict& verdict,
                     const VYRMailAnnotation* firstEncrypted)
{
    const auto logged = [&](size_t index) {
        return sCloneWithEncryption(*summary.logSigs[index].annotation, firstEncrypted);
    };
    if (verdict.bad) {
        summary.notifier = logged(*verdict.bad);
    } else if (verdict.full) {
        summary.notifier = logged(*verdict.full);
        summary.notifierFooter = summary.logSigs[*verdict.full].disclaimer;
    } else {
        summary.logPartiallySigned = verdict.everyOneLeavesOutside;
        if (verdict.gravest)
            summary.notifier = logged(*verdict.gravest);
        else
            summary.notifier = summary.logEnc; // the message's encryption, when there is one
        summary.notifierPartial = true;
    }
}

/// A verdict that reports an encryption covers only part of the message when readable content
/// beside it, text or a part, was not encrypted.
void sMarkPartialEncryption(VYRMailAnnoSummary& summary)
{
    if (!summary.notifier || !summary.notifier->encrypted)
        return;
    summary.notifierPartial =
        summary.notifierPartial || std::ranges::any_of(summary.groups, [](const auto& group) {
            return !group->whitespace &&
                   std::ranges::none_of(group->annotations.annotations,
                                        [](const auto& a) { return a && a->encrypted; });
        });
}

} // namespace

} // namespace VYRMail

using namespace VYRMail;

void VYRMailAnnoSummary::ComputeNotifierAndLog()
{
    Signatures signatures = sCollectSignatures(*this);
    sMapCoverage(*this, signatures.views);
    if (groups.empty())
        return;
    if (groups.size() == 1 && groups[0]->annotations.annotations.size() <= 1) {
        if (signatures.annotationCount == 1)
            notifier = cloneAnnotation(*groups[0]->annotations.annotations[0]);
        return;
    }
    if (logSigs.empty())
        notifier = logEnc;
    else
        sChooseNotifier(
            *this,
            sListUnsignedParts(*this, signatures.views, sCollectParts(*this, signatures.views)),
            signatures.firstEncrypted);
    sMarkPartialEncryption(*this);
}

void VYRMailAnnoSummary::SerializeNotifierAndLog(Serializer& out) const
{
    VYRMailSerializeAnnotationRef(notifier.get(), out);
    out.WriteBool(notifierFooter);
    out.WriteBool(notifierPartial);
    out.WriteSize(logSigs.size());
    for (const LogSig& logSig : logSigs) {
        VYRMailSerializeAnnotationRef(logSig.annotation.get(), out);
        out.WriteBool(logSig.disclaimer);
        out.WriteSize(logSig.unsignedParts.size());
        for (const LogSigUnsigned& part : logSig.unsignedParts) {
            out.WriteString(part.name);
            out.WriteVYRUInt32(part.type);
        }
    }
    VYRMailSerializeAnnotationRef(logEnc.get(), out);
    out.WriteBool(logPartiallySigned);
}

namespace {

/// A count read from stored bytes that the bytes left could hold, or kVYRError_BufferTooSmall.
size_t sReadCount(Deserializer& in, unsigned long left, uint64_t minimumEach)
{
    const unsigned long count = in.ReadSize();
    if (count * minimumEach > left)
        fail(kVYRError_BufferTooSmall, "a stored count exceeds the bytes left");
    return count;
}

} // namespace

VYRMailAnnoSummary::VYRMailAnnoSummary(const unsigned char* data, unsigned long length)
{
    require(data != nullptr, "DeserializeNotifierAndLog");
    Deserializer in(data, length);
    DeserializeNotifierAndLog(in);
}

void VYRMailAnnoSummary::DeserializeNotifierAndLog(Deserializer& in)
{
    notifier = VYRMailDeserializeAnnotationRef(in);
    notifierFooter = in.ReadBool();
    notifierPartial = in.ReadBool();
    const size_t count = sReadCount(in, in.Remaining(), kMinLogSigBytes);
    logSigs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        LogSig logSig;
        logSig.annotation = VYRMailDeserializeAnnotationRef(in);
        logSig.disclaimer = in.ReadBool();
        const size_t parts = sReadCount(in, in.Remaining(), kMinUnsignedBytes);
        logSig.unsignedParts.reserve(parts);
        for (size_t j = 0; j < parts; ++j) {
            LogSigUnsigned part;
            part.name = in.ReadString();
            part.type = in.ReadVYRUInt32();
            logSig.unsignedParts.push_back(std::move(part));
        }
        logSigs.push_back(std::move(logSig));
    }
    logEnc = VYRMailDeserializeAnnotationRef(in);
    logPartiallySigned = in.ReadBool();
}

const VYRMailAnnoSummary::LogSigUnsigned* VYRMailAnnoSummary::GetLogSigUnsigned(uint32_t i,
                                                                                uint32_t j) const
{
    if (i >= logSigs.size() || j >= logSigs[i].unsignedParts.size())
        return nullptr;
    return &logSigs[i].unsignedParts[j];
}

int32_t VYRMailSerializeAnnoSummaryNotifierLogData(const VYRMailAnnoSummary* summary,
                                                   unsigned char** data, unsigned long* length)
{
    return guarded(
        [&] {
            require(summary && data && length, "SerializeNotifierAndLog");
            Serializer out;
            summary->SerializeNotifierAndLog(out);
            out.Finish(*data, *length);
        },
        kVYRError_UnknownError);
}

int32_t VYRMailDeserializeAnnoSummaryNotifierLogData(const unsigned char* data,
                                                     unsigned long length, VYRMailAnnoSummary** out)
{
    return guarded(
        [&] {
            require(out != nullptr, "VYRMailDeserializeAnnoSummaryNotifierLogData");
            *out = nullptr;
            *out = std::make_unique<VYRMailAnnoSummary>(data, length).release();
        },
        kVYRError_UnknownError);
}

const VYRMailAnnotation* VYRMailPeekAnnoSummaryNotifierAnnotation(const VYRMailAnnoSummary* summary)
{
    return summary ? summary->notifier.get() : nullptr;
}

unsigned char VYRMailIsAnnoSummaryNotifierFooter(const VYRMailAnnoSummary* summary)
{
    return summary && summary->notifierFooter;
}

unsigned char VYRMailIsAnnoSummaryNotifierPartial(const VYRMailAnnoSummary* summary)
{
    return summary && summary->notifierPartial;
}

const VYRMailAnnotation* VYRMailPeekAnnoSummaryLogEnc(const VYRMailAnnoSummary* summary)
{
    return summary ? summary->logEnc.get() : nullptr;
}

unsigned char VYRMailIsAnnoSummaryLogPartiallySigned(const VYRMailAnnoSummary* summary)
{
    return summary && summary->logPartiallySigned;
}

uint32_t VYRMailGetAnnoSummaryLogSigCount(const VYRMailAnnoSummary* summary)
{
    return summary ? static_cast<uint32_t>(summary->logSigs.size()) : 0;
}

const VYRMailAnnotation* VYRMailPeekAnnoSummaryLogSigAnnotation(const VYRMailAnnoSummary* summary,
                                                                uint32_t index)
{
    if (!summary || index >= summary->logSigs.size())
        return nullptr;
    return summary->logSigs[index].annotation.get();
}

unsigned char VYRMailIsAnnoSummaryLogSigDisclaimer(const VYRMailAnnoSummary* summary,
                                                   uint32_t index)
{
    return summary && index < summary->logSigs.size() && summary->logSigs[index].disclaimer;
}

uint32_t VYRMailGetAnnoSummaryLogSigUnsignedCount(const VYRMailAnnoSummary* summary, uint32_t index)
{
    if (!summary || index >= summary->logSigs.size())
        return 0;
    return static_cast<uint32_t>(summary->logSigs[index].unsignedParts.size());
}

uint32_t VYRMailGetAnnoSummaryLogSigUnsignedType(const VYRMailAnnoSummary* summary, uint32_t index,
                                                 uint32_t part)
{
    const auto* found = summary ? summary->GetLogSigUnsigned(index, part) : nullptr;
    return found ? found->type : 0;
}

const char* VYRMailPeekAnnoSummaryLogSigUnsignedName(const VYRMailAnnoSummary* summary,
                                                     uint32_t index, uint32_t part)
{
    const auto* found = summary ? summary->GetLogSigUnsigned(index, part) : nullptr;
    return found ? found->name.c_str() : nullptr;
}
