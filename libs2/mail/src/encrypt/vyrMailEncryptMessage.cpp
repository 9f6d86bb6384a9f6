// Encrypting and signing a whole message: what there is to do, the layout of its format, the
// engine's stamps and the clean-up that every call ends with.

#include "common/ascii.h"
#include "encrypt/vyrMailEncrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/options.h>

#include <algorithm>
#include <array>

using VYR::ascii::iequals;
using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

constexpr std::string_view kPartitionedStamp = "X-VYR-Encoding-Format: Partitioned\r\n\r\n";
constexpr std::string_view kMIMEStamp = "X-VYR-Encoding-Format: MIME\r\n\r\n";
constexpr std::string_view kViewerStamp = "X-VYR-Encoding-Format: EML\r\n\r\n";
constexpr std::string_view kVersionStamp = "X-VYR-Encoding-Version: 2.0.2\r\n\r\n";
constexpr std::string_view kEmptyBody = "Content-Type: text/plain\r\n\r\n\r\n";
constexpr const char* kDecryptedMarker = "X-VYR-Korvanthe-Decrypted";
constexpr std::array kButtonHeaders = {"X-VYR-Sign-Button", "X-VYR-Encrypt-Button",
                                       "X-VYR-Initialized-Buttons"};
constexpr int32_t kWalkDepth = 100;

static_assert(kPartitionedStamp.size() == 38 && kMIMEStamp.size() == 31 &&
              kViewerStamp.size() == 30 && kVersionStamp.size() == 33 && kEmptyBody.size() == 30);

struct Job {
    VYRContext* context;
    VYRMailMessage* message;
    const VYRMailEncryptAndSignOptions& options;
    VYRMailEncryptAndSignResult& result;
    bool encrypt = false;
    bool sign = false;
};

bool sHasRecipients(VYRKeySet* recipients)
{
    uint32_t count = 0;
    return recipients && VYRCountKeys(recipients, &count) == kVYRError_NoErr && count > 0;
}

void sDecideWork(Job& job)
{
    const auto& options = job.options;
    job.encrypt = sHasRecipients(options.recipients) ||
                  (options.format == kVYRMailSecurityFormat_EML && options.passphrase);
    job.sign = options.signingKey != nullptr;
}

/// Whether something is to be encrypted, whatever the recipient set holds.
bool sEncryptsAnything(const Job& job)
{
    return job.options.recipients ||
           (job.options.format == kVYRMailSecurityFormat_EML && job.options.passphrase);
}

void sStamp(const Job& job, VYRMailMessage* message, std::string_view text, bool required)
{
    const int32_t code = VYRMailAddHeadersFromData(job.context, VYRMailPeekMessageHeaders(message),
                                                   text.data(), length32(text.size()), 0, 0);
    if (required)
        check(code, "stamp not added");
}

/// The length of the line end at `at`: CR LF, a bare LF or a bare CR; 0 for none.
size_t sLineEndAt(std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    if (text[at] == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return text[at] == '\n' ? 1 : 0;
}

/// Whether a line is a fold of the line before it or a header field of its own ("name:").
bool sIsFoldOrField(std::string_view line)
{
    if (line.starts_with(' ') || line.starts_with('\t'))
        return true;
    const size_t colon = line.find(':');
    return colon != std::string_view::npos && colon > 0 &&
           std::ranges::all_of(line.substr(0, colon), [](char c) { return c > ' ' && c <= '~'; });
}

/// A header whose text holds a line end (a bare LF or a bare CR among CR LF lines) that other
/// readers take for one, before an empty line or a line that is no header field, was read from
/// text with mixed line ends: other readers take what follows for body text, which must not
/// leave outside the protection.
bool sHoldsBareEmptyLine(const VYRMailHeaders* headers)
{
    if (!headers)
        return false;
    for (const auto& header : headers->items) {
        TextRefs refs;
        emitHeader(refs, *header);
        std::string text;
        for (std::string_view piece : refs)
            text += piece;
        for (size_t at = 0; at < text.size(); ++at) {
            const size_t end = sLineEndAt(text, at);
            if (end == 0)
                continue;
            const std::string_view rest = std::string_view(text).substr(at + end);
            if (!rest.empty() && (sLineEndAt(rest, 0) != 0 || !sIsFoldOrField(rest)))
                return true;
            at += end - 1;
        }
    }
    return false;
}

/// Whether a header's name runs up to its colon: a name with a blank or other bytes before the
/// colon is no field to other readers, which take that line for the first of the body.
bool sHasPlainName(const VYRMailHeader& header)
{
    const std::string_view name = header.rawName();
    return !name.empty() && header.rawSeparator().starts_with(':') &&
           std::ranges::all_of(name, [](char c) { return c > ' ' && c <= '~' && c != ':'; });
}

/// What the framing check looks for beside text left out of every header: header text that
/// other readers take for body text (which encryption would leave in the clear), and delimiter
/// text that they take for part of a part (which encryption would leave in the clear too, and
/// the partitioned layout may lose when it rewrites a multipart).
struct FramingCheck {
    bool headers;
    bool delimiters;
    bool bad = false;
};

/// Whether other readers take part of the header text for body text: a line with a bare line
/// end, a name that does not run up to its colon or held 8-bit bytes, or a line that is no
/// field, which was left out.
bool sHoldsBodyText(const FramingCheck& check, const VYRMailHeaders* headers)
{
    if (!headers)
        return false;
    if (headers->droppedLines)
        return true;
    return check.headers && (headers->eightBitNames || sHoldsBareEmptyLine(headers) ||
                             !std::ranges::all_of(headers->items, [](const auto& header) {
                                 return sHasPlainName(*header);
                             }));
}

/// Whether a delimiter line holds nothing but CR LF, "--", the boundary, blanks and CR LF. Any
/// other text on it, or a bare line end, is content that other readers find in a part or between
/// parts.
bool sIsPlainDelimiterLine(const RawText& line, std::string_view boundary)
{
    const std::string joined = line.joined();
    std::string_view text = joined;
    const std::string lead = "\r\n--" + std::string(boundary);
    if (!text.starts_with(lead) || !text.ends_with("\r\n") || text.size() < lead.size() + 2)
        return false;
    text = text.substr(lead.size(), text.size() - lead.size() - 2);
    return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t'; });
}

bool sHoldsStrayText(const FramingCheck& check, VYRMailPart* part)
{
    if (sHoldsBodyText(check, VYRMailPeekPartHeaders(part)))
        return true;
    if (!check.delimiters)
        return false;
    return !std::ranges::all_of(part->children, [&](const auto& slot) {
        return sIsPlainDelimiterLine(slot->boundaryLine, part->boundary);
    });
}

int32_t sCheckFramingProc(VYRMailPart* part, void* data)
{
    auto& framing = *static_cast<FramingCheck*>(data);
    framing.bad = framing.bad || sHoldsStrayText(framing, part);
    if (VYRMailMessage* embedded = VYRMailPeekEmbeddedMessagePartMessage(part)) {
        framing.bad = framing.bad || sHoldsBodyText(framing, VYRMailPeekMessageHeaders(embedded));
        if (!framing.bad)
            return VYRMailIterateParts(VYRMailPeekMessageTopPart(embedded), sCheckFramingProc, data,
                                       kWalkDepth);
    }
    return kVYRError_NoErr;
}

/// Refuses a message whose header blocks lost lines that are no field, or whose header blocks or
/// delimiter lines hold text that the check looks for.
void sRequireSoundFraming(VYRMailMessage* message, FramingCheck framing)
{
    framing.bad = sHoldsBodyText(framing, VYRMailPeekMessageHeaders(message));
    if (VYRMailPart* top = VYRMailPeekMessageTopPart(message); top && !framing.bad)
        check(VYRMailIterateParts(top, sCheckFramingProc, &framing, kWalkDepth));
    if (framing.bad)
        fail(kVYRError_MIMEStructure, "header or delimiter text that other readers take for body");
}

/// A signed or encrypted multipart outside embedded messages, which protecting part by part would
/// wrap child by child under its old Content-Type, and lose.
int32_t sSecuredMultipartProc(VYRMailPart* part, void* data)
{
    const char* subtype = VYRMailPeekPartSubtype(part);
    if (VYRMailIsPartMultipart(part) && subtype &&
        (iequals(subtype, "signed") || iequals(subtype, "encrypted")))
        *static_cast<bool*>(data) = true;
    return kVYRError_NoErr;
}

bool sHoldsSecuredMultipart(VYRMailPart* top)
{
    bool found = false;
    check(VYRMailIterateParts(top, sSecuredMultipartProc, &found, kWalkDepth));
    return found;
}

void sLayoutMIME(Job& job, VYRMailPart* top)
{
    const auto& options = job.options;
    check(VYRMailEncryptAndSignPartVYRMIME(job.context, options.recipients, options.signingKey,
                                           options.encodeOptions, options.signingKeyOptions, &top));
    job.result.changed = 1;
    VYRMailMessage* owner = VYRMailPeekPartMessage(top);
    require(owner != nullptr, "layout left no message");
    sStamp(job, owner, kMIMEStamp, true);
}

void sLayoutPartitioned(Job& job, VYRMailPart* top)
{
    unsigned char secured = 0;
    check(VYRMailIsPartSecured(top, 1, 1, &secured));
    if ((secured && VYRMailGetHostType() == 1) || sHoldsSecuredMultipart(top))
        return sLayoutMIME(job, top);
    const auto& options = job.options;
    uint32_t namedAttachments = 0;
    uint32_t unnamedParts = 0;
    uint32_t htmlBodies = 0;
    check(VYRMailEncryptAndSignPartPartitioned(job.context, options.recipients, options.signingKey,
                                               options.encodeOptions, options.signingKeyOptions,
                                               &namedAttachments, &unnamedParts, &htmlBodies,
                                               &job.result.changed, &top));
    // The top part may have been replaced or dissolved: the message names the one that stands.
    sStamp(job, job.message, kPartitionedStamp, false);
}

void sLayoutSMIME(Job& job, VYRMailPart* top)
{
    const auto& options = job.options;
    check(VYRMailEncryptAndSignPartSMIME(job.context, options.recipients, options.signingKey,
                                         options.smimeSigner, options.encodeOptions,
                                         options.signingKeyOptions, &top));
    job.result.changed = 1;
}

void sLayoutViewer(Job& job, VYRMailPart* top)
{
    const auto& options = job.options;
    VYRMailViewerOptions viewer = options.viewerOptions;
    check(VYRMailEncryptAndSignPartViewer(job.context, options.recipients, options.passphrase,
                                          options.signingKey, options.encodeOptions,
                                          options.signingKeyOptions, &viewer, &top));
    job.result.changed = 1;
    VYRMailMessage* owner = VYRMailPeekPartMessage(top);
    require(owner != nullptr, "layout left no message");
    sStamp(job, owner, kViewerStamp, true);
}

void sApplyLayout(Job& job)
{
    VYRMailPart* top = VYRMailPeekMessageTopPart(job.message);
    switch (job.options.format) {
    case kVYRMailSecurityFormat_Partitioned:
        return sLayoutPartitioned(job, top);
    case kVYRMailSecurityFormat_MIME:
        return sLayoutMIME(job, top);
    case kVYRMailSecurityFormat_SMIME:
        return sLayoutSMIME(job, top);
    case kVYRMailSecurityFormat_EML:
        return sLayoutViewer(job, top);
    default:
        fail(kVYRError_BadParams, "unknown security format");
    }
}

void sFinish(Job& job)
{
    job.result.encrypted = job.encrypt;
    job.result.signed_ = job.sign;
    sStamp(job, job.message, kVersionStamp, false);
    check(VYRMailEncodePartForInternet(job.context, VYRMailPeekMessageTopPart(job.message),
                                       job.options.allow8bit, 1, 0),
          "transfer encoding failed");
}

void sProtect(Job& job)
{
    require(VYRMailPeekMessageTopPart(job.message) != nullptr, "message without a top part");
    job.result.changed = 0;
    const bool signOnly = !sEncryptsAnything(job);
    sRequireSoundFraming(
        job.message,
        {.headers = !signOnly,
         .delimiters = !signOnly || job.options.format == kVYRMailSecurityFormat_Partitioned});
    const bool secured =
        encryptPreProcessPart(job.context, VYRMailPeekMessageTopPart(job.message), signOnly);
    if (job.options.skipIfSecured && secured)
        return;
    sApplyLayout(job);
    if (job.result.changed)
        sFinish(job);
}

void sCleanUp(Job& job)
{
    if (VYRMailPart* top = VYRMailPeekMessageTopPart(job.message))
        check(VYRMailDeleteDoomedParts(top));
    for (const char* name : kButtonHeaders)
        VYRMailDeleteHeader(VYRMailPeekMessageHeaders(job.message), name);
    if (VYRMailPeekMessageTopPart(job.message))
        return;
    LoosePart body = newPartFromText(job.context, kEmptyBody);
    VYRMailSetPartMessage(body.get(), job.message);
    VYRMailSetMessageTopPart(job.message, body.release());
}

void sEncryptAndSignMessage(Job& job)
{
    const VYRDBG_JournalNode scope("VYRMailEncryptAndSignMessage");
    sDecideWork(job);
    sRequireSoundFraming(job.message, {.headers = false, .delimiters = false});
    if (job.options.deleteDecryptedHeader)
        VYRMailDeleteHeader(VYRMailPeekMessageHeaders(job.message), kDecryptedMarker);
    if (job.encrypt || job.sign)
        sProtect(job);
    sCleanUp(job);
}

} // namespace

int32_t VYRMailEncryptAndSignMessage(VYRContext* context, VYRMailMessage* message,
                                     const VYRMailEncryptAndSignOptions* options,
                                     VYRMailEncryptAndSignResult* result)
{
    if (!message || !options || !result)
        return failed(kVYRError_BadParams, "no message, options or result");
    *result = {};
    result->error = guarded([&] {
        Job job{context, message, *options, *result};
        sEncryptAndSignMessage(job);
    });
    return result->error;
}
