// HTML in protected mail: an HTML body that hides an armored block, and the HTML body that the
// mail server plug-in sends as a special attachment, with the shapes that plug-in leaves behind.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/html.h>
#include <vyr/mail/options.h>

#include <algorithm>
#include <string>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

constexpr std::string_view kEncodedNames[] = {"VYRexch.htm.vyr", "VYRexch.htm.asc"};
constexpr std::string_view kPlainName = "VYRexch.htm";
constexpr std::string_view kSignatureName = "VYRexch.htm.sig";
constexpr std::string_view kRTFStart = "{\\rtf1";
constexpr std::string_view kRTFName = "Message.rtf";
constexpr std::string_view kAttachmentDisposition = "Content-Disposition: attachment\r\n\r\n";
constexpr size_t kMaxMetaCharsetLength = 38;
constexpr std::string_view kControlType = "pgp-encrypted";
constexpr std::string_view kControlBody = "Version: 1";
constexpr std::string_view kSavedContentType = "X-Content-VYR-Korvanthe-Saved-Content-Type";

bool sNamed(const VYRMailPart* part, std::string_view name)
{
    const char* fileName = VYRMailPeekPartFilenameUTF8(part);
    return fileName && iequals(fileName, name);
}

bool sIsEncodedSpecial(const VYRMailPart* part)
{
    return VYRMailIsPartLeaf(part) && VYRMailGetPartIsAttachmentFlag(part) &&
           std::ranges::any_of(kEncodedNames, [&](auto name) { return sNamed(part, name); });
}

bool sIsDecodedSpecial(const VYRMailPart* part)
{
    if (!VYRMailGetPartIsAttachmentFlag(part) || !sNamed(part, kPlainName) ||
        !VYRMailIsPartLeaf(part))
        return false;
    return std::ranges::any_of(part->sections, [](const auto& section) {
        return section->annotations &&
               std::ranges::any_of(section->annotations->annotations, [](const auto& a) {
                   return a && a->encodingFormat == kVYRMailSecurityFormat_Partitioned;
               });
    });
}

bool sIsSpecial(VYRMailPart* part)
{
    if (sIsEncodedSpecial(part) || sIsDecodedSpecial(part))
        return true;
    if (!VYRMailGetPartIsAttachmentFlag(part) || !sNamed(part, kPlainName))
        return false;
    VYRMailPart* top = VYRMailPeekMessageTopPart(VYRMailPeekPartMessage(part));
    return VYRMailFindPartByFileName(top, std::string(kSignatureName).c_str()) != nullptr;
}

std::string sBody(VYRMailPart* part)
{
    const char* charset = VYRMailPeekPartCharset(part);
    const bool utf7 = charset && iequals(charset, "utf-7");
    const char* data = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartData(part, utf7 ? kVYRMailPartData_DecodedUTF8 : kVYRMailPartData_Decoded,
                              &data, &length));
    return std::string(data ? data : "", length);
}

bool sIsUTF7(VYRMailPart* part)
{
    const char* charset = VYRMailPeekPartCharset(part);
    return charset && iequals(charset, "utf-7");
}

/// The text/html type, with the charset its META tag names when that is short, else Latin-1.
void sSetHTMLType(DecryptContext& walk, VYRMailPart* part, const DecryptRun& run)
{
    std::string charset = "ISO-8859-1";
    if (!run.sections.empty()) {
        const std::string_view html = run.sections.front()->outputView();
        const char* value = nullptr;
        uint32_t length = 0;
        if (VYRMailPeekHTMLCharsetTag(html.data(), length32(html.size()), &value, &length) == 0 &&
            value && length <= kMaxMetaCharsetLength)
            charset.assign(value, length);
    }
    const VYRMailHeaderParameter* boundary =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "boundary");
    check(VYRMailSetPartContentTypeHeader(
        walk.context, part, "text", "html", charset.c_str(), nullptr,
        boundary ? VYRMailPeekPartHeaderParameterValue(boundary) : nullptr));
}

void sRebuildInto(DecryptContext& walk, VYRMailPart** part, DecryptRun& run)
{
    VYRMailPart* old = *part;
    VYRMailPart* made = replacePartWithDecryptData(walk, old, run);
    if (made != old) {
        VYRMailFreePart(old);
        *part = made;
    } else if (!VYRMailPeekPartParent(old) && !VYRMailPeekPartMessage(old)) {
        // Its content was spliced into the parent, which left it detached.
        VYRMailFreePart(old);
        *part = nullptr;
    }
}

/// Runs work whose failure is deferred.
int32_t sDeferring(DecryptContext& walk, const char* reason, auto&& work)
{
    return deferError(walk, guarded(work), reason);
}

bool sAllBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return VYR::ascii::isSpace(c); });
}

/// A blank run of three bytes or more is cut to its first byte, or to CR LF.
void sCutBlankSections(DecryptRun& run)
{
    for (const auto& section : run.sections) {
        const std::string_view text = section->outputView();
        if (text.size() >= 3 && sAllBlank(text))
            section->outputLength = text.front() == '\r' ? 2 : 1;
    }
}

void sMarkAsRTF(DecryptContext& walk, VYRMailPart* part, DecryptRun& run)
{
    run.sections.front()->name = std::string(kRTFName);
    const VYRMailHeaderParameter* boundary =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "boundary");
    check(VYRMailSetPartContentTypeHeader(
        walk.context, part, "text", "rtf", VYRMailPeekPartCharset(part),
        std::string(kRTFName).c_str(),
        boundary ? VYRMailPeekPartHeaderParameterValue(boundary) : nullptr));
    check(VYRMailAddHeadersFromData(walk.context, VYRMailPeekPartHeaders(part),
                                    kAttachmentDisposition.data(),
                                    length32(kAttachmentDisposition.size()), 0, 1));
    check(VYRMailPartHeaderChanged(part, nullptr));
}

int32_t sDecodeHTMLBody(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    *changed = 0;
    DecryptRun run(walk, kVYRMailSecurityFormat_Partitioned);
    std::string html;
    char* text = nullptr;
    uint32_t textLength = 0;
    int32_t code = guarded([&] { html = sBody(*part); });
    if (code == kVYRError_NoErr)
        code =
            VYRMailExtractTextFromHTML(html.data(), length32(html.size()), 0, &text, &textLength);
    const VYR::Owned<char, VYRMailFree> textOwner(text);
    if (code == kVYRError_NoErr && text)
        code = decodeData(run, std::string_view(text, textLength), DecodeKind::Text);
    if (code != kVYRError_NoErr || !text || !run.secured) {
        const int32_t fallback = decryptTextPart(walk, part, changed);
        check(deferError(walk, code, "HTML body decode failed"));
        return fallback;
    }
    const bool rtf = run.sections.size() == 1 &&
                     run.sections.front()->outputLength > kRTFStart.size() &&
                     run.sections.front()->outputView().starts_with(kRTFStart);
    return sDeferring(walk, "HTML body rebuild failed", [&] {
        if (run.sections.size() != 1) {
            const VYRMailLeafPartSection* first =
                (*part)->sections.empty() ? nullptr : (*part)->sections.front().get();
            const char* charset =
                first && first->charset ? first->charset->c_str() : VYRMailPeekPartCharset(*part);
            const std::string kept = charset ? charset : "";
            check(VYRMailSetPartContentTypeHeader(walk.context, *part, "text", "plain",
                                                  charset ? kept.c_str() : nullptr,
                                                  VYRMailPeekPartFilenameUTF8(*part), nullptr));
            sCutBlankSections(run);
        }
        if (sIsUTF7(*part))
            check(VYRMailSetPartCharsetHeader(walk.context, *part, "UTF-8"));
        *changed = 1;
        if (rtf && guarded([&] { sMarkAsRTF(walk, *part, run); }) != kVYRError_NoErr)
            failed(kVYRError_MIMEStructure, "the decrypted RTF body could not be labelled");
        sRebuildInto(walk, part, run);
    });
}

int32_t sDecodeSpecialAttachment(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    *changed = 0;
    DecryptRun run(walk, kVYRMailSecurityFormat_Partitioned);
    std::string data;
    int32_t code = guarded([&] { data = sBody(*part); });
    if (code == kVYRError_NoErr)
        code = decodeData(run, data,
                          VYRMailIsPartText(*part, nullptr, nullptr) ? DecodeKind::Text
                                                                     : DecodeKind::Attachment);
    if (code != kVYRError_NoErr)
        return deferError(walk, code, "special HTML attachment decode failed");
    *changed = run.secured;
    if (!run.secured || run.sections.empty())
        return kVYRError_NoErr;
    return sDeferring(walk, "special HTML attachment rebuild failed", [&] {
        check(VYRMailMakePartInline(*part));
        sSetHTMLType(walk, *part, run);
        sRebuildInto(walk, part, run);
    });
}

/// The children of a multipart, in order.
std::vector<VYRMailPart*> sChildren(VYRMailPart* multipart)
{
    std::vector<VYRMailPart*> children;
    for (const auto& slot : multipart->children)
        children.push_back(slot->child.get());
    return children;
}

bool sIsTextBody(VYRMailPart* part)
{
    return VYRMailIsPartLeaf(part) &&
           (VYRMailIsPartTextPlain(part, nullptr) || VYRMailIsPartTextHTML(part, nullptr)) &&
           !VYRMailIsPartAttachment(part);
}

/// The body that the special attachment joins: found beside a multipart/related, or beside an
/// alternative or a text body; null when the shape is not the plug-in's.
VYRMailPart* sBodyOfRelated(VYRMailPart* related)
{
    for (VYRMailPart* child : sChildren(related)) {
        if (VYRMailIsPartMultipartAlternative(child) ||
            (VYRMailIsPartLeaf(child) && VYRMailIsPartTextPlain(child, nullptr)))
            return child;
    }
    return nullptr;
}

struct SpecialShape {
    VYRMailPart* special = nullptr;
    VYRMailPart* body = nullptr;
};

SpecialShape sFindShape(VYRMailPart* multipart)
{
    const std::vector<VYRMailPart*> children = sChildren(multipart);
    SpecialShape shape;
    VYRMailPart* related = nullptr;
    bool ambiguous = false;
    for (VYRMailPart* child : children) {
        if (sIsSpecial(child)) {
            ambiguous = ambiguous || shape.special;
            shape.special = child;
        } else if (VYRMailIsPartMultipartRelated(child)) {
            ambiguous = ambiguous || related;
            related = child;
        }
    }
    if (!ambiguous && shape.special && related) {
        if ((shape.body = sBodyOfRelated(related)))
            return shape;
    }
    shape = {};
    VYRMailPart* alternative = nullptr;
    VYRMailPart* textBody = nullptr;
    for (VYRMailPart* child : children) {
        if (sIsSpecial(child)) {
            if (shape.special)
                return {};
            shape.special = child;
        } else if (VYRMailIsPartMultipartAlternative(child) || sIsTextBody(child)) {
            if (alternative || textBody)
                return {};
            (VYRMailIsPartMultipartAlternative(child) ? alternative : textBody) = child;
        }
    }
    if (!shape.special)
        return {};
    if (alternative) {
        shape.body = alternative;
        for (VYRMailPart* child : sChildren(alternative)) {
            if (VYRMailIsPartTextHTML(child, nullptr)) {
                shape.body = child;
                break;
            }
        }
    } else {
        shape.body = textBody;
    }
    return shape.body ? shape : SpecialShape{};
}

bool sIsCalendar(VYRMailPart* part)
{
    if (VYRMailIsPartOfType(part, "text", "calendar"))
        return true;
    VYRMailHeader* saved = VYRMailPeekHeader(VYRMailPeekPartHeaders(part),
                                             std::string(kSavedContentType).c_str(), 0, nullptr);
    if (!saved)
        return false;
    char* type = nullptr;
    char* subtype = nullptr;
    if (VYRMailParsePartContentTypeHeader(part, saved, &type, &subtype, nullptr, nullptr,
                                          nullptr) != 0)
        return false;
    const bool calendar = type && subtype && iequals(type, "text") && iequals(subtype, "calendar");
    VYRMailFree(type);
    VYRMailFree(subtype);
    return calendar;
}

bool sIsInlineOrNoAttachment(VYRMailPart* part)
{
    if (!VYRMailGetPartIsAttachmentFlag(part))
        return true;
    const char* disposition =
        VYRMailPeekHeaderValue(VYRMailPeekPartHeaders(part), "Content-Disposition");
    return disposition && iequals(disposition, "inline");
}

void sNormalize(DecryptContext& walk, VYRMailPart* multipart)
{
    const VYRDBG_JournalNode scope("sNormalizeSpecialCases");
    if (!VYRMailIsPartMultipartMixed(multipart) || multipart->children.size() < 2)
        return;
    const SpecialShape shape = sFindShape(multipart);
    if (!shape.special)
        return;
    // Parts are moved and deleted below, so the named parts found so far no longer map the tree.
    walk.namedParts.clear();
    VYRMailPart* container = shape.body;
    if (VYRMailIsPartTextHTML(shape.body, nullptr) && VYRMailIsPartLeaf(shape.body)) {
        container = VYRMailPeekPartParent(shape.body);
    } else if (VYRMailIsPartLeaf(shape.body) && VYRMailIsPartTextPlain(shape.body, nullptr)) {
        VYRMailPart* made = nullptr;
        check(VYRMailNewMultipart(walk.context, "alternative", nullptr, &made));
        PartOwner alternative(made);
        unsigned char flattened = 0;
        check(VYRMailReplacePartWithPart(shape.body, made, &flattened));
        (void)alternative.release();
        if (flattened)
            fail(kVYRError_DepthLimitExceeded, "the body's container was dissolved");
        check(VYRMailAppendChildPart(made, shape.body, 0));
        container = made;
    }
    if (!VYRMailIsPartMultipart(container))
        fail(kVYRError_DepthLimitExceeded, "the special attachment has no container");
    for (VYRMailPart* child : sChildren(container)) {
        if (VYRMailIsPartTextHTML(child, nullptr) && VYRMailIsPartLeaf(child)) {
            VYRMailDeletePart(child);
            break;
        }
    }
    VYRMailPart* companion = nullptr;
    if (VYRMailPart* parent = VYRMailPeekPartParent(shape.special)) {
        for (VYRMailPart* child : sChildren(parent)) {
            if (child != shape.special && sIsInlineOrNoAttachment(child) && sIsCalendar(child)) {
                companion = child;
                break;
            }
        }
    }
    VYRMailRemovePart(shape.special);
    check(VYRMailAppendChildPart(container, shape.special, 0));
    if (companion) {
        VYRMailRemovePart(companion);
        check(VYRMailAppendChildPart(container, companion, 0));
    }
}

std::string_view sTrimmed(std::string_view text)
{
    while (!text.empty() && VYR::ascii::isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && VYR::ascii::isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

void sRepairModifiedEncrypted(DecryptContext& walk, VYRMailPart* part)
{
    const VYRDBG_JournalNode scope("sFixExchangePluginModifiedMultipartEncrypted");
    if (!isExchangePluginModifiedMultipartEncrypted(part))
        return;
    walk.namedParts.clear(); // children are deleted below
    const std::string value = "multipart/encrypted; protocol=\"application/" +
                              std::string(kControlType) + "\";\r\n  boundary=\"" + part->boundary +
                              "\"";
    check(VYRMailSetHeaderValue(walk.context, VYRMailPeekPartHeaders(part), "Content-Type",
                                value.c_str(), 0));
    check(VYRMailPartHeaderChanged(part, "Content-Type"));
    for (VYRMailPart* child : sChildren(part)) {
        if (!VYRMailIsPartOfType(child, "application", std::string(kControlType).c_str()) &&
            !VYRMailIsPartOfType(child, "application", "octet-stream"))
            VYRMailDeletePart(child);
    }
}

} // namespace

bool VYRMail::isExchangePluginModifiedMultipartEncrypted(VYRMailPart* part)
{
    if (!VYRMailIsPartMultipartMixed(part))
        return false;
    const std::string control(kControlType);
    size_t controls = 0;
    size_t payloads = 0;
    for (VYRMailPart* child : sChildren(part)) {
        if (VYRMailIsPartOfType(child, "application", control.c_str())) {
            // A second control part, or one that cannot be read or says something else, leaves
            // no single version to keep: the part is not a reshaped multipart/encrypted.
            const char* data = nullptr;
            uint32_t length = 0;
            if (VYRMailPeekPartData(child, kVYRMailPartData_Decoded, &data, &length) != 0 ||
                !iequals(sTrimmed({data ? data : "", length}), kControlBody))
                return false;
            ++controls;
        } else {
            payloads += VYRMailIsPartOfType(child, "application", "octet-stream");
        }
    }
    return controls == 1 && payloads == 1;
}

bool VYRMail::isEncodedSpecialHTMLAttachment(const VYRMailPart* part)
{
    return sIsEncodedSpecial(part);
}

int32_t VYRMail::makeSpecialHTMLAttachmentInline(VYRMailPart* part, void*)
{
    return sIsDecodedSpecial(part) ? VYRMailMakePartInline(part) : kVYRError_NoErr;
}

void VYRMail::normalizeSpecialShapes(DecryptContext& walk, VYRMailPart* part)
{
    sNormalize(walk, part);
    sRepairModifiedEncrypted(walk, part);
}

int32_t VYRMail::decryptHTMLBodyPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    return sDecodeHTMLBody(walk, part, changed);
}

int32_t VYRMail::decryptSpecialHTMLAttachment(DecryptContext& walk, VYRMailPart** part,
                                              uint8_t* changed)
{
    return sDecodeSpecialAttachment(walk, part, changed);
}
