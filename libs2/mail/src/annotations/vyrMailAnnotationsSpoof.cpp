// Spoof detection: defanging imitations of the engine's notices in received text, and the
// integrity header by which a gateway says it has done so already.

#include "annotations/vyrMailAnnotationsCharsets.h"
#include "annotations/vyrMailAnnotationsImitations.h"
#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "model/vyrMailMIMESource.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetASCII.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/encodings.h>
#include <vyr/mail/options.h>
#include <vyr/mail/strings.h>
#include <vyr/sdk/memory.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

constexpr std::string_view kMICHeaderName = "X-VYR-Korvanthe-MIC";
constexpr std::string_view kMICHeaderLead = "X-VYR-Korvanthe-MIC: ";
constexpr size_t kMICLineLength = 74;
/// Deep enough for every tree that the model builds, so that no part a reader shows is left out.
constexpr auto kSpoofWalkDepth = static_cast<int32_t>(kBuildBudget) + 1;
constexpr size_t kTagTailGuard = 5;

struct ColorReplacement {
    std::string_view found;
    std::string_view replacement;
};

constexpr std::array<ColorReplacement, 18> kColorReplacements = {{
    {"#DAE5F2", "#E5E5E5"},
    {"#F2E2DA", "#E5E5E5"},
    {"#FAE7BC", "#E5E5E5"},
    {"#C3D4E5", "#D4D4D4"},
    {"#E5CFC3", "#D4D4D4"},
    {"#F1D8A1", "#D4D4D4"},
    {"rgb(218, 229, 242)", "rgb(229, 229, 229)"},
    {"rgb(242, 226, 218)", "rgb(229, 229, 229)"},
    {"rgb(250, 231, 188)", "rgb(229, 229, 229)"},
    {"rgb(195, 212, 229)", "rgb(212, 212, 212)"},
    {"rgb(229, 207, 195)", "rgb(212, 212, 212)"},
    {"rgb(241, 216, 161)", "rgb(212, 212, 212)"},
    {"rgb(218,229,242)", "rgb(229,229,229)"},
    {"rgb(242,226,218)", "rgb(229,229,229)"},
    {"rgb(250,231,188)", "rgb(229,229,229)"},
    {"rgb(195,212,229)", "rgb(212,212,212)"},
    {"rgb(229,207,195)", "rgb(212,212,212)"},
    {"rgb(241,216,161)", "rgb(212,212,212)"},
}};

size_t sFindIgnoringCase(std::string_view text, std::string_view needle, size_t from)
{
    for (size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (iequals(text.substr(at, needle.size()), needle))
            return at;
    }
    return std::string_view::npos;
}

/// The next occurrence of a needle at or after a position that only grows, found once for all
/// the positions before it, so that a scan over many tags reads the text once.
class NextOccurrence {
public:
    NextOccurrence(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

    size_t at(size_t from)
    {
        if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
            found_ = sFindIgnoringCase(text_, needle_, from);
            searched_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    std::string_view needle_;
    size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

void sGreyColors(std::string& text, size_t begin, size_t end)
{
    for (const auto& [found, replacement] : kColorReplacements) {
        for (size_t at = sFindIgnoringCase(std::string_view(text).substr(0, end), found, begin);
             at != std::string_view::npos;
             at = sFindIgnoringCase(std::string_view(text).substr(0, end), found,
                                    at + replacement.size()))
            text.replace(at, replacement.size(), replacement);
    }
}

/// The length of a "p" or "div" tag name at `at`, when white space follows it; else 0.
size_t sTagNameLength(std::string_view text, size_t at)
{
    for (const std::string_view name : {std::string_view("div"), std::string_view("p")}) {
        if (at + name.size() < text.size() && iequals(text.substr(at, name.size()), name) &&
            VYR::ascii::isSpace(text[at + name.size()]))
            return name.size();
    }
    return 0;
}

/// Greys the notice colours in the style attributes of paragraph and division tags.
void sGreyStyles(std::string& text)
{
    const std::string_view view(text);
    NextOccurrence style(view, "style");
    NextOccurrence single(view, "'");
    NextOccurrence doubled(view, "\"");
    NextOccurrence close(view, ">");
    for (size_t lt = view.find('<'); lt != std::string_view::npos;) {
        if (lt + kTagTailGuard >= view.size())
            return;
        const size_t nameLength = sTagNameLength(view, lt + 1);
        if (nameLength == 0) {
            lt = view.find('<', lt + 1);
            continue;
        }
        const size_t nameEnd = lt + 1 + nameLength;
        if (nameEnd + kTagTailGuard >= view.size())
            return;
        const size_t gt = close.at(nameEnd);
        const size_t attribute = style.at(nameEnd);
        if (gt == std::string_view::npos || attribute == std::string_view::npos)
            return;
        const size_t singleQuote = single.at(attribute);
        const size_t doubleQuote = doubled.at(attribute);
        const size_t quote = std::min(singleQuote, doubleQuote);
        if (quote == std::string_view::npos)
            return;
        if (attribute > gt || quote > gt) {
            lt = view.find('<', gt + 1);
            continue;
        }
        const std::string_view between = view.substr(attribute + 5, quote - attribute - 5);
        const bool assignment = between.find('=') != std::string_view::npos &&
                                between.find_first_not_of("=\t\n\r ") == std::string_view::npos;
        if (assignment) {
            const size_t valueEnd = view.find(view[quote], quote + 1);
            if (valueEnd == std::string_view::npos)
                return;
            sGreyColors(text, quote + 1, valueEnd);
        }
        lt = view.find('<', gt + 1);
    }
}

bool sIsScannedText(const VYRMailPart* part)
{
    return VYRMailIsPartTextPlain(part, nullptr) || VYRMailIsPartTextEnriched(part, nullptr) ||
           VYRMailIsPartTextHTML(part, nullptr) || VYRMailIsPartTextRTF(part, nullptr);
}

void sReplaceSectionData(VYRMailPart* part, size_t index, std::string_view bytes)
{
    part->sections[index]->data = RawText(Piece::copied(bytes));
}

/// Whether the bytes of a section read as the ASCII of a notice: not in a charset that the
/// converter reads as wide, whose text is scanned as it is shown instead. Each charset is asked
/// about once.
bool sBytesReadAsASCII(const VYRMailPart* part, size_t index,
                       std::map<std::string, bool, std::less<>>& known)
{
    const auto& charset =
        part->sections[index]->charset ? part->sections[index]->charset : part->charset;
    if (!charset)
        return true;
    auto found = known.find(*charset);
    if (found == known.end())
        found = known.emplace(*charset, isASCIICompatible(*charset).value_or(true)).first;
    return found->second;
}

/// Whether the escape and shift controls shift the charset of a section's bytes: those of the
/// ISO-2022 family, by any name.
bool sControlsShift(const VYRMailPart* part, size_t index)
{
    const auto& charset =
        part->sections[index]->charset ? part->sections[index]->charset : part->charset;
    return charset && VYR::ascii::ifind(*charset, "2022") != std::string_view::npos;
}

/// Defangs the imitations in the bytes of a part's sections; whether there were any.
bool sDefangSections(VYRContext* context, VYRMailPart* part)
{
    bool found = false;
    std::map<std::string, bool, std::less<>> known;
    for (size_t index = 0; index < part->sections.size(); ++index) {
        if (!sBytesReadAsASCII(part, index, known))
            continue;
        std::string text = sectionInForm(part, index, kVYRMailPartData_Decoded);
        if (!defangNotices(text, sControlsShift(part, index)))
            continue;
        sGreyStyles(text);
        const std::string_view encoding = part->transferEncoding;
        if (!iequals(encoding, "8bit") && !iequals(encoding, "binary")) {
            for (size_t other = 0; other < part->sections.size(); ++other) {
                if (other != index)
                    sReplaceSectionData(part, other,
                                        sectionInForm(part, other, kVYRMailPartData_Decoded));
            }
        }
        check(VYRMailSetPartTransferEncodingHeader(context, part, "8bit"));
        sReplaceSectionData(part, index, text);
        // The old bodies and texts would bring the forged lines back.
        VYRMailInvalidatePartCache(part);
        found = true;
    }
    return found;
}

/// Whether a section shows an imitation that its bytes do not hold as such: a wide charset in
/// either byte order, the shifts of UTF-7 or an escape sequence that reads as nothing can hide
/// one from the byte scan.
bool sHidesNotices(const VYRMailPart* part)
{
    for (size_t index = 0; index < part->sections.size(); ++index) {
        for (std::string& shown : sectionTextsAsShown(part, index)) {
            if (defangNotices(shown))
                return true;
        }
    }
    return false;
}

bool sSpoofDetectTextPlain(VYRContext* context, VYRMailPart* part)
{
    const bool found = sDefangSections(context, part);
    if (!sHidesNotices(part))
        return found;
    bringToUTF8(context, part);
    sDefangSections(context, part);
    return true;
}

/// Whether a reader may show a leaf among the text of the body: every leaf that its disposition
/// does not make an attachment, a file that is named but inline or has no disposition too.
bool sMayBeShownInline(const VYRMailPart* part)
{
    const VYRMailHeader* header =
        VYRMailPeekHeader(part->headers.get(), "Content-Disposition", 0, nullptr);
    if (!header)
        return true;
    std::string_view type = header->value;
    type = type.substr(0, type.find(';'));
    while (!type.empty() && VYR::ascii::isSpace(type.front()))
        type.remove_prefix(1);
    while (!type.empty() && VYR::ascii::isSpace(type.back()))
        type.remove_suffix(1);
    return !iequals(type, "attachment");
}

struct SpoofWalk {
    VYRContext* context;
    bool found = false;
};

int32_t sSpoofDetectProc(VYRMailPart* part, void* data)
{
    auto& walk = *static_cast<SpoofWalk*>(data);
    unsigned char found = 0;
    int32_t code = kVYRError_NoErr;
    if (VYRMailIsPartRFC822Message(part)) {
        if (VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(part))
            code = VYRMailSpoofDetectMessage(walk.context, inner, &found);
        if (found)
            VYRMailInvalidatePartCache(part);
    } else if (!VYRMailIsPartMultipart(part) && sMayBeShownInline(part)) {
        code = VYRMailSpoofDetectPart(walk.context, part, &found);
    }
    walk.found = walk.found || found;
    return code;
}

/// The top part's complete text with white space trimmed from both ends: what the header signs.
std::string_view sSignedText(VYRMailMessage* message)
{
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    require(top != nullptr, "message without a top part");
    const char* data = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartFullCache(top, &data, &length));
    check(VYRMailTrimWhitespace(&data, &length));
    return {data ? data : "", length};
}

struct SignatureCheck {
    bool found = false;
    bool verified = false;
};

int32_t sSpoofDetectEventHandler(VYRContext*, VYREvent* event, void* data)
{
    if (event->type == kVYREventType_Signature) {
        auto& record = *static_cast<SignatureCheck*>(data);
        record.found = true;
        record.verified = event->data.signature.verified != 0;
    }
    return kVYRError_NoErr;
}

std::string sFoldedHeader(std::string_view base64)
{
    std::string header(kMICHeaderLead);
    const size_t first = kMICLineLength - kMICHeaderLead.size();
    header.append(base64.substr(0, first));
    for (size_t at = first; at < base64.size(); at += kMICLineLength - 1) {
        header.append("\r\n\t");
        header.append(base64.substr(at, kMICLineLength - 1));
    }
    header.append("\r\n\r\n");
    return header;
}

} // namespace

int32_t VYRMailSpoofDetectMessage(VYRContext* context, VYRMailMessage* message,
                                  unsigned char* found)
{
    return guarded([&] {
        const VYRDBG_JournalNode scope("VYRMailSpoofDetectMessage");
        require(found != nullptr, "no found flag");
        *found = 0;
        VYRMailPart* top = VYRMailPeekMessageTopPart(message);
        if (!top)
            return;
        SpoofWalk walk{context};
        check(VYRMailVisitParts(top, 0, sSpoofDetectProc, &walk, kSpoofWalkDepth));
        if (walk.found)
            VYRMailInvalidateMessageCache(message);
        *found = walk.found;
    });
}

int32_t VYRMailSpoofDetectPart(VYRContext* context, VYRMailPart* part, unsigned char* found)
{
    return guarded([&] {
        require(found != nullptr, "no found flag");
        *found = 0;
        if (part && VYRMailIsPartLeaf(part) && sIsScannedText(part))
            *found = sSpoofDetectTextPlain(context, part);
    });
}

int32_t VYRMailAlreadySpoofDetected(VYRContext* context, VYRMailMessage* message, VYRKeyDBObj* key,
                                    unsigned char* verified)
{
    return guarded([&] {
        require(context && message && verified, "no context, message or verified flag");
        *verified = 0;
        const char* value =
            VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message), kMICHeaderName.data());
        if (!key || !value)
            return;
        const std::string_view text = sSignedText(message);
        char* decoded = nullptr;
        uint32_t decodedLength = 0;
        check(VYRMailBase64Decode(value, length32(std::string_view(value).size()), &decoded,
                                  &decodedLength));
        const VYR::Owned<char, VYRMailFree> signature(decoded);
        VYR::Owned<VYRKeyDB, VYRFreeKeyDB> db;
        check(VYRNewKeyDB(context, VYR::out(db)));
        VYRKeyDBObj* copy = nullptr;
        check(VYRCopyKeyDBObj(key, db.get(), &copy));
        SignatureCheck record;
        const int32_t code =
            VYRDecode(context, VYROEventHandler(context, sSpoofDetectEventHandler, &record),
                      VYROInputBuffer(context, signature.get(), decodedLength),
                      VYRODetachedSig(context, VYROInputBuffer(context, text.data(), text.size()),
                                      VYROLastOption(context)),
                      VYROKeyDBRef(context, db.get()), VYROLastOption(context));
        if (code == kVYRError_NoErr && record.found)
            *verified = record.verified;
    });
}

int32_t VYRMailAddSpoofDetectHeader(VYRContext* context, VYRMailMessage* message,
                                    VYRKeyDBObj* signingKey)
{
    return guarded([&] {
        require(context && message && signingKey, "no context, message or key");
        const std::string_view text = sSignedText(message);
        void* signature = nullptr;
        size_t signatureLength = 0;
        check(VYREncode(
            context, VYROAllocatedOutputBuffer(context, &signature, 0xFFFFFFFF, &signatureLength),
            VYROInputBuffer(context, text.data(), text.size()),
            VYRODetachedSig(context, VYROLastOption(context)),
            VYROSignWithKey(context, signingKey, VYROLastOption(context)),
            VYROOutputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)));
        const VYR::Owned<void, VYRFreeData> signatureOwner(signature);
        char* base64 = nullptr;
        uint32_t base64Length = 0;
        check(VYRMailBase64Encode(signature, length32(signatureLength), 0, &base64, &base64Length));
        const VYR::Owned<char, VYRMailFree> base64Owner(base64);
        const std::string header = sFoldedHeader({base64, base64Length});
        check(VYRMailAddHeadersFromData(context, VYRMailPeekMessageHeaders(message), header.data(),
                                        length32(header.size()), 0, 1));
        VYRMailInvalidateMessageCache(message);
    });
}
