// Tells whether a part of the parse tree is protected, and how, without decrypting anything: by
// the protocols of its containers, OpenPGP armor in text bodies, and the names of other files.

#include "mime/vyrMIMELibTree.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/encodings.h>

#include <string>

using namespace VYRMail;

namespace {

// Reduces a part and what it contains to one `Protection`, passed by value up a recursive walk.
// Both entry points lead to `sAnswer`, which clears the outputs, runs `sPart` on the top part and
// writes the result only when the walk has finished. `sPart` chooses by effective type: multiparts
// go by their protocol or else merge their children, texts are decoded and scanned for armor,
// embedded messages are parsed and walked in turn, and what remains is judged by its file name.
// The walk keeps no state between calls; a budget handed down from level to level bounds its
// depth.
constexpr std::string_view kMessageArmor = "-----BEGIN PGP MESSAGE-----";
constexpr std::string_view kMessageArmorTail = "-----END PGP MESSAGE-----";
constexpr std::string_view kSignedArmor = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr std::string_view kSignatureArmorTail = "-----END PGP SIGNATURE-----";

constexpr std::string_view kOpenPGPSignature = "application/pgp-signature";
constexpr std::string_view kOpenPGPEncrypted = "application/pgp-encrypted";
// These are complete media types because they are compared with the protocol parameter, while the
// envelopes below are bare subtypes, compared after the type has already matched "application".
constexpr std::string_view kSMIMESignatures[] = {"application/pkcs7-signature",
                                                 "application/x-pkcs7-signature"};
constexpr std::string_view kSMIMEEnvelopes[] = {"pkcs7-mime", "x-pkcs7-mime"};
// Suffixes are compared without regard to case, and only for parts that no type rule in `sPart`
// has claimed.
constexpr std::string_view kArmoredSuffixes[] = {".vyr", ".asc"};
constexpr std::string_view kSMIMESuffixes[] = {".p7m", ".p7s", ".p7c"};

/// How deep containers and embedded messages may nest.
constexpr int kNestingBudget = 100;

// The answer for one part or for a merged subtree. A format of Undetermined means that nothing has
// been judged yet, as distinct from None, which means that content was looked at and found
// unprotected.
struct Protection {
    VYRMIMESecurityFormat format = kVYRMIMESecurityFormat_Undetermined;
    // In a merged answer this holds only if each of the merged children was signed.
    bool isSigned = false;
    // Set when protected and unprotected content stand side by side, and for whatever comes out of
    // an embedded message.
    bool partial = false;
};

bool sAnyOf(std::string_view text, const auto& names)
{
    return std::ranges::any_of(
        names, [&](std::string_view name) { return VYR::ascii::iequals(text, name); });
}

bool sEndsWithAnyOf(std::string_view text, const auto& suffixes)
{
    return std::ranges::any_of(
        suffixes, [&](std::string_view suffix) { return VYR::ascii::iendsWith(text, suffix); });
}

/// The last occurrence of `needle` at or after `from`, ignoring case.
size_t sLastIFind(std::string_view text, std::string_view needle, size_t from)
{
    // `at` starts one past the last position where the needle fits, since the condition decrements
    // it before the body runs: with 10 bytes of text and a needle of 6 the first position tried is
    // 4. A text shorter than the needle starts at 0 and skips the loop.
    for (size_t at = text.size() >= needle.size() ? text.size() - needle.size() + 1 : 0;
         at-- > from;) {
        if (VYR::ascii::istartsWith(text.substr(at), needle))
            return at;
    }
    return std::string_view::npos;
}

/// The content of the body element of an HTML text, or all of it.
std::string_view sHTMLBody(std::string_view text)
{
    // Without a complete opening tag the content starts at 0, so a fragment of HTML is still
    // scanned from its beginning.
    size_t start = 0;
    const size_t body = VYR::ascii::ifind(text, "<body");
    if (body != std::string_view::npos) {
        const size_t close = text.find('>', body);
        if (close != std::string_view::npos)
            start = close + 1;
    }
    // Searching no earlier than `start` keeps `end - start` from wrapping below zero. Taking the
    // last closing tag means that an earlier "</body" inside the content does not cut it short.
    const size_t end = sLastIFind(text, "</body", start);
    return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
}

/// Scans a text for armored blocks: format 1 when there is one, partial when other text stands
/// beside it, signed for a cleartext-signed block.
Protection sScanArmor(std::string_view text)
{
    Protection found;
    // Each flag is dropped once its closing line is not found. A later search would cover only a
    // shorter rest of the same text and fail as well, so the scan does not run to the end again
    // for every further opening line.
    bool messageArmor = true;
    bool signedArmor = true;
    size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        size_t blockEnd = std::string_view::npos;
        if (messageArmor && VYR::ascii::istartsWith(rest, kMessageArmor)) {
            const size_t tail = VYR::ascii::ifind(rest, kMessageArmorTail, kMessageArmor.size());
            if (tail == std::string_view::npos) {
                messageArmor = false;
                // An opening line without its end is ordinary text: stepping one byte on lets the
                // following dashes reach the non-space test below, which records them as such.
                ++at;
                continue;
            }
            blockEnd = tail + kMessageArmorTail.size();
        } else if (signedArmor && rest.starts_with(kSignedArmor)) {
            const size_t tail = rest.find(kSignatureArmorTail, kSignedArmor.size());
            if (tail == std::string_view::npos) {
                signedArmor = false;
                ++at;
                continue;
            }
            // One cleartext-signed block is enough to set this for the whole text, even if the
            // other blocks are encrypted messages.
            found.isSigned = true;
            blockEnd = tail + kSignatureArmorTail.size();
        }
        if (blockEnd != std::string_view::npos) {
            // None at this point means that visible text came before the block. For "Hello", a
            // newline and a block, the H sets None and the block then makes the answer partial.
            if (found.format == kVYRMIMESecurityFormat_None)
                found.partial = true;
            found.format = kVYRMIMESecurityFormat_Armored;
            // Jumps past the whole block, so its contents are never taken for text beside it.
            at += blockEnd;
            continue;
        }
        // White space does not count, so a block followed by just a newline stays complete, while
        // a block followed by "Bye" becomes partial at the B.
        if (!VYR::ascii::isSpace(rest[0])) {
            if (found.format == kVYRMIMESecurityFormat_Armored)
                found.partial = true;
            else
                found.format = kVYRMIMESecurityFormat_None;
        }
        ++at;
    }
    // Reached with Undetermined when the text is empty or all white space; such a text is
    // unprotected.
    if (found.format == kVYRMIMESecurityFormat_Undetermined)
        found.format = kVYRMIMESecurityFormat_None;
    return found;
}

using Buffer = VYR::Malloced<char>;

/// The body of a text part with its transfer encoding undone, in UTF-8.
std::string_view sDecodedText(VYRMIMEPart& part, const Effective& effective, Buffer& decoded,
                              Buffer& converted)
{
    // The returned view may point into the part's own body, into `decoded` or into `converted`,
    // depending on which steps ran, so the part and both buffers must outlive it.
    char* body = nullptr;
    uint32_t length = 0;
    check(VYRMIMEPartPeekBodyData(&part, &body, &length), "body");
    std::string_view text(body, length);

    char* out = nullptr;
    uint32_t outLength = 0;
    if (VYR::ascii::iequals(effective.encoding, "quoted-printable")) {
        check(VYRMailQuotedPrintableDecode(body, length, &out, &outLength), "quoted-printable");
        decoded.reset(out);
        text = std::string_view(out, outLength);
    } else if (VYR::ascii::iequals(effective.encoding, "base64")) {
        // Corrupt base64 is tolerated: what could be decoded is still scanned, and other errors go
        // to `check`. The buffer takes the output before the result is examined, so it is released
        // on each path.
        const int32_t result = VYRMailBase64DecodePartial(body, length, &out, &outLength);
        decoded.reset(out);
        if (result != kVYRError_CorruptData)
            check(result, "base64");
        text = std::string_view(out ? out : "", out ? outLength : 0);
    }

    const char* charset = nullptr;
    // A text without a charset parameter gets a default that depends on its subtype. The US-ASCII
    // default then skips the conversion below, the ISO-8859-1 default for HTML does not.
    if (VYRMIMEPartPeekContentTypeParameterValue(&part, "charset", nullptr, &charset) != 0)
        charset = VYR::ascii::iequals(effective.subtype, "html") ? "ISO-8859-1" : "US-ASCII";
    // US-ASCII is a subset of UTF-8, so both can be scanned as they are.
    if (!VYR::ascii::iequals(charset, "us-ascii") && !VYR::ascii::iequals(charset, "utf-8")) {
        char* utf8 = nullptr;
        uint32_t utf8Length = 0;
        check(VYRMailConvertCharacters(charset, "utf-8", text.data(),
                                       static_cast<uint32_t>(text.size()), &utf8, &utf8Length, 1),
              "charset");
        converted.reset(utf8);
        text = std::string_view(utf8, utf8Length);
    }
    return text;
}

// Holds the two buffers for as long as the view into them is scanned; the resulting `Protection`
// refers to none of that memory. Narrowing to the body element keeps the markup around it from
// counting as text beside a block.
Protection sText(VYRMIMEPart& part, const Effective& effective, bool htmlBody)
{
    Buffer decoded, converted;
    std::string_view text = sDecodedText(part, effective, decoded, converted);
    if (htmlBody && VYR::ascii::iequals(effective.subtype, "html"))
        text = sHTMLBody(text);
    return sScanArmor(text);
}

Protection sPart(VYRMIMEPart& part, bool htmlBody, int budget);

/// Merges the answers of the children of a multipart.
Protection sChildren(VYRMIMEPart& part, bool htmlBody, int budget)
{
    // Stays Undetermined if there are no children. An enclosing multipart turns that into None,
    // but at the top it is reported as it is.
    Protection merged;
    VYRMIMEPart* child = nullptr;
    VYRMIMEPartPeekSubparts(&part, &child);
    for (bool first = true; child; first = false) {
        Protection answer = sPart(*child, htmlBody, budget - 1);
        if (answer.format == kVYRMIMESecurityFormat_Undetermined)
            answer.format = kVYRMIMESecurityFormat_None;
        // The first answer is taken whole; merging it into the Undetermined default would wrongly
        // look like a difference in format.
        if (first) {
            merged = answer;
        } else {
            // None beside a protected format keeps that format and sets partial; two different
            // protected formats give Mixed. A plain text followed by an attachment "notes.asc"
            // therefore gives Armored, partial.
            if (answer.format == kVYRMIMESecurityFormat_None &&
                merged.format != kVYRMIMESecurityFormat_None) {
                merged.partial = true;
            } else if (answer.format != kVYRMIMESecurityFormat_None &&
                       merged.format == kVYRMIMESecurityFormat_None) {
                merged.format = answer.format;
                merged.partial = true;
            } else if (answer.format != merged.format) {
                merged.format = kVYRMIMESecurityFormat_Mixed;
            }
            // Uses the format as just updated. An unprotected child followed by a signed one has a
            // protected format by now, so the earlier child's false wins and the result is
            // unsigned.
            merged.isSigned = merged.format == kVYRMIMESecurityFormat_None
                                  ? answer.isSigned
                                  : merged.isSigned && answer.isSigned;
            merged.partial = merged.partial || answer.partial;
        }
        check(VYRMIMEPartPeekNextSibling(child, &child), "next sibling");
    }
    return merged;
}

// A recognized protocol settles the answer without looking at the children. With a missing or
// unknown protocol even a "signed" or "encrypted" multipart is judged by what its children show.
Protection sMultipart(VYRMIMEPart& part, const Effective& effective, bool htmlBody, int budget)
{
    const char* protocol = nullptr;
    const bool hasProtocol =
        VYRMIMEPartPeekContentTypeParameterValue(&part, "protocol", nullptr, &protocol) == 0;
    if (hasProtocol && VYR::ascii::iequals(effective.subtype, "signed")) {
        if (VYR::ascii::iequals(protocol, kOpenPGPSignature))
            return {kVYRMIMESecurityFormat_OpenPGPMIME, true, false};
        if (sAnyOf(protocol, kSMIMESignatures))
            return {kVYRMIMESecurityFormat_SMIME, true, false};
    }
    // Reported as not signed, since a signature inside the encrypted data cannot be seen without
    // decrypting it.
    if (hasProtocol && VYR::ascii::iequals(effective.subtype, "encrypted") &&
        VYR::ascii::iequals(protocol, kOpenPGPEncrypted))
        return {kVYRMIMESecurityFormat_OpenPGPMIME, false, false};
    return sChildren(part, htmlBody, budget);
}

// Parses the body as a message of its own and walks its top part. The parsed message lives just
// for this call, which suffices because the answer holds no pointers into it.
Protection sEmbeddedMessage(VYRMIMEPart& part, bool htmlBody, int budget)
{
    char* body = nullptr;
    uint32_t length = 0;
    check(VYRMIMEPartPeekBodyData(&part, &body, &length), "body");
    VYR::Owned<VYRMIMEMessage, VYRMIMEFreeMessage> message;
    check(VYRMIMENewMessage(VYRMIMEPartPeekContext(&part), body, length, VYR::out(message)),
          "embedded message");
    VYRMIMEPart* top = nullptr;
    check(VYRMIMEMessagePeekTopPart(message.get(), &top), "embedded message");
    Protection found = sPart(*top, htmlBody, budget - 1);
    // Set whatever the inner answer is, because the headers and the container around the embedded
    // message are outside its protection.
    found.partial = true;
    return found;
}

// The name is the sole evidence here, so isSigned stays false even for ".p7s". A part without a
// name is None; the null tests are needed because the suffix check builds a string_view from the
// pointer.
Protection sNamedFile(VYRMIMEPart& part)
{
    const char* disposition = nullptr;
    char* name = nullptr;
    VYRMIMEPartGetDispositionAndFilename(&part, &disposition, &name);
    const Buffer owned(name);
    Protection found{kVYRMIMESecurityFormat_None, false, false};
    if (name && sEndsWithAnyOf(name, kArmoredSuffixes))
        found.format = kVYRMIMESecurityFormat_Armored;
    else if (name && sEndsWithAnyOf(name, kSMIMESuffixes))
        found.format = kVYRMIMESecurityFormat_SMIME;
    return found;
}

Protection sPart(VYRMIMEPart& part, bool htmlBody, int budget)
{
    // Multiparts and embedded messages both pass on one less than they got. Starting from 100, the
    // top part and 99 levels below it are examined, and the next level fails here.
    if (budget <= 0)
        fail(kVYRError_MIMERecursionLimit, "nesting too deep");
    const Effective effective = effectiveTypeAndEncoding(part);
    if (VYR::ascii::iequals(effective.type, "multipart"))
        return sMultipart(part, effective, htmlBody, budget);
    // Texts are claimed before names are considered, so a text part called "key.asc" is judged by
    // its content, not its suffix.
    if (VYR::ascii::iequals(effective.type, "text"))
        return sText(part, effective, htmlBody);
    if (VYR::ascii::iequals(effective.type, "message") &&
        VYR::ascii::iequals(effective.subtype, "rfc822"))
        return sEmbeddedMessage(part, htmlBody, budget);
    if (VYR::ascii::iequals(effective.type, "application") &&
        sAnyOf(effective.subtype, kSMIMEEnvelopes))
        return {kVYRMIMESecurityFormat_SMIME, false, false};
    return sNamedFile(part);
}

int32_t sAnswer(VYRMIMEPart* part, unsigned char htmlBody, VYRMIMESecurityFormat* format,
                unsigned char* isSigned, unsigned char* partial)
{
    // Cleared before the work, and written again only after `sPart` has returned, so a failure
    // halfway leaves Undetermined and zeros rather than a partial result.
    give(format, kVYRMIMESecurityFormat_Undetermined);
    clearOut(isSigned, partial);
    const int32_t result = guarded([&] {
        require(part, "null part");
        const Protection found = sPart(*part, htmlBody != 0, kNestingBudget);
        give(format, found.format);
        give(isSigned, found.isSigned);
        give(partial, found.partial);
    });
    return result;
}

} // namespace

extern "C" {

int32_t VYRMIMEPartIsEncryptedOrSigned(VYRMIMEPart* part, unsigned char htmlBody,
                                       VYRMIMESecurityFormat* format, unsigned char* isSigned,
                                       unsigned char* partial)
{
    const int32_t result = sAnswer(part, htmlBody, format, isSigned, partial);
    return result == kVYRError_NoErr ? result : failed(result, "result");
}

int32_t VYRMIMEMessageIsEncryptedOrSigned(VYRMIMEMessage* message, unsigned char htmlBody,
                                          VYRMIMESecurityFormat* format, unsigned char* isSigned,
                                          unsigned char* partial)
{
    if (!message)
        return kVYRError_BadParams;
    VYRMIMEPart* top = nullptr;
    // The outputs are cleared here because the part function, which would otherwise do it, is not
    // reached on this path.
    if (const int32_t result = VYRMIMEMessagePeekTopPart(message, &top)) {
        give(format, kVYRMIMESecurityFormat_Undetermined);
        clearOut(isSigned, partial);
        return result;
    }
    return VYRMIMEPartIsEncryptedOrSigned(top, htmlBody, format, isSigned, partial);
}

} // extern "C"
