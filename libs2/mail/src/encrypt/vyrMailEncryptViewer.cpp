// The viewer layout: the whole message as one armored OpenPGP message in the attachment
// "Message.vyr", for readers who open protected mail with a separate viewer.

#include "encrypt/vyrMailEncrypt.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/jobs.h>

using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

// The blank line at the end closes the header block. sAttachment builds the part from this text
// alone, so the part starts with no body and gets the armored output appended afterwards.
constexpr std::string_view kAttachmentPart =
    "Content-Type: application/octet-stream; name=Message.vyr\r\n"
    "Content-Disposition: attachment; filename=Message.vyr\r\n"
    "\r\n";
// Records what the armored data holds once decoded, a complete message rather than a plain file.
// The name here is the same as kInnerName, which is written inside the encoded data, so change
// both together.
constexpr std::string_view kSavedContentType =
    "X-Content-VYR-Korvanthe-Saved-Content-Type: message/rfc822; name=Message.eml\r\n\r\n";
// Pins the exact byte counts, CRLFs included, so that an accidental edit to either header block
// stops the build.
static_assert(kAttachmentPart.size() == 115 && kSavedContentType.size() == 80);

constexpr const char* kContentMarker = "VYR-EML";
constexpr const char* kInnerName = "Message.eml";

using Message = VYR::Owned<VYRMailMessage, VYRMailDeleteMessage>;

// Bundles the arguments of one call. The pointers and the reference are borrowed from the caller,
// so a job must not outlive that call.
struct ViewerJob {
    VYRContext* context;
    VYRKeySet* recipients;
    const char* passphrase;
    VYRKeyDBObj* signingKey;
    VYROptionList* encodeOptions;
    VYROptionList* signingKeyOptions;
    const VYRMailViewerOptions& viewer;
};

// VYREncode takes its options as one fixed argument list, so an option that is absent still needs
// a placeholder that does nothing in its position.
VYROptionList* sOr(VYRContext* context, VYROptionList* list)
{
    return list ? list : VYRONullOption(context);
}

VYROptionList* sArmorHeader(VYRContext* context, uint32_t kind, const char* value)
{
    return value ? VYROArmorHeaderString(context, kind, value) : VYRONullOption(context);
}

// The passphrase is tested first: when both a passphrase and recipients are given, the recipients
// are ignored. With neither, nothing is encrypted, and clear signing is switched off. The
// conditions in sEncode for key flags and cipher follow the same precedence and must change along
// with it.
VYROptionList* sProtection(const ViewerJob& job)
{
    VYRContext* context = job.context;
    if (job.passphrase)
        return VYROConventionalEncrypt(context, VYROPassphrase(context, job.passphrase),
                                       VYROLastOption(context));
    if (job.recipients)
        return VYROEncryptToKeySet(context, job.recipients);
    return VYROClearSign(context, 0);
}

/// The text that is sealed: the message as it stands, without its Bcc and Resent-Bcc headers,
/// which would reveal the blind copies to every reader and could no longer be stripped by a mail
/// server.
std::string sSealedText(VYRContext* context, VYRMailMessage* message)
{
    // The headers are removed from a clone, so the caller's message keeps its blind recipients for
    // delivery.
    Message copy;
    check(VYRMailCloneMessage(context, message, VYR::out(copy)), "message not copied");
    for (const char* blind : {"Bcc", "Resent-Bcc"})
        VYRMailDeleteHeader(VYRMailPeekMessageHeaders(copy.get()), blind);
    const char* text = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekMessageData(copy.get(), &text, &length), "message text unreadable");
    // The peeked text belongs to the clone, which is destroyed on return, so the bytes are copied
    // out. The explicit length keeps any zero bytes in the text.
    return {text, length};
}

void sEncode(const ViewerJob& job, std::string_view text, EncodeOutput& output)
{
    VYRContext* context = job.context;
    const auto& viewer = job.viewer;
    const VYRDBG_JournalNode scope("VYREncode");
    // AES-256 is requested only for a passphrase, and the key usage filter only when recipients
    // are really used. Armor headers stand outside the encrypted data, so the sender, subject,
    // message ID and date given here stay readable without a key. The numbering is not in
    // sequence: armorHeader8 is the message ID and armorHeader7 the date.
    check(
        VYREncode(context, sOr(context, job.encodeOptions),
                  VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
                  VYROInputBuffer(context, text.data(), text.size()), sProtection(job),
                  !job.passphrase && job.recipients ? VYROKeyFlags(context, kRecipientKeyUsage)
                                                    : VYRONullOption(context),
                  job.passphrase ? VYROCipherAlgorithm(context, kVYRCipherAlgorithm_AES256)
                                 : VYRONullOption(context),
                  job.signingKey ? VYROSignWithKey(context, job.signingKey,
                                                   sOr(context, job.signingKeyOptions),
                                                   VYROLastOption(context))
                                 : VYRONullOption(context),
                  VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYROArmorOutput(context, 1),
                  VYROArmorHeaderString(context, kVYRArmorHeader_Content, kContentMarker),
                  sArmorHeader(context, kVYRArmorHeader_Sender, viewer.armorHeader5),
                  sArmorHeader(context, kVYRArmorHeader_Subject, viewer.armorHeader6),
                  sArmorHeader(context, kVYRArmorHeader_MessageID, viewer.armorHeader8),
                  sArmorHeader(context, kVYRArmorHeader_Date, viewer.armorHeader7),
                  VYROFileNameString(context, kInnerName), VYROLastOption(context)),
        "encoding failed");
}

LoosePart sAttachment(VYRContext* context, EncodeOutput& output)
{
    LoosePart attachment = newPartFromText(context, kAttachmentPart);
    check(VYRMailAddHeadersFromData(context, VYRMailPeekPartHeaders(attachment.get()),
                                    kSavedContentType.data(), length32(kSavedContentType.size()), 0,
                                    0));
    check(VYRMailAppendLeafPartDataCopy(context, attachment.get(), output.data,
                                        length32(output.size), -1, nullptr, nullptr, 0));
    output.data = nullptr;
    return attachment;
}

// Puts the cover first and the encrypted attachment second in a multipart/mixed. The cover is
// cloned, and only the clone is transfer-encoded, so the caller's part stays as it was. Each child
// is released only after its append has passed the check; from then on the multipart owns it, and
// a second owner would free it twice.
LoosePart sWithCover(VYRContext* context, VYRMailPart* cover, LoosePart attachment)
{
    LoosePart multipart;
    check(VYRMailNewMultipart(context, "mixed", nullptr, VYR::out(multipart)));
    LoosePart copy;
    check(VYRMailClonePart(context, cover, VYR::out(copy)), "cover not copied");
    check(VYRMailEncodePartForInternet(context, copy.get(), 0, 1, 0));
    check(VYRMailAppendChildPart(multipart.get(), copy.get(), 1));
    (void)copy.release();
    check(VYRMailAppendChildPart(multipart.get(), attachment.get(), 0));
    (void)attachment.release();
    return multipart;
}

void sEncryptAndSignPartViewer(const ViewerJob& job, VYRMailPart** part)
{
    const VYRDBG_JournalNode scope("VYRMailEncryptAndSignPartViewer");
    VYRContext* context = job.context;
    VYRMailMessage* message = VYRMailPeekPartMessage(*part);
    // The whole message is sealed, not just this part, so the result may only take the place of
    // the top part; under a nested part, the message would end up inside itself.
    require(message && !VYRMailPeekPartParent(*part) && VYRMailPeekMessageTopPart(message) == *part,
            "not a message's top part");
    // Must come before sSealedText, which copies the message text as it stands at that moment.
    check(VYRMailEncodePartForInternet(context, *part, 0, 1, 0), "transfer encoding failed");
    EncodeOutput output;
    // The temporary string lives until the end of this statement, which keeps the view passed to
    // sEncode valid throughout the encoding.
    sEncode(job, sSealedText(context, message), output);
    LoosePart result = sAttachment(context, output);
    if (job.viewer.coverPart)
        result = sWithCover(context, job.viewer.coverPart, std::move(result));
    replacePart(*part, result.get());
    // Takes over the replaced part and frees it when the function returns, by which time the
    // caller's pointer already refers to the new one.
    const LoosePart old(*part);
    *part = result.release();
}

} // namespace

int32_t VYRMailEncryptAndSignPartViewer(VYRContext* context, VYRKeySet* recipients,
                                        const char* passphrase, VYRKeyDBObj* signingKey,
                                        VYROptionList* encodeOptions,
                                        VYROptionList* signingKeyOptions,
                                        VYRMailViewerOptions* viewerOptions, VYRMailPart** part)
{
    return guarded([&] {
        // Has to precede the job's construction, which dereferences viewerOptions.
        require(part && *part && viewerOptions, "no part or options");
        sEncryptAndSignPartViewer({context, recipients, passphrase, signingKey, encodeOptions,
                                   signingKeyOptions, *viewerOptions},
                                  part);
    });
}
