// Decrypting and verifying a whole message in place: the order of steps around the part walk.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/mime.h>

#include <deque>
#include <string>
#include <unordered_set>

using namespace VYRMail;
using VYR::ascii::iequals;
using VYR::ascii::istartsWith;

namespace {

// Decrypts and verifies a message in place and reports through a result structure and an error
// code. The public function guards against exceptions, sDecryptAndVerify checks the arguments and
// owns the clean-up, and sDecryptMessage runs the steps in a fixed order: copy, spoof check, part
// walk, tidying, charsets, attaching the copy. The steps share a DecryptContext, and the result's
// changed flag decides which of the later ones run. A step that fails throws, which skips the
// steps after it but not the clean-up.
constexpr std::string_view kDecryptedHeader = "X-VYR-Korvanthe-Decrypted";
constexpr std::string_view kDecryptedLine = "X-VYR-Korvanthe-Decrypted: TRUE\r\n\r\n";
constexpr std::string_view kOriginalMessageHeaders =
    "MIME-Version: 1.0\r\n"
    "Content-Type: message/rfc822; name=\"Original Message\"\r\n"
    "Content-Disposition: attachment; filename=\"Original Message\"\r\n"
    "X-Content-VYR-Original-Message: \"Original Message\"\r\n";
constexpr int32_t kInlineVisitDepth = 30;
constexpr std::string_view kCorrelatorHeader = "X-MS-TNEF-Correlator";
constexpr const char* kEncodingHeaders[] = {"X-VYR-Encoding-Format", "X-VYR-MAPI-Encoding-Version",
                                            "X-VYR-Encoding-Version"};
constexpr const char* kContentHeaders[] = {"Content-Type", "Content-Disposition",
                                           "Content-Transfer-Encoding"};

// These describe the body of the part that carries them, so the duplicate check leaves them on the
// top part even when the message has headers of the same name.
bool sIsContentHeader(std::string_view name)
{
    return std::ranges::any_of(kContentHeaders,
                               [&](const char* known) { return iequals(name, known); });
}

// Any default that is not null wins, and the message's own sender is then not looked up.
std::optional<std::string> sSender(VYRMailMessage* message, const char* defaultSender)
{
    return defaultSender ? std::string(defaultSender) : firstSenderOf(message);
}

// Folds ASCII letters only, so that set lookups agree with the case-blind comparisons made by
// iequals.
std::string sLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = VYR::ascii::toLower(c);
    return lower;
}

/// Drops from the top part the headers that the message has already. A correlator that is
/// empty in the message gives way to a top part's that is not. The names are gathered once and
/// each list loses its headers in one pass, so that long lists cost no more than their length.
void sDropDuplicateHeaders(VYRMailHeaders* message, VYRMailHeaders* top)
{
    std::unordered_set<std::string> names;
    std::deque<const VYRMailHeader*> correlators; // the message's, as far as they are kept
    for (const auto& header : message->items) {
        names.insert(sLower(header->name));
        if (iequals(header->name, kCorrelatorHeader))
            correlators.push_back(header.get());
    }
    std::unordered_set<const VYRMailHeader*> dropped;
    std::unordered_set<const VYRMailHeader*> givenWay;
    for (const auto& item : top->items) {
        const VYRMailHeader* header = item.get();
        if (sIsContentHeader(header->name) || !names.contains(sLower(header->name)))
            continue;
        // The front is there to read because the name leaves the set as soon as the queue runs
        // empty. If the message holds one empty correlator and the top part "abc", the message's
        // goes and "abc" stays to be moved up. If the message holds an empty one and "x", "abc"
        // replaces the empty one, and a further correlator of the top part meets "x" and is
        // dropped.
        if (iequals(header->name, kCorrelatorHeader) && correlators.front()->value.empty() &&
            !header->value.empty()) {
            givenWay.insert(correlators.front());
            correlators.pop_front();
            if (correlators.empty())
                names.erase(sLower(header->name));
            continue;
        }
        dropped.insert(header);
    }
    // Headers are picked by address, so both removals wait until the loops that read the lists are
    // done.
    check(removeHeadersIf(message,
                          [&](const VYRMailHeader& header) { return givenWay.contains(&header); }));
    check(removeHeadersIf(top,
                          [&](const VYRMailHeader& header) { return dropped.contains(&header); }));
}

// Wider than sIsContentHeader: it takes in names such as Content-ID too. Such a header is never
// moved up, but it is dropped from the top part when the message already has one of that name.
bool sIsAboutContent(std::string_view name)
{
    return istartsWith(name, "content-") || istartsWith(name, "x-content-");
}

/// Moves the top part's headers that are not about its content up to the message.
void sMoveHeadersUp(VYRContext* context, VYRMailHeaders* message, VYRMailHeaders* top)
{
    VYR::Owned<VYRIOVec, VYRFreeIOVec> moved(VYRNewIOVec());
    if (!moved)
        fail(kVYRError_OutOfMemory, "no byte list");
    for (const auto& header : top->items) {
        if (!sIsAboutContent(header->name))
            check(VYRMailAppendHeaderToIOVec(moved.get(), header.get(), 1));
    }
    if (VYRIOVecIsEmpty(moved.get()))
        return;
    // The headers have been written out to the byte list by now, so removing them from the top
    // part loses nothing.
    check(removeHeadersIf(
        top, [](const VYRMailHeader& header) { return !sIsAboutContent(header.name); }));
    // The empty line ends the header block that is parsed into the message below.
    check(VYRIOVecAppendDataCopy(moved.get(), "\r\n", 2, 1));
    const void* data = nullptr;
    uint32_t length = 0;
    check(VYRIOVecPeekData(moved.get(), &data, &length));
    check(
        VYRMailAddHeadersFromData(context, message, static_cast<const char*>(data), length, 1, 1));
}

// Run only when the walk or the spoof scan changed the message. Each step may replace or delete
// the top part, so it is fetched again after each one and no earlier pointer may be used.
void sTidyChangedMessage(DecryptContext& walk, VYRMailMessage* message)
{
    walk.namedParts.clear(); // the tidying below moves and deletes parts
    check(promoteViewerParts(walk, message, walk.senderOrNull()));
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    require(top != nullptr, "message without a top part");
    check(VYRMailDeleteDoomedParts(top));
    top = VYRMailPeekMessageTopPart(message);
    check(VYRMailVisitParts(top, 0, makeSpecialHTMLAttachmentInline, nullptr, kInlineVisitDepth));
    top = VYRMailPeekMessageTopPart(message);
    require(top != nullptr, "message without a top part");
    VYRMailHeaders* headers = VYRMailPeekMessageHeaders(message);
    if (headers && top->headers) {
        // Duplicates go first. Moved up before that, they would stand in the message twice.
        sDropDuplicateHeaders(headers, top->headers.get());
        sMoveHeadersUp(walk.context, headers, top->headers.get());
        check(VYRMailPartHeaderChanged(top, nullptr));
    }
    // A failure to add the marker is ignored on purpose, as the content has already been
    // decrypted. It is added after the tidying, so it is not compared with the top part's headers.
    if (walk.options->addDecrypted && headers)
        (void)VYRMailAddHeadersFromData(walk.context, headers, kDecryptedLine.data(),
                                        length32(kDecryptedLine.size()), 0, 0);
    for (const char* name : kEncodingHeaders)
        VYRMailDeleteHeader(headers, name);
    VYRMailInvalidateMessageCache(message);
}

/// Puts the copy of the message as received beside the decrypted content.
void sAttachReceivedCopy(DecryptContext& walk, VYRMailMessage* message, PartOwner& copy)
{
    // Keeps notices from being written for the copy, which is to show the message as it arrived.
    if (VYRMailAnnoList* list = VYRMailPeekEmbeddedMessageAnnoList(copy.get()))
        list->excludeFromAnnotation = true;
    VYRMailPart* container = VYRMailPeekMessageTopPart(message);
    // A top part that is multipart/mixed already takes the copy as a further child. Any other top
    // part is first wrapped in a new multipart/mixed.
    if (!VYRMailIsPartMultipartMixed(container)) {
        VYRMailPart* made = nullptr;
        check(VYRMailNewMultipart(walk.context, "mixed", nullptr, &made));
        PartOwner mixed(made);
        if (VYRMailPart* top = VYRMailPeekMessageTopPart(message)) {
            VYRMailRemovePart(top);
            // The top part was taken out of the message to be given a new parent. If that fails,
            // it is put back before the throw, so the message does not lose its content.
            if (const int32_t code = VYRMailAppendChildPart(made, top, 0)) {
                VYRMailSetMessageTopPart(message, top);
                fail(code, "the top part cannot be put into a container");
            }
        }
        container = mixed.release();
        VYRMailSetMessageTopPart(message, container);
    }
    // The copy is released only once the container has taken it. If the append throws, the
    // caller's owner still holds it and frees it.
    check(VYRMailAppendChildPart(container, copy.get(), 0));
    (void)copy.release();
    VYRMailSetMessageTopPart(message, container);
    VYRMailInvalidateMessageCache(message);
}

/// The numbered steps; the caller closes the call whatever they throw.
void sDecryptMessage(DecryptContext& walk, VYRMailMessage* message, PartOwner& copy,
                     VYRKeySet** decryptionKeys)
{
    auto& options = *walk.options;
    auto& result = *walk.result;
    // Taken before any step alters the message, so the copy still has the encrypted parts and the
    // headers that are stripped below. If nothing changes, it is not attached and is freed with
    // its owner.
    if (mailOption(kVYRMailEsotericOption_PreserveEncoded)) {
        VYRMailPart* made = nullptr;
        check(VYRMailNewEmbeddedMessagePartFromMessage(
            walk.context, nullptr, kOriginalMessageHeaders.data(),
            length32(kOriginalMessageHeaders.size()), message, &made));
        copy.reset(made);
    }
    walk.sender = sSender(message, options.defaultSender);
    // The outcome is stored in the caller's own options, where the later steps read it.
    if (!options.skipSpoof && options.micKey) {
        unsigned char verified = 0;
        // A header that cannot be checked only means that the spoof scan runs.
        if (VYRMailAlreadySpoofDetected(walk.context, message, options.micKey, &verified) == 0 &&
            verified)
            options.skipSpoof = 1;
    }
    if (options.stripDecrypted)
        VYRMailDeleteHeader(VYRMailPeekMessageHeaders(message), kDecryptedHeader.data());
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    // On failure the scan still runs, but its own error is ignored so that the walk's error is the
    // one reported. The throw then skips tidying, charsets and the handing over of keys.
    if (const int32_t walked = decryptAndVerifyPart(walk, &top, &result.changed)) {
        // A host may show the message as the walk left it: its imitations go all the same.
        unsigned char found = 0;
        if (!options.skipSpoof &&
            VYRMailSpoofDetectMessage(walk.context, message, &found) == kVYRError_NoErr)
            result.spoofDetected = found;
        check(walked);
    }
    if (result.changed)
        mismatchForeignEmbeddedSigners(VYRMailPeekMessageTopPart(message));
    if (!options.skipSpoof) {
        unsigned char found = 0;
        check(VYRMailSpoofDetectMessage(walk.context, message, &found));
        result.spoofDetected = found;
    }
    // A spoof finding counts as a change. A message with nothing to decrypt but with an imitation
    // found is therefore tidied as well, and gets the received copy if one was made.
    if (!result.changed)
        result.changed = result.spoofDetected;
    if (result.changed)
        sTidyChangedMessage(walk, message);
    // Runs for unchanged messages too. It comes before the copy is attached, so the copy keeps its
    // charsets as received.
    if (!options.noHomogenize)
        check(VYRMailHomogenizeMessageCharsets(walk.context, message));
    if (copy && result.changed)
        sAttachReceivedCopy(walk, message, copy);
    // Ownership passes to the caller, and the null stops the clean-up from freeing the set. The
    // caller can hold keys even when an error is returned, since a deferred error is raised after
    // this point.
    if (decryptionKeys) {
        *decryptionKeys = walk.decryptionKeys;
        walk.decryptionKeys = nullptr;
    }
    // Uuencoded content stands in the body without MIME, so the headers that would declare a MIME
    // structure are taken off again.
    if (result.changed && VYRMailIsMessageUUEncoded(message)) {
        VYRMailDeleteHeader(VYRMailPeekMessageHeaders(message), "MIME-Version");
        VYRMailPart* plain = VYRMailPeekMessageTopPart(message);
        for (const char* name : kContentHeaders)
            VYRMailDeleteHeader(VYRMailPeekPartHeaders(plain), name);
        check(VYRMailPartHeaderChanged(plain, nullptr));
    }
}

// The key set pointer may be null, in which case the keys are freed here. The result is cleared
// before the steps run, so nothing left from an earlier call shows through.
int32_t sDecryptAndVerify(VYRContext* context, VYRMailMessage* message,
                          VYRMailDecryptAndVerifyOptions* options, VYRKeySet** decryptionKeys,
                          VYRMailDecryptAndVerifyResult* result)
{
    if (!message || !options || !result)
        return failed(kVYRError_BadParams, "no message, options or result");
    const VYRDBG_JournalNode scope("DecryptMessage");
    JournalNode::add("decrypt-options")
        .boolean("strip-decrypted", options->stripDecrypted)
        .boolean("add-decrypted", options->addDecrypted)
        .boolean("skip-spoof", options->skipSpoof)
        .boolean("allow-8bit", options->allow8bit);
    *result = {};
    DecryptContext walk;
    walk.context = context;
    walk.options = options;
    walk.result = result;
    walk.recursionBudget = mailOption(kVYRMailEsotericOption_DecryptionRecursionGuard);
    PartOwner copy;
    // The guard turns a throw into a code, so the lines below run on every path.
    int32_t code = guarded([&] { sDecryptMessage(walk, message, copy, decryptionKeys); });
    // Still set when the caller asked for no keys or when a step threw before they were handed
    // over.
    if (walk.decryptionKeys)
        VYRFreeKeySet(walk.decryptionKeys);
    // A part that failed surfaces unless something else was opened; a message that decrypted
    // and still changed nothing failed too.
    const bool nothingOpened = !result->wasEncrypted && !result->wasSigned;
    // With one part opened, the message changed and another part failed, the call succeeds and the
    // error stays in deferredError for the caller to read. With nothing opened, or nothing
    // changed, that error becomes the return code and deferredError is cleared, so it is not
    // reported twice.
    if (code == kVYRError_NoErr && result->deferredError != kVYRError_NoErr &&
        (nothingOpened || !result->changed)) {
        code = result->deferredError;
        result->deferredError = kVYRError_NoErr;
    }
    result->error = code;
    JournalNode::add("decrypt-result")
        .boolean("msg-changed", result->changed)
        .boolean("was-encrypted", result->wasEncrypted)
        .boolean("was-signed", result->wasSigned)
        .integer("vyr-err", code);
    return code == kVYRError_NoErr ? code : failed(code, "decrypt and verify failed");
}

} // namespace

int32_t VYRMailDecryptAndVerifyMessage(VYRContext* context, VYRMailMessage* message,
                                       VYRMailDecryptAndVerifyOptions* options,
                                       VYRKeySet** decryptionKeys,
                                       VYRMailDecryptAndVerifyResult* result)
{
    // The inner guard covers only the steps. This one also covers the journal entries and the
    // set-up around them, so that no exception leaves the public function.
    return guarded(
        [&] { return sDecryptAndVerify(context, message, options, decryptionKeys, result); },
        kVYRError_OutOfMemory);
}
