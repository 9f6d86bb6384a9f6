// The read-only tests of protection: whether a part is secured or signed, in which format, and
// the micalg names of hash algorithms.

#include "common/ascii.h"
#include "decrypt/vyrMailDecrypt.h"
#include "encrypt/vyrMailEncrypt.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/html.h>
#include <vyr/mail/options.h>
#include <vyr/sdk/jobs.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

using VYR::ascii::iendsWith;
using VYR::ascii::iequals;
using VYR::ascii::ifind;
using VYR::ascii::istartsWith;
using namespace VYRMail;
using namespace VYRMail::encrypt;

namespace {

// Judges a MIME tree by its shape, content types, file names and armor lines, and gives the
// answers through functions that return an error code. Three recursions do the work: secured at
// all, secured in a given format, and signed, the last of which does not go below a multipart. An
// embedded message leads to its top part, and a leaf ends in the text, type or name tests. The
// first recursion carries an index of signature names that points into the tree, so it must be
// forgotten once parts are deleted.
constexpr std::string_view kViewerMarker = "Content: VYR-EML";
constexpr std::string_view kWinmailName = "winmail.dat";
constexpr size_t kSignatureNameLimit = 399;
constexpr int32_t kSignatureSearchDepth = 20;
constexpr int32_t kViewerSearchDepth = 100;
constexpr VYRMailVisitMailMIMEPartsFlags kViewerLeaves =
    kVYRMailVisit_SkipRFC822Messages | kVYRMailVisit_SkipMultiparts;
// sLeafFormat splits the same endings into its two formats, so a new ending belongs there too.
constexpr std::array kProtectedNameEndings = {".vyr", ".gpg", ".sig", ".asc",
                                              ".p7m", ".p7s", ".p7c"};

struct Micalg {
    int32_t hash;
    const char* smime;
    const char* pgp;
};

// SHA-1 is not in this table because it is the fallback row below.
constexpr std::array kMicalgs = {
    Micalg{kVYRHashAlgorithm_MD5, "md5", "pgp-md5"},
    Micalg{kVYRHashAlgorithm_RIPEMD160, "ripemd160", "pgp-ripemd160"},
    Micalg{kVYRHashAlgorithm_SHA256, "sha256", "pgp-sha256"},
    Micalg{kVYRHashAlgorithm_SHA384, "sha384", "pgp-sha384"},
    Micalg{kVYRHashAlgorithm_SHA512, "sha512", "pgp-sha512"},
    Micalg{kVYRHashAlgorithm_SHA224, "sha224", "pgp-sha224"},
};
constexpr Micalg kDefaultMicalg = {kVYRHashAlgorithm_SHA1, "sha1", "pgp-sha1"};

// A hash that the table lacks gets the SHA-1 names, so the result is always a valid row and
// callers need no null test.
const Micalg& sMicalg(int32_t hash)
{
    for (const Micalg& micalg : kMicalgs)
        if (micalg.hash == hash)
            return micalg;
    return kDefaultMicalg;
}

// Null becomes an empty view here and in sFileName, so callers can compare without a test of their
// own.
std::string_view sSubtype(const VYRMailPart* part)
{
    const char* subtype = VYRMailPeekPartSubtype(part);
    return subtype ? std::string_view(subtype) : std::string_view();
}

std::string_view sFileName(const VYRMailPart* part)
{
    const char* name = VYRMailPeekPartFilenameUTF8(part);
    return name ? std::string_view(name) : std::string_view();
}

bool sIsText(const VYRMailPart* part)
{
    return VYRMailIsPartText(part, nullptr, nullptr);
}

bool sIsPKCS7Mime(const VYRMailPart* part)
{
    return VYRMailIsPartOfType(part, "application", "pkcs7-mime") ||
           VYRMailIsPartOfType(part, "application", "x-pkcs7-mime");
}

// The minimum decides whether a bare ending is a name: with 4, as the secured test passes, ".p7m"
// counts, while sLeafFormat asks for 5 and refuses it.
bool sHasProtectedName(std::string_view name, size_t minimum)
{
    if (name.size() < minimum)
        return false;
    for (std::string_view ending : kProtectedNameEndings)
        if (iendsWith(name, ending))
            return true;
    return false;
}

/// A body in UTF-8 without its transfer encoding; an HTML body narrowed to its body element.
std::string_view sReadableBody(VYRMailPart* part)
{
    const std::string_view text = readableText(part);
    const char* data = text.data();
    const auto length = static_cast<uint32_t>(text.size());
    if (iequals(sSubtype(part), "html")) {
        // Preset to the whole text, so the view is valid even if the search writes nothing. The
        // result points into the part's data and is no copy.
        const char* start = data;
        uint32_t bodyLength = length;
        VYRMailFindHTMLBody(data, length, &start, &bodyLength);
        return {start, bodyLength};
    }
    return {data, length};
}

// A missing parameter and a parameter without a value both read as empty.
std::string_view sProtocol(const VYRMailPart* part)
{
    const VYRMailHeaderParameter* parameter =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "protocol");
    const char* value = parameter ? VYRMailPeekPartHeaderParameterValue(parameter) : nullptr;
    return value ? std::string_view(value) : std::string_view();
}

// Without pgpCounts only the two S/MIME types remain, which lets sIsMultipartSecuredWith tell the
// formats apart.
bool sIsSignatureProtocol(std::string_view protocol, bool pgpCounts)
{
    return (pgpCounts && iequals(protocol, kPGPSignatureType)) ||
           iequals(protocol, kSMIMESignatureType) || iequals(protocol, kSMIMEOldSignatureType);
}

bool sIsWinmail(const VYRMailPart* part)
{
    return iequals(sFileName(part), kWinmailName) &&
           VYRMailIsPartOfType(part, "application", "ms-tnef");
}

// Looks for the marker among the armor headers of the first message block. Lines before the begin
// line are skipped; after it, an empty line or the end line settles the answer as no, so a marker
// within the armored data is not read. The begin and end lines must match exactly, the marker in
// any case.
bool sIsBufferViewer(std::string_view text)
{
    bool inArmor = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view line = text.substr(at, end - at);
        at = end;
        // Two different line end characters count as one line end, two equal ones as two. After
        // "a\r\n" the next line starts behind the "\n", while in "a\n\n" the second "\n" yields
        // the empty line that closes the headers.
        if (at < text.size()) {
            const char first = text[at++];
            if (at < text.size() && text[at] != first && (text[at] == '\r' || text[at] == '\n'))
                ++at;
        }
        if (!inArmor) {
            inArmor = line == kBeginMessage;
            continue;
        }
        if (line.empty() || line == kEndMessage)
            return false;
        if (iequals(line, kViewerMarker))
            return true;
    }
    return false;
}

bool sIsPartContentViewerSecured(VYRMailPart* part)
{
    return sIsBufferViewer(readableText(part));
}

struct ViewerSearch {
    bool found = false;
};

// Once a match is found, the remaining leaves are passed over without reading their bodies. The
// size test wants a character before the ending, so "a.vyr" is read and ".vyr" is not. A body that
// cannot be read returns its error code to the walk.
int32_t sIsPartViewerSecuredCallback(VYRMailPart* part, void* data)
{
    auto& search = *static_cast<ViewerSearch*>(data);
    if (search.found || sFileName(part).size() < 5 || !iendsWith(sFileName(part), ".vyr"))
        return kVYRError_NoErr;
    return guarded([&] { search.found = sIsPartContentViewerSecured(part); });
}

/// Searches the leaves under the part; a match found before the walk failed still stands.
int32_t sSearchViewerLeaves(VYRMailPart* part, ViewerSearch& search)
{
    return VYRMailVisitParts(part, kViewerLeaves, sIsPartViewerSecuredCallback, &search,
                             kViewerSearchDepth);
}

// A failed walk throws here even after a match; VYRMailIsPartViewerSecured hands out both the
// match and the code.
bool sIsViewerSecured(VYRMailPart* part)
{
    ViewerSearch search;
    check(sSearchViewerLeaves(part, search), "viewer search failed");
    return search.found;
}

/// The attachments of a tree by name, ignoring case; the last in pre-order wins.
using AttachmentNames = std::unordered_map<std::string, VYRMailPart*>;

// Only named parts flagged as attachments are entered. Keys are in lower case, so lookups must
// lower their name as well.
int32_t sIndexAttachmentProc(VYRMailPart* part, void* data)
{
    if (VYRMailGetPartIsAttachmentFlag(part) && !sFileName(part).empty())
        (*static_cast<AttachmentNames*>(data))[VYR::ascii::lowered(sFileName(part))] = part;
    return kVYRError_NoErr;
}

// A signature is usually a sibling of what it signs, so the search starts at the top of the
// message. A part that belongs to no message, or to one without a top part, is its own root.
VYRMailPart* sSearchRoot(VYRMailPart* part)
{
    if (VYRMailMessage* message = VYRMailPeekPartMessage(part))
        if (VYRMailPart* top = VYRMailPeekMessageTopPart(message))
            return top;
    return part;
}

/// Finds detached signatures, reading each tree's names once however many parts ask.
class SignatureIndex {
public:
    // For "Report.pdf" this looks up "report.pdf.sig" among the attachments of the same tree. A
    // null or nameless part has no signature.
    VYRMailPart* find(VYRMailPart* part)
    {
        if (!part || sFileName(part).empty())
            return nullptr;
        std::string wanted = std::string(sFileName(part)) + ".sig";
        // The wanted name is cut to 398 bytes at most: a file name of 396 bytes makes 400 with its
        // ending and loses the last two.
        if (wanted.size() >= kSignatureNameLimit)
            wanted.resize(kSignatureNameLimit - 1);
        VYRMailPart* root = sSearchRoot(part);
        // The tree is walked only when its root is new to the index. After a failed walk the
        // emptied map stays, so later questions find nothing without walking again.
        auto [names, added] = trees_.try_emplace(root);
        // A tree too deep to search holds no signature that can be found: the search fails, and
        // what asked goes on without one.
        if (added && VYRMailIterateParts(root, sIndexAttachmentProc, &names->second,
                                         kSignatureSearchDepth) != kVYRError_NoErr)
            names->second.clear();
        const auto match = names->second.find(VYR::ascii::lowered(wanted));
        return match == names->second.end() ? nullptr : match->second;
    }

private:
    // Keys and values are plain pointers into trees that the index does not own; they go stale
    // when parts are deleted.
    std::unordered_map<VYRMailPart*, AttachmentNames> trees_;
};

// Builds an index for one question and so walks the tree on each call; callers with many parts
// share a SignatureIndex instead.
VYRMailPart* sDetachedSignature(VYRMailPart* part)
{
    SignatureIndex index;
    return index.find(part);
}

// Reads only the multipart's own headers, apart from the Exchange test. A "signed" or "encrypted"
// subtype is settled by its protocol and never reaches that test.
bool sMultipartShapeSecured(VYRMailPart* part, bool signedCounts)
{
    const std::string_view subtype = sSubtype(part);
    const std::string_view protocol = sProtocol(part);
    if (iequals(subtype, "signed"))
        return signedCounts && sIsSignatureProtocol(protocol, true);
    if (iequals(subtype, "encrypted"))
        return iequals(protocol, kPGPEncryptedType);
    return isExchangePluginModifiedMultipartEncrypted(part);
}

// State of one secured question, passed by reference through the recursion so that the leaves
// share one signature index.
struct SecuredTest {
    bool signedCounts;
    SignatureIndex signatures;
};

bool sIsPartSecured(SecuredTest& test, VYRMailPart* part, bool anyChild);

bool sChildSecured(SecuredTest& test, VYRMailPart* part, uint32_t index, bool anyChild)
{
    return sIsPartSecured(test, VYRMailPeekPartMultipartSubPart(part, index), anyChild);
}

// The multipart's own shape can settle the answer before its children are asked. After that, one
// secured child is enough for an alternative or under anyChild; otherwise the children must all be
// secured.
bool sIsMultipartSecured(SecuredTest& test, VYRMailPart* part, bool anyChild)
{
    const bool signedCounts = test.signedCounts;
    if (sMultipartShapeSecured(part, signedCounts))
        return true;
    if (VYRMailGetHostType() == 1 && sIsViewerSecured(part))
        return true;
    const uint32_t count = VYRMailGetPartMultipartCount(part);
    if (VYRMailIsPartMultipartAlternative(part) || anyChild) {
        bool any = false;
        // The call stands left of the "or", so children after a hit are still tested and a failure
        // in one of them is still thrown.
        for (uint32_t index = 0; index < count; ++index)
            any = sChildSecured(test, part, index, anyChild) || any;
        return any;
    }
    // A winmail.dat of the TNEF type in second place is excused, so a secured body beside it is
    // enough. In first place, or among three parts, it is judged like any other child.
    if (count == 2)
        return sChildSecured(test, part, 0, false) &&
               (sIsWinmail(VYRMailPeekPartMultipartSubPart(part, 1)) ||
                sChildSecured(test, part, 1, false));
    // With no children there is nothing to say no, so the answer here is true; the branch for
    // alternatives above gives false for the same count.
    for (uint32_t index = 0; index < count; ++index)
        if (!sChildSecured(test, part, index, false))
            return false;
    return true;
}

// Null is not secured, which also covers an embedded message without a top part. A part of unknown
// kind throws, so callers need a guard.
bool sIsPartSecured(SecuredTest& test, VYRMailPart* part, bool anyChild)
{
    const VYRDBG_JournalNode scope("VYRMailIsPartSecured");
    const bool signedCounts = test.signedCounts;
    if (!part)
        return false;
    bool secured = false;
    switch (VYRMailGetPartKind(part)) {
    case kVYRMailPartKind_RFC822Message:
        secured = sIsPartSecured(
            test, VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(part)), anyChild);
        break;
    case kVYRMailPartKind_Leaf:
        // A leaf with a signature file beside it counts before its content is read. Failing that,
        // text is judged by its armor lines and anything else by media type or file name.
        if (signedCounts && test.signatures.find(part))
            secured = true;
        else if (sIsText(part))
            secured = textPartIsEncoded(part, signedCounts, anyChild);
        else
            secured = sIsPKCS7Mime(part) || sHasProtectedName(sFileName(part), 4);
        break;
    case kVYRMailPartKind_Multipart:
        secured = sIsMultipartSecured(test, part, anyChild);
        break;
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
    scope.boolean("secured", secured);
    return secured;
}

/// The format a leaf answers to, or 'c'.
VYRMailSecurityFormat sLeafFormat(VYRMailPart* part)
{
    // Both flags are on: clearsigned text counts, and other text may stand around the block.
    if (sIsText(part))
        return textPartIsEncoded(part, true, true) ? kVYRMailSecurityFormat_Partitioned
                                                   : kVYRMailSecurityFormat_None;
    if (sIsPKCS7Mime(part))
        return kVYRMailSecurityFormat_SMIME;
    const std::string_view name = sFileName(part);
    if (name.size() < 5)
        return kVYRMailSecurityFormat_None;
    for (std::string_view ending : {".vyr", ".gpg", ".asc", ".sig"})
        if (iendsWith(name, ending))
            return kVYRMailSecurityFormat_Partitioned;
    for (std::string_view ending : {".p7m", ".p7s", ".p7c"})
        if (iendsWith(name, ending))
            return kVYRMailSecurityFormat_SMIME;
    return kVYRMailSecurityFormat_None;
}

bool sIsPartSecuredWith(VYRMailPart* part, VYRMailSecurityFormat format);

// A leaf can answer to two formats: "mail.vyr" with the viewer marker in its armor headers is both
// Partitioned and EML.
bool sIsLeafSecuredWith(VYRMailPart* part, VYRMailSecurityFormat format)
{
    const VYRMailSecurityFormat found = sLeafFormat(part);
    // A name of the partitioned kind may also be the viewer format's attachment.
    if (found == kVYRMailSecurityFormat_Partitioned && format == kVYRMailSecurityFormat_EML)
        return !sIsText(part) && sIsPartContentViewerSecured(part);
    return found == format;
}

// Protocols are compared before any child is looked at. A "signed" or "encrypted" multipart whose
// protocol is not recognized answers no for its whole subtree; in other multiparts one child of
// the format is enough.
bool sIsMultipartSecuredWith(VYRMailPart* part, VYRMailSecurityFormat format)
{
    const std::string_view subtype = sSubtype(part);
    const std::string_view protocol = sProtocol(part);
    if (iequals(subtype, "signed") && !protocol.empty()) {
        if (iequals(protocol, kPGPSignatureType))
            return format == kVYRMailSecurityFormat_MIME;
        if (sIsSignatureProtocol(protocol, false))
            return format == kVYRMailSecurityFormat_SMIME;
    }
    if (iequals(subtype, "encrypted") && iequals(protocol, kPGPEncryptedType))
        return format == kVYRMailSecurityFormat_MIME;
    if (iequals(subtype, "signed") || iequals(subtype, "encrypted"))
        return false;
    if (isExchangePluginModifiedMultipartEncrypted(part))
        return format == kVYRMailSecurityFormat_MIME;
    for (uint32_t index = 0; index < VYRMailGetPartMultipartCount(part); ++index)
        if (sIsPartSecuredWith(VYRMailPeekPartMultipartSubPart(part, index), format))
            return true;
    return false;
}

// The order is part of the answer, as the first format that fits wins. A viewer attachment also
// fits Partitioned, so EML must be asked first; a multipart holding both an S/MIME leaf and
// armored text reports S/MIME.
VYRMailSecurityFormat sSecurityFormat(VYRMailPart* part)
{
    for (VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_EML, kVYRMailSecurityFormat_SMIME, kVYRMailSecurityFormat_MIME,
          kVYRMailSecurityFormat_Partitioned})
        if (sIsPartSecuredWith(part, format))
            return format;
    return kVYRMailSecurityFormat_None;
}

bool sIsPartSecuredWith(VYRMailPart* part, VYRMailSecurityFormat format)
{
    // No single part can prove that there is no format, so the named ones are tried in turn. None
    // is not among them, so the two functions do not call each other endlessly.
    if (format == kVYRMailSecurityFormat_None)
        return sSecurityFormat(part) == kVYRMailSecurityFormat_None;
    switch (VYRMailGetPartKind(part)) {
    case kVYRMailPartKind_RFC822Message: {
        VYRMailPart* top = VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(part));
        return top && sIsPartSecuredWith(top, format);
    }
    case kVYRMailPartKind_Leaf:
        return sIsLeafSecuredWith(part, format);
    case kVYRMailPartKind_Multipart:
        return sIsMultipartSecuredWith(part, format);
    default:
        return false;
    }
}

// Returning the abort code ends the decoding at the first signed section, after the answer has
// been stored.
int32_t sBinaryPartCallbackIsSigned(VYRContext*, VYREvent* event, void* data)
{
    if (event->type == kVYREventType_Analyze &&
        (event->data.analyze.sectionType == kVYRSectionType_Signed ||
         event->data.analyze.sectionType == kVYRSectionType_DetachedSignature)) {
        *static_cast<bool*>(data) = true;
        // That it is signed is all that is asked: no signature is checked without its keys.
        return kVYRError_UserAbort;
    }
    return kVYRError_NoErr;
}

bool sIsLeafSigned(VYRContext* context, VYRMailPart* part)
{
    if (sDetachedSignature(part))
        return true;
    const std::string_view body = sReadableBody(part);
    if (sIsText(part)) {
        // Both lines may stand anywhere and in any case, but the end line is searched only behind
        // the begin line.
        const size_t begin = ifind(body, kBeginSigned);
        return begin != std::string_view::npos &&
               ifind(body, kEndSignature, begin + kBeginSigned.size()) != std::string_view::npos;
    }
    bool found = false;
    // The result code is not read because a hit ends in the callback's own abort. The answer is in
    // found, which stays false when no signed section is reported.
    VYRDecode(context, VYROInputBuffer(context, body.data(), body.size()),
              VYROEventHandler(context, sBinaryPartCallbackIsSigned, &found),
              VYROLastOption(context));
    return found;
}

// A multipart answers by its own subtype and its children are not visited: a multipart/mixed with
// a signed leaf gives no.
bool sIsPartSigned(VYRContext* context, VYRMailPart* part)
{
    const VYRDBG_JournalNode scope("VYRMailIsPartSigned");
    switch (VYRMailGetPartKind(part)) {
    case kVYRMailPartKind_RFC822Message: {
        VYRMailPart* top = VYRMailPeekMessageTopPart(VYRMailPeekEmbeddedMessagePartMessage(part));
        return top && sIsPartSigned(context, top);
    }
    case kVYRMailPartKind_Multipart:
        return iequals(sSubtype(part), "signed");
    case kVYRMailPartKind_Leaf:
        return sIsLeafSigned(context, part);
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
}

// The output is cleared before the test, so a test that throws leaves 0 together with an error
// code. Only the code tells that 0 from a real no.
int32_t sAnswer(unsigned char* output, auto&& test)
{
    if (!output)
        return failed(kVYRError_BadParams, "no output");
    *output = 0;
    return guarded([&] { *output = test() ? 1 : 0; });
}

} // namespace

namespace VYRMail::encrypt {

// Keeps SecuredTest, a type local to this file, behind a pointer. Signed parts always count here.
struct SignedSecuredTest::State {
    SecuredTest test{true, {}};
};

SignedSecuredTest::SignedSecuredTest() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
SignedSecuredTest::~SignedSecuredTest() = default;

// The index lives on between calls, so parts of one tree can be asked in turn for a single walk.
bool SignedSecuredTest::secured(VYRMailPart* part)
{
    return sIsPartSecured(state_->test, part, false);
}

// Needed after parts are deleted or replaced, since the index would still return pointers to them.
// The next question reads the names afresh.
void SignedSecuredTest::forget()
{
    state_->test.signatures = {};
}

// A body that its charset cannot convert is returned as its decoded bytes, so the result is not
// always UTF-8. Other errors throw.
std::string_view readableText(VYRMailPart* part)
{
    const char* data = nullptr;
    uint32_t length = 0;
    int32_t code = VYRMailPeekPartData(part, kVYRMailPartData_DecodedUTF8, &data, &length);
    if (code == kVYRError_CharsetConversionFailed)
        code = VYRMailPeekPartData(part, kVYRMailPartData_Decoded, &data, &length);
    check(code, "body unreadable");
    return {data, length};
}

// Strict reading wants the block alone: only blanks may stand before its begin line and after its
// end line. Lenient reading cuts off what precedes the first begin line and ignores what follows
// the end, so "Hello", a message block and "Bye" pass only when lenient. With byName an .asc name
// settles it before the body is read.
bool textPartIsEncoded(VYRMailPart* part, bool signedCounts, bool lenient, bool byName)
{
    if (byName && iendsWith(sFileName(part), ".asc"))
        return true;
    std::string_view text = VYR::ascii::trimmedLeft(sReadableBody(part));
    if (lenient) {
        const size_t begin = ifind(text, kBeginAny);
        if (begin != std::string_view::npos)
            text.remove_prefix(begin);
    }
    std::string_view tail;
    if (istartsWith(text, kBeginMessage))
        tail = kEndMessage;
    else if (signedCounts && istartsWith(text, kBeginSigned))
        tail = kEndSignature;
    else
        return false;
    // The search starts behind the begin line that matched, hence the two lengths. A block without
    // its end line does not count.
    const size_t end =
        ifind(text, tail, tail == kEndMessage ? kBeginMessage.size() : kBeginSigned.size());
    if (end == std::string_view::npos)
        return false;
    return lenient || VYR::ascii::trimmed(text.substr(end + tail.size())).empty();
}

} // namespace VYRMail::encrypt

// The string is a constant of the table; callers must not free it.
const char* VYRMailConvertHashToSMIMEMicalg(int32_t hash)
{
    return sMicalg(hash).smime;
}

const char* VYRMailConvertHashToVYRMIMEMicalg(int32_t hash)
{
    return sMicalg(hash).pgp;
}

// A null part gets the answer no, whereas VYRMailIsPartSecuredWith reports it as a bad parameter.
int32_t VYRMailIsPartSecured(VYRMailPart* part, unsigned char signedCounts, unsigned char anyChild,
                             unsigned char* secured)
{
    return sAnswer(secured, [&] {
        SecuredTest test{signedCounts != 0, {}};
        return sIsPartSecured(test, part, anyChild);
    });
}

// A null message returns before the output is written; a message without a top part is answered
// with no.
int32_t VYRMailIsMessageSecured(VYRMailMessage* message, unsigned char signedCounts,
                                unsigned char* secured)
{
    if (!message)
        return failed(kVYRError_BadParams, "no message");
    return VYRMailIsPartSecured(VYRMailPeekMessageTopPart(message), signedCounts, 0, secured);
}

int32_t VYRMailIsPartSecuredWith(VYRMailPart* part, VYRMailSecurityFormat format,
                                 unsigned char* secured)
{
    if (!part)
        return failed(kVYRError_BadParams, "no part");
    return sAnswer(secured, [&] { return sIsPartSecuredWith(part, format); });
}

int32_t VYRMailGetPartSecurityFormat(VYRMailPart* part, VYRMailSecurityFormat* format)
{
    if (!part || !format)
        return failed(kVYRError_BadParams, "no part");
    *format = kVYRMailSecurityFormat_None;
    return guarded([&] { *format = sSecurityFormat(part); });
}

// The unnamed flag has no effect; VYRMailIsMessageSigned merely passes its own along.
int32_t VYRMailIsPartSigned(VYRContext* context, VYRMailPart* part, unsigned char,
                            unsigned char* signed_)
{
    if (!part)
        return failed(kVYRError_BadParams, "no part");
    return sAnswer(signed_, [&] { return sIsPartSigned(context, part); });
}

int32_t VYRMailIsMessageSigned(VYRContext* context, VYRMailMessage* message, unsigned char flag,
                               unsigned char* signed_)
{
    if (!message || !VYRMailPeekMessageTopPart(message))
        return failed(kVYRError_BadParams, "no message");
    return VYRMailIsPartSigned(context, VYRMailPeekMessageTopPart(message), flag, signed_);
}

// Only the top part is looked at, not what lies below it. The PKCS #7 media type suffices whatever
// signedCounts says.
int32_t VYRMailIsMessageSecuredSMIME(VYRMailMessage* message, unsigned char signedCounts,
                                     unsigned char* secured)
{
    return sAnswer(secured, [&] {
        VYRMailPart* top = VYRMailPeekMessageTopPart(message);
        if (!top)
            return false;
        if (sIsPKCS7Mime(top))
            return true;
        return VYRMailIsPartMultipart(top) && signedCounts && iequals(sSubtype(top), "signed") &&
               sIsSignatureProtocol(sProtocol(top), true);
    });
}

// Judges the multipart alone and leaves its children unread, so the preparation asks this before
// it descends.
int32_t VYRMailMultipartIsSMIMEOrVYRMIMESecured(VYRMailPart* part, unsigned char signedCounts,
                                                unsigned char* secured)
{
    return sAnswer(secured, [&] { return part && sMultipartShapeSecured(part, signedCounts); });
}

int32_t VYRMailMultipartIsSMIMESecured(VYRMailPart* part, unsigned char signedCounts,
                                       unsigned char* secured)
{
    return sAnswer(secured, [&] {
        return part && signedCounts && iequals(sSubtype(part), "signed") &&
               sIsSignatureProtocol(sProtocol(part), true);
    });
}

// The part found stays owned by its tree. No match, or a null part, gives a null result without an
// error.
int32_t VYRMailFindDetachedSignatureForPart(VYRMailPart* part, VYRMailPart** signaturePart)
{
    if (!signaturePart)
        return failed(kVYRError_BadParams, "no output");
    *signaturePart = nullptr;
    return guarded([&] { *signaturePart = sDetachedSignature(part); });
}

// Does not go through sAnswer, which would leave 0 after a failed walk: the output here is written
// from the search even then, beside the error code.
int32_t VYRMailIsPartViewerSecured(VYRMailPart* part, unsigned char, unsigned char* secured)
{
    if (!secured)
        return failed(kVYRError_BadParams, "no output");
    ViewerSearch search;
    const int32_t code = guarded([&] { check(sSearchViewerLeaves(part, search), "walk failed"); });
    *secured = search.found ? 1 : 0;
    return code;
}

int32_t VYRMailIsBufferVYREML(const char* data, uint32_t length, unsigned char* isViewer)
{
    // Null data is accepted with length 0 and gives the answer no.
    if (!isViewer || (!data && length))
        return failed(kVYRError_BadParams, "no buffer");
    *isViewer = sIsBufferViewer({data, length}) ? 1 : 0;
    return kVYRError_NoErr;
}
