// The OpenPGP/MIME layout: multipart/encrypted, or multipart/signed with a detached signature,
// and the preparations that every detached signature and wrapping shares.

#include "common/ascii.h"
#include "encrypt/vyrMailEncrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/jobs.h>

#include <string>
#include <utility>

using VYR::ascii::iequals;
using VYR::ascii::isSpace;
using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

constexpr std::string_view kTNEFCorrelator = "X-MS-TNEF-Correlator";

// The empty line ends the headers and "Version: 1" is the body, so this part is complete as it
// stands. The data and signature texts stop after the empty line and get their bodies from
// giveBody.
constexpr std::string_view kControlPart =
    "Content-Type: application/pgp-encrypted;\r\n"
    "\tx-mac-type=54455854;\r\n"
    "\tname=Version.txt\r\n"
    "Content-Disposition: attachment; filename=Version.txt\r\n"
    "\r\n"
    "Version: 1\r\n";

constexpr std::string_view kDataPart = "Content-Type: application/octet-stream;\r\n"
                                       "\tx-mac-type=76794546;\r\n"
                                       "\tname=Message.vyr\r\n"
                                       "Content-Disposition: attachment; filename=Message.vyr\r\n"
                                       "\r\n";

constexpr std::string_view kSignaturePart = "Content-Type: application/pgp-signature;\r\n"
                                            "\tx-mac-type=76794453;\r\n"
                                            "\tname=VYR.sig\r\n"
                                            "Content-Disposition: attachment; filename=VYR.sig\r\n"
                                            "\r\n";

// Pins the length of each text: an edit that adds or drops a byte fails to compile until the count
// here is changed too.
static_assert(kControlPart.size() == 153 && kDataPart.size() == 140 &&
              kSignaturePart.size() == 133);

// Borrowed pointers for one call; nothing here is freed. A non-null `recipients` selects
// encryption, with a signature inside when `signingKey` is set too; a null one selects the
// detached signature. Only the pointer is tested, not how many keys the set holds.
struct MIMEJob {
    VYRContext* context;
    VYRKeySet* recipients;
    VYRKeyDBObj* signingKey;
    VYROptionList* encodeOptions;
    VYROptionList* signingKeyOptions;
};

// The option lists of a caller may be null. The null option then fills that place in the option
// arguments of VYREncode.
VYROptionList* sOr(VYRContext* context, VYROptionList* list)
{
    return list ? list : VYRONullOption(context);
}

/// The armored OpenPGP message or detached signature of the part's complete text.
void sEncode(const MIMEJob& job, VYRMailPart* part, EncodeOutput& output, EncryptData& data)
{
    const char* text = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartFullCache(part, &text, &length), "part text unreadable");
    VYRContext* context = job.context;
    const VYRDBG_JournalNode scope("VYREncode");
    // One call serves both layouts. With recipients it encrypts to them and asks for keys by
    // usage; without them it makes a detached signature. The handler is added only with a signing
    // key and writes into `data`, so `data` has to outlive the call.
    check(VYREncode(
              context, sOr(context, job.encodeOptions),
              VYROAllocatedOutputBuffer(context, &output.data, kMaxEncodeOutput, &output.size),
              VYROInputBuffer(context, text, length),
              job.recipients ? VYROEncryptToKeySet(context, job.recipients)
                             : VYRODetachedSig(context, VYROLastOption(context)),
              job.recipients ? VYROKeyFlags(context, kRecipientKeyUsage) : VYRONullOption(context),
              job.signingKey
                  ? VYROSignWithKey(context, job.signingKey, sOr(context, job.signingKeyOptions),
                                    VYROLastOption(context))
                  : VYRONullOption(context),
              job.signingKey ? VYROEventHandler(context, encryptAndSignEventHandler, &data)
                             : VYRONullOption(context),
              VYROOutputLineEndType(context, kVYRLineEnd_CRLF), VYROArmorOutput(context, 1),
              VYRODataIsASCII(context, 1), VYROLastOption(context)),
          "encoding failed");
}

// Builds the whole multipart/encrypted outside the tree and swaps it in last, so a failure while
// building leaves `*part` where it was. Each child is released only once its append succeeded;
// until then its LoosePart frees it.
void sWrapEncrypted(const MIMEJob& job, VYRMailPart** part, EncodeOutput& output)
{
    VYRContext* context = job.context;
    LoosePart multipart;
    check(VYRMailNewMultipart(context, "encrypted", nullptr, VYR::out(multipart)));
    setContentTypeParameter(context, multipart.get(), "protocol", kPGPEncryptedType);
    LoosePart control = newPartFromText(context, kControlPart);
    check(VYRMailAppendChildPart(multipart.get(), control.get(), 1));
    (void)control.release();
    LoosePart data = newPartFromText(context, kDataPart);
    giveBody(context, data.get(), output);
    check(VYRMailAppendChildPart(multipart.get(), data.get(), 1));
    (void)data.release();
    replacePart(*part, multipart.get());
    // The swap took the readable part out of the tree, and this owner frees it on return. Pointers
    // to it or its children are dead afterwards, which is why `*part` moves on to the multipart.
    const LoosePart old(*part);
    *part = multipart.release();
}

void sWrapSigned(const MIMEJob& job, VYRMailPart** part, EncodeOutput& output,
                 const EncryptData& data)
{
    VYRContext* context = job.context;
    LoosePart signature = newPartFromText(context, kSignaturePart);
    giveBody(context, signature.get(), output);
    // The hash is known only after sEncode has run, as the event handler fills it in during the
    // encode; micalg has to name the hash that the signature really uses.
    wrapInSigned(context, part, kPGPSignatureType,
                 VYRMailConvertHashToVYRMIMEMicalg(data.hashAlgorithm), std::move(signature));
}

// Order matters: every step that changes the part's text comes before sEncode, which reads that
// text. A change made after it would not be in the ciphertext, or would break the detached
// signature.
void sEncryptAndSignPartMIME(const MIMEJob& job, VYRMailPart** part)
{
    const VYRDBG_JournalNode scope("VYRMailEncryptAndSignPartVYRMIME");
    require(part && *part, "no part");
    copyTNEFCorrelatorToPart(job.context, *part);
    check(VYRMailEncodePartForInternet(job.context, *part, 0, 1, 0), "transfer encoding failed");
    // Only a detached signature needs these two steps, because there the part itself travels in
    // the open beside its signature. When encrypting, the text travels inside the armored output.
    if (!job.recipients && job.signingKey) {
        simplifyBase64(job.context, *part, kSimplifyDepth);
        // Comes after the trimming since it may replace the part by one read again from its text,
        // and so may change `*part`.
        withCRLFLineEnds(job.context, part);
    }
    // Declared here so that the output is freed if anything fails before giveBody hands it to a
    // part.
    EncodeOutput output;
    EncryptData data;
    sEncode(job, *part, output, data);
    if (job.recipients)
        sWrapEncrypted(job, part, output);
    else
        sWrapSigned(job, part, output, data);
}

bool sIsTopPart(VYRMailPart* part)
{
    VYRMailMessage* message = VYRMailPeekPartMessage(part);
    return message && !VYRMailPeekPartParent(part) && VYRMailPeekMessageTopPart(message) == part;
}

// Works on the encoded text without decoding it: "QUJD\r\n\r\n" has 8 bytes, of which 4 are kept.
// A body in several sections is left alone.
void sTrimBase64Leaf(VYRMailPart* part)
{
    if (!iequals(part->transferEncoding, "base64") || part->sections.size() != 1)
        return;
    const std::string body = part->sections.front()->data.joined();
    size_t kept = body.size();
    while (kept > 0 && isSpace(body[kept - 1]))
        --kept;
    // A body of nothing but white space stays as it is, and so does one with nothing to trim,
    // which also spares its cache.
    if (kept == 0 || kept == body.size())
        return;
    // The piece has to own its bytes, as `body` is gone when this function returns.
    part->sections.front()->data = RawText(Piece::copied(std::string_view(body).substr(0, kept)));
    // sEncode reads the part through its full cache, so a stale one would have the untrimmed text
    // signed.
    VYRMailInvalidatePartCache(part);
}

} // namespace

namespace VYRMail::encrypt {

// `data` is the EncryptData that sEncode passed along. Other event types are ignored with
// kVYRError_NoErr, and should the hash be reported more than once, the last report stands.
int32_t encryptAndSignEventHandler(VYRContext*, VYREvent* event, void* data)
{
    if (!event || !data)
        return kVYRError_BadParams;
    if (event->type == kVYREventType_SignatureHash)
        static_cast<EncryptData*>(data)->hashAlgorithm =
            static_cast<uint32_t>(event->data.signatureHash.hashAlgorithm);
    return kVYRError_NoErr;
}

LoosePart newPartFromText(VYRContext* context, std::string_view text)
{
    LoosePart part;
    check(VYRMailNewPartFromData(context, text.data(), length32(text.size()), nullptr, 0,
                                 VYR::out(part)),
          "part not made");
    // A successful read may still yield no part, so the pointer is tested apart from the code.
    require(part != nullptr, "part text holds no part");
    return part;
}

// The part takes the buffer itself, not a copy. `output.data` is cleared only after success: on a
// failure EncodeOutput still frees the buffer, and after success it is not freed twice.
void giveBody(VYRContext* context, VYRMailPart* part, EncodeOutput& output)
{
    check(VYRMailSetLeafPartDataCopy(context, part, output.data, length32(output.size),
                                     static_cast<int32_t>(Ownership::SDKData), nullptr, nullptr, 0),
          "body not set");
    output.data = nullptr;
}

void setContentTypeParameter(VYRContext* context, VYRMailPart* part, const char* name,
                             std::string_view value)
{
    VYRMailHeader* header = nullptr;
    check(VYRMailPeekPartContentTypeHeader(context, part, &header), "no Content-Type");
    // The header call takes a C string, and a string_view need not end in a null byte.
    const std::string text(value);
    check(VYRMailSetHeaderParameter(header, name, text.c_str(), 0, 1), "parameter not set");
    // The header was altered through a peeked pointer, so the part has to be told of the change.
    check(VYRMailPartHeaderChanged(part, "Content-Type"));
}

// Example: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n". When the part is replaced, the old one is
// freed on return, so callers must go on with `*part` and drop other pointers into it.
void withCRLFLineEnds(VYRContext* context, VYRMailPart** part)
{
    const char* data = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartFullCache(*part, &data, &length), "part text unreadable");
    const std::string_view text(data, length);
    std::string canonical;
    canonical.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' || text[at] == '\n') {
            canonical += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise come out as two line ends.
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
        } else {
            canonical += text[at];
        }
    }
    // Text that already has CR LF throughout keeps its part, and pointers to it stay valid.
    if (canonical == text)
        return;
    LoosePart replacement;
    check(VYRMailNewPartFromData(context, canonical.data(), length32(canonical.size()), nullptr, 1,
                                 VYR::out(replacement)),
          "part not read again");
    require(replacement != nullptr, "part text holds no part");
    replacePart(*part, replacement.get());
    const LoosePart old(*part);
    *part = replacement.release();
}

// The part taken out is not freed here: the caller must either own it, as withCRLFLineEnds does,
// or put it elsewhere, as wrapInSigned does.
void replacePart(VYRMailPart* part, VYRMailPart* replacement)
{
    check(VYRMailReplacePartWithPart(part, replacement, nullptr), "part not replaced");
}

void wrapInSigned(VYRContext* context, VYRMailPart** part, std::string_view protocol,
                  std::string_view micalg, LoosePart signature)
{
    LoosePart multipart;
    check(VYRMailNewMultipart(context, "signed", nullptr, VYR::out(multipart)));
    setContentTypeParameter(context, multipart.get(), "protocol", protocol);
    setContentTypeParameter(context, multipart.get(), "micalg", micalg);
    VYRMailPart* old = *part;
    replacePart(old, multipart.get());
    // From the swap on the tree owns the wrapper, so it is released before the appends; a failure
    // in them must not free a part that the tree holds.
    VYRMailPart* wrapper = multipart.release();
    *part = wrapper;
    // The signed part has to be the first child and the signature the second, as multipart/signed
    // prescribes.
    check(VYRMailAppendChildPart(wrapper, old, 0));
    check(VYRMailAppendChildPart(wrapper, signature.get(), 0));
    (void)signature.release();
}

void copyTNEFCorrelatorToPart(VYRContext* context, VYRMailPart* part)
{
    require(context && part);
    VYRMailSecurityFormat format = kVYRMailSecurityFormat_None;
    check(VYRMailGetPartSecurityFormat(part, &format));
    // A part already protected in another format keeps its headers, since adding one could alter
    // what its protection covers.
    if (format != kVYRMailSecurityFormat_None && format != kVYRMailSecurityFormat_Partitioned)
        return;
    if (!sIsTopPart(part))
        return;
    const std::string name(kTNEFCorrelator);
    const char* value = VYRMailPeekHeaderValue(
        VYRMailPeekMessageHeaders(VYRMailPeekPartMessage(part)), name.c_str());
    // A missing or empty value is not copied, and a part that has the header already does not get
    // a second one.
    if (!value || !*value || VYRMailPeekHeaderValue(VYRMailPeekPartHeaders(part), name.c_str()))
        return;
    // The text must be a complete header block, so an empty line ends it: a value "abc" gives
    // "X-MS-TNEF-Correlator: abc", CR LF, CR LF.
    const std::string text = name + ": " + value + "\r\n\r\n";
    check(VYRMailAddHeadersFromData(context, VYRMailPeekPartHeaders(part), text.data(),
                                    length32(text.size()), 1, 1),
          "correlator not copied");
}

// Each multipart or embedded message on the way down uses up one of `depth`. Starting with 30, the
// part itself and 29 levels below it are visited, and anything deeper is left untrimmed.
void simplifyBase64(VYRContext* context, VYRMailPart* part, int32_t depth)
{
    if (!context || !part || depth == 0)
        return;
    switch (VYRMailGetPartKind(part)) {
    case kVYRMailPartKind_RFC822Message:
        simplifyBase64(context,
                       VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(part)),
                       depth - 1);
        break;
    case kVYRMailPartKind_Multipart:
        // A signed entity inside keeps its bytes, or its signature breaks.
        if (iequals(part->subtype, "signed"))
            return;
        for (uint32_t index = 0; index < VYRMailGetPartMultipartCount(part); ++index)
            simplifyBase64(context, VYRMailPeekPartMultipartSubPart(part, index), depth - 1);
        break;
    case kVYRMailPartKind_Leaf:
        sTrimBase64Leaf(part);
        break;
    default:
        break;
    }
}

} // namespace VYRMail::encrypt

// Failures inside come back as the returned code. On success `*part` is the new multipart, and
// with recipients the part passed in has been freed.
int32_t VYRMailEncryptAndSignPartVYRMIME(VYRContext* context, VYRKeySet* recipients,
                                         VYRKeyDBObj* signingKey, VYROptionList* encodeOptions,
                                         VYROptionList* signingKeyOptions, VYRMailPart** part)
{
    return guarded([&] {
        sEncryptAndSignPartMIME({context, recipients, signingKey, encodeOptions, signingKeyOptions},
                                part);
    });
}
