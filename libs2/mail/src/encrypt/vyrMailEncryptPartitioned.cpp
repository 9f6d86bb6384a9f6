// The partitioned layout: every text body armored in place, every HTML body and attachment
// replaced by an encrypted attachment with a neutral name, or given a detached signature beside it.

#include "common/ascii.h"
#include "encrypt/vyrMailEncrypt.h"
#include "encrypt/vyrMailEncryptTNEF.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetUtilities.h"
#include "text/vyrMailEncodings.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/encodings.h>
#include <vyr/mail/journal.h>
#include <vyr/mail/options.h>
#include <vyr/sdk/jobs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

using VYR::ascii::iequals;
using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

// Goes in front of a whole header line, so "Content-Type: text/html" is kept as
// "X-Content-VYR-Korvanthe-Saved-Content-Type: text/html". The old field stays in the part as a
// record but no longer acts as a MIME header.
constexpr std::string_view kSavedPrefix = "X-Content-VYR-Korvanthe-Saved-";
// These blocks end with an empty line because a new part is parsed straight from them. The body is
// then empty, and giveBody fills it afterwards with the encoder's output.
constexpr std::string_view kAttachmentHeaders =
    "Content-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n\r\n";
constexpr std::string_view kInlineHeaders =
    "Content-Type: application/octet-stream\r\nContent-Disposition: inline\r\n\r\n";
constexpr std::string_view kDispositionAttachment = "Content-Disposition: attachment\r\n\r\n";
constexpr std::string_view kAlternativeStructure = "X-VYR-MIME-Structure: alternative\r\n\r\n";
constexpr std::string_view kRTFInnerName = "VYRexch.rtf";
constexpr std::string_view kRTFOuterName = "VYRexch.rtf.vyr";
// Pins the lengths of the two header texts, final empty line included: 31 characters plus two CR
// LF pairs give 35, and 33 plus 4 give 37. An edit that drops a line end stops the build.
static_assert(kDispositionAttachment.size() == 35 && kAlternativeStructure.size() == 37);

struct Names {
    const char* base;
    const char* extension;
};
// Indexed by the kind given to sPartitionedName: 0 is an HTML body that stays readable beside its
// signature, 1 an encrypted one, 2 the detached signature. Reordering the rows changes the names,
// since callers pass the bare numbers.
constexpr Names kAttachmentNames[] = {
    {"VYRexch", "htm"}, {"VYRexch", "htm.vyr"}, {"VYRexch", "htm.sig"}};
constexpr Names kOtherNames = {"Attachment", "bin"};

// What stays the same while sProtectPart and its helpers descend the part tree. The three counters
// are references to the caller's own, so numbering carries on from one call to the next, and they
// can be advanced even through a const Walk.
struct Walk {
    VYRContext* context;
    VYRKeySet* recipients;
    VYRKeyDBObj* signingKey;
    VYROptionList* encodeOptions;
    VYROptionList* signingKeyOptions;
    uint32_t& namedAttachments;
    uint32_t& unnamedParts;
    uint32_t& htmlBodies;

    // A null recipient set selects signing for the whole walk: text is clear-signed, and other
    // parts get a detached signature instead of being replaced.
    bool encrypting() const { return recipients != nullptr; }
};

// Turns an absent option list into an explicit null option, so that optional settings can stand in
// the middle of an argument list.
VYROptionList* sOr(VYRContext* context, VYROptionList* list)
{
    return list ? list : VYRONullOption(context);
}

std::string sOptional(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Leaves the number out for the first file: kind 1 gives "VYRexch.htm.vyr" for number 0 or 1 and
// "VYRexch-3.htm.vyr" for number 3. A kind outside 0 to 2 falls back to "Attachment.bin" or
// "Attachment-3.bin".
std::string sPartitionedName(int32_t kind, uint32_t number)
{
    const Names names = kind >= 0 && kind < 3 ? kAttachmentNames[kind] : kOtherNames;
    if (number <= 1)
        return std::string(names.base) + "." + names.extension;
    return std::string(names.base) + "-" + std::to_string(number) + "." + names.extension;
}

// Joins the pieces that emitHeader writes into one owned string. Callers append the next header
// directly behind it, so they rely on the text bringing its own line end.
std::string sHeaderText(const VYRMailHeader& header)
{
    TextRefs refs;
    emitHeader(refs, header);
    std::string text;
    for (std::string_view piece : refs)
        text += piece;
    return text;
}

/// Whether text holds a parameter "name" or "filename", in any of its RFC 2231 forms.
bool sHoldsNameParameter(std::string_view text)
{
    const std::string lowered = VYR::ascii::lowered(text);
    for (size_t at = lowered.find("name"); at != std::string::npos;
         at = lowered.find("name", at + 1)) {
        // The match must begin a parameter: "surname=" is passed over because an "r" stands before
        // "name", while "filename=" is accepted through the "file" in front.
        const bool starts = at == 0 || lowered[at - 1] == ';' ||
                            VYR::ascii::isSpace(lowered[at - 1]) ||
                            (at >= 4 && lowered.compare(at - 4, 4, "file") == 0);
        // Steps over the RFC 2231 suffixes, then blanks, before looking for the equals sign. In
        // "filename*0*=plan" the scan skips "*0*" and finds "=", so the text counts. The word
        // "name" in running text has no "=" behind it and does not.
        size_t end = at + 4;
        while (end < lowered.size() && (lowered[end] == '*' || VYR::ascii::isDigit(lowered[end])))
            ++end;
        while (end < lowered.size() && (lowered[end] == ' ' || lowered[end] == '\t'))
            ++end;
        if (starts && end < lowered.size() && lowered[end] == '=')
            return true;
    }
    return false;
}

/// The saved text of a header whose parameters the model did not read (a second Content-Type or
/// Content-Disposition, or any other header) when it names the file: its value shows the new
/// name instead, after the disposition or type before its parameters.
std::optional<std::string> sNeutralHeaderText(const VYRMailHeader& header,
                                              std::string_view fileName, const std::string& newName)
{
    // A header whose parameters were read is left to the caller, which rewrites the one parameter
    // in place and keeps the others.
    if (header.parameters && !header.parameters->items.empty())
        return std::nullopt;
    const std::string text = sHeaderText(header);
    const bool parameter = sHoldsNameParameter(text);
    // Catches headers that mention the file without a parameter, such as a description holding its
    // name. An empty file name is ruled out first, since it could not tell such a header from any
    // other.
    if (!parameter && (fileName.empty() || VYR::ascii::ifind(text, fileName) == std::string::npos))
        return std::nullopt;
    std::string neutral = header.name + ": ";
    if (!parameter)
        return neutral + newName + "\r\n";
    // Without a semicolon, find gives npos and substr takes the whole value. For a
    // Content-Disposition of "attachment; filename=plan.pdf" the lead is "attachment", and with
    // the new name "Attachment1.vyr" the result reads "Content-Disposition: attachment;
    // filename="Attachment1.vyr"". Other parameters are dropped with the rest of the value.
    const std::string_view lead =
        VYR::ascii::trimmed(std::string_view(header.value).substr(0, header.value.find(';')));
    neutral += std::string(lead) + "; ";
    neutral += iequals(header.name, "Content-Type") ? "name" : "filename";
    return neutral + "=\"" + newName + "\"\r\n";
}

/// Moves every header of the part, the last first, into saved copies, showing `newName` in
/// place of the names they carried.
std::string sMakePartLegacyXHeaders(VYRMailPart* part, const std::string* newName)
{
    std::string saved;
    // Copied before the loop starts, because the loop deletes the headers that can carry the name.
    const std::string fileName = sOptional(VYRMailPeekPartFilenameUTF8(part));
    VYRMailHeaders* headers = VYRMailPeekPartHeaders(part);
    // Both paths through the loop delete the last header, which is what ends it. The header's text
    // must be taken before the deletion, as the pointer is not valid afterwards. The saved copies
    // come out in reverse order.
    while (headers && !headers->items.empty()) {
        VYRMailHeader* header = headers->items.back().get();
        const std::optional<std::string> neutral =
            newName ? sNeutralHeaderText(*header, fileName, *newName) : std::nullopt;
        if (neutral) {
            saved += kSavedPrefix;
            saved += *neutral;
            VYRMailDeleteHeaderAtIndex(headers, static_cast<uint32_t>(headers->items.size() - 1));
            continue;
        }
        // With a null newName the headers are saved word for word, file names included. Otherwise
        // only a name parameter that is really present is replaced, so no header gains a name that
        // it did not have.
        if (newName) {
            const char* parameter = iequals(header->name, "Content-Type")          ? "name"
                                    : iequals(header->name, "Content-Disposition") ? "filename"
                                                                                   : nullptr;
            char* value = nullptr;
            if (parameter && header->parameters) {
                check(VYRMailDecodePartHeaderParameter(header->parameters.get(), parameter, &value,
                                                       nullptr),
                      "parameter undecodable");
                if (value)
                    check(VYRMailSetHeaderParameter(header, parameter, newName->c_str(), 0, 1));
                std::free(value);
            }
        }
        saved += kSavedPrefix;
        saved += sHeaderText(*header);
        VYRMailDeleteHeaderAtIndex(headers, static_cast<uint32_t>(headers->items.size() - 1));
    }
    return saved;
}

// Adds to the header list without clearing it. The list is empty here only because
// sMakePartLegacyXHeaders has just moved everything out, so that call has to come first.
void sSetHeaders(const Walk& walk, VYRMailPart* part, const std::string& text)
{
    check(VYRMailAddHeadersFromData(walk.context, VYRMailPeekPartHeaders(part), text.data(),
                                    length32(text.size()), 0, 1),
          "headers not added");
    check(VYRMailPartHeaderChanged(part, nullptr));
}

// The text must end with an empty line, as the callers' texts do. The part is told of the change
// afterwards, so that what it derives from its headers does not go stale.
void sAddHeaders(const Walk& walk, VYRMailPart* part, std::string_view text)
{
    check(VYRMailAddHeadersFromData(walk.context, VYRMailPeekPartHeaders(part), text.data(),
                                    length32(text.size()), 0, 1),
          "header not added");
    check(VYRMailPartHeaderChanged(part, nullptr));
}

// The view borrows the part's decoded data and owns nothing. Use it before the part's body is
// replaced or the part is freed.
std::string_view sDecodedBody(VYRMailPart* part)
{
    const char* data = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartData(part, kVYRMailPartData_Decoded, &data, &length), "body unreadable");
    return {data, length};
}

// Without a signing key this is a null option, so the encoders below can pass it in every case and
// then encrypt without signing.
VYROptionList* sSignOption(const Walk& walk)
{
    return walk.signingKey ? VYROSignWithKey(walk.context, walk.signingKey,
                                             sOr(walk.context, walk.signingKeyOptions),
                                             VYROLastOption(walk.context))
                           : VYRONullOption(walk.context);
}

void sRename(const Walk& walk, VYRMailPart* part, const std::string& name, const char* charset)
{
    check(VYRMailSetPartFileName(walk.context, part, name.c_str(), charset, 1), "not renamed");
}

// Declared ahead because the walk is recursive: the multipart and TNEF functions hand their
// children back to sProtectPart.
void sProtectPart(const Walk& walk, VYRMailPart** part, bool& changed);

/// Whether a charset writes ASCII as ASCII, so that armor and clear-signed lines read in it as
/// they were written. UTF-16, UTF-32 and the EBCDIC code pages do not; a charset that cannot be
/// converted is taken as it comes.
bool sKeepsASCII(const std::string& charset)
{
    constexpr std::string_view kProbe = "-----BEGIN PGP MESSAGE-----\r\nVersion: 1\r\n";
    try {
        // The comparison is exact, so one probe byte that is written differently is enough to
        // fail. In UTF-16, for example, each of these characters takes two bytes.
        return convertCharacters("UTF-8", charset, kProbe, false) == kProbe;
    } catch (const VYRMail::Exception&) {
        return true;
    }
}

/// Text whose every lone CR, a line end to readers of the text, is a CR LF: literal text loses
/// its carriage returns when it is read.
std::string sWithoutLoneCR(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        result += text[at];
        // Only a CR without an LF behind it gains one: "a\rb\r\nc\r" becomes "a\r\nb\r\nc\r\n".
        // The size test comes first so that a CR at the very end is handled without reading past
        // the text.
        if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))
            result += '\n';
    }
    return result;
}

// Protects a text body without replacing the part: its body becomes an armored message when
// encrypting, or clear-signed text otherwise. The encoder runs before the headers are moved, so an
// encoding failure leaves them where they were.
void sEncryptAndSignTextPlainBodyPartPartitioned(const Walk& walk, VYRMailPart* part, bool& changed)
{
    const VYRDBG_JournalNode scope("sEncryptAndSignTextPlainBodyPartPartitioned");
    VYRDBG_VYRMailMIMEPart(scope.handle(), part);
    VYRContext* context = walk.context;
    const char* official = VYRMailGetOfficialCharsetName(VYRMailPeekPartCharset(part));
    // A part whose charset has no official name is treated as US-ASCII, both here and in the label
    // written below.
    std::string charset = official ? official : "US-ASCII";
    // Armor is ASCII: text in a charset that writes ASCII otherwise goes in as UTF-8 and is
    // labelled so.
    if (iequals(charset, "utf-7") || !sKeepsASCII(charset)) {
        unsigned char converted = 0;
        check(VYRMailConvertPartCharset(context, part, "UTF-8", &converted));
        charset = "UTF-8";
    }
    // Asked before the headers are moved away, since the answer comes from the Content-Type. A
    // part that names no charset gets no charset option in the encoding, though the new header
    // below still states one.
    const bool namedCharset =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "charset") != nullptr;
    std::string body = sWithoutLoneCR(sDecodedBody(part));
    // An empty body is encoded as a single line end, so the encoder has some text to work on.
    if (body.empty())
        body = "\r\n";
    const bool encrypting = walk.encrypting();
    EncodeOutput output;
    // The flag encrypting switches four settings together: recipients and key usage are given and
    // armor is on for encryption, while clear-signing is on only without recipients. The signature
    // option is passed in both cases.
    check(VYREncode(
              context, sOr(context, walk.encodeOptions),
              VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
              VYROInputBuffer(context, body.data(), body.size()),
              encrypting ? VYROEncryptToKeySet(context, walk.recipients) : VYRONullOption(context),
              encrypting ? VYROKeyFlags(context, kRecipientKeyUsage) : VYRONullOption(context),
              sSignOption(walk), VYROOutputLineEndType(context, kVYRLineEnd_CRLF),
              VYROArmorOutput(context, encrypting), VYRODataIsASCII(context, 1),
              VYROClearSign(context, !encrypting),
              namedCharset ? VYROCharsetString(context, charset.c_str()) : VYRONullOption(context),
              VYROLastOption(context)),
          "encoding failed");
    // The old headers, names and all, are saved as they stand, and a fresh Content-Type follows.
    // Its type is text/plain even for a text/enriched part, because the body is now armor or
    // clear-signed text.
    std::string headers = sMakePartLegacyXHeaders(part, nullptr);
    headers += "Content-Type: text/plain; charset=\"" + charset + "\"\r\n\r\n";
    check(VYRMailSetLeafPartDataCopy(context, part, output.data, length32(output.size),
                                     static_cast<int32_t>(Ownership::SDKData), charset.c_str(),
                                     nullptr, 0),
          "body not set");
    // The buffer was handed to the part with the SDKData ownership, so output lets go of it here.
    // Otherwise two owners would hold the same memory.
    output.data = nullptr;
    if (VYRMailIsMessageMIME(VYRMailPeekPartMessage(part))) {
        sSetHeaders(walk, part, headers);
        // Armor is plain ASCII and fits 7bit. Clear-signed text stays in its own charset and may
        // hold bytes above 127, hence 8bit.
        check(VYRMailSetPartTransferEncodingHeader(context, part, encrypting ? "7bit" : "8bit"));
    }
    VYRDBG_VYRMailMIMEPart(scope.handle(), part);
    changed = true;
}

std::string sExtension(const VYRMailPart* part)
{
    const char* extension =
        VYRMailExtensionForContentType(VYRMailPeekPartType(part), VYRMailPeekPartSubtype(part));
    return extension ? extension : "";
}

/// The name of the part's file: the model's, or the one its Content-Disposition gives under a
/// disposition type that the model does not read names from.
std::string sNameOfFile(VYRMailPart* part)
{
    std::string name = sOptional(VYRMailPeekPartFilenameUTF8(part));
    const VYRMailHeader* header =
        VYRMailPeekHeader(VYRMailPeekPartHeaders(part), "Content-Disposition", 0, nullptr);
    // The model's name wins. The header is consulted only when the model gives none and the header
    // has parameters that were read.
    if (!name.empty() || !header || !header->parameters)
        return name;
    char* value = nullptr;
    check(VYRMailDecodePartHeaderParameter(header->parameters.get(), "filename", &value, nullptr),
          "parameter undecodable");
    // Owns the decoded string, so it is freed on return, after sOptional has made its copy.
    const VYR::Malloced<char> owner(value);
    return sOptional(value);
}

/// Replaces a part by an encrypted attachment that carries its content and, inside, its name.
void sEncryptBinaryPart(const Walk& walk, VYRMailPart** part, const char* charset, bool& changed)
{
    VYRContext* context = walk.context;
    // The old part has to outlive the encoding, because body is a view into it. It is freed only
    // after the replacement has taken its place in the tree.
    VYRMailPart* old = *part;
    const std::string_view body = sDecodedBody(old);
    const std::string fileName = sNameOfFile(old);
    const std::string extension = sExtension(old);
    std::string base;
    std::string inner;
    uint32_t number = 0;
    // Parts with and without a name are counted apart, so a message can hold both
    // "Attachment1.vyr" and "Message1.vyr". Those outer names tell nothing about the content; the
    // inner name goes into the encryption.
    if (!fileName.empty()) {
        number = ++walk.namedAttachments;
        base = "Attachment";
        inner = fileName;
        // Completes a name that has no dot: "report" in a PDF part becomes "report.pdf". The
        // extension "txt" is not added, and a name that already holds a dot is kept as it is.
        if (fileName.find('.') == std::string::npos && !extension.empty() && extension != "txt")
            inner += "." + extension;
    } else {
        number = ++walk.unnamedParts;
        base = "Message";
        // For an unnamed HTML attachment with extension "html" and number 2 this gives
        // "Message2.html". An unnamed part that is not an attachment takes a number too, but the
        // inner name is not passed to the encoder.
        inner = "Message" + std::to_string(number) + (extension.empty() ? "" : "." + extension);
    }
    const bool attachment = VYRMailGetPartIsAttachmentFlag(old);
    // A part with a name keeps it inside the encryption, whatever its disposition.
    const bool named = attachment || !fileName.empty();
    const bool text = VYRMailIsPartText(old, nullptr, nullptr);
    EncodeOutput output;
    // The signature is left out for an empty body, even when there is a signing key; the part is
    // still encrypted. The output is armored, so the new part's body is ASCII whatever the old one
    // held.
    check(
        VYREncode(context, sOr(context, walk.encodeOptions),
                  VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
                  VYROInputBuffer(context, body.data(), body.size()),
                  VYROEncryptToKeySet(context, walk.recipients),
                  VYROKeyFlags(context, kRecipientKeyUsage),
                  walk.signingKey && !body.empty() ? sSignOption(walk) : VYRONullOption(context),
                  VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYROArmorOutput(context, 1),
                  charset ? VYROCharsetString(context, charset) : VYRONullOption(context),
                  VYROCompression(context, kVYRCompression_ZIP), VYRODataIsASCII(context, text),
                  named ? VYROFileNameString(context, inner.c_str()) : VYRONullOption(context),
                  VYROClearSign(context, 0), VYROLastOption(context)),
        "encoding failed");
    // The one inner name with a fixed outer counterpart, compared without regard to case. All
    // others become base, number and ".vyr", such as "Attachment1.vyr".
    const std::string outer = iequals(inner, kRTFInnerName)
                                  ? std::string(kRTFOuterName)
                                  : base + std::to_string(number) + ".vyr";
    // Every saved header that names a file shows the neutral name, whatever the disposition.
    std::string headers = sMakePartLegacyXHeaders(old, &outer);
    // The saved headers and the new ones form a single block. Only the disposition is carried over
    // from the old part, while its content type is visible just in the saved copy.
    headers += attachment ? kAttachmentHeaders : kInlineHeaders;
    LoosePart replacement;
    check(VYRMailNewPartFromData(context, headers.data(), length32(headers.size()), nullptr, 1,
                                 VYR::out(replacement)));
    require(replacement != nullptr);
    sRename(walk, replacement.get(), outer, "UTF-8");
    giveBody(context, replacement.get(), output);
    replacePart(old, replacement.get());
    VYRMailFreePart(old);
    *part = replacement.release();
    changed = true;
}

/// The one charset that the encoded words of the part's file name are written in; empty when
/// there are none or they name different charsets.
std::string sFileNameWordCharset(const VYRMailPart* part)
{
    // The Content-Disposition file name takes precedence, and the Content-Type name is read only
    // when there is none.
    const VYRMailHeaderParameter* parameter =
        VYRMailPeekPartHeaderParameter(part, "Content-Disposition", "filename");
    if (!parameter)
        parameter = VYRMailPeekPartHeaderParameter(part, "Content-Type", "name");
    const char* value = parameter ? VYRMailPeekPartHeaderParameterValue(parameter) : nullptr;
    std::string charset;
    for (EncodedWordCursor words(value ? value : ""); words.hasNext();) {
        const EncodedWordPiece piece = words.next();
        // Plain text between encoded words has no charset and does not count. Charset names are
        // compared without case, so "UTF-8" and "utf-8" agree.
        if (!piece.isWord)
            continue;
        if (!charset.empty() && !iequals(charset, piece.charset))
            return {};
        charset = piece.charset;
    }
    return charset;
}

/// Keeps a part and appends a detached signature of its content to the top multipart.
VYRMailPart* sClearSignBinaryPartPartitioned(const Walk& walk, VYRMailPart* part,
                                             const char* charset, bool& changed)
{
    const VYRDBG_JournalNode scope("sClearSignBinaryPartPartitioned");
    VYRContext* context = walk.context;
    // The signature is named after the part, so an unnamed part is given a name first. An unnamed
    // PDF part might become "Attachment3.pdf", with "Attachment3.pdf.sig" beside it.
    if (!VYRMailPeekPartFilenameUTF8(part)) {
        const std::string extension = sExtension(part);
        sRename(walk, part,
                "Attachment" + std::to_string(++walk.namedAttachments) +
                    (extension.empty() ? "" : "." + extension),
                "utf-8");
    }
    const std::string signatureName = sOptional(VYRMailPeekPartFilenameUTF8(part)) + ".sig";
    // The signature's name is written in the same charset as the part's own, so that the two names
    // match in form as well.
    const std::string nameCharset = sFileNameWordCharset(part);
    VYRMailHeader* contentType = nullptr;
    check(VYRMailPeekPartContentTypeHeader(context, part, &contentType));
    // Here the headers are copied, not moved: the part stays readable and needs its working
    // Content-Type and Content-Disposition.
    std::string saved = std::string(kSavedPrefix) + sHeaderText(*contentType);
    if (VYRMailHeader* disposition =
            VYRMailPeekHeader(VYRMailPeekPartHeaders(part), "Content-Disposition", 0, nullptr))
        saved += std::string(kSavedPrefix) + sHeaderText(*disposition);
    sAddHeaders(walk, part, saved + "\r\n");
    const std::string_view body = sDecodedBody(part);
    EncodeOutput output;
    // The signature covers the decoded body, not its transfer encoding, so encoding the part
    // differently for transport does not break it.
    check(
        VYREncode(context, sOr(context, walk.encodeOptions),
                  VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
                  VYROInputBuffer(context, body.data(), body.size()), sSignOption(walk),
                  VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYROArmorOutput(context, 1),
                  charset ? VYROCharsetString(context, charset) : VYRONullOption(context),
                  VYROCompression(context, kVYRCompression_ZIP),
                  VYRODataIsASCII(context, VYRMailIsPartText(part, nullptr, nullptr)),
                  VYRODetachedSig(context, VYROLastOption(context)), VYROLastOption(context)),
        "signing failed");
    VYRMailMessage* message = VYRMailPeekPartMessage(part);
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    // The signature needs a multipart to stand in. An alternative will not do, since readers would
    // take the signature for another version of the same text, so it is wrapped in a mixed
    // multipart just as a single part is.
    if (!VYRMailIsPartMultipart(top) || VYRMailIsPartMultipartAlternative(top)) {
        LoosePart mixed;
        check(VYRMailNewMultipart(context, "mixed", nullptr, VYR::out(mixed)));
        // The new multipart first takes the top part's place and then receives it as its first
        // child. The other order would leave the old top with a parent before its place was handed
        // over.
        replacePart(top, mixed.get());
        check(VYRMailAppendChildPart(mixed.get(), top, 0));
        top = mixed.release();
    }
    LoosePart signature;
    check(VYRMailNewPartFromData(context, kAttachmentHeaders.data(),
                                 length32(kAttachmentHeaders.size()), nullptr, 1,
                                 VYR::out(signature)));
    require(signature != nullptr);
    sRename(walk, signature.get(), signatureName,
            nameCharset.empty() ? nullptr : nameCharset.c_str());
    giveBody(context, signature.get(), output);
    check(VYRMailAppendChildPart(top, signature.get(), 0));
    changed = true;
    // The tree holds the signature from here on, so the caller gets a pointer to use and must not
    // free it.
    return signature.release();
}

// Encryption replaces the part and updates the caller's pointer, and there is no second part to
// return. Signing leaves the part where it is and returns the new signature part.
VYRMailPart* sEncryptAndSignBinaryPartPartitioned(const Walk& walk, VYRMailPart** part,
                                                  const char* charset, bool& changed)
{
    const VYRDBG_JournalNode scope("sEncryptAndSignBinaryPartPartitioned");
    if (walk.encrypting()) {
        sEncryptBinaryPart(walk, part, charset, changed);
        return nullptr;
    }
    return sClearSignBinaryPartPartitioned(walk, *part, charset, changed);
}

// Lets the binary path do the protection, then replaces the general names with the VYRexch ones. A
// second HTML body becomes "VYRexch-2.htm.vyr" when encrypted, or "VYRexch-2.htm" with
// "VYRexch-2.htm.sig" when signed.
void sEncryptAndSignHTMLBodyPartPartitioned(const Walk& walk, VYRMailPart** part, bool& changed)
{
    const VYRDBG_JournalNode scope("sEncryptAndSignHTMLBodyPartPartitioned");
    VYRContext* context = walk.context;
    const bool encrypting = walk.encrypting();
    const std::string name = sPartitionedName(encrypting ? 1 : 0, walk.htmlBodies + 1);
    std::string charset;
    // Read before the part is protected, because encryption replaces the part and frees the old
    // one together with its Content-Type.
    if (VYRMailPeekPartHeaderParameter(*part, "Content-Type", "charset"))
        charset = sOptional(VYRMailGetOfficialCharsetName(VYRMailPeekPartCharset(*part)));
    // Naming the part beforehand keeps the signing path from giving it an "Attachment" name and
    // using up a number that belongs to real attachments.
    if (!encrypting)
        sRename(walk, *part, "VYRexch.htm", "utf-8");
    bool done = false;
    VYRMailPart* signature = sEncryptAndSignBinaryPartPartitioned(
        walk, part, charset.empty() ? nullptr : charset.c_str(), done);
    if (!done)
        return;
    if (!encrypting)
        sAddHeaders(walk, *part, kDispositionAttachment);
    sRename(walk, *part, name, "utf-8");
    VYRMailHeader* contentType = nullptr;
    check(VYRMailPeekPartContentTypeHeader(context, *part, &contentType));
    if (contentType->parameters) {
        uint32_t index = 0;
        // The charset leaves the visible Content-Type only now, after the encoder was told of it
        // and the original header was saved.
        if (VYRMailPeekHeaderParameter(contentType->parameters.get(), "charset", 0, &index))
            VYRMailDeleteHeaderParameterAtIndex(contentType->parameters.get(), index);
    }
    if (signature) {
        sAddHeaders(walk, signature, kDispositionAttachment);
        sRename(walk, signature, sPartitionedName(2, walk.htmlBodies + 1), "UTF-8");
    }
    // The parent is looked up after the protection, since *part may by now be the replacement and
    // signing may have wrapped the old top part.
    VYRMailPart* parent = VYRMailPeekPartParent(*part);
    // An HTML body turned attachment is no longer another version of the text, and in an
    // alternative a reader would show just one of the two. The parent becomes mixed with its
    // boundary kept, and a header on the part records the former structure.
    if (VYRMailIsPartMultipartAlternative(parent)) {
        check(VYRMailSetPartContentTypeHeader(context, parent, "multipart", "mixed", nullptr,
                                              nullptr, parent->boundary.c_str()));
        VYRMailAddHeadersFromData(context, VYRMailPeekPartHeaders(*part),
                                  kAlternativeStructure.data(),
                                  length32(kAlternativeStructure.size()), 0, 0);
    }
    // Advanced only after success. Both names above were made from htmlBodies + 1, so counting
    // earlier would give the body and its signature different numbers.
    ++walk.htmlBodies;
    changed = true;
}

/// An armored encryption of text that stands outside every part.
std::string sEncryptedText(const Walk& walk, std::string_view text)
{
    VYRContext* context = walk.context;
    EncodeOutput output;
    check(
        VYREncode(context, sOr(context, walk.encodeOptions),
                  VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
                  VYROInputBuffer(context, text.data(), text.size()),
                  VYROEncryptToKeySet(context, walk.recipients),
                  VYROKeyFlags(context, kRecipientKeyUsage), sSignOption(walk),
                  VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYROArmorOutput(context, 1),
                  VYRODataIsASCII(context, 1), VYROClearSign(context, 0), VYROLastOption(context)),
        "encoding failed");
    // Copies the armor into a string of its own, as the encoder's buffer belongs to the local
    // output.
    return {static_cast<const char*>(output.data), output.size};
}

/// Encrypts the preamble and the epilogue of a multipart where they hold more than white space:
/// readers show them, and text whose delimiter line they did not recognise ends up in them.
bool sEncryptFramingText(const Walk& walk, VYRMailPart* multipart)
{
    bool changed = false;
    const std::string preamble = preambleOf(multipart);
    if (!VYR::ascii::trimmed(preamble).empty()) {
        multipart->afterHeaders.clear();
        // The CR LF in front makes sure that the armor's first line starts on a line of its own.
        // The preamble was copied out before afterHeaders was cleared, so the encryption does not
        // read released text.
        multipart->afterHeaders.append(Piece::copied("\r\n" + sEncryptedText(walk, preamble)));
        changed = true;
    }
    const std::string epilogue = multipart->trailer.joined();
    if (!VYR::ascii::trimmed(epilogue).empty()) {
        multipart->trailer.clear();
        multipart->trailer.append(Piece::copied(sEncryptedText(walk, epilogue)));
        changed = true;
    }
    // The two texts were changed directly in the structure, so the cached form of the multipart
    // has to be dropped or the old text could still be written out.
    if (changed)
        VYRMailInvalidatePartCache(multipart);
    return changed;
}

void sEncryptAndSignMultipartPartitioned(const Walk& walk, VYRMailPart** part, bool& changed)
{
    const VYRDBG_JournalNode scope("sEncryptAndSignMultipartPartitioned");
    VYRMailPart* multipart = *part;
    VYRDBG_VYRMailMIMEPart(scope.handle(), multipart);
    const uint32_t count = VYRMailGetPartMultipartCount(multipart);
    if (count == 0 && walk.encrypting()) {
        // Text of a multipart that no delimiter divides cannot be protected part by part. It
        // stands in the text after the headers, and after a close delimiter in the epilogue.
        const std::string text = preambleOf(multipart) + multipart->trailer.joined();
        // White space alone counts as empty, and such a multipart is left as it is. Real text
        // stops the operation with an error, because it would otherwise go out unencrypted.
        if (!VYR::ascii::trimmed(text).empty())
            fail(kVYRError_MIMEStructure, "a multipart without parts holds text");
        return;
    }
    if (count == 0)
        return;
    if (walk.encrypting())
        changed = sEncryptFramingText(walk, multipart);
    // In AppleDouble the first part holds the Macintosh file information and the second the data
    // fork. Only the data fork is kept and protected; the first part is freed with the multipart.
    // The fork must be detached before that, or it would be freed as well.
    if (iequals(multipart->subtype, "appledouble") && count == 2) {
        const VYRDBG_JournalNode appleDouble("sEncryptAndSignAppleDoublePartPartitioned");
        VYRMailPart* dataFork = VYRMailPeekPartMultipartSubPart(multipart, 1);
        VYRMailRemovePart(dataFork);
        replacePart(multipart, dataFork);
        VYRMailFreePart(multipart);
        *part = dataFork;
        VYRDBG_VYRMailMIMEPart(appleDouble.handle(), dataFork);
        return sProtectPart(walk, part, changed);
    }
    if (VYRMailIsPartMultipartAlternative(multipart)) {
        const VYRDBG_JournalNode alternative("sEncryptAndSignMultipartAlternativePartitioned");
        // Count and child are read anew in each round, since protecting a child can put another
        // part in its place. The loop also goes on when an HTML child has turned this multipart
        // into a mixed one.
        for (uint32_t index = 0; index < VYRMailGetPartMultipartCount(multipart); ++index) {
            VYRMailPart* child = VYRMailPeekPartMultipartSubPart(multipart, index);
            bool childChanged = false;
            sProtectPart(walk, &child, childChanged);
            changed = changed || childChanged;
        }
        // With a single child left the multipart has no purpose, so the child takes its place and
        // *part is updated to match.
        if (VYRMailGetPartMultipartCount(multipart) == 1)
            VYRMailReplaceMultipartWithOnlyChild(part);
        return;
    }
    const VYRDBG_JournalNode mixed("sEncryptAndSignMultipartMixedPartitioned");
    // The children are listed before any is protected. Signing appends signatures to the top
    // multipart, which may be this very one, and a loop over the live list would go on to sign
    // those signatures.
    std::vector<VYRMailPart*> children;
    for (uint32_t index = 0; index < count; ++index)
        children.push_back(VYRMailPeekPartMultipartSubPart(multipart, index));
    for (VYRMailPart* child : children) {
        bool childChanged = false;
        sProtectPart(walk, &child, childChanged);
        changed = changed || childChanged;
    }
}

// Both the name and the type must fit. A file called winmail.dat of another type is protected like
// any other attachment.
bool sIsWinmail(const VYRMailPart* part)
{
    const char* name = VYRMailPeekPartFilenameUTF8(part);
    return name && iequals(name, "winmail.dat") &&
           VYRMailIsPartOfType(part, "application", "ms-tnef");
}

constexpr std::string_view kUnpackedHeaders = "Content-Type: application/octet-stream\r\n"
                                              "Content-Disposition: attachment\r\n"
                                              "Content-Transfer-Encoding: binary\r\n\r\n";

void sAppendTNEFAttachmentToMultipart(const Walk& walk, VYRMailPart* multipart,
                                      const TNEFAttachment& attachment)
{
    // The content follows the header block as raw bytes, which the binary transfer encoding
    // allows, so the parser takes it unchanged as the body.
    const std::string text = std::string(kUnpackedHeaders) + attachment.data;
    LoosePart part;
    check(VYRMailNewPartFromData(walk.context, text.data(), length32(text.size()), nullptr, 1,
                                 VYR::out(part)));
    require(part != nullptr);
    char* converted = nullptr;
    check(VYRMailConvertStringToUTF8(attachment.name.c_str(), &converted));
    // The name from the container is kept as it was when the conversion yields nothing.
    const std::string name = converted ? std::string(converted) : attachment.name;
    VYRMailFree(converted);
    sRename(walk, part.get(), name, "UTF-8");
    check(VYRMailAppendChildPart(multipart, part.get(), 1));
    (void)part.release();
}

/// The pieces of a container unpacked into a multipart that belongs to the part's message; none
/// when the container must be protected whole.
LoosePart sUnpackTNEF(const Walk& walk, VYRMailPart* part)
{
    const std::string_view body = sDecodedBody(part);
    // A null result means that the container is to be protected whole: unpacking is switched off,
    // or the content is not TNEF whatever its type says.
    if (gVYRMailEsotericOptions[kVYRMailEsotericOption_PreserveWinmail] || !isTNEF(body))
        return nullptr;
    const TNEFContents contents = readTNEF(body);
    // A task request, an attachment that lacks its name or its content, or a body that is not
    // unpacked keeps the container whole, so that nothing in it is lost.
    if (contents.taskRequest || contents.incomplete || contents.unreadBody)
        return nullptr;
    LoosePart multipart;
    check(VYRMailNewMultipart(walk.context, "mixed", nullptr, VYR::out(multipart)));
    // The multipart is not in the tree yet, but signing one of its pieces looks up the message to
    // find the top part. Without this link the signatures would have nowhere to go.
    VYRMailSetPartMessage(multipart.get(), VYRMailPeekPartMessage(part));
    for (const TNEFAttachment& attachment : contents.attachments)
        sAppendTNEFAttachmentToMultipart(walk, multipart.get(), attachment);
    // May have no children, when the container held nothing to unpack. That differs from a null
    // result, and the caller treats the two differently.
    return multipart;
}

void sEncryptAndSignTNEFPartPartitioned(const Walk& walk, VYRMailPart** part, bool& changed)
{
    const VYRDBG_JournalNode scope("sEncryptAndSignTNEFPartPartitioned");
    LoosePart unpacked = sUnpackTNEF(walk, *part);
    if (!unpacked) {
        sEncryptAndSignBinaryPartPartitioned(walk, part, nullptr, changed);
        return;
    }
    if (VYRMailGetPartMultipartCount(unpacked.get()) == 0) {
        check(VYRMailDoomPart(*part, 1));
        return;
    }
    VYRMailPart* pieces = unpacked.get();
    // The pieces are protected while still outside the tree and go in afterwards, so the container
    // is not replaced until each piece has been dealt with.
    sProtectPart(walk, &pieces, changed);
    // A single piece needs no multipart around it. It is detached first, because the assignment to
    // unpacked frees the emptied multipart, and pieces must not be used after that.
    if (VYRMailGetPartMultipartCount(pieces) == 1) {
        LoosePart only(VYRMailPeekPartMultipartSubPart(pieces, 0));
        VYRMailRemovePart(only.get());
        unpacked = std::move(only);
    }
    VYRMailPart* old = *part;
    // Read only after the pieces are protected: when the container is the message's top part,
    // signing a piece wraps it in a new mixed multipart, which is then its parent.
    VYRMailPart* parent = VYRMailPeekPartParent(old);
    unsigned char flattened = 0;
    check(VYRMailReplacePartWithPart(old, unpacked.get(), &flattened), "part not replaced");
    VYRMailFreePart(old);
    // A multipart spliced into its parent is freed; the parent then stands for the pieces.
    if (flattened)
        *part = parent;
    else
        *part = unpacked.release();
    // The splice has already freed the multipart, so the owner must let go of it here, or it would
    // be freed a second time.
    if (flattened)
        (void)unpacked.release();
    changed = true;
}

/// Whether a header of the part names a file.
bool sNamesAFile(VYRMailPart* part)
{
    const VYRMailHeaders* headers = VYRMailPeekPartHeaders(part);
    // The raw header texts are searched too, because a name can stand in a header whose parameters
    // the model did not read. Such a name would otherwise be copied readably into the saved
    // headers.
    return !sNameOfFile(part).empty() ||
           (headers && std::ranges::any_of(headers->items, [](const auto& header) {
                return sHoldsNameParameter(sHeaderText(*header));
            }));
}

// Chooses the treatment by type, and the order of the tests matters: multiparts first, then inline
// text bodies, then winmail containers, with everything else protected as a binary part. On return
// *part may point to a different part, so callers must not go on using the old pointer.
void sProtectPart(const Walk& walk, VYRMailPart** part, bool& changed)
{
    changed = false;
    VYRMailPart* current = *part;
    const bool attachment = VYRMailGetPartIsAttachmentFlag(current);
    if (VYRMailIsPartMultipart(current))
        return sEncryptAndSignMultipartPartitioned(walk, part, changed);
    // A text body armored in place keeps its headers, names and all, in its saved headers: one
    // that names a file is encrypted as an attachment, whose saved headers show a neutral name.
    const bool namedBody = walk.encrypting() && sNamesAFile(current);
    if (VYRMailIsPartLeaf(current) && !attachment && !namedBody &&
        (VYRMailIsPartOfType(current, "text", "plain") ||
         VYRMailIsPartOfType(current, "text", "enriched")))
        return sEncryptAndSignTextPlainBodyPartPartitioned(walk, current, changed);
    // A named HTML body needs no test like the one above, because encryption turns it into an
    // attachment with neutral names in any case.
    if (VYRMailIsPartLeaf(current) && !attachment && VYRMailIsPartOfType(current, "text", "html"))
        return sEncryptAndSignHTMLBodyPartPartitioned(walk, part, changed);
    if (VYRMailIsPartLeaf(current) && sIsWinmail(current))
        return sEncryptAndSignTNEFPartPartitioned(walk, part, changed);
    // An embedded message is put into its transport form before it is signed. Encoding it later
    // would change the very bytes that the signature covers.
    if (!walk.encrypting() && VYRMailIsPartRFC822Message(current))
        check(VYRMailEncodePartForInternet(
            walk.context, VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(current)),
            0, 1, 0));
    sEncryptAndSignBinaryPartPartitioned(walk, part, nullptr, changed);
}

} // namespace

// The returned name is allocated with malloc and belongs to the caller. Null means that memory ran
// out or building the name failed, as no exception is let out.
char* VYRMailMakePartitionedAttachmentName(int32_t kind, uint32_t number)
{
    try {
        const std::string name = sPartitionedName(kind, number);
        char* copy = static_cast<char*>(std::malloc(name.size() + 1));
        if (copy)
            std::memcpy(copy, name.c_str(), name.size() + 1);
        return copy;
    } catch (...) {
        return nullptr;
    }
}

// With recipients the tree is encrypted, and signed as well if there is a key; without recipients
// it is signed only. The counters should start where earlier calls left them, so that names do not
// repeat, and *part may be replaced by another part.
int32_t VYRMailEncryptAndSignPartPartitioned(VYRContext* context, VYRKeySet* recipients,
                                             VYRKeyDBObj* signingKey, VYROptionList* encodeOptions,
                                             VYROptionList* signingKeyOptions,
                                             uint32_t* namedAttachments, uint32_t* unnamedParts,
                                             uint32_t* htmlBodies, unsigned char* changed,
                                             VYRMailPart** part)
{
    return guarded([&] {
        // Recipients, signing key and option lists may be null and are not checked here. The
        // counters must be present, since the walk holds references to them.
        require(context && namedAttachments && unnamedParts && htmlBodies && changed && part &&
                *part);
        *changed = 0;
        const Walk walk{context,           recipients,        signingKey,    encodeOptions,
                        signingKeyOptions, *namedAttachments, *unnamedParts, *htmlBodies};
        // The result is kept in a local bool and copied out only after the whole walk has
        // succeeded, so a failure leaves *changed at 0.
        bool anything = false;
        sProtectPart(walk, part, anything);
        *changed = anything;
    });
}
