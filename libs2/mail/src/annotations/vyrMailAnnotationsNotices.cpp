// Notice lines: the header line that says how a section was protected, the name lines of parts a
// notice also covers, and the signer lines. Every text from outside is made safe to show first.

#include "annotations/vyrMailAnnotationsBlanks.h"
#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/encodings.h>
#include <vyr/mail/unicode.h>
#include <vyr/sdk/keys.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>

namespace VYRMail {

namespace {

constexpr size_t kMaxTimeAnswerBytes = 97;
constexpr size_t kMaxShownNameBytes = 256;
/// How much more of a subject is decoded than is shown.
constexpr size_t kEncodedWordGrowth = 4;
constexpr size_t kTimeBufferSize = 100;
constexpr uint32_t kWeakCipherLow = 100;
constexpr uint32_t kWeakCipherHigh = 101;
constexpr int32_t kMD5HashAlgorithm = 1;

struct StatusText {
    const char* suffix; // in signer lines
    const char* text;   // in header lines
};

constexpr StatusText kStatusStrings[] = {
    {"", "Signed"},
    {" - Revoked", "Signed by a revoked key"},
    {" - Expired", "Signed by an expired key"},
    {" - Unverified", "Signed by an unverified key"},
    {"", "Signed by an unmatched address"},
    {"", "Signed by an unknown key"},
};

} // namespace

bool drawnAsBlankOrNothing(uint32_t code)
{
    const auto& table = blanks::kDrawnAsBlankOrNothing;
    const auto* after =
        std::upper_bound(std::begin(table), std::end(table), code,
                         [](uint32_t c, const blanks::Range& r) { return c < r.first; });
    return after != std::begin(table) && code <= (after - 1)->last;
}

Utf8Character utf8CharacterAt(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80)
        return {1, lead};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length)
        return {};
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return {};
        code = code << 6 | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < lowest || code > 0x10FFFF || surrogate)
        return {};
    return {length, code};
}

namespace {

struct CodeRange {
    uint32_t first, last;
};

bool sInRanges(uint32_t code, std::span<const CodeRange> ranges)
{
    return std::ranges::any_of(
        ranges, [&](const CodeRange& range) { return code >= range.first && code <= range.last; });
}

/// Characters that end a line or turn the text around when shown: the control characters, the
/// line and paragraph separators and the marks, embeddings, overrides and isolates of
/// bidirectional text.
bool sIsBlanked(uint32_t code)
{
    constexpr CodeRange kBlanked[] = {
        {0x00, 0x1F},     {0x7F, 0x9F},     {0x061C, 0x061C},
        {0x200E, 0x200F}, {0x2028, 0x202E}, {0x2066, 0x2069},
    };
    return sInRanges(code, kBlanked);
}

/// A status pair and the bad-signature prefix for an annotation's status byte.
struct Status {
    StatusText text{"", ""};
    const char* badPrefix = "";
};

Status sStatus(const VYRMailAnnotation* annotation)
{
    const uint8_t flags = signatureStatusFlags(annotation);
    const size_t warning = flags & kSignatureStatus_WarningMask;
    Status status;
    if (warning < std::size(kStatusStrings))
        status.text = kStatusStrings[warning];
    if ((flags & kSignatureStatus_GroupMask) == kSignatureStatus_Bad &&
        warning != kSignatureWarning_UnknownKey)
        status.badPrefix = "Bad Signature, ";
    return status;
}

/// Whether a shown text would read as one of the engine's notice lines after "* ": what a
/// reader sees of it starts, after anything drawn as blank or as nothing and any stars, with
/// "VYR".
bool sReadsAsNotice(std::string_view shown)
{
    constexpr std::string_view kNoticeMark = "VYR";
    std::string seen;
    while (!shown.empty() && seen.size() < kNoticeMark.size()) {
        const Utf8Character character = utf8CharacterAt(shown);
        const size_t length = character.length != 0 ? character.length : 1;
        const std::string_view bytes = shown.substr(0, length);
        shown.remove_prefix(length);
        if (character.length != 0 &&
            (drawnAsBlankOrNothing(character.code) || (seen.empty() && character.code == '*')))
            continue;
        seen += bytes;
    }
    return seen == kNoticeMark;
}

/// A name from outside as a name or signer line lists it: safe to show, cut between characters
/// after a few hundred bytes, so that a notice that repeats names stays small, and quoted when
/// it would read as a notice.
std::string sShownName(std::string_view text)
{
    std::string shown = shownText(text, kMaxShownNameBytes);
    constexpr size_t kWidestCharacter = 4;
    if (shownText(text, kMaxShownNameBytes + kWidestCharacter).size() > shown.size())
        shown += "...";
    if (sReadsAsNotice(shown))
        return '"' + shown + '"';
    return shown;
}

/// Asks the host for a text; the answer, or nothing when there is none. The host's error
/// is given back through `error`.
std::optional<std::string> sAsk(const VYRMailAnnoOptions* options, VYRMailAnnoTextRequest& request,
                                int32_t& error)
{
    error = kVYRError_NoErr;
    if (!options || !options->textCallback)
        return std::nullopt;
    error = callHost(options->textCallback, &request, options->textCallbackData);
    char* answer = request.kind == kVYRMailAnnoTextRequest_Time ? request.time.text
                                                                : request.skippedSignature.text;
    const VYR::Malloced<char> owned(answer);
    if (error != kVYRError_NoErr || !answer)
        return std::nullopt;
    return std::string(answer);
}

std::string sTimeText(VYRContext* context, const VYRMailAnnotation& annotation,
                      const VYRMailAnnoOptions* options)
{
    if (annotation.creationTime == 0)
        return {};
    VYRMailAnnoTextRequest request{};
    request.time = {kVYRMailAnnoTextRequest_Time, context, annotation.creationTime, nullptr};
    int32_t error = kVYRError_NoErr;
    if (auto answer = sAsk(options, request, error))
        return ": " + shownText(*answer, kMaxTimeAnswerBytes);
    const time_t stdTime = VYRGetStdTimeFromVYRTime(annotation.creationTime);
    struct tm local {};
    char buffer[kTimeBufferSize] = "";
    if (localtime_r(&stdTime, &local))
        std::strftime(buffer, sizeof buffer, ": %x at %X", &local);
    return buffer;
}

/// " (name)" for a user ID of the form "name <address>", else nothing.
std::string sSignerDisplayName(const VYRMailAnnotation& annotation)
{
    const std::string_view userID = annotation.sigUserIDName.get();
    const size_t cut = userID.find(" <");
    if (cut == std::string_view::npos)
        return {};
    return " (" + sShownName(userID.substr(0, cut)) + ")";
}

std::string sHeaderLines(VYRContext* context, const VYRMailAnnotation& annotation,
                         const VYRMailAnnoOptions* options, bool withSignerName)
{
    const char* format =
        annotation.encodingFormat == kVYRMailSecurityFormat_SMIME ? "- S/MIME " : "";
    const std::string signer = withSignerName && annotation.isSigned && annotation.sigUserIDName
                                   ? sSignerDisplayName(annotation)
                                   : std::string();
    const std::string time = sTimeText(context, annotation, options);
    const char* decrypted = annotation.encrypted ? ", Decrypted" : "";
    const Status status = sStatus(&annotation);

    std::string lines;
    if (annotation.sigSkipped)
        lines = std::string("* VYR Signature not checked") + decrypted + "\r\n";
    else if (annotation.isSigned)
        lines = std::string("* VYR ") + format + status.badPrefix + status.text.text + time +
                decrypted + signer + "\r\n";
    else if (annotation.encrypted)
        lines = std::string("* VYR ") + format + "Decrypted Message\r\n";
    else
        lines = "* VYR Unprotected\r\n";

    if (annotation.cipherAlgorithm == kWeakCipherLow ||
        annotation.cipherAlgorithm == kWeakCipherHigh)
        lines +=
            "* VYR Warning: The sender encrypted this message using weak S/MIME encryption\r\n";
    if (annotation.hashAlgorithm == kMD5HashAlgorithm)
        lines += "* VYR Warning: The sender signed this message using the weak MD5 algorithm\r\n";
    return lines;
}

/// The organisation named in an issuer: the value after the first "o=" or "O=", else the whole.
std::string_view sOrganisation(std::string_view issuer)
{
    for (size_t i = 0; i + 1 < issuer.size(); ++i) {
        if ((issuer[i] == 'o' || issuer[i] == 'O') && issuer[i + 1] == '=') {
            const std::string_view value = issuer.substr(i + 2);
            return value.substr(0, value.find(','));
        }
    }
    return issuer;
}

std::string sSignerLines(VYRContext* context, const VYRMailAnnotation& annotation,
                         const VYRMailAnnoOptions* options)
{
    if (!annotation.isSigned)
        return {};
    const char* userID = annotation.sigUserIDName.get();
    const std::string signer = sShownName(userID ? userID : "");
    const Status status = sStatus(&annotation);

    if (annotation.sigSkipped) {
        VYRMailAnnoTextRequest request{};
        request.skippedSignature = {kVYRMailAnnoTextRequest_SkippedSignature, context, nullptr};
        int32_t error = kVYRError_NoErr;
        const auto answer = sAsk(options, request, error);
        check(error, "the host gave no text for a skipped signature");
        return "* " + (answer ? shownText(*answer) : "Check signature via Menu -> VYR Verify") +
               "\r\n";
    }
    if (annotation.issuer) {
        // The signer's line always stands above the issuer line, so that the signed run has a
        // visible end whatever the issuer holds.
        const std::string organisation = sShownName(sOrganisation(annotation.issuer.get()));
        std::string lines = "* " + signer + "\r\n";
        if (!organisation.empty())
            lines += "* Issuer: " + organisation;
        return lines + status.text.suffix + "\r\n";
    }
    const char* keyID = annotation.qualifiedKeyIDString[0] ? annotation.qualifiedKeyIDString
                                                           : annotation.keyIDString;
    const char* partitioned =
        annotation.encodingFormat == kVYRMailSecurityFormat_Partitioned ? "(L)" : "";
    return "* " + signer + "\r\n* " + shownText(keyID) + status.text.suffix + partitioned + "\r\n";
}

} // namespace

std::string shownText(std::string_view text, size_t limit)
{
    std::string shown;
    shown.reserve(std::min(text.size(), limit));
    while (!text.empty()) {
        const Utf8Character character = utf8CharacterAt(text);
        const size_t length = character.length != 0 ? character.length : 1;
        if (shown.size() + length > limit)
            break;
        if (character.length == 0)
            shown += '?';
        else if (sIsBlanked(character.code))
            shown += ' ';
        else
            shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}

namespace {

std::string sLines(VYRContext* context, const VYRMailAnnotation* annotation,
                   const VYRMailAnnoOptions* options, AnnotationSectionKind kind, const char* name,
                   bool withSignerName)
{
    switch (kind) {
    case kVYRMailAnnotationSection_Header:
        require(annotation != nullptr, "a header line needs an annotation");
        return sHeaderLines(context, *annotation, options, withSignerName);
    case kVYRMailAnnotationSection_Attachment:
    case kVYRMailAnnotationSection_Body:
    case kVYRMailAnnotationSection_Message:
        return "* " + sShownName(name ? name : "") + "\r\n";
    case kVYRMailAnnotationSection_Signer:
        require(annotation != nullptr, "signer lines need an annotation");
        return sSignerLines(context, *annotation, options);
    default:
        return {};
    }
}

} // namespace

std::string makeAnnotationText(VYRContext* context, const VYRMailAnnotation* annotation,
                               const VYRMailAnnoOptions* options, AnnotationSectionKind kind,
                               const char* name, bool withSignerName)
{
    const JournalNode node =
        JournalNode::add("sMakeAnnotationText").integer("section", kind).text("name", name);
    std::string lines = sLines(context, annotation, options, kind, name, withSignerName);
    node.content(lines.c_str());
    return lines;
}

std::string annotationNameForPart(VYRMailPart* part, AnnotationSectionKind& kind, size_t limit)
{
    if (part->kind == kVYRMailPartKind_RFC822Message) {
        kind = kVYRMailAnnotationSection_Message;
        const char* subject = VYRMailPeekHeaderValue(
            part->embedded ? part->embedded->headers.get() : nullptr, "Subject");
        // Of a long subject only the start is decoded: encoded words take more bytes than the
        // text they hold, so that start still fills the `limit` bytes shown.
        const std::string start =
            subject ? std::string(subject, strnlen(subject, limit == std::string::npos
                                                                ? std::string::npos
                                                                : limit * kEncodedWordGrowth))
                    : std::string();
        char* decoded = nullptr;
        std::string shown;
        if (subject && VYRMailRFC2047Decode(start.c_str(), &decoded) == kVYRError_NoErr && decoded)
            shown = shownText(decoded, limit);
        std::free(decoded);
        return '"' + (shown.empty() ? std::string("Message") : shown) + '"';
    }
    if (part->attachment) {
        kind = kVYRMailAnnotationSection_Attachment;
        return shownText(part->fileName ? *part->fileName : std::string("Attachment"), limit);
    }
    if (part->kind == kVYRMailPartKind_Leaf) {
        kind = kVYRMailAnnotationSection_Body;
        return (part->type.empty() ? "?" : part->type) + "/" +
               (part->subtype.empty() ? "?" : part->subtype) + " body";
    }
    kind = kVYRMailAnnotationSection_Other;
    return {};
}

} // namespace VYRMail
