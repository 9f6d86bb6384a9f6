// The annotation summary: groups of sections that share one protection, the visible sets and
// uniform runs that notices are written for, the notifier and the log, and the notice lines.

#pragma once

#include "annotations/vyrMailAnnotations.h"
#include "support/vyrIOVec.h"

#include <vyr/mail/notices.h>
#include <vyr/mail/options.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace VYRMail {

/// The bits of an options mode that hold the annotation type.
inline constexpr uint32_t kAnnotationTypeMask = 7;

/// The annotations that protect a section, innermost first: its own list, then the lists of the
/// multiparts and embedded messages that hold it, parent by parent up to the top part.
using AnnoChain = std::vector<const VYRMailAnnotation*>;

/// The chain of a list that starts at `start` and goes on with the lists of `start`'s ancestors.
AnnoChain annoChain(const VYRMailAnnoList* own, const VYRMailPart* start);

/// Whether a group's canonical list stands for a chain.
bool annoListEquals(const VYRMailAnnoList& list, const AnnoChain& chain, bool fold);

/// A key that a group list and every chain it equals share: the signers' key IDs in order, runs
/// of one key counted once, and the encryption seen. Groups are indexed by it.
std::string annoGroupKey(const std::vector<const VYRMailAnnotation*>& annotations);

/// Fills an empty list as the canonical list of a chain: one clone per signature (equal
/// neighbours folded when asked) and the encryption on the only entry or on an entry of its own.
void annoListPopulate(VYRMailAnnoList& list, const AnnoChain& chain, bool fold);

/// One section of a leaf part (section 0 for an embedded message grouped whole).
struct AnnoSectionID {
    VYRMailPart* part = nullptr;
    unsigned long section = 0;

    /// Whether the section is a leaf section of white space only; throws the test's failure.
    bool IsWhitespace() const;
};

/// One part in one group, with the indexes of its sections there.
struct AnnoGroupedPart {
    AnnoGroupedPart(VYRMailPart* part, bool visible, bool whitespace, unsigned long first)
        : part(part), visible(visible), whitespace(whitespace), sections{first}
    {}

    void AddLeaf(bool isWhitespace, unsigned long index)
    {
        whitespace = whitespace && isWhitespace;
        sections.push_back(index);
    }

    VYRMailPart* part;
    bool visible;
    bool whitespace;
    std::vector<unsigned long> sections;
};

/// Sections whose protection is the same.
struct AnnoSummaryGroup {
    /// Adds a section to the grouped part of its part, or a new grouped part.
    void AddPart(const AnnoSectionID& section, bool visible);

    VYRMailAnnoList annotations;
    std::vector<AnnoGroupedPart> groupedParts;
    uint32_t attachments = 0;
    uint32_t index = 0;
    bool whitespace = true;
    std::unordered_map<const VYRMailPart*, size_t> partIndex; // into groupedParts
};

class AnnoVisibleSet;

/// The part the writers of one summary work on, and how many sections they have inserted into
/// each part so far: a section index recorded before is shifted by that count.
class AnnoActivePartInfo {
public:
    AnnoActivePartInfo(VYRContext* context,
                       std::unordered_map<VYRMailPart*, unsigned long>& inserted)
        : context(context), inserted_(inserted)
    {}
    ~AnnoActivePartInfo() { DoneUsing(); }

    AnnoActivePartInfo(const AnnoActivePartInfo&) = delete;
    AnnoActivePartInfo& operator=(const AnnoActivePartInfo&) = delete;

    /// Where to write for a section: its part, made the active part (decoded, labelled 8bit and
    /// in a charset that ASCII can be spliced into), and its index now.
    AnnoSectionID Lookup(const AnnoSectionID& section);
    void DoneUsing();
    void Inserted() { ++inserted_[part]; }

    VYRContext* context;
    VYRMailPart* part = nullptr;

private:
    std::unordered_map<VYRMailPart*, unsigned long>& inserted_;
};

/// The flags a notice composition raises; they are only ever set.
struct NoticeFlags {
    bool badOrWarning = false;
    bool skipped = false;
    bool otherGroupsAdded = false;
    bool unprotected = false;
};

/// What composing notices looks up, filled once before the notices of a summary are written, so
/// that a notice costs what it writes and not what the message holds.
struct AnnoNoticeIndex {
    struct Nameable {
        VYRMailPart* part;
        bool visible;
    };
    struct Group {
        const AnnoSummaryGroup* group = nullptr;
        std::vector<VYRMailPart*> unshown; // parts that no set shows, in order
        std::vector<Nameable> nameable;    // parts that a notice of another set may name
        NoticeFlags flags;                 // what its header lines stand for
    };
    /// What a run of groups adds to a notice: the parts they may name, and how many of the
    /// groups that name any raise each flag.
    struct Tally {
        void add(const NoticeFlags& flags);
        void remove(const NoticeFlags& flags);

        size_t parts = 0;
        size_t badOrWarning = 0;
        size_t skipped = 0;
        size_t unprotected = 0;
    };

    void Fill(const VYRMailAnnoSummary& summary);
    /// The group of an index, or null.
    const Group* find(unsigned long index) const;

    std::vector<Group> groups; // in the order of their indexes
    std::unordered_map<unsigned long, size_t> positions;
    /// For a visible part that groups may name: the positions of those groups.
    std::unordered_map<const VYRMailPart*, std::vector<size_t>> namedBy;
    std::vector<Tally> tallies; // of the groups from each position on, and none at the end
};

/// The colour of a run's notice in HTML.
enum AnnoColor : uint32_t {
    kVYRMailAnnoColor_Good = 0,
    kVYRMailAnnoColor_NotChecked = 1,
    kVYRMailAnnoColor_Bad = 2,
};

/// Consecutive sections of one group within a visible set.
struct AnnoUniformRun {
    void AddSection(const AnnoSectionID& section);

    /// Composes the header and footer of the notice for group `group`; false for a group that
    /// the summary does not hold.
    bool BuildHeaderFooter(VYRContext* context, unsigned long group,
                           const VYRMailAnnoOptions& options, bool listHiddenParts,
                           bool carryOtherGroups, std::string& header, std::string& footer,
                           NoticeFlags& flags) const;
    /// Appends to a footer the notices of the groups other than `group` that have parts the
    /// run's set does not show: a few in full, and how many parts the others hold.
    void CarryOtherGroups(VYRContext* context, unsigned long group,
                          const VYRMailAnnoOptions& options, std::string& footer,
                          NoticeFlags& flags) const;
    void Apply(AnnoActivePartInfo& active, const VYRMailAnnoOptions& options,
               VYRMailContentType type, bool gather);
    void ApplyToType(AnnoActivePartInfo& active, VYRMailContentType type, std::string header,
                     std::string footer, bool badOrWarning, bool skipped);
    void ApplyPlain(AnnoActivePartInfo& active, const std::string& header,
                    const std::string& footer, bool enriched);
    void ApplyRTF(AnnoActivePartInfo& active, std::string header, std::string footer);
    void ApplyHTML(AnnoActivePartInfo& active, const std::string& header, const std::string& footer,
                   AnnoColor color);

    std::vector<AnnoSectionID> sections;
    AnnoVisibleSet* set = nullptr;
    unsigned long group = 0;
    bool allWhitespace = true;
    bool visible = false;
    bool carriesOtherGroups = false;
    bool closed = false;
};

/// Sections of one inline text kind that are read one after the other.
class AnnoVisibleSet {
public:
    AnnoVisibleSet(VYRMailAnnoSummary* summary, VYRMailContentType type)
        : contentType(type), summary(summary)
    {}

    bool IsCompatibleWithSection(const AnnoSectionID& section) const;
    void FindUniformRunForSection(const AnnoSectionID& section, unsigned long group);
    void CloseVisibleRun()
    {
        if (!runs.empty())
            runs.back()->closed = true;
    }
    /// Gathers one run's notice into the set's text.
    void AccumulateText(std::string& header, std::string& footer, const NoticeFlags& flags);
    /// Writes the notices of the set's runs.
    void Apply(VYRContext* context, const VYRMailAnnoOptions& options,
               std::unordered_map<VYRMailPart*, unsigned long>& inserted);

    VYRMailContentType contentType;
    std::vector<std::shared_ptr<AnnoUniformRun>> runs;
    bool misleading = false;
    VYRMailAnnoSummary* summary;
    std::string text; // the notices gathered for the whole set
    NoticeFlags gathered;
};

/// Makes a UTF-8 notice text HTML in a part's charset (null: numeric references).
std::string htmlifyNotice(const std::string& text, const char* charset);

/// Escapes text as text/enriched: '<' doubled, each CR a paragraph break.
std::string escapeTextEnriched(std::string_view text);

/// The line breaks to append to a body so that a footer after it starts after a blank line.
std::string_view gapAfterBody(const VYRMailPart* part, std::string_view body, bool enriched);

/// Rewrites one HTML section with a header and a footer inside its body, the body optionally
/// framed by a bordered box.
void applyHeaderFooterToHTMLSection(VYRMailPart* part, AnnoColor color, size_t index,
                                    const std::string* header, const std::string* footer,
                                    bool boxed, const char* charset, bool top, bool bottom);

/// The kinds of notice line that makeAnnotationText builds.
enum AnnotationSectionKind : uint32_t {
    kVYRMailAnnotationSection_Other = 0,
    kVYRMailAnnotationSection_Header = 1,
    kVYRMailAnnotationSection_Attachment = 2,
    kVYRMailAnnotationSection_Body = 3,
    kVYRMailAnnotationSection_Message = 4,
    kVYRMailAnnotationSection_Signer = 5,
};

/// The notice lines of one kind for one annotation (required for the header and signer kinds),
/// each ending in CR LF. `name` is the name of a name line. Throws the text callback's error for
/// a skipped signature, kVYRError_OutOfMemory.
std::string makeAnnotationText(VYRContext* context, const VYRMailAnnotation* annotation,
                               const VYRMailAnnoOptions* options, AnnotationSectionKind kind,
                               const char* name, bool withSignerName);

/// The name of a part for a name line, valid UTF-8 without control bytes, and its kind.
/// As much of the name as `limit` bytes hold, cut between characters, when a notice shows only
/// the start of it.
std::string annotationNameForPart(VYRMailPart* part, AnnotationSectionKind& kind,
                                  size_t limit = std::string::npos);

/// A text from outside shown in a notice: every byte that is not valid UTF-8 becomes '?', every
/// control byte a blank. At most `limit` bytes are kept, cut between characters.
std::string shownText(std::string_view text, size_t limit = std::string::npos);

/// The valid UTF-8 character at the start of a text that is not empty: its length (0 when there
/// is none) and its code point.
struct Utf8Character {
    size_t length = 0;
    uint32_t code = 0;
};
Utf8Character utf8CharacterAt(std::string_view text);

/// Whether a reader sees a character drawn as blank or as nothing.
bool drawnAsBlankOrNothing(uint32_t code);

} // namespace VYRMail

struct VYRMailAnnoSummary {
    /// One signature of the log and the parts it leaves out.
    struct LogSigUnsigned {
        std::string name;
        uint32_t type = 0; // 0 body text, 1 attachment, 2 embedded message
    };
    struct LogSig {
        VYRMailAnnotationRef annotation;
        bool disclaimer = false;
        std::vector<LogSigUnsigned> unsignedParts;
    };

    /// Groups the parts of an annotated message; throws the failure of a walk.
    VYRMailAnnoSummary(VYRMailMessage* message, const VYRMailAnnoOptions& options);
    /// A summary that holds only a notifier and log read from their stored form.
    VYRMailAnnoSummary(const unsigned char* data, unsigned long length);

    void GroupPart(VYRMailPart* part, bool inBody);
    uint32_t FindGroupForPart(const VYRMail::AnnoSectionID& section,
                              const VYRMail::AnnoChain& chain, bool visible);
    void FindVisibleSetForSection(const VYRMail::AnnoSectionID& section, VYRMailContentType type,
                                  unsigned long group);
    void SetFlags();
    void Simplify();
    void ComputeNotifierAndLog();
    void SerializeNotifierAndLog(VYRMail::Serializer& out) const;
    void DeserializeNotifierAndLog(VYRMail::Deserializer& in);

    const LogSigUnsigned* GetLogSigUnsigned(uint32_t i, uint32_t j) const;

    /// Writes all notices of the summary into the message.
    void Apply(VYRContext* context);
    void ApplyPreProcess(VYRContext* context, VYRMailPart*& newBody, VYRMailPart*& newMultipart,
                         VYRMailPart*& formerTop);
    void ApplyPostProcess(VYRMailPart* newBody, VYRMailPart* newMultipart, VYRMailPart* formerTop);
    void SetPartsToNull();

    VYRMailMessage* message = nullptr;
    VYRMailAnnoOptions options{};
    std::vector<std::shared_ptr<VYRMail::AnnoSummaryGroup>> groups;
    /// Positions in `groups` by group key, and there by the time of the first signature that a
    /// chain is compared by (none: -1): only groups within the time that tells two signatures
    /// apart can equal a chain.
    std::unordered_map<std::string, std::multimap<int64_t, size_t>> groupIndex;
    std::vector<std::shared_ptr<VYRMail::AnnoVisibleSet>> visibleSets;
    VYRMail::AnnoNoticeIndex noticeIndex;
    bool imperfect = false;
    bool misleading = false;
    uint32_t lastGroupIndex = 0;
    bool foldDuplicateSignatures = true;

    VYRMailAnnotationRef notifier;
    bool notifierFooter = false;
    bool notifierPartial = false;
    std::vector<LogSig> logSigs;
    VYRMailAnnotationRef logEnc;
    bool logPartiallySigned = false;
};
