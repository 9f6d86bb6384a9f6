// The preparation that runs before every layout: is the message protected already, and which
// unprotected alternatives of a protected multipart/alternative go.

#include "common/ascii.h"
#include "decrypt/vyrMailDecrypt.h"
#include "encrypt/vyrMailEncrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailEncodings.h"

#include <vyr/mail/options.h>
#include <vyr/sdk/jobs.h>

#include <algorithm>
#include <optional>
#include <string>

using VYR::ascii::iequals;
using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

constexpr std::string_view kControlBody = "Version: 1";
constexpr std::string_view kDoctype = "!doctype html";
/// The HTML elements whose tags may stand around encrypted text: a name of free choice is text.
constexpr std::string_view kElementNames[] = {
    "a",      "abbr",  "address", "article", "aside",   "b",     "big",   "blockquote",
    "body",   "br",    "center",  "cite",    "code",    "dd",    "del",   "div",
    "dl",     "dt",    "em",      "footer",  "font",    "h1",    "h2",    "h3",
    "h4",     "h5",    "h6",      "head",    "header",  "hr",    "html",  "i",
    "ins",    "kbd",   "li",      "main",    "mark",    "nav",   "ol",    "p",
    "pre",    "q",     "s",       "samp",    "section", "small", "span",  "strike",
    "strong", "sub",   "sup",     "table",   "tbody",   "td",    "tfoot", "th",
    "thead",  "title", "tr",      "tt",      "u",       "ul",    "var",   "wbr",
};

/// Whether the crypto layer finds the bytes encrypted through and through.
bool sIsEncrypted(std::string_view bytes)
{
    unsigned char encrypted = 0;
    check(VYRIsDataEncrypted(bytes.data(), bytes.size(), &encrypted), "content unreadable");
    return encrypted != 0;
}

std::string_view sBody(VYRMailPart* part, VYRMailPartDataForm form)
{
    const char* body = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartData(part, form, &body, &length), "body unreadable");
    return {body, length};
}

bool sIsElementName(std::string_view name)
{
    return std::ranges::any_of(kElementNames,
                               [&](std::string_view element) { return iequals(name, element); });
}

/// An HTML document with its tags taken out, each for a line end; none when it holds markup that
/// may carry readable text of its own (attributes, comments, scripts' texts are not told apart, and
/// a tag of a name that no element has, or a doctype but the plain one, is text).
std::optional<std::string> sHTMLWithoutTags(std::string_view html)
{
    std::string text;
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = html.find('<', at);
        text += html.substr(at, open == std::string_view::npos ? open : open - at);
        if (open == std::string_view::npos)
            break;
        const size_t close = html.find('>', open);
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view tag = html.substr(open + 1, close - open - 1);
        if (!iequals(VYR::ascii::trimmedRight(tag), kDoctype)) {
            if (tag.starts_with('/'))
                tag.remove_prefix(1);
            if (tag.ends_with('/'))
                tag.remove_suffix(1);
            if (!sIsElementName(VYR::ascii::trimmedRight(tag)))
                return std::nullopt;
        }
        text += "\r\n";
        at = close + 1;
    }
    return text;
}

/// Whether the decoded body is all that the transfer-encoded one holds: text after Base64
/// padding no decoder gives back, nor a byte outside its alphabet as it stands, so no test of the
/// decoded body judges them.
bool sDecodesWhole(VYRMailPart* part)
{
    const char* encoding = VYRMailPeekPartTransferEncoding(part);
    return !encoding || !iequals(encoding, "base64") ||
           base64DecodesWhole(sBody(part, kVYRMailPartData_Raw));
}

/// Whether all of a leaf's content is encrypted, as the crypto layer reads it; a name, a media
/// type or armor lines alone do not say so. Text is read in UTF-8 only when no byte is lost on
/// the way, and as its bytes otherwise: bytes that its charset does not read are content too.
bool sIsLeafContentEncrypted(VYRMailPart* part)
{
    if (!sDecodesWhole(part))
        return false;
    if (!VYRMailIsPartText(part, nullptr, nullptr))
        return sIsEncrypted(sBody(part, kVYRMailPartData_Decoded));
    const std::optional<std::string> exact = exactUTF8Body(part);
    const std::string text = exact ? *exact : std::string(sBody(part, kVYRMailPartData_Decoded));
    if (!VYRMailIsPartOfType(part, "text", "html"))
        return sIsEncrypted(text);
    const std::optional<std::string> bare = sHTMLWithoutTags(text);
    return bare && sIsEncrypted(*bare);
}

/// What one preparation shares: the signature names that the signed test read.
struct Preparation {
    SignedSecuredTest signedTest;
};

bool sIsLeafSecured(Preparation& preparation, VYRMailPart* part, bool signedCounts)
{
    if (signedCounts)
        return preparation.signedTest.secured(part);
    return sIsLeafContentEncrypted(part);
}

/// Text of a multipart outside its parts (all of it when no delimiter divides it) that is not
/// blank: content that no part protects.
bool sHasFramingText(VYRMailPart* part)
{
    return !VYR::ascii::trimmed(preambleOf(part)).empty() ||
           !VYR::ascii::trimmed(part->trailer.joined()).empty();
}

bool sIsControlPart(VYRMailPart* part)
{
    return VYRMailIsPartLeaf(part) && VYRMailIsPartOfType(part, "application", "pgp-encrypted") &&
           iequals(VYR::ascii::trimmed(sBody(part, kVYRMailPartData_Decoded)), kControlBody);
}

bool sPrepare(Preparation& preparation, VYRMailPart* part, bool signedCounts, bool prune);

bool sPrepareAlternative(Preparation& preparation, VYRMailPart* part, bool signedCounts, bool prune)
{
    bool found = false;
    bool pruned = false;
    uint32_t index = 0;
    while (index < VYRMailGetPartMultipartCount(part)) {
        VYRMailPart* child = VYRMailPeekPartMultipartSubPart(part, index);
        const bool secured = sPrepare(preparation, child, signedCounts, prune);
        if (!prune) {
            found = found || secured;
            ++index;
        } else if (secured && !found) {
            found = true;
            pruned = pruned || index > 0;
            for (; index > 0; --index)
                VYRMailDeletePart(VYRMailPeekPartMultipartSubPart(part, 0));
            ++index;
        } else if (!secured && found) {
            VYRMailDeletePart(child);
            pruned = true;
        } else {
            ++index;
        }
    }
    if (prune && found && VYRMailGetPartMultipartCount(part) == 1) {
        VYRMailReplaceMultipartWithOnlyChild(&part);
        pruned = true;
    }
    // The names read before then may name parts that are gone.
    if (pruned)
        preparation.signedTest.forget();
    return found;
}

/// Whether an OpenPGP/MIME encrypted multipart, or the multipart/mixed that a plug-in makes of
/// one, is what it looks like: its control part, and beside it only parts whose content is
/// encrypted, one of them at least.
bool sIsEncryptedShapeSecured(Preparation& preparation, VYRMailPart* part)
{
    bool payload = false;
    for (uint32_t index = 0; index < VYRMailGetPartMultipartCount(part); ++index) {
        VYRMailPart* child = VYRMailPeekPartMultipartSubPart(part, index);
        if (sIsControlPart(child))
            continue;
        if (!sPrepare(preparation, child, false, false))
            return false;
        payload = true;
    }
    return payload;
}

/// The answer for a multipart when encrypting: its shape counts only for content that the crypto
/// layer finds encrypted, and nothing readable may stand beside it.
bool sPrepareMultipartForEncryption(Preparation& preparation, VYRMailPart* part, bool prune)
{
    if (sHasFramingText(part))
        return false;
    if (iequals(VYRMailPeekPartSubtype(part), "encrypted") ||
        isExchangePluginModifiedMultipartEncrypted(part))
        return sIsEncryptedShapeSecured(preparation, part);
    if (VYRMailIsPartMultipartAlternative(part))
        return sPrepareAlternative(preparation, part, false, prune);
    const uint32_t count = VYRMailGetPartMultipartCount(part);
    for (uint32_t index = 0; index < count; ++index)
        if (!sPrepare(preparation, VYRMailPeekPartMultipartSubPart(part, index), false, prune))
            return false;
    return true;
}

bool sPrepareMultipart(Preparation& preparation, VYRMailPart* part, bool signedCounts, bool prune)
{
    // A signature covers its entity as it stands: nothing below it is pruned.
    if (iequals(VYRMailPeekPartSubtype(part), "signed"))
        prune = false;
    if (!signedCounts)
        return sPrepareMultipartForEncryption(preparation, part, prune);
    unsigned char secured = 0;
    check(VYRMailMultipartIsSMIMEOrVYRMIMESecured(part, signedCounts, &secured));
    if (secured)
        return true;
    if (VYRMailGetHostType() == 1) {
        check(VYRMailIsPartViewerSecured(part, 0, &secured));
        if (secured)
            return true;
    }
    if (VYRMailIsPartMultipartAlternative(part))
        return sPrepareAlternative(preparation, part, signedCounts, prune);
    const uint32_t count = VYRMailGetPartMultipartCount(part);
    if (count == 2) {
        VYRMailPart* second = VYRMailPeekPartMultipartSubPart(part, 1);
        const char* name = VYRMailPeekPartFilenameUTF8(second);
        return sPrepare(preparation, VYRMailPeekPartMultipartSubPart(part, 0), signedCounts,
                        prune) &&
               ((name && iequals(name, "winmail.dat") &&
                 VYRMailIsPartOfType(second, "application", "ms-tnef")) ||
                sPrepare(preparation, second, signedCounts, prune));
    }
    for (uint32_t index = 0; index < count; ++index)
        if (!sPrepare(preparation, VYRMailPeekPartMultipartSubPart(part, index), signedCounts,
                      prune))
            return false;
    return true;
}

bool sPrepare(Preparation& preparation, VYRMailPart* part, bool signedCounts, bool prune)
{
    switch (VYRMailGetPartKind(part)) {
    case kVYRMailPartKind_RFC822Message: {
        VYRMailPart* top = VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(part));
        if (!top)
            return false;
        // The headers of an embedded message are readable content of their own.
        if (!signedCounts)
            return false;
        return preparation.signedTest.secured(top);
    }
    case kVYRMailPartKind_Leaf:
        return sIsLeafSecured(preparation, part, signedCounts);
    case kVYRMailPartKind_Multipart:
        return sPrepareMultipart(preparation, part, signedCounts, prune);
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
}

} // namespace

namespace VYRMail::encrypt {

std::string preambleOf(const VYRMailPart* multipart)
{
    std::string afterHeaders = multipart->afterHeaders.joined();
    const size_t emptyLine = afterHeaders.starts_with("\r\n") ? 2
                             : afterHeaders.starts_with('\n') ? 1
                                                              : 0;
    return afterHeaders.substr(emptyLine);
}

bool encryptPreProcessPart(VYRContext*, VYRMailPart* part, bool signedCounts)
{
    const VYRDBG_JournalNode scope("sEncryptPreProcessPart");
    Preparation preparation;
    const bool secured = sPrepare(preparation, part, signedCounts, true);
    scope.boolean("secured", secured);
    return secured;
}

} // namespace VYRMail::encrypt
