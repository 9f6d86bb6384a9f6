// The S/MIME layout: a multipart/signed with a detached CMS signature, then enveloped data.

#include "encrypt/vyrMailEncrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/jobs.h>

#include <string>
#include <utility>

using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

// Turns one MIME part into S/MIME in place. The entry point packs its arguments into a job, signs
// when there is a signing key, then envelopes when there is a recipient set. Both steps bring the
// part into transfer form, feed its full text to VYREncode and put the CMS bytes into a new part
// made from a header template. Both also leave their result in *part, so an envelope made after
// signing covers the whole multipart/signed.
constexpr std::string_view kSignaturePart =
    "Content-Type: application/x-pkcs7-signature;\r\n"
    "\tname=SMIME.p7s\r\n"
    "Content-Transfer-Encoding: binary\r\n"
    "Content-Disposition: attachment; filename=SMIME.p7s\r\n"
    "\r\n";

constexpr std::string_view kEnvelopedPart =
    "Content-Type: application/pkcs7-mime;\r\n"
    "\tsmime-type=enveloped-data;\r\n"
    "\tname=Message.p7m\r\n"
    "Content-Transfer-Encoding: binary\r\n"
    "Content-Disposition: attachment; filename=Message.p7m\r\n"
    "\r\n";

// An edit that changes a template's length stops the build until the number here follows.
static_assert(kSignaturePart.size() == 153 && kEnvelopedPart.size() == 179);

/// Enveloped data of fewer bytes is padded with line ends to this length.
constexpr size_t kMinimumEnvelopedInput = 33;

// Borrowed pointers of one call. Null recipients mean no envelope, and a null signer or option
// list is replaced by a null option.
struct SMIMEJob {
    VYRContext* context;
    VYRKeySet* recipients;
    VYRKeyDBObj* signingKey;
    VYRKeyDBObj* smimeSigner;
    VYROptionList* encodeOptions;
    VYROptionList* signingKeyOptions;
};

VYROptionList* sOr(VYRContext* context, VYROptionList* list)
{
    return list ? list : VYRONullOption(context);
}

// A view, not a copy: take it after the last change to the part.
std::string_view sFullText(VYRMailPart* part)
{
    const char* text = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartFullCache(part, &text, &length), "part text unreadable");
    return {text, length};
}

// The correlator goes in first, so that the encoding pass and the text read afterwards include it.
void sPrepareForWrapping(const SMIMEJob& job, VYRMailPart* part)
{
    copyTNEFCorrelatorToPart(job.context, part);
    check(VYRMailEncodePartForInternet(job.context, part, 0, 1, 0), "transfer encoding failed");
}

void sSignPartSMIME(const SMIMEJob& job, VYRMailPart** part)
{
    const VYRDBG_JournalNode scope("sSignPartSMIME");
    VYRContext* context = job.context;
    // The signature covers the full text, so text after the last delimiter goes first. The field
    // is edited directly, hence the cache must be dropped or the old text could still be read.
    if (!(*part)->trailer.empty()) {
        (*part)->trailer.clear();
        VYRMailInvalidatePartCache(*part);
    }
    sPrepareForWrapping(job, *part);
    if (!job.recipients)
        simplifyBase64(context, *part, kSimplifyDepth);
    // S/MIME signs the CRLF form. The call gets the pointer's address, so *part is read again only
    // after it.
    withCRLFLineEnds(context, part);
    const std::string_view text = sFullText(*part);
    EncodeOutput output;
    EncryptData data;
    check(
        VYREncode(context, sOr(context, job.encodeOptions),
                  VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
                  VYROInputBuffer(context, text.data(), text.size()),
                  VYRODetachedSig(context, VYROLastOption(context)),
                  VYROSignWithKey(context, job.signingKey,
                                  job.smimeSigner ? VYROSMIMESigner(context, job.smimeSigner)
                                                  : VYRONullOption(context),
                                  sOr(context, job.signingKeyOptions), VYROLastOption(context)),
                  VYROEventHandler(context, encryptAndSignEventHandler, &data),
                  VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYRODataIsASCII(context, 1),
                  VYROOutputFormat(context, kVYRFormat_CMSSigned), VYROLastOption(context)),
        "signing failed");
    // The event handler left the hash in data during encoding, so the micalg parameter names the
    // algorithm really used.
    LoosePart signature = newPartFromText(context, kSignaturePart);
    giveBody(context, signature.get(), output);
    wrapInSigned(context, part, kSMIMEOldSignatureType,
                 VYRMailConvertHashToSMIMEMicalg(data.hashAlgorithm), std::move(signature));
}

void sEncryptPartSMIME(const SMIMEJob& job, VYRMailPart** part)
{
    const VYRDBG_JournalNode scope("sEncryptPartSMIME");
    VYRContext* context = job.context;
    sPrepareForWrapping(job, *part);
    // A copy, so that the padding goes into the envelope without touching the part. 20 bytes take
    // seven line ends and become 34; 33 bytes stay as they are.
    std::string input(sFullText(*part));
    while (input.size() < kMinimumEnvelopedInput)
        input += "\r\n";
    EncodeOutput output;
    check(
        VYREncode(context, sOr(context, job.encodeOptions),
                  VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
                  VYROInputBuffer(context, input.data(), input.size()),
                  VYROEncryptToKeySet(context, job.recipients),
                  VYROKeyFlags(context, kRecipientKeyUsage),
                  VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYRODataIsASCII(context, 1),
                  VYROOutputFormat(context, kVYRFormat_CMSEnveloped), VYROLastOption(context)),
        "enveloping failed");
    LoosePart enveloped = newPartFromText(context, kEnvelopedPart);
    giveBody(context, enveloped.get(), output);
    // The new part takes the old one's place before the old one is given to a LoosePart to free;
    // release then keeps the new one alive for the caller.
    replacePart(*part, enveloped.get());
    const LoosePart old(*part);
    *part = enveloped.release();
}

} // namespace

int32_t VYRMailEncryptAndSignPartSMIME(VYRContext* context, VYRKeySet* recipients,
                                       VYRKeyDBObj* signingKey, VYRKeyDBObj* smimeSigner,
                                       VYROptionList* encodeOptions,
                                       VYROptionList* signingKeyOptions, VYRMailPart** part)
{
    return guarded([&] {
        require(context && part && *part, "no part");
        const SMIMEJob job{context,     recipients,    signingKey,
                           smimeSigner, encodeOptions, signingKeyOptions};
        // When enveloping fails after signing, *part already holds the signed multipart.
        if (signingKey)
            sSignPartSMIME(job, part);
        if (recipients)
            sEncryptPartSMIME(job, part);
    });
}
