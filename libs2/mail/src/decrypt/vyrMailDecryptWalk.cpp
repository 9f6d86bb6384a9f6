// The part walk of decrypt-and-verify: recognises each part's shape and hands it to its handler.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include "common/ascii.h"

#include <vyr/mail/journal.h>

#include <optional>
#include <string>
#include <utility>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

// decryptAndVerifyPart is the entry for every level of the walk: it guards the depth, calls
// sDispatch to pick a handler by the part's type, flags and file name, and then tidies the shared
// state. Multipart handlers and embedded messages call back into it for the parts they hold. The
// DecryptContext carries what the levels share: the recursion budget, the current sender, the
// count of deferred errors and the index of named parts. Two scope objects put the budget and the
// sender back on every way out, exceptions included.
constexpr std::string_view kMIMESignatureType = "application/pgp-signature";
constexpr std::string_view kMIMEEncryptedType = "application/pgp-encrypted";

/// Gives a unit of the recursion budget back on every way out of a level.
class BudgetUnit {
public:
    // The unit is taken without a check, so decryptAndVerifyPart tests the budget before it makes
    // one.
    explicit BudgetUnit(DecryptContext& walk) : walk_(walk) { --walk_.recursionBudget; }
    BudgetUnit(const BudgetUnit&) = delete;
    BudgetUnit& operator=(const BudgetUnit&) = delete;
    ~BudgetUnit() { ++walk_.recursionBudget; }

private:
    DecryptContext& walk_;
};

std::string sProtocol(VYRMailPart* part)
{
    const VYRMailHeaderParameter* protocol =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "protocol");
    const char* value = protocol ? VYRMailPeekPartHeaderParameterValue(protocol) : nullptr;
    return value ? value : "";
}

// A signed or encrypted multipart with a protocol not listed here is left as it is, and its
// children are not walked. Subtypes without a branch of their own, such as related, are walked
// child by child like mixed.
int32_t sMultipart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    const std::string_view subtype = VYRMailPeekPartSubtype(*part);
    if (iequals(subtype, "signed")) {
        const std::string protocol = sProtocol(*part);
        if (iequals(protocol, kMIMESignatureType))
            return decryptMIMEPart(walk, part, true, changed);
        if (iequals(protocol, "application/pkcs7-signature") ||
            iequals(protocol, "application/x-pkcs7-signature"))
            return decryptSMIMEPart(walk, part, true, changed);
        return kVYRError_NoErr;
    }
    if (iequals(subtype, "encrypted"))
        return iequals(sProtocol(*part), kMIMEEncryptedType)
                   ? decryptMIMEPart(walk, part, false, changed)
                   : kVYRError_NoErr;
    if (iequals(subtype, "alternative"))
        return decryptAlternativePart(walk, part, changed);
    return decryptMixedPart(walk, part, changed);
}

/// Stands an embedded message's own sender in for the walk's while the walk is inside it.
class EmbeddedSender {
public:
    // The outer sender is kept in the object, so messages nested several deep unwind in the right
    // order. An embedded message without one clear sender puts nullopt in place, and the outer
    // sender does not apply inside it.
    EmbeddedSender(DecryptContext& walk, std::optional<std::string> sender)
        : walk_(walk), outer_(std::exchange(walk.sender, std::move(sender)))
    {}
    EmbeddedSender(const EmbeddedSender&) = delete;
    EmbeddedSender& operator=(const EmbeddedSender&) = delete;
    ~EmbeddedSender() { walk_.sender = std::move(outer_); }

private:
    DecryptContext& walk_;
    std::optional<std::string> outer_;
};

/// Signatures inside an embedded message are checked against its own From, which is what the
/// reader sees above them.
int32_t sEmbeddedMessage(DecryptContext& walk, VYRMailPart* part, uint8_t* changed)
{
    VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(part);
    if (!inner || !inner->topPart)
        return kVYRError_NoErr;
    const EmbeddedSender scope(walk, firstSenderOf(inner));
    VYRMailPart* top = inner->topPart.get();
    int32_t code = decryptAndVerifyPart(walk, &top, changed);
    // Viewer parts are promoted only after a walk that succeeded.
    if (*changed && code == kVYRError_NoErr)
        code = promoteViewerParts(walk, inner, nullptr);
    // The embedding part may still cache the old text of the message, so its cache is dropped
    // after any change, even when an error follows.
    if (*changed)
        VYRMailInvalidatePartCache(part);
    return code;
}

// The S/MIME content types are tested first and need no file name. After that the text behind the
// last dot decides, ignoring case: "report.pdf.SIG" counts as a signature file.
int32_t sBinaryLeaf(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    if (VYRMailIsPartOfType(*part, "application", "pkcs7-mime") ||
        VYRMailIsPartOfType(*part, "application", "x-pkcs7-mime"))
        return decryptSMIMEPart(walk, part, false, changed);
    const char* fileName = VYRMailPeekPartFilenameUTF8(*part);
    if (!fileName)
        return kVYRError_NoErr;
    const std::string_view name(fileName);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return kVYRError_NoErr;
    const std::string_view extension = name.substr(dot + 1);
    if (iequals(extension, "vyr") || iequals(extension, "asc") || iequals(extension, "gpg"))
        return decryptAttachmentPart(walk, part, changed);
    if (iequals(extension, "sig"))
        return decryptDetachedSignaturePart(walk, part, changed);
    if (iequals(extension, "p7m") || iequals(extension, "p7s") || iequals(extension, "p7c"))
        return decryptSMIMEPart(walk, part, false, changed);
    return kVYRError_NoErr;
}

int32_t sDispatch(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    // Normalizing comes first because it can alter the shape that the tests below look at. Their
    // order matters too: the attachment flag is tested before HTML, so an attached HTML file is
    // handled as a file and not as the body.
    normalizeSpecialShapes(walk, *part);
    VYRMailPart* at = *part;
    if (isEncodedSpecialHTMLAttachment(at))
        return decryptSpecialHTMLAttachment(walk, part, changed);
    if (VYRMailIsPartLeaf(at) && VYRMailIsPartText(at, nullptr, nullptr)) {
        if (VYRMailGetPartIsAttachmentFlag(at))
            return decryptAttachmentPart(walk, part, changed);
        if (VYRMailIsPartTextHTML(at, nullptr))
            return decryptHTMLBodyPart(walk, part, changed);
        return decryptTextPart(walk, part, changed);
    }
    if (VYRMailIsPartMultipart(at))
        return sMultipart(walk, part, changed);
    if (VYRMailIsPartRFC822Message(at))
        return sEmbeddedMessage(walk, at, changed);
    if (VYRMailIsPartLeaf(at) && VYRMailIsPartBinary(at))
        return sBinaryLeaf(walk, part, changed);
    return kVYRError_NoErr;
}

/// A part that was decrypted or verified is never removed by an enclosing alternative.
void sSpare(VYRMailPart* part)
{
    // The mark is cleared on every ancestor as well, since a doomed multipart would take the part
    // with it. An alternative dooms children after their walk has returned, so its choice comes
    // later than this and stands.
    for (; part; part = VYRMailPeekPartParent(part))
        (void)VYRMailDoomPart(part, 0);
}

} // namespace

int32_t VYRMail::decryptAndVerifyPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    const VYRDBG_JournalNode scope("sDecryptAndVerifyPart");
    if (!part || !changed)
        return failed(kVYRError_BadParams, "no part or changed flag");
    *changed = 0;
    if (!*part)
        return kVYRError_NoErr;
    if (walk.recursionBudget <= 0)
        return failed(kVYRError_MIMERecursionLimit, "protected parts nested too deeply");
    int32_t code = kVYRError_NoErr;
    // The old pointer is kept for comparison only; the part may be freed by the time it is used.
    VYRMailPart* const before = *part;
    // A handler can defer an error and still return success without setting changed. The count
    // shows that this happened, and the tree may then be half edited.
    const uint64_t deferrals = walk.deferrals;
    // The flag starts false, so a handler that says nothing about the index loses it on any
    // change. It is taken and reset after the dispatch, so that a child's answer is not read as
    // that of the multipart around it.
    walk.namedPartsKept = false;
    {
        const BudgetUnit unit(walk);
        code = guarded([&] { return sDispatch(walk, part, changed); });
    }
    // Parts may have been freed or made, so the index of named parts is dropped unless the
    // handler kept it up to date.
    const bool kept = std::exchange(walk.namedPartsKept, false);
    if (code != kVYRError_NoErr ||
        (!kept && (*changed || *part != before || walk.deferrals != deferrals)))
        walk.namedParts.clear();
    if (*changed && *part)
        sSpare(*part);
    if (isJournaling() && *part)
        VYRDBG_VYRMailMIMEPart(scope.handle(), *part);
    scope.boolean("changed", *changed != 0);
    return code == kVYRError_NoErr ? code : failed(code, "part walk failed");
}
