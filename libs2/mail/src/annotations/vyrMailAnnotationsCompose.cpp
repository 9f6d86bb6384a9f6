// Composing the notice of a uniform run: its group's header lines, the names of the group's parts
// that are not shown, its signer lines, and for the last run of a set the notices of a few other
// groups with a count of the parts of the rest, so that a notice stays small however many groups
// and sets a message holds.

#include "annotations/vyrMailAnnotationsSummary.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace VYRMail {

namespace {

constexpr size_t kMaxCarriedGroups = 4;
constexpr size_t kMaxNamedParts = 16;
constexpr size_t kReadOfAName = 512;

NoticeFlags sFlagsOf(const AnnoSummaryGroup& group)
{
    NoticeFlags flags;
    for (const auto& annotation : group.annotations.annotations) {
        const uint8_t status = signatureStatusFlags(annotation.get());
        if ((status & kSignatureStatus_GroupMask) == kSignatureStatus_Bad ||
            (status & kSignatureStatus_WarningMask) != 0)
            flags.badOrWarning = true;
        if (annotation->sigSkipped)
            flags.skipped = true;
    }
    flags.unprotected = group.annotations.annotations.empty();
    return flags;
}

void sRaise(NoticeFlags& flags, const NoticeFlags& by)
{
    flags.badOrWarning = flags.badOrWarning || by.badOrWarning;
    flags.skipped = flags.skipped || by.skipped;
    flags.unprotected = flags.unprotected || by.unprotected;
}

/// The parts a notice names: the first few, and how many there are in all.
struct Names {
    std::vector<VYRMailPart*> first;
    size_t count = 0;
};

/// What a set shows, seen from the groups beside the run's own: for each group, how many of the
/// parts it may name the set shows, and whether the set shows a run of it.
class SetView {
public:
    SetView(const AnnoVisibleSet& set, const AnnoNoticeIndex& index, size_t own) : index_(index)
    {
        hidesNothing_.insert(own);
        for (const auto& run : set.runs) {
            if (const auto found = index.positions.find(run->group);
                run->visible && found != index.positions.end())
                hidesNothing_.insert(found->second);
            for (const auto& section : run->sections)
                shownParts_.insert(section.part);
        }
        for (const VYRMailPart* part : shownParts_) {
            if (const auto found = index.namedBy.find(part); found != index.namedBy.end()) {
                for (const size_t position : found->second)
                    ++shownNameable_[position];
            }
        }
    }

    /// How many parts of the group at `position` a notice in this set names; 0 when none.
    size_t unshown(size_t position) const
    {
        if (hidesNothing_.contains(position))
            return 0;
        const auto shown = shownNameable_.find(position);
        return index_.groups[position].nameable.size() -
               (shown == shownNameable_.end() ? 0 : shown->second);
    }

    /// The first parts of that group that this set does not show, in order.
    std::vector<VYRMailPart*> firstUnshown(size_t position) const
    {
        std::vector<VYRMailPart*> first;
        for (const auto& [part, visible] : index_.groups[position].nameable) {
            if (first.size() == kMaxNamedParts)
                break;
            if (!visible || !shownParts_.contains(part))
                first.push_back(part);
        }
        return first;
    }

    /// What the groups from `position` on add to a notice of this set: the groups that this
    /// view leaves out of the index's tally are the ones it touches.
    AnnoNoticeIndex::Tally tallyFrom(size_t position) const
    {
        AnnoNoticeIndex::Tally tally = index_.tallies[position];
        std::unordered_set<size_t> touched(hidesNothing_.begin(), hidesNothing_.end());
        for (const auto& [shown, count] : shownNameable_)
            touched.insert(shown);
        for (const size_t group : touched) {
            const auto& entry = index_.groups[group];
            if (group < position || entry.nameable.empty())
                continue;
            const size_t named = unshown(group);
            tally.parts -= entry.nameable.size() - named;
            if (named == 0)
                tally.remove(entry.flags);
        }
        return tally;
    }

private:
    const AnnoNoticeIndex& index_;
    std::unordered_set<size_t> hidesNothing_;
    std::unordered_set<const VYRMailPart*> shownParts_;
    std::unordered_map<size_t, size_t> shownNameable_;
};

/// One group's notice: its header lines, its names and its signer lines.
void sCompose(VYRContext* context, const AnnoNoticeIndex::Group& entry,
              const VYRMailAnnoOptions& options, const Names& names, std::string& header,
              std::string& footer, NoticeFlags& flags)
{
    const auto& annotations = entry.group->annotations.annotations;
    for (const auto& annotation : annotations)
        header +=
            makeAnnotationText(context, annotation.get(), &options,
                               kVYRMailAnnotationSection_Header, nullptr, annotations.size() > 1);
    if (annotations.empty()) {
        const VYRMailAnnotation unprotected;
        header += makeAnnotationText(context, &unprotected, &options,
                                     kVYRMailAnnotationSection_Header, nullptr, false);
    }
    sRaise(flags, entry.flags);
    for (VYRMailPart* part : names.first) {
        AnnotationSectionKind kind = kVYRMailAnnotationSection_Body;
        // A name line shows a few hundred bytes of a name: more is not read.
        const std::string name = annotationNameForPart(part, kind, kReadOfAName);
        footer += makeAnnotationText(context, nullptr, &options, kind, name.c_str(), false);
    }
    if (names.count > names.first.size())
        footer += "* and " + std::to_string(names.count - names.first.size()) + " more parts\r\n";
    for (const auto& annotation : annotations)
        footer += makeAnnotationText(context, annotation.get(), &options,
                                     kVYRMailAnnotationSection_Signer, nullptr, false);
}

} // namespace

void AnnoNoticeIndex::Tally::add(const NoticeFlags& flags)
{
    badOrWarning += flags.badOrWarning;
    skipped += flags.skipped;
    unprotected += flags.unprotected;
}

void AnnoNoticeIndex::Tally::remove(const NoticeFlags& flags)
{
    badOrWarning -= flags.badOrWarning;
    skipped -= flags.skipped;
    unprotected -= flags.unprotected;
}

void AnnoNoticeIndex::Fill(const VYRMailAnnoSummary& summary)
{
    *this = {};
    std::unordered_map<const VYRMailPart*, size_t> groupsOfPart;
    std::vector<const AnnoSummaryGroup*> ordered;
    for (const auto& group : summary.groups) {
        ordered.push_back(group.get());
        for (const auto& groupedPart : group->groupedParts)
            ++groupsOfPart[groupedPart.part];
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->index < b->index; });
    for (const AnnoSummaryGroup* group : ordered) {
        Group entry{group, {}, {}, sFlagsOf(*group)};
        for (const auto& groupedPart : group->groupedParts) {
            if (!groupedPart.visible) {
                entry.unshown.push_back(groupedPart.part);
                entry.nameable.push_back({groupedPart.part, false});
            } else if (!entry.flags.unprotected || groupsOfPart[groupedPart.part] == 1) {
                // A shown part that is unprotected only in places belongs to its other groups.
                entry.nameable.push_back({groupedPart.part, true});
                namedBy[groupedPart.part].push_back(groups.size());
            }
        }
        positions.emplace(group->index, groups.size());
        groups.push_back(std::move(entry));
    }
    tallies.assign(groups.size() + 1, Tally{});
    for (size_t position = groups.size(); position-- > 0;) {
        tallies[position] = tallies[position + 1];
        if (groups[position].nameable.empty())
            continue;
        tallies[position].parts += groups[position].nameable.size();
        tallies[position].add(groups[position].flags);
    }
}

const AnnoNoticeIndex::Group* AnnoNoticeIndex::find(unsigned long index) const
{
    const auto found = positions.find(index);
    return found == positions.end() ? nullptr : &groups[found->second];
}

bool AnnoUniformRun::BuildHeaderFooter(VYRContext* context, unsigned long groupIndex,
                                       const VYRMailAnnoOptions& options, bool listHiddenParts,
                                       bool carryOtherGroups, std::string& header,
                                       std::string& footer, NoticeFlags& flags) const
{
    const AnnoNoticeIndex::Group* entry = set->summary->noticeIndex.find(groupIndex);
    if (!entry)
        return false;
    Names names;
    if (listHiddenParts) {
        names.count = entry->unshown.size();
        names.first.assign(entry->unshown.begin(),
                           entry->unshown.begin() +
                               static_cast<ptrdiff_t>(std::min(names.count, kMaxNamedParts)));
    }
    sCompose(context, *entry, options, names, header, footer, flags);
    if (carryOtherGroups)
        CarryOtherGroups(context, groupIndex, options, footer, flags);
    return true;
}

void AnnoUniformRun::CarryOtherGroups(VYRContext* context, unsigned long groupIndex,
                                      const VYRMailAnnoOptions& options, std::string& footer,
                                      NoticeFlags& flags) const
{
    const AnnoNoticeIndex& index = set->summary->noticeIndex;
    const SetView view(*set, index, index.positions.at(groupIndex));
    size_t position = 0;
    for (size_t carried = 0; position < index.groups.size() && carried < kMaxCarriedGroups;
         ++position) {
        const size_t count = view.unshown(position);
        if (count == 0)
            continue;
        std::string nestedHeader, nestedFooter;
        sCompose(context, index.groups[position], options, {view.firstUnshown(position), count},
                 nestedHeader, nestedFooter, flags);
        footer.append("\r\n").append(nestedHeader).append(nestedFooter);
        flags.otherGroupsAdded = true;
        ++carried;
    }
    const AnnoNoticeIndex::Tally rest = view.tallyFrom(position);
    if (rest.parts == 0)
        return;
    flags.otherGroupsAdded = true;
    sRaise(flags, {rest.badOrWarning != 0, rest.skipped != 0, false, rest.unprotected != 0});
    footer += "\r\n* VYR Not listed: " + std::to_string(rest.parts) +
              " more parts protected otherwise\r\n";
}

} // namespace VYRMail
