// The handlers of each protected shape: attachments, text, S/MIME, multipart/encrypted and
// multipart/signed, a detached signature file, and the multiparts that hold them.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/options.h>
#include <vyr/mail/unicode.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace VYRMail;
using VYR::ascii::iequals;
using VYR::ascii::istartsWith;

namespace {

// A handler for a single shape reads the body of its part, passes it with a fresh DecryptRun to
// decodeData and, when the run comes back secured, edits the MIME tree and sets the changed flag.
// It takes a reference to a part pointer because a rebuild can replace the part, splice it into
// its parent or remove it. Failures of decoding and rebuilding go to deferError, while the two
// multipart handlers walk their children through decryptAndVerifyPart and stop at the first error
// it returns. Signature files find the file they sign through walk.namedParts, an index per
// message that must stay in step with the tree.
constexpr size_t kSignatureSuffixLength = 4; // ".sig"

// The view points at data held by the part, so callers copy it into a string before they decode or
// edit the tree. A part without data gives an empty view rather than a null pointer.
std::string_view sBody(VYRMailPart* part, VYRMailPartDataForm form)
{
    const char* data = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartData(part, form, &data, &length));
    return {data ? data : "", length};
}

/// Rebuilds the part from the run and puts the result in the caller's reference.
void sRebuildInto(DecryptContext& walk, VYRMailPart** part, DecryptRun& run)
{
    VYRMailPart* old = *part;
    VYRMailPart* made = replacePartWithDecryptData(walk, old, run);
    // An unchanged pointer has two meanings. Either the part was rebuilt in place and still has a
    // parent or a message, and it stays; or its content moved into the parent and the part has
    // neither, and it is freed here.
    if (made != old) {
        VYRMailFreePart(old);
        *part = made;
    } else if (!VYRMailPeekPartParent(old) && !VYRMailPeekPartMessage(old)) {
        // Its content was spliced into the parent, which left it detached.
        VYRMailFreePart(old);
        *part = nullptr;
    }
}

/// Replaces the part by the entities the run released, freeing the old part when it was
/// replaced; a part spliced into its parent is freed too, and the reference then names none.
void sReplaceWhole(DecryptContext& walk, VYRMailPart** part, DecryptRun& run)
{
    VYRMailPart* old = *part;
    // Starting from the old pointer lets the last line tell a splice, which leaves it as it was,
    // from a replacement. The old part is freed in both cases, so after this call a caller may use
    // the part only through the reference.
    VYRMailPart* made = old;
    replacePartWithFullPartDecryptData(walk, &made, run);
    VYRMailFreePart(old);
    *part = made == old ? nullptr : made;
}

/// Runs a handler's work and defers what it throws.
int32_t sDeferring(DecryptContext& walk, const char* reason, auto&& work)
{
    return deferError(walk, guarded([&] {
                          // Work that failed may have edited the tree half way.
                          walk.namedPartsKept = false;
                          // With the flag cleared first, an exception leaves it false and
                          // decryptAndVerifyPart drops the index. Work that runs to its end may
                          // set it again, as sRecordTaken does.
                          work();
                      }),
                      reason);
}

// A body read in its UTF-8 form no longer fits a utf-7 label, so the header has to change before
// the part is rebuilt.
void sRelabelUTF8(DecryptContext& walk, VYRMailPart* part, bool convertedUTF7)
{
    if (convertedUTF7)
        check(VYRMailSetPartCharsetHeader(walk.context, part, "UTF-8"));
}

/// Text from a mail server that labels everything US-ASCII is read as UTF-8 and relabelled by
/// what it decrypts to.
bool sMIMETrackRepairArmed(VYRMailPart* part, const std::string& charset)
{
    if (VYRMailGetPartIsAttachmentFlag(part))
        return false;
    VYRMailMessage* message = VYRMailPeekPartMessage(part);
    if (!VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message), "X-MIMETrack"))
        return false;
    // Just a missing label or US-ASCII is overridden; a part labelled ISO-8859-1 in the same
    // message keeps its charset. This also means that the repair and the utf-7 case of
    // decryptTextPart cannot both apply to one part.
    return charset.empty() || iequals(charset, "US-ASCII");
}

bool sOnlyLineSpace(std::string_view text)
{
    return text.find_first_not_of("\t\n\r ") == std::string_view::npos;
}

// The longest section output that is more than white space decides the label, and the first one
// wins a tie. Output that is valid UTF-8, or no such output at all, gives UTF-8. Otherwise the
// default charset is tried, or SHIFT-JIS when none is set: the output bytes 83 65 are not UTF-8,
// so the part is labelled SHIFT-JIS if they convert from it.
void sRepairMIMETrackCharset(DecryptContext& walk, VYRMailPart* part, const DecryptRun& run)
{
    const DecryptSection* longest = nullptr;
    for (const auto& section : run.sections) {
        if (!sOnlyLineSpace(section->outputView()) &&
            (!longest || section->outputLength > longest->outputLength))
            longest = section.get();
    }
    std::string charset = "UTF-8";
    if (longest) {
        const std::string_view text = longest->outputView();
        if (vyrIsntUTF8String(text.data(), length32(text.size()))) {
            const char* option = defaultCharset();
            const std::string source = option && *option ? option : "SHIFT-JIS";
            char* converted = nullptr;
            uint32_t convertedLength = 0;
            if (VYRMailConvertCharacters(source.c_str(), "utf-8", text.data(),
                                         length32(text.size()), &converted, &convertedLength,
                                         0) == kVYRError_NoErr)
                charset = source;
            // The conversion is a probe: its success picks the label, and the converted text
            // itself is thrown away.
            VYRMailFree(converted);
        }
    }
    (void)VYRMailSetPartCharsetHeader(walk.context, part, charset.c_str());
}

/// A clear-signed text that fails in the part's charset is checked again in the charset that its
/// signed section names.
void sRecomputeClearSignedFailedSignature(DecryptContext& walk, VYRMailPart* part,
                                          std::unique_ptr<DecryptRun>& run, const std::string& body,
                                          const std::string& charset)
{
    if (!run->secured || run->sections.empty() || charset.empty())
        return;
    // The section count serves as the mark for "no signed section found yet", since no index can
    // equal it.
    size_t signedIndex = run->sections.size();
    for (size_t i = 0; i < run->sections.size(); ++i) {
        const VYRMailAnnotation& annotation = *run->sections[i]->annotation;
        if (annotation.encrypted)
            return;
        if (!annotation.isSigned)
            continue;
        const auto& sectionCharset = run->sections[i]->charset;
        // The retry needs exactly one signed section, made with a known key, that failed and names
        // a charset other than the part's. A second signed section gives up, as does any encrypted
        // section above, because one conversion of the whole body could not be matched to a single
        // signature.
        if (signedIndex != run->sections.size() || !annotation.knownKey || annotation.verified ||
            !sectionCharset || iequals(*sectionCharset, charset))
            return;
        signedIndex = i;
    }
    if (signedIndex == run->sections.size())
        return;
    // Converting the body recovers the bytes that the signer may have signed. With a part in
    // ISO-8859-1 and a section that names UTF-8, an "é" goes from E9 to C3 A9 before the signature
    // is checked again.
    const std::string target = *run->sections[signedIndex]->charset;
    char* converted = nullptr;
    uint32_t convertedLength = 0;
    if (VYRMailConvertCharacters(charset.c_str(), target.c_str(), body.data(),
                                 length32(body.size()), &converted, &convertedLength, 0) != 0)
        return;
    const VYR::Owned<char, VYRMailFree> convertedOwner(converted);
    // The second decode gets a run of its own, so the first result stays untouched unless the
    // retry succeeds.
    auto again = std::make_unique<DecryptRun>(walk, kVYRMailSecurityFormat_Partitioned);
    if (decodeData(*again, {converted, convertedLength}, DecodeKind::Text) != kVYRError_NoErr ||
        !again->secured || again->sections.size() != run->sections.size())
        return;
    // The same index is compared in both runs, which makes sense only because the section counts
    // were found equal above. Unless that section is now signed, unencrypted and verified, the
    // failed result stands.
    const VYRMailAnnotation& checked = *again->sections[signedIndex]->annotation;
    if (checked.encrypted || !checked.isSigned || !checked.verified)
        return;
    (void)VYRMailSetPartCharsetHeader(walk.context, part, target.c_str());
    // The caller's run is swapped for the verified one, so the charset repair and the rebuild that
    // follow in decryptTextPart work on the new sections.
    run = std::move(again);
}

/// A text/plain leaf with a signature that was checked with a known key and failed.
bool sIsTextWithFailedSignature(VYRMailPart* part)
{
    if (!part || !VYRMailIsPartLeaf(part) || !VYRMailIsPartTextPlain(part, nullptr))
        return false;
    return std::ranges::any_of(part->sections, [](const auto& section) {
        return section->annotations &&
               std::ranges::any_of(section->annotations->annotations, [](const auto& a) {
                   // A signature that was not checked, or whose key is unknown, does not count as
                   // failed. One failed annotation in any section is enough.
                   return a && a->isSigned && a->checked && a->knownKey && !a->verified;
               });
    });
}

/// The whole text of the first child of a multipart/signed, as received.
std::string_view sSignedContent(VYRMailPart* signedPart)
{
    // Unlike sBody, this takes the full cache of the part rather than its decoded data, because
    // the signature covers the part as it was sent.
    const char* data = nullptr;
    uint32_t length = 0;
    check(VYRMailPeekPartFullCache(signedPart, &data, &length));
    return {data ? data : "", length};
}

/// Lists the named parts below the top part in walk order, depth first.
NamedParts sIndexNamedParts(VYRMailPart* top)
{
    NamedParts index;
    std::vector<VYRMailPart*> pending{top};
    while (!pending.empty()) {
        VYRMailPart* at = pending.back();
        pending.pop_back();
        if (!at)
            continue;
        if (const char* fileName = VYRMailPeekPartFilenameUTF8(at))
            index.byName[fileName].parts.push_back(at);
        // The stack hands out the last part pushed first, so children go on in reverse to come off
        // in document order. With children A and B, A and everything below it are listed before B.
        for (auto child = at->children.rbegin(); child != at->children.rend(); ++child)
            pending.push_back((*child)->child.get());
    }
    return index;
}

/// The queue of that name in the signature file's message, built on the first look-up.
NamedParts::Queue* sNamedQueue(DecryptContext& walk, VYRMailPart* signature,
                               const std::string& name)
{
    // The index is kept per message, so a signature file inside an embedded message looks for its
    // partner there and not in the outer message.
    VYRMailMessage* message = VYRMailPeekPartMessage(signature);
    auto known = walk.namedParts.find(message);
    if (known == walk.namedParts.end())
        known =
            walk.namedParts.emplace(message, sIndexNamedParts(VYRMailPeekMessageTopPart(message)))
                .first;
    auto queue = known->second.byName.find(name);
    return queue == known->second.byName.end() ? nullptr : &queue->second;
}

/// The first part of that name, depth first, that no other signature file has taken.
VYRMailPart* sUntakenPartNamed(DecryptContext& walk, VYRMailPart* signature,
                               const std::string& name)
{
    NamedParts::Queue* queue = sNamedQueue(walk, signature, name);
    if (!queue)
        return nullptr;
    // The look-up in sNamedQueue has just made sure of this entry, so at() finds it.
    const NamedParts& index = walk.namedParts.at(VYRMailPeekPartMessage(signature));
    // A part taken or deleted stays so, so the search starts where the last one ended.
    for (; queue->next < queue->parts.size(); ++queue->next) {
        VYRMailPart* at = queue->parts[queue->next];
        // The queue keeps the pointers of signature files that were deleted, so the deleted set
        // has to be asked before the serial is read through the pointer. A candidate is returned
        // without moving the queue on; sRecordTaken does that once the rebuild has worked.
        if (at != signature && !index.deleted.contains(at) &&
            !walk.signatureTaken.contains(at->serial))
            return at;
    }
    return nullptr;
}

/// Records in the index that the signature file took its part and was deleted, or drops the
/// index when the rebuilt part may hold named parts of its own or the rebuild walked the tree.
void sRecordTaken(DecryptContext& walk, VYRMailMessage* message, const std::string& name,
                  const VYRMailPart* taken, VYRMailPart* made, const VYRMailPart* signature)
{
    // The index is looked up afresh, since a rebuild that walks parts can have cleared it and any
    // queue pointer from before would dangle.
    const auto index = walk.namedParts.find(message);
    NamedParts::Queue* queue = nullptr;
    if (index != walk.namedParts.end()) {
        const auto found = index->second.byName.find(name);
        if (found != index->second.byName.end())
            queue = &found->second;
    }
    // The queue must still stand at the part that was taken, and the result must be a leaf. If
    // either fails, the whole index goes and the next look-up builds a new one from the tree as it
    // then is.
    if (!queue || queue->next >= queue->parts.size() || queue->parts[queue->next] != taken ||
        !VYRMailIsPartLeaf(made)) {
        walk.namedParts.clear();
        return;
    }
    ++queue->next;
    // The signature file may sit in a queue under its own name, as a target for "x.sig.sig", so
    // its pointer is marked before the caller deletes the part.
    index->second.deleted.insert(signature);
    walk.namedPartsKept = true;
}

} // namespace

int32_t VYRMail::decryptAttachmentPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    *changed = 0;
    DecryptRun run(walk, kVYRMailSecurityFormat_Partitioned);
    const std::string data(sBody(*part, kVYRMailPartData_Decoded));
    int32_t code = decodeData(run, data, DecodeKind::Attachment);
    // A discarded part counts as success: the caller sees the changed flag with a null reference,
    // and the walk then skips the steps that need a part.
    if (code == kVYRError_DecodeDiscardPart) {
        *changed = 1;
        *part = nullptr;
        return kVYRError_NoErr;
    }
    if (code == kVYRError_DecodeTolerated)
        code = kVYRError_NoErr;
    if (code != kVYRError_NoErr)
        return deferError(walk, code, "attachment decode failed");
    if (!run.secured)
        return kVYRError_NoErr;
    // This is read before the rebuild, which gets the run as something it may alter.
    const bool anyClosed =
        std::ranges::any_of(run.sections, [](const auto& section) { return section->undecrypted; });
    const int32_t rebuilt = sDeferring(walk, "attachment rebuild failed", [&] {
        sRebuildInto(walk, part, run);
        *changed = 1;
    });
    if (rebuilt != kVYRError_NoErr || !anyClosed)
        return rebuilt;
    // The blocks that did open are already in the tree at this point; the missing key is reported
    // on top of that, not instead of it.
    return deferError(walk, kVYRError_NoDecryptionKey, "a block of the attachment stayed closed");
}

int32_t VYRMail::decryptTextPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    *changed = 0;
    const char* declared = VYRMailGetOfficialCharsetName(VYRMailPeekPartCharset(*part));
    const std::string charset = declared ? declared : "";
    const bool utf7 = iequals(charset, "utf-7");
    const bool repairArmed = sMIMETrackRepairArmed(*part, charset);
    const bool asUTF8 = utf7 || repairArmed;
    const std::string body(
        sBody(*part, asUTF8 ? kVYRMailPartData_DecodedUTF8 : kVYRMailPartData_Decoded));
    auto run = std::make_unique<DecryptRun>(walk, kVYRMailSecurityFormat_Partitioned);
    const int32_t code = decodeData(*run, body, DecodeKind::Text);
    if (code != kVYRError_NoErr)
        return deferError(walk, code, "sDecryptAndVerifyTextPart (ignored recursive decode error)");
    if (!run->secured)
        return kVYRError_NoErr;
    // The order matters. The retry may swap the run, the charset repair reads the sections of
    // whichever run won, and the label is settled before the part is rebuilt.
    return sDeferring(walk, "text rebuild failed", [&] {
        // The body is in UTF-8 when it was read converted.
        const std::string bodyCharset = asUTF8 ? std::string("UTF-8") : charset;
        sRecomputeClearSignedFailedSignature(walk, *part, run, body, bodyCharset);
        if (repairArmed)
            sRepairMIMETrackCharset(walk, *part, *run);
        sRelabelUTF8(walk, *part, utf7);
        sRebuildInto(walk, part, *run);
        *changed = 1;
    });
}

int32_t VYRMail::decryptSMIMEPart(DecryptContext& walk, VYRMailPart** part, bool multipartSigned,
                                  uint8_t* changed)
{
    *changed = 0;
    if (mailOption(kVYRMailEsotericOption_PreserveSMIME))
        return kVYRError_NoErr;
    DecryptRun run(walk, kVYRMailSecurityFormat_SMIME);
    std::string_view data;
    if (multipartSigned) {
        if (VYRMailGetPartMultipartCount(*part) != 2)
            return kVYRError_NoErr;
        // In the multipart form the first child is the signed content and the second holds the
        // signature. Otherwise the body of the part itself is the input.
        run.signedData = sSignedContent(VYRMailPeekPartMultipartSubPart(*part, 0));
        data = sBody(VYRMailPeekPartMultipartSubPart(*part, 1), kVYRMailPartData_Decoded);
    } else {
        data = sBody(*part, kVYRMailPartData_Decoded);
    }
    const std::string input(data);
    int32_t code = decodeData(run, input, DecodeKind::SMIME);
    // A single section with an unknown signer is still shown: its annotation is marked as unknown
    // key, and setting secured by hand lets the rebuild below go ahead. With several sections the
    // error is deferred like any other.
    if (code == kVYRError_SMIMESignerUnknown && run.sections.size() == 1) {
        code = VYRMailSetAnnotationToUnknownKey(run.sections.front()->annotation.get());
        run.secured = true;
        walk.result->wasSigned = 1;
    } else if (code == kVYRError_DecodeDiscardPart) {
        code = kVYRError_NoErr;
    }
    if (code != kVYRError_NoErr)
        return deferError(walk, code, "S/MIME decode failed");
    if (!run.secured)
        return kVYRError_NoErr;
    return sDeferring(walk, "S/MIME rebuild failed", [&] {
        sReplaceWhole(walk, part, run);
        *changed = 1;
        if (!*part)
            return; // spliced into its parent, which keeps its own headers
        VYRMailHeaders* headers = VYRMailPeekPartHeaders(*part);
        // Deleting a header moves the next one into its place, so the index advances only past
        // headers that are kept. From Subject and Content-Type, Subject is deleted at 0,
        // Content-Type is then found at 0 and kept, and the loop ends at 1.
        for (uint32_t i = 0; headers && i < headers->items.size();) {
            const std::string& name = headers->items[i]->name;
            if (istartsWith(name, "content-") || istartsWith(name, "x-content-") ||
                iequals(name, "x-ms-tnef-correlator"))
                ++i;
            else
                VYRMailDeleteHeaderAtIndex(headers, i);
        }
        check(VYRMailPartHeaderChanged(*part, nullptr));
    });
}

int32_t VYRMail::decryptMIMEPart(DecryptContext& walk, VYRMailPart** part, bool isSigned,
                                 uint8_t* changed)
{
    *changed = 0;
    if (VYRMailGetPartMultipartCount(*part) != 2)
        return kVYRError_NoErr;
    VYRMailPart* content = VYRMailPeekPartMultipartSubPart(*part, 0);
    VYRMailPart* protectedData = VYRMailPeekPartMultipartSubPart(*part, 1);
    if (!content || !protectedData)
        return deferError(walk, kVYRError_BadParams, "multipart without its two parts");
    DecryptRun run(walk, kVYRMailSecurityFormat_MIME);
    if (isSigned)
        run.signedData = sSignedContent(content);
    // The second child is the input in both cases, either the signature or the encrypted data. The
    // first child matters to the decode only when signed, though it has to exist in both.
    const std::string input(sBody(protectedData, kVYRMailPartData_Decoded));
    const int32_t code = decodeData(run, input, DecodeKind::MIME);
    if (code != kVYRError_NoErr)
        return deferError(walk, code, "multipart decode failed");
    if (!run.secured)
        return kVYRError_NoErr;
    return sDeferring(walk, "multipart rebuild failed", [&] {
        sReplaceWhole(walk, part, run);
        *changed = 1;
    });
}

int32_t VYRMail::decryptDetachedSignaturePart(DecryptContext& walk, VYRMailPart** part,
                                              uint8_t* changed)
{
    *changed = 0;
    // The part must have a file name, since a string cannot be made from a null pointer;
    // sBinaryLeaf checks this before it calls.
    const std::string name = VYRMailPeekPartFilenameUTF8(*part);
    if (name.size() <= kSignatureSuffixLength - 1)
        return kVYRError_NoErr;
    // "report.pdf.sig" has 14 characters and gives "report.pdf" with 10. The length check above
    // keeps the subtraction from wrapping.
    const std::string signedName = name.substr(0, name.size() - kSignatureSuffixLength);
    // Every way out that edits nothing leaves the index as it was.
    walk.namedPartsKept = true;
    VYRMailPart* signedPart = sUntakenPartNamed(walk, *part, signedName);
    if (!signedPart)
        return kVYRError_NoErr;
    DecryptRun run(walk, kVYRMailSecurityFormat_Partitioned);
    const std::string signedData(sBody(signedPart, kVYRMailPartData_Decoded));
    run.signedData = signedData;
    const std::string input(sBody(*part, kVYRMailPartData_DecodedUTF8));
    const int32_t code = decodeData(run, input, DecodeKind::Attachment);
    if (code != kVYRError_NoErr)
        return deferError(walk, code, "detached signature decode failed");
    if (!run.secured)
        return kVYRError_NoErr;
    return sDeferring(walk, "detached signature rebuild failed", [&] {
        // The message is fetched while the signature part still exists, as it is the key of the
        // index and the part is deleted below.
        VYRMailMessage* message = VYRMailPeekPartMessage(*part);
        VYRMailPart* made = replacePartWithDecryptData(walk, signedPart, run);
        sRecordTaken(walk, message, signedName, signedPart, made, *part);
        if (made != signedPart)
            VYRMailFreePart(signedPart);
        // The rebuilt part is marked by its serial, which still holds after the index is dropped
        // and built anew, so a second signature file of the same name goes on to the next match.
        walk.signatureTaken.insert(made->serial);
        VYRMailDeletePart(*part);
        *part = nullptr;
        *changed = 1;
    });
}

int32_t VYRMail::decryptAlternativePart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    *changed = 0;
    VYRMailPart* multipart = *part;
    bool chosen = false;
    for (uint32_t i = 0; i < VYRMailGetPartMultipartCount(multipart); ++i) {
        VYRMailPart* child = VYRMailPeekPartMultipartSubPart(multipart, i);
        // This is noted before the walk, which can turn an HTML child into plain text.
        const bool wasHTML = VYRMailIsPartTextHTML(child, nullptr);
        uint8_t childChanged = 0;
        if (const int32_t code = decryptAndVerifyPart(walk, &child, &childChanged))
            return failed(code, "alternative walk failed");
        // The walk may have replaced or removed the child, so it is fetched again from its
        // position.
        child = VYRMailPeekPartMultipartSubPart(multipart, i);
        if (childChanged && wasHTML && sIsTextWithFailedSignature(child)) {
            // HTML that verifies only as extracted text is no better than the other alternative.
            *changed = 1;
            if (chosen && !VYRMailGetPartIsAttachmentFlag(child))
                check(VYRMailDoomPart(child, 1));
            continue;
        }
        // The first child that changed is chosen and the earlier ones are doomed, apart from
        // attachments. With plain text at 0 and an encrypted HTML body at 1, the walk leaves 0
        // alone, opens 1 and then dooms 0. Later children are doomed if they did not change, while
        // later ones that changed stay.
        if (childChanged && !chosen) {
            chosen = true;
            for (uint32_t earlier = 0; earlier < i; ++earlier) {
                VYRMailPart* before = VYRMailPeekPartMultipartSubPart(multipart, earlier);
                if (!VYRMailGetPartIsAttachmentFlag(before))
                    check(VYRMailDoomPart(before, 1));
            }
            *changed = 1;
        } else if (!childChanged && chosen && child && !VYRMailGetPartIsAttachmentFlag(child)) {
            check(VYRMailDoomPart(child, 1));
        }
    }
    VYRMailReplaceMultipartWithOnlyChild(part);
    return kVYRError_NoErr;
}

int32_t VYRMail::decryptMixedPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed)
{
    *changed = 0;
    VYRMailPart* multipart = *part;
    for (uint32_t i = 0; i < VYRMailGetPartMultipartCount(multipart);) {
        const uint32_t before = VYRMailGetPartMultipartCount(multipart);
        VYRMailPart* child = VYRMailPeekPartMultipartSubPart(multipart, i);
        uint8_t childChanged = 0;
        if (const int32_t code = decryptAndVerifyPart(walk, &child, &childChanged))
            return failed(code, "multipart walk failed");
        // The next index follows the change in the child count. If child 0 of 2 becomes three
        // parts, the count is 4 and the next index is 0 + 1 + 4 - 2 = 3, the old second child. If
        // child 1 of 3 is removed, it is 1 + 1 + 2 - 3 = 1. The 64-bit sum can go below zero
        // without wrapping.
        if (childChanged)
            *changed = 1;
        // Children spliced in by the walk are not walked again; a child taken out is not skipped.
        const int64_t next = int64_t{i} + 1 + VYRMailGetPartMultipartCount(multipart) - before;
        // The lower bound keeps the walk from stepping back when more than one child went. The
        // loop still ends, because the index stands still only when the count has shrunk.
        i = static_cast<uint32_t>(std::max<int64_t>(next, i));
    }
    if (iequals(VYRMailPeekPartSubtype(multipart), "mixed"))
        VYRMailReplaceMultipartWithOnlyChild(part);
    // The children's own walks kept the index; a multipart replaced by its child did not.
    walk.namedPartsKept = *part == multipart;
    return kVYRError_NoErr;
}
