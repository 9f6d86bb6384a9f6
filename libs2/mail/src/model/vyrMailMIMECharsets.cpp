// Charsets of the parts of a message: the charset an HTML body declares, converting the text of
// parts and messages into one charset, and repairing text that claims to be US-ASCII but holds
// 8-bit bytes.

#include "common/ascii.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMEOutput.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetASCII.h"

#include <vyr/mail/encodings.h>
#include <vyr/mail/html.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VYRMail {

// Reads the decoded body and lets VYRMailPeekHTMLCharsetTag find the charset in it. A body that
// can't be read gives no charset instead of an error, just like HTML without a charset or with an
// empty one.
std::optional<std::string> htmlBodyCharset(const VYRMailPart* part)
{
    std::string_view body;
    const int32_t result =
        guarded([&] { body = partBody(const_cast<VYRMailPart*>(part), kVYRMailPartData_Decoded); });
    if (result != kVYRError_NoErr)
        return std::nullopt;
    const char* value = nullptr;
    uint32_t length = 0;
    if (VYRMailPeekHTMLCharsetTag(body.data(), length32(body.size()), &value, &length) !=
            kVYRError_NoErr ||
        !value || length == 0)
        return std::nullopt;
    // Built from pointer and length, so the result stays valid apart from the body it was found
    // in.
    return std::string(value, length);
}

} // namespace VYRMail

namespace {

using VYR::ascii::iequals;
using VYR::ascii::istartsWith;
using namespace VYRMail;

// Tried from first to last, by sRunPasses for one part and by VYRMailConvertMessageCharset for a
// whole message. UTF-8 must stay last: it can hold text of the others, so entries after it would
// hardly be reached.
constexpr const char* kGuesses[] = {"US-ASCII",   "ISO-8859-1",  "ISO-8859-15",
                                    "ISO-8859-2", "ISO-2022-JP", "UTF-8"};
constexpr std::string_view kJISToASCII = "\x1B(B";
constexpr std::string_view kJISKanji = "\x1B$B";
constexpr char kEscape = '\x1B';
// The byte values to which Windows-1252 assigns no character.
constexpr std::string_view kWindows1252Holes = "\x81\x8D\x8F\x90\x9D";
// Length of "iso-2022-jp", used to cut a longer name of that family down to it.
constexpr size_t kISO2022JPNameLength = 11;
// Depth limit for one walk. An embedded message converted by sConvertMessage starts a walk of its
// own, with the full depth again.
constexpr int32_t kWalkDepth = 40;
constexpr VYRMailVisitMailMIMEPartsFlags kInlineTextLeaves =
    kVYRMailVisit_SkipAttachments | kVYRMailVisit_SkipRFC822Messages | kVYRMailVisit_SkipMultiparts;

std::string sOfficial(const std::optional<std::string>& charset)
{
    // A missing charset becomes an empty name, which sConvertSections takes to mean that the bytes
    // are left as they are.
    return charset ? codecs::officialCharsetName(*charset) : std::string();
}

// Compares names only and resolves no alias, so charsets read from a part go through sOfficial
// first.
bool sIsASCII(std::string_view charset)
{
    return iequals(charset, "US-ASCII");
}

/// Targets in which ASCII text is not the same bytes, whatever their name: it must be converted
/// too.
bool sWidensASCII(std::string_view target)
{
    // A target whose compatibility is unknown counts as ASCII compatible, so ASCII text is left
    // unconverted for it.
    return !isASCIICompatible(target).value_or(true);
}

// An escape byte counts as unclean too: ISO-2022-JP text stays below 0x80 throughout, yet its
// escape sequences show that it isn't plain ASCII.
bool sIsClean7Bit(std::string_view bytes)
{
    return std::ranges::none_of(
        bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == kEscape; });
}

bool sHas8Bit(std::string_view bytes)
{
    return std::ranges::any_of(bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Gives the HTML with its charset tag set to `charset`. If the tag can't be set the bytes come
// back unchanged; only lack of memory is an error.
std::string sWithHTMLCharset(std::string bytes, const std::string& charset)
{
    char* html = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!html)
        fail(kVYRError_OutOfMemory, "HTML not copied");
    std::memcpy(html, bytes.data(), bytes.size());
    html[bytes.size()] = '\0';
    uint32_t length = length32(bytes.size());
    const int32_t result = VYRMailSetHTMLCharsetTag(&html, &length, charset.c_str());
    // Takes ownership only after the call, because the call receives the address of `html` and may
    // leave a different buffer there.
    const VYR::Malloced<char> owner(html);
    if (result == kVYRError_OutOfMemory)
        fail(result, "HTML charset not set");
    return result == kVYRError_NoErr ? std::string(html, length) : bytes;
}

/// The last escape sequence of ISO-2022-JP text leaves it in ASCII mode.
bool sEndsInASCII(std::string_view bytes)
{
    const size_t last = bytes.rfind(kEscape);
    // Text without an escape sequence never left ASCII mode, so it counts as ending in it.
    return last == std::string_view::npos || bytes.substr(last).starts_with(kJISToASCII);
}

// The outcome of one attempt at a target. A section with no entry in `converted` keeps its bytes.
// The part is untouched until an attempt has succeeded for all its sections.
struct Pass {
    std::string target;
    std::vector<std::optional<std::string>> converted; // by section
};

/// Converts every section that needs it into the target; nothing is installed yet.
void sConvertSections(const VYRMailPart* part, Pass& pass)
{
    // Clears what an earlier attempt left, since those bytes are in a different target charset.
    pass.converted.assign(part->sections.size(), std::nullopt);
    const bool widens = sWidensASCII(pass.target);
    for (size_t index = part->sections.size(); index-- > 0;) {
        const auto& section = *part->sections[index];
        // A section's own charset wins; the part's applies only where the section has none.
        const std::string charset = sOfficial(section.charset ? section.charset : part->charset);
        const std::string bytes = section.data.joined();
        // US-ASCII to UTF-8 is skipped because the bytes are the same, but US-ASCII to a target
        // such as UTF-16 is converted, since there `widens` is true.
        const bool needed = !charset.empty() && !iequals(charset, pass.target) && !bytes.empty() &&
                            (!sIsASCII(charset) || widens);
        if (needed)
            pass.converted[index] = codecs::convert(charset, pass.target, bytes, false);
    }
}

// Repeats sConvertSections until one target suits all sections. The first attempt uses the target
// already in `pass`; after a failed conversion, and only when guessing, the next entry of kGuesses
// replaces it. A part in ISO-8859-2 with a section that doesn't fit goes on to US-ASCII, then
// ISO-8859-1, and so on.
void sRunPasses(const VYRMailPart* part, Pass& pass, bool guessing, bool& changed)
{
    size_t guess = 0;
    for (;;) {
        try {
            sConvertSections(part, pass);
            return;
        } catch (const VYRException& exception) {
            // UTF-8 ends the search even if it was the starting target, as no later guess could
            // hold more.
            const bool exhausted = guess >= std::size(kGuesses) || iequals(pass.target, "utf-8");
            if (exception.code() != kVYRError_CharsetConversionFailed || !guessing || exhausted)
                throw;
            pass.target = kGuesses[guess++];
            changed = true;
        }
    }
}

// Sections are read one after another as a single text, so the mode one section ends in carries
// into the next. This must run once the target is final and before the results are installed.
void sKeepJISModes(const VYRMailPart* part, Pass& pass)
{
    if (!iequals(pass.target, "ISO-2022-JP"))
        return;
    bool previousEndsInASCII = true;
    for (size_t index = 0; index < part->sections.size(); ++index) {
        auto& converted = pass.converted[index];
        const std::string bytes = converted ? *converted : part->sections[index]->data.joined();
        // If the section before ends in kanji mode, a converted "abc" would be read as kanji; with
        // the sequence in front it is read as ASCII. A section that starts with an escape sets its
        // own mode.
        if (converted && !previousEndsInASCII && !converted->starts_with(kEscape))
            converted->insert(0, kJISToASCII);
        previousEndsInASCII = sEndsInASCII(converted ? *converted : bytes);
    }
}

// Converts a text part, its sections and its charset header. A null `target` means guessing,
// starting from the part's own charset. The new bytes are worked out in full before the first
// section is replaced, so a failed conversion leaves the section data as decoded.
void sConvertPart(VYRContext* context, VYRMailPart* part, const char* target, bool& changed)
{
    changed = false;
    const bool guessing = !target;
    Pass pass{target ? std::string(target) : sOfficial(part->charset), {}};
    const bool partWasASCII = sIsASCII(sOfficial(part->charset));
    // Must come before the passes, which read the section data as text in its charset.
    check(VYRMailDecodeLeafPart(context, part));
    sRunPasses(part, pass, guessing, changed);
    sKeepJISModes(part, pass);

    const bool html = VYRMailIsPartTextHTML(part, nullptr);
    bool anyConverted = false;
    bool earlierClean = true;
    for (size_t index = 0; index < part->sections.size(); ++index) {
        auto& section = *part->sections[index];
        const bool wasASCII = section.charset ? sIsASCII(sOfficial(section.charset)) : partWasASCII;
        if (auto& converted = pass.converted[index]) {
            std::string bytes =
                html ? sWithHTMLCharset(std::move(*converted), pass.target) : std::move(*converted);
            section.data = RawText(Piece::copied(bytes));
            anyConverted = changed = true;
        } else if (html && wasASCII && !sIsASCII(pass.target)) {
            // The bytes are valid in the target as they are, but an HTML tag may still name the
            // old charset. Rewriting stops for good at the first such section that isn't clean:
            // with clean, unclean, clean, only the first is rewritten.
            const std::string bytes = section.data.joined();
            earlierClean = earlierClean && sIsClean7Bit(bytes);
            if (earlierClean) {
                section.data = RawText(Piece::copied(sWithHTMLCharset(bytes, pass.target)));
                changed = true;
            }
        }
        // Unconverted sections get the target too, so that a later conversion starts from the
        // right charset.
        section.charset = pass.target;
    }
    invalidatePartCache(part);

    // The header gets the short family name, so "iso-2022-jp-2" becomes "iso-2022-jp", while the
    // sections keep the full target name.
    std::string label = pass.target;
    if (istartsWith(label, "iso-2022-jp"))
        label.resize(kISO2022JPNameLength);
    const bool labelledOtherThanASCII = !part->sections.empty() && !sIsASCII(pass.target);
    bool clean = true;
    for (const auto& section : part->sections)
        clean = clean && sIsClean7Bit(section->data.joined());
    const bool differs = !iequals(sOfficial(part->charset), pass.target);
    // Converted bytes or a target other than US-ASCII call for a new label. Otherwise the label
    // changes only if it differs, and a part that was US-ASCII must also be clean.
    const bool relabel =
        anyConverted || labelledOtherThanASCII || (differs && (!partWasASCII || clean));
    // A part without a Content-Type header whose charset already is the target isn't given a
    // header just to say so.
    const bool hasHeader = VYRMailPeekHeader(part->headers.get(), "Content-Type", 0, nullptr);
    if (relabel && (differs || hasHeader))
        check(VYRMailSetPartCharsetHeader(context, part, label.c_str()));
}

/// Gives a text part and each of its sections a charset.
void sRelabel(VYRContext* context, VYRMailPart* part, const std::string& charset)
{
    check(VYRMailSetPartCharsetHeader(context, part, charset.c_str()));
    part->charset = charset;
    for (const auto& section : part->sections)
        section->charset = charset;
    invalidatePartCache(part);
}

/// Relabels text declared US-ASCII that holds 8-bit bytes: UTF-8 when it is, else `fallback`.
/// Gives the charset it chose, or nothing when the part needed no repair.
std::optional<std::string> sRepair(VYRContext* context, VYRMailPart* part,
                                   const std::optional<std::string>& fallback)
{
    // Without a fallback no repair is made, not even for text that is UTF-8.
    if (!fallback || !sIsASCII(sOfficial(part->charset)))
        return std::nullopt;
    const std::string body(partBody(part, kVYRMailPartData_Decoded));
    if (!sHas8Bit(body))
        return std::nullopt;
    // UTF-8 is tested first because other text rarely happens to be well formed UTF-8, whereas a
    // single-byte charset accepts nearly all bytes. C3 A9 gives UTF-8; a lone E9 gives the
    // fallback.
    const std::string charset = codecs::isUTF8(body) ? "UTF-8" : *fallback;
    sRelabel(context, part, charset);
    return charset;
}

struct Homogenize {
    VYRContext* context;
    VYRMailMessage* message;
    std::optional<std::string> main;
};

// Lets a lambda serve as the C callback of VYRMailVisitParts. Exceptions are turned into a code
// inside the callback, so none passes through the visiting function, and check() raises the result
// again here.
void sWalk(VYRMailPart* part, VYRMailVisitMailMIMEPartsFlags flags, auto&& visit)
{
    struct Visitor {
        decltype(visit)& function;
        static int32_t call(VYRMailPart* at, void* data)
        {
            return guarded([&] { static_cast<Visitor*>(data)->function(at); });
        }
    } visitor{visit};
    check(VYRMailVisitParts(part, flags, Visitor::call, &visitor, kWalkDepth));
}

bool sIsInlineText(const VYRMailPart* part)
{
    return !part->attachment && VYRMailIsPartText(part, nullptr, nullptr);
}

bool sDiffersFrom(const VYRMailPart* part, const std::string& charset)
{
    if (!iequals(sOfficial(part->charset), charset))
        return true;
    // Sections without a charset follow the part's, which has just been compared.
    return std::ranges::any_of(part->sections, [&](const auto& section) {
        return section->charset && !iequals(sOfficial(section->charset), charset);
    });
}

// Decodes the Subject and encodes it again in the target. A missing or empty Subject is left
// alone.
void sConvertSubject(VYRContext* context, VYRMailMessage* message, const std::string& target,
                     bool& changed)
{
    const char* value = VYRMailPeekHeaderValue(message->headers.get(), "Subject");
    if (!value || !*value)
        return;
    std::string subject = value;
    // A Subject with bare kanji escapes is first wrapped in encoded words, so that the charset
    // lookup and decoding below can handle it. It is then rewritten even if the target is
    // ISO-2022-JP, because the header still holds the raw form.
    const bool rawJIS = subject.find(kJISKanji) != std::string::npos;
    if (rawJIS)
        subject = codecs::encodeWords(subject, "iso-2022-jp");
    char* first = nullptr;
    unsigned char mixed = 0;
    check(VYRMailRFC2047GetCharset(subject.c_str(), &first, &mixed));
    const VYR::Malloced<char> owner(first);
    if (!first || (iequals(first, target) && !mixed && !rawJIS))
        return;
    const std::string text = codecs::decodeWords(subject);
    const std::string encoded = codecs::encodeWords(text, target.c_str());
    check(VYRMailSetHeaderValue(context, message->headers.get(), "Subject", encoded.c_str(), 0));
    changed = true;
}

/// Runs a conversion in a journal scope that names its target and, should it fail, the code.
void sInJournalScope(const char* label, const char* target, auto&& work)
{
    const VYRDBG_JournalNode scope(label);
    scope.text("target", target);
    try {
        work();
    } catch (const VYRException& exception) {
        scope.integer("vyr-err", exception.code());
        throw;
    }
}

// Declared ahead because it and sConvertMessageParts call each other: an embedded message is
// converted like the outer one, in a journal scope of its own.
void sConvertMessage(VYRContext* context, VYRMailMessage* message, const std::string& target,
                     VYRMailVisitMailMIMEPartsFlags flags, bool& changed);

// Converts the text parts the flags let through, then the Subject. Parts are changed one by one,
// so after a failure the earlier ones stay converted.
void sConvertMessageParts(VYRContext* context, VYRMailMessage* message, const std::string& target,
                          VYRMailVisitMailMIMEPartsFlags flags, bool& changed)
{
    sWalk(message->topPart.get(), flags, [&](VYRMailPart* part) {
        bool partChanged = false;
        if (part->kind == kVYRMailPartKind_RFC822Message) {
            if (part->embedded)
                sConvertMessage(context, part->embedded.get(), target, flags, partChanged);
        } else if (VYRMailIsPartText(part, nullptr, nullptr)) {
            sConvertPart(context, part, target.c_str(), partChanged);
        }
        changed = changed || partChanged;
    });
    sConvertSubject(context, message, target, changed);
}

void sConvertMessage(VYRContext* context, VYRMailMessage* message, const std::string& target,
                     VYRMailVisitMailMIMEPartsFlags flags, bool& changed)
{
    sInJournalScope("VYRMailConvertMessageCharset", target.c_str(),
                    [&] { sConvertMessageParts(context, message, target, flags, changed); });
}

// Brings inline plain, HTML and enriched text to `main`, encodes attachment names in it, and
// finishes with the Subject.
void sUnify(Homogenize& job, const std::string& main)
{
    VYRMailPart* top = job.message->topPart.get();
    sWalk(top, 0, [&](VYRMailPart* part) {
        const bool text = VYRMailIsPartTextPlain(part, nullptr) ||
                          VYRMailIsPartTextHTML(part, nullptr) ||
                          VYRMailIsPartTextEnriched(part, nullptr);
        if (text && !part->attachment && sDiffersFrom(part, main)) {
            bool changed = false;
            sConvertPart(job.context, part, main.c_str(), changed);
        }
        const bool named =
            part->attachment && part->fileName &&
            VYRMailPeekHeader(part->headers.get(), "Content-Disposition", 0, nullptr);
        if (named && !options::preservePartNames()) {
            // Copied because the call sets the very file name this string is read from.
            const std::string name = *part->fileName;
            check(VYRMailSetPartFileName(job.context, part, name.c_str(), main.c_str(), 0));
        }
    });
    bool changed = false;
    // The texts were converted above; this call is here for the Subject.
    sConvertMessage(job.context, job.message, main, kVYRMailVisit_MatchNone, changed);
}

// Works in three steps: repair wrong US-ASCII labels, choose one charset from the labels, convert
// to it. Repair has to come first, or the choice would rest on wrong labels.
void sHomogenize(Homogenize& job)
{
    VYRMailPart* top = job.message->topPart.get();
    if (!top)
        return;
    const VYRDBG_JournalNode scope("VYRMailHomogenizeMessageCharsets");
    const auto fallback = options::defaultCharset();
    sWalk(top, kInlineTextLeaves, [&](VYRMailPart* part) {
        if (VYRMailIsPartTextPlain(part, nullptr))
            sRepair(job.context, part, fallback);
    });
    sWalk(top, 0, [&](VYRMailPart* part) {
        if (!sIsInlineText(part))
            return;
        const auto take = [&](const std::optional<std::string>& charset) {
            // The last charset named wins, but once UTF-8 is chosen it stays. ISO-8859-1 then
            // ISO-8859-2 gives ISO-8859-2; UTF-8 then ISO-8859-1 gives UTF-8.
            if (charset && !charset->empty() && !(job.main && iequals(*job.main, "utf-8")))
                job.main = charset;
        };
        take(part->charset);
        for (const auto& section : part->sections)
            take(section->charset);
    });
    if (!job.main)
        return;
    JournalNode::current().text("preferred", job.main->c_str());
    try {
        sUnify(job, *job.main);
    } catch (const VYRException& exception) {
        if (exception.code() != kVYRError_CharsetConversionFailed || iequals(*job.main, "utf-8"))
            throw;
        JournalNode::current().mark("Fallback to utf-8");
        job.main = "UTF-8";
        // Starts over on the whole message. Parts the first run converted carry its charset on
        // their sections, so they are converted again from there.
        sUnify(job, *job.main);
    }
    JournalNode::current().text("final", job.main->c_str());
}

} // namespace

// With a null `target` the charset is guessed. A part that isn't text is no error and stays
// unchanged. `changed` is set to 0 first and gets the result only on success.
int32_t VYRMailConvertPartCharset(VYRContext* context, VYRMailPart* part, const char* target,
                                  unsigned char* changed)
{
    return guarded([&] {
        require(part && changed);
        *changed = 0;
        const VYRDBG_JournalNode scope("VYRMailConvertPartCharset");
        if (!VYRMailIsPartText(part, nullptr, nullptr))
            return;
        const auto targetCopy = target ? std::optional<std::string>(target) : std::nullopt;
        bool result = false;
        sConvertPart(context, part, targetCopy ? targetCopy->c_str() : nullptr, result);
        *changed = result;
    });
}

// With a null `target` the guesses are tried on the whole message, so its parts end up sharing one
// charset, unlike guessing part by part.
int32_t VYRMailConvertMessageCharset(VYRContext* context, VYRMailMessage* message,
                                     const char* target, unsigned char* changed,
                                     VYRMailVisitMailMIMEPartsFlags flags)
{
    return guarded([&] {
        require(message && changed);
        *changed = 0;
        bool result = false;
        if (target) {
            sConvertMessage(context, message, target, flags, result);
        } else {
            sInJournalScope("VYRMailConvertMessageCharset", "best", [&] {
                for (size_t guess = 0;; ++guess) {
                    // The code is caught here so that a failed conversion can lead to the next
                    // guess. `result` isn't reset between guesses, as parts converted by a failed
                    // one stay that way.
                    const int32_t code = guarded(
                        [&] { sConvertMessage(context, message, kGuesses[guess], flags, result); });
                    // Success, a different error or the last guess ends the loop, which also keeps
                    // the index inside kGuesses. check() then reports the code.
                    if (code != kVYRError_CharsetConversionFailed ||
                        guess + 1 == std::size(kGuesses)) {
                        check(code);
                        break;
                    }
                }
            });
        }
        *changed = result;
    });
}

int32_t VYRMailHomogenizeMessageCharsets(VYRContext* context, VYRMailMessage* message)
{
    return guarded([&] {
        require(message);
        Homogenize job{context, message, std::nullopt};
        sHomogenize(job);
    });
}

// Repairs text labelled US-ASCII that holds 8-bit bytes. Text found to be UTF-8 needs only the new
// label from sRepair; the rest becomes Windows-1252 and loses the bytes that charset doesn't
// define.
int32_t VYRMailFixPartCharsetAssumeWindows1252(VYRContext* context, VYRMailPart* part)
{
    return guarded([&] {
        require(context && part && VYRMailIsPartText(part, nullptr, nullptr), "not a text part");
        const auto repaired = sRepair(context, part, std::string("WINDOWS-1252"));
        if (!repaired || iequals(*repaired, "UTF-8"))
            return;
        check(VYRMailDecodeLeafPart(context, part));
        for (const auto& section : part->sections) {
            std::string bytes = section->data.joined();
            // The bytes 93 81 94 become 93 3F 94: the quotation marks stay, and the undefined byte
            // turns into a question mark.
            std::ranges::replace_if(
                bytes, [](char c) { return kWindows1252Holes.find(c) != std::string_view::npos; },
                '?');
            section->data = RawText(Piece::copied(bytes));
            section->charset = "WINDOWS-1252";
        }
        // Needed again although sRelabel has already done it, because the section bytes changed
        // after that.
        invalidatePartCache(part);
    });
}
