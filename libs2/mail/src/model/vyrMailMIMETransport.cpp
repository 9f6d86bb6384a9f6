// Giving each leaf the transfer encoding that suits its bytes before a message is sent, and
// removing a leaf's transfer encoding before its bytes are changed.

#include "common/ascii.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMEOutput.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/encodings.h>
#include <vyr/mail/journal.h>

using VYR::ascii::iequals;
using namespace VYRMail;

namespace {

struct Transport {
    VYRContext* context;
    bool allow8bit;
    bool strict;
    bool fixCharset;
};

/// The body of a leaf, without its transfer encoding, in the encoding recommended for it.
Piece sEncodedBody(VYRMailPart* part, std::string_view encoding)
{
    if (iequals(encoding, "base64"))
        return Piece::copied(codecs::encodeBase64Lines(partBody(part, kVYRMailPartData_Decoded)));
    if (iequals(encoding, "quoted-printable"))
        return Piece::copied(
            codecs::encodeQuotedPrintable(partBody(part, kVYRMailPartData_Decoded)));
    // The decoded block of the body cache is handed over as it is.
    partBody(part, kVYRMailPartData_Decoded);
    auto& slot = part->bodyCache[kVYRMailPartData_Decoded].data;
    Piece bytes =
        slot->ownership() == Ownership::Borrowed ? Piece::copied(slot->view()) : std::move(*slot);
    slot.reset();
    return bytes;
}

/// Whether bytes hold a CR or an LF that is not part of a CR LF.
bool sHoldsBareLineEnd(std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')
            ++at;
        else if (bytes[at] == '\r' || bytes[at] == '\n')
            return true;
    }
    return false;
}

void sEncodeLeaf(VYRMailPart* part, const Transport& transport)
{
    if (isJournaling())
        VYRDBG_VYRMailMIMEPart(JournalNode::add("sEncodeLeafPart").handle(), part);
    const std::optional<std::string> charset =
        VYRMailIsPartText(part, nullptr, nullptr) ? part->charset : std::nullopt;
    const std::string before = part->transferEncoding;

    const std::string_view decoded = partBody(part, kVYRMailPartData_Decoded);
    VYRMailBufferScan scan{};
    check(VYRMailScanBuffer(decoded.data(), length32(decoded.size()), &scan));
    const char* best = nullptr;
    check(VYRMailGetBestTransferEncoding(&scan, part->type.c_str(), part->subtype.c_str(),
                                         charset ? charset->c_str() : nullptr, transport.allow8bit,
                                         transport.strict, before.c_str(), &best));
    std::string recommended = best ? best : before;
    // A bare line end travels as CR LF, so that a signature over the part as it stands would
    // no longer hold for its readers: strict encoding keeps such bytes in an encoding.
    if (transport.strict && (iequals(recommended, "7bit") || iequals(recommended, "8bit")) &&
        sHoldsBareLineEnd(decoded))
        recommended = VYRMailIsPartText(part, nullptr, nullptr) ? "QUOTED-PRINTABLE" : "BASE64";

    const bool rewritable = iequals(recommended, "7bit") || iequals(recommended, "8bit") ||
                            iequals(recommended, "base64") ||
                            iequals(recommended, "quoted-printable");
    if (!iequals(recommended, before) && rewritable)
        setLeafData(transport.context, part, sEncodedBody(part, recommended), charset);

    const bool pureASCII = scan.eightBitCount == 0;
    if (transport.fixCharset && pureASCII && charset && iequals(before, "7bit") &&
        !iequals(codecs::officialCharsetName(*charset), "US-ASCII"))
        check(VYRMailSetPartCharsetHeader(transport.context, part, "US-ASCII"));
    check(VYRMailSetPartTransferEncodingHeader(transport.context, part, recommended.c_str()));
}

void sEncode(VYRMailPart* part, const Transport& transport)
{
    // A signed body is sent as it was received: re-encoding would break its signature.
    if (part->receivedText)
        return;
    switch (part->kind) {
    case kVYRMailPartKind_RFC822Message:
        if (part->embedded && part->embedded->topPart)
            sEncode(part->embedded->topPart.get(), transport);
        break;
    case kVYRMailPartKind_Multipart:
        for (size_t index = 0; index < part->children.size(); ++index)
            sEncode(part->children[index]->child.get(), transport);
        break;
    case kVYRMailPartKind_Leaf:
        sEncodeLeaf(part, transport);
        break;
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
}

} // namespace

int32_t VYRMailEncodePartForInternet(VYRContext* context, VYRMailPart* part,
                                     unsigned char allow8bit, unsigned char strict,
                                     unsigned char fixCharset)
{
    if (!part)
        return kVYRError_NoErr;
    const int32_t result = guarded([&] {
        sEncode(part, {context, allow8bit != 0, strict != 0, fixCharset != 0});
    });
    VYRMailClearPartAnnotations(part, 1);
    return result;
}

int32_t VYRMailEncodeMessageForInternet(VYRContext* context, VYRMailMessage* message,
                                        unsigned char allow8bit, unsigned char strict,
                                        unsigned char fixCharset)
{
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    if (!top)
        return kVYRError_NoErr;
    const VYRDBG_JournalNode scope("EncodeMessage");
    const int32_t result =
        VYRMailEncodePartForInternet(context, top, allow8bit, strict, fixCharset);
    if (result == kVYRError_NoErr && !VYRMailIsPartMIME(top))
        VYRMailDeleteHeader(message->headers.get(), "MIME-Version");
    return result;
}

int32_t VYRMailDecodeLeafPart(VYRContext* context, VYRMailPart* part)
{
    return guarded([&] {
        require(part && VYRMailIsPartText(part, nullptr, nullptr), "not a text leaf");
        if (isJournaling())
            JournalNode::add("VYRMailDecodeLeafPart")
                .text("encoding", part->transferEncoding.c_str());
        if (!VYRMailIsPartTransferEncoded(part))
            return;
        const Piece decoded = Piece::copied(partBody(part, kVYRMailPartData_Decoded));
        AnnoListOwner kept;
        if (part->sections.size() == 1 &&
            VYRMailGetAnnoListCount(part->sections.front()->annotations.get()) > 0)
            kept = part->sections.front()->annotations->Clone();
        setLeafData(context, part, Piece::copied(decoded.view()), part->charset);
        if (kept && !part->sections.empty())
            part->sections.front()->annotations = std::move(kept);
        (void)VYRMailSetPartTransferEncodingHeader(context, part, "BINARY");
    });
}
