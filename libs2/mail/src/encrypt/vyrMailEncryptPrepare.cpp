// The preparation that runs before every layout: is the message protected already, and which
// unprotected alternatives of a protected multipart/alternative go.

#include "common/ascii.h"
#include "encrypt/vyrMailEncrypt.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/options.h>
#include <vyr/sdk/jobs.h>

using VYR::ascii::iequals;
using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

struct FirstSection {
    bool seen = false;
    uint32_t type = kVYRSectionType_Text;
};

int32_t sFirstSectionHandler(VYRContext*, VYREvent* event, void* data)
{
    if (event->type != kVYREventType_Analyze)
        return kVYRError_NoErr;
    auto& first = *static_cast<FirstSection*>(data);
    first = {true, event->data.analyze.sectionType};
    // The kind of the first section is all that is asked: nothing is opened.
    return kVYRError_UserAbort;
}

bool sIsPKCS7Mime(const VYRMailPart* part)
{
    return VYRMailIsPartOfType(part, "application", "pkcs7-mime") ||
           VYRMailIsPartOfType(part, "application", "x-pkcs7-mime");
}

/// Whether a binary body is an OpenPGP message or CMS data that is encrypted, as the crypto layer
/// reads it; a name or a media type alone does not say so.
bool sIsBinaryContentEncrypted(VYRContext* context, VYRMailPart* part)
{
    const char* body = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartData(part, kVYRMailPartData_Decoded, &body, &length), "body unreadable");
    if (length == 0)
        return false;
    FirstSection first;
    VYRDecode(context, VYROInputBuffer(context, body, length),
              sIsPKCS7Mime(part) ? VYROInputFormat(context, kVYRFormat_CMS)
                                 : VYRONullOption(context),
              VYROEventHandler(context, sFirstSectionHandler, &first), VYROLastOption(context));
    return first.seen && first.type == kVYRSectionType_Encrypted;
}

bool sIsLeafSecured(VYRContext* context, VYRMailPart* part, bool signedCounts)
{
    unsigned char secured = 0;
    if (signedCounts) {
        check(VYRMailIsPartSecured(part, 1, 0, &secured));
        return secured;
    }
    if (VYRMailIsPartText(part, nullptr, nullptr))
        return textPartIsEncoded(part, false, false, false);
    return sIsBinaryContentEncrypted(context, part);
}

/// A multipart without children whose text is not blank holds content that nobody protected.
bool sIsChildlessWithText(VYRMailPart* part)
{
    if (VYRMailGetPartMultipartCount(part) != 0)
        return false;
    const char* text = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartData(part, kVYRMailPartData_Raw, &text, &length), "text unreadable");
    return !VYR::ascii::trimmed({text, length}).empty();
}

bool sPrepare(VYRContext* context, VYRMailPart* part, bool signedCounts, bool prune);

bool sPrepareAlternative(VYRContext* context, VYRMailPart* part, bool signedCounts, bool prune)
{
    bool found = false;
    uint32_t index = 0;
    while (index < VYRMailGetPartMultipartCount(part)) {
        VYRMailPart* child = VYRMailPeekPartMultipartSubPart(part, index);
        const bool secured = sPrepare(context, child, signedCounts, prune);
        if (!prune) {
            found = found || secured;
            ++index;
        } else if (secured && !found) {
            found = true;
            for (; index > 0; --index)
                VYRMailDeletePart(VYRMailPeekPartMultipartSubPart(part, 0));
            ++index;
        } else if (!secured && found) {
            VYRMailDeletePart(child);
        } else {
            ++index;
        }
    }
    if (prune && found && VYRMailGetPartMultipartCount(part) == 1)
        VYRMailReplaceMultipartWithOnlyChild(&part);
    return found;
}

bool sPrepareMultipart(VYRContext* context, VYRMailPart* part, bool signedCounts, bool prune)
{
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
        return sPrepareAlternative(context, part, signedCounts, prune);
    const uint32_t count = VYRMailGetPartMultipartCount(part);
    if (count == 2) {
        VYRMailPart* second = VYRMailPeekPartMultipartSubPart(part, 1);
        const char* name = VYRMailPeekPartFilenameUTF8(second);
        return sPrepare(context, VYRMailPeekPartMultipartSubPart(part, 0), signedCounts, prune) &&
               ((name && iequals(name, "winmail.dat") &&
                 VYRMailIsPartOfType(second, "application", "ms-tnef")) ||
                sPrepare(context, second, signedCounts, prune));
    }
    if (!signedCounts && sIsChildlessWithText(part))
        return false;
    for (uint32_t index = 0; index < count; ++index)
        if (!sPrepare(context, VYRMailPeekPartMultipartSubPart(part, index), signedCounts, prune))
            return false;
    return true;
}

bool sPrepare(VYRContext* context, VYRMailPart* part, bool signedCounts, bool prune)
{
    switch (VYRMailGetPartKind(part)) {
    case kVYRMailPartKind_RFC822Message: {
        VYRMailPart* top = VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(part));
        if (!top)
            return false;
        if (!signedCounts)
            return sPrepare(context, top, false, false);
        unsigned char secured = 0;
        check(VYRMailIsPartSecured(top, 1, 0, &secured));
        return secured;
    }
    case kVYRMailPartKind_Leaf:
        return sIsLeafSecured(context, part, signedCounts);
    case kVYRMailPartKind_Multipart:
        return sPrepareMultipart(context, part, signedCounts, prune);
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
}

} // namespace

namespace VYRMail::encrypt {

bool encryptPreProcessPart(VYRContext* context, VYRMailPart* part, bool signedCounts)
{
    const VYRDBG_JournalNode scope("sEncryptPreProcessPart");
    const bool secured = sPrepare(context, part, signedCounts, true);
    scope.boolean("secured", secured);
    return secured;
}

} // namespace VYRMail::encrypt
