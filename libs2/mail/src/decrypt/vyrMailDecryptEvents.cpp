// Decode runs: the standard decodes of protected data, and the event handler that turns the
// decoder's events into sections, outputs and annotations.

#include "decrypt/vyrMailDecrypt.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"

#include "common/ascii.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/journal.h>
#include <vyr/mail/strings.h>
#include <vyr/sdk/memory.h>

#include <algorithm>
#include <cstring>

using namespace VYRMail;

namespace {

// sOutputLimit clamps to one less than this, so no limit it computes ever equals this value, and
// the result fits a size_t of 32 bits.
constexpr size_t kNoOutputLimit = 0xFFFFFFFF;
constexpr uint32_t kCMSInputFormat = kVYRFormat_CMS;
constexpr uint32_t kMatchByIssuerAndSerial = 3;
constexpr uint64_t kDefaultDecodeCap = uint64_t{1} << 30; // the crypto layer's own default
/// The key work that one call may do. A decrypted output may hold many blocks, and compressed
/// data many copies of one, so the work of a call is bounded as its output is.
constexpr uint64_t kMaxKeyWork = 256;

// Gives the number of events a run may take between two section boundaries; the constructor and
// each BeginLex or EndLex event refill the run's budget from it.
int32_t sResetBudget()
{
    return mailOption(kVYRMailEsotericOption_InfiniteLoopGuard);
}

/// An event that belongs inside a section came outside one.
int32_t sUnexpected()
{
    return failed(kVYRError_UnexpectedEvent, "section event outside a section");
}

// A section may be told a charset by its signature event and again by its decryption event. The
// first one that is neither null nor empty wins, and later ones are ignored.
void sCopyCharsetOnce(DecryptSection& section, const char* charset)
{
    if (charset && *charset && !section.charset)
        section.charset = charset;
}

// An option of zero selects the default of 1 GiB; it does not lift the cap.
uint64_t sDecodeCap()
{
    const uint64_t option = unsignedMailOption(kVYRMailEsotericOption_MaxDecompressionSize);
    return option ? option : kDefaultDecodeCap;
}

/// Counts a section's output against the cap of the call, once, as it arrives: nested layers
/// need no key and may grow without end, so the cap bounds their sum. Plain text that passed
/// through is a copy of what the call already holds, and the signed data belongs to the message.
int32_t sCountOutput(DecryptRun& run, DecryptSection* section)
{
    if (!section || section->counted || !section->output || section->outputIsSignedData ||
        section->passedThrough)
        return kVYRError_NoErr;
    // Marked before the comparison, so that the calls made on later events do not add the same
    // buffer again. releaseOutput clears the mark, because the next buffer of the section is new
    // output.
    section->counted = true;
    run.walk.decodedTotal += section->outputLength;
    // The cap itself is still allowed: with a cap of 100 and 60 decoded, an output of 40 passes,
    // while 41 gives 101 and ends decoding for the whole call.
    if (run.walk.decodedTotal <= sDecodeCap())
        return kVYRError_NoErr;
    run.walk.overBound = true;
    return failed(kVYRError_BufferTooSmall, "one call decoded more than the cap");
}

/// What the next output may hold before the call passes its cap.
size_t sOutputLimit(const DecryptRun& run)
{
    const uint64_t cap = sDecodeCap();
    // The comparison comes first because the subtraction is unsigned: a total already past the cap
    // must give 0, not wrap to a huge allowance. With a cap of 1024 and 400 decoded, 624 is left.
    const uint64_t left = run.walk.decodedTotal < cap ? cap - run.walk.decodedTotal : 0;
    return static_cast<size_t>(std::min<uint64_t>(left, kNoOutputLimit - 1));
}

// The units are added before the test and not taken back on failure. A total of 256 still passes
// and 257 fails. The counter belongs to the walk, so nested runs draw on the same allowance.
int32_t sChargeKeyWork(DecryptRun& run, uint64_t units)
{
    run.walk.keyWork += units;
    if (run.walk.keyWork <= kMaxKeyWork)
        return kVYRError_NoErr;
    run.walk.overBound = true;
    return failed(kVYRError_BufferTooSmall, "one call opened too many protected sections");
}

/// Charges the key work that an event announces, before the host or the crypto layer does it.
int32_t sChargeEvent(DecryptRun& run, const VYREvent& event)
{
    switch (event.type) {
    case kVYREventType_Analyze:
        // Every section that is not plain text costs one unit, even a detached signature that
        // sDispatch then skips.
        return event.data.analyze.sectionType == kVYRSectionType_Text ? kVYRError_NoErr
                                                                      : sChargeKeyWork(run, 1);
    case kVYREventType_Recipients: {
        // The crypto layer counts the key work of OpenPGP itself, against the same bound.
        if (!run.smime)
            return kVYRError_NoErr;
        // Stays 0 when the event carries no recipient set or the count fails, so such an event is
        // charged nothing.
        uint32_t held = 0;
        if (VYRKeySet* recipients = event.data.recipients.recipients;
            !recipients || VYRCountKeys(recipients, &held) != kVYRError_NoErr)
            held = 0;
        // Kept for the Passphrase events of this section, each of which charges the same number
        // again. With 3 held recipients, the Analyze event costs 1, this event 3 and two
        // Passphrase events 6, which makes 10.
        run.sectionKeyPackets = held;
        return sChargeKeyWork(run, held);
    }
    case kVYREventType_Passphrase:
        // A secret that the handler adds now is tried on each packet again.
        return run.smime ? sChargeKeyWork(run, run.sectionKeyPackets) : kVYRError_NoErr;
    default:
        return kVYRError_NoErr;
    }
}

/// Gives the passed-through input back to encrypted sections that stayed closed, and drops the
/// sections that released nothing.
void sFinishSections(DecryptRun& run)
{
    auto& sections = run.sections;
    for (size_t i = 0; i < sections.size(); ++i) {
        DecryptSection& section = *sections[i];
        // A run that opened nothing is not rebuilt, so its closed blocks need no copy.
        if (section.output || !section.undecrypted || !run.secured || !run.hasInput ||
            run.input.empty())
            continue;
        // A closed block reaches to the start of the next section, or to the end of the input when
        // it is the last. With sections at 0, 120 and 500 in an input of 640, the second is given
        // 380 bytes and the third 140.
        const size_t end =
            i + 1 < sections.size() ? sections[i + 1]->inputOffset : run.input.size();
        // The offsets come from the decoder's events. One that is out of order or past the input
        // would make the unsigned length wrap or the copy read beyond the view.
        if (end <= section.inputOffset || end > run.input.size())
            continue;
        const size_t length = end - section.inputOffset;
        // The section will own this copy and release it with VYRFreeData like a decoder output, so
        // it has to come from the context's memory manager. The extra byte holds a terminator that
        // outputLength does not count.
        void* copy = VYRNewData(VYRPeekContextMemoryMgr(run.walk.context), length + 1, 0);
        if (!copy)
            continue;
        std::memcpy(copy, run.input.data() + section.inputOffset, length);
        static_cast<char*>(copy)[length] = '\0';
        section.output = copy;
        section.outputLength = length;
        // These copies count against the cap although they repeat input. Passing it returns no
        // error from here, but sets overBound, on which decodeData drops all sections of the run.
        if (sCountOutput(run, &section) != kVYRError_NoErr)
            break;
    }
    // Erasing waits until the loop is done, since a section without output still marks by its
    // inputOffset where the block before it ends.
    std::erase_if(sections, [](const auto& section) { return section->output == nullptr; });
}

int32_t sOnRecipients(DecryptRun& run, const VYREvent& event)
{
    run.walk.result->securityDataSeen = 1;
    VYRKeySet* recipients = event.data.recipients.recipients;
    if (run.walk.decryptionKeys || !recipients)
        return kVYRError_NoErr;
    if (run.recipientsKeyDB)
        VYRFreeKeyDB(run.recipientsKeyDB);
    // Cleared before the new reference is taken: if that fails, the destructor must not free the
    // old database a second time.
    run.recipientsKeyDB = nullptr;
    VYRKeyDB* db = VYRPeekKeySetKeyDB(recipients);
    // The run takes its own reference because sCollectDecryptionKeys looks keys up in this
    // database at a later event, after this one has returned.
    const int32_t code = db ? VYRIncKeyDBRefCount(db) : kVYRError_BadParams;
    if (code == kVYRError_NoErr)
        run.recipientsKeyDB = db;
    return code;
}

int32_t sOnOutput(DecryptRun& run, const VYREvent& event)
{
    DecryptSection* section = run.current();
    if (!run.inSection || !section)
        return sUnexpected();
    // Set again here although sOnBeginSection did so, because an armor header read in between may
    // have changed the run's format.
    section->annotation->encodingFormat = run.format;
    section->releaseOutput();
    if (const char* name = event.data.output.fileName) {
        char* converted = nullptr;
        if (const int32_t code = VYRMailConvertStringToUTF8(name, &converted); code != 0)
            return code;
        section->name = converted ? converted : name;
        VYRMailFree(converted);
    }
    // The crypto layer refuses an output past what is left of the cap, and stops the decode.
    return VYRAddJobOptions(event.job,
                            VYROAllocatedOutputBuffer(run.walk.context, &section->output,
                                                      sOutputLimit(run), &section->outputLength),
                            VYROLastOption(run.walk.context));
}

// A host that answers a signature event with kVYRError_SkipSection does not stop the decode: the
// annotation is still filled in, then marked as skipped.
int32_t sOnSignature(DecryptRun& run, const VYREvent& event, bool skipSignature)
{
    run.walk.result->securityDataSeen = 1;
    DecryptSection* section = run.current();
    if (!run.inSection || !section)
        return sUnexpected();
    VYRMailAnnotation* annotation = section->annotation.get();
    // The sender handed over is that of the walk at this moment, and null when none is known.
    const int32_t code = VYRMailSetAnnotationFromSignatureEvent(
        run.walk.context, &event, run.walk.senderOrNull(), annotation);
    VYRMailSetAnnotationSigSkipped(annotation, skipSignature);
    if (code == kVYRError_NoErr)
        sCopyCharsetOnce(*section, event.data.signature.charset);
    run.walk.result->wasSigned = 1;
    return code;
}

int32_t sOnBeginSection(DecryptRun& run, const VYREvent& event)
{
    // Sections do not nest: a begin while one is open is refused, so the last entry of `sections`
    // is the open one whenever inSection is set.
    if (run.inSection)
        return sUnexpected();
    auto section = std::make_unique<DecryptSection>();
    section->annotation = std::make_shared<VYRMailAnnotation>();
    section->annotation->encodingFormat = run.format;
    section->inputOffset = event.data.beginLex.sectionOffset;
    run.sections.push_back(std::move(section));
    // Otherwise a Passphrase event in this section would be charged for the recipients of the
    // previous one.
    run.sectionKeyPackets = 0;
    run.inSection = true;
    return kVYRError_NoErr;
}

int32_t sOnEndSection(DecryptRun& run)
{
    DecryptSection* section = run.current();
    if (!run.inSection || !section)
        return sUnexpected();
    run.inSection = false;
    // One section that released output and is annotated as encrypted or signed is enough to mark
    // the run. sFinishSections relies on this at the Final event to decide whether closed blocks
    // get their text back.
    if (section->output && section->secured())
        run.secured = true;
    return kVYRError_NoErr;
}

int32_t sOnDetachedSignature(DecryptRun& run, const VYREvent& event)
{
    run.walk.result->securityDataSeen = 1;
    DecryptSection* section = run.current();
    if (!run.inSection || !section)
        return sUnexpected();
    section->releaseOutput();
    // The test is on the pointer, not the length: an empty signed text with a valid pointer is
    // still offered to the decoder, while a run without signed data adds no option.
    if (run.signedData.data() == nullptr)
        return kVYRError_NoErr;
    VYRContext* context = run.walk.context;
    const int32_t code = VYRAddJobOptions(
        event.job,
        VYRODetachedSig(context,
                        VYROInputBuffer(context, run.signedData.data(), run.signedData.size()),
                        VYROLastOption(context)),
        VYROLastOption(context));
    if (code != kVYRError_NoErr)
        return code;
    // The signed data becomes the section's output only once the decoder has accepted it. It is
    // borrowed, and the flag below keeps releaseOutput from freeing it and sCountOutput from
    // counting it, so the caller's buffer must outlive the section.
    section->output = const_cast<char*>(run.signedData.data());
    section->outputLength = run.signedData.size();
    section->outputIsSignedData = true;
    return kVYRError_NoErr;
}

/// Collects the keys of the first decryption whose key IDs the recipients' database holds.
int32_t sCollectDecryptionKeys(DecryptRun& run, const VYRDecryptionEventData& data)
{
    // The key set belongs to the walk, so once one decryption has filled it, later decryptions in
    // this or a nested run leave it alone.
    if (run.walk.decryptionKeys || !run.recipientsKeyDB || data.keyIDCount == 0)
        return kVYRError_NoErr;
    int32_t code = kVYRError_NoErr;
    for (uint32_t i = 0; i < data.keyIDCount; ++i) {
        VYRKeyDBObj* key = nullptr;
        if (VYRFindKeyByKeyID(run.recipientsKeyDB, &data.keyIDs[i], &key) != 0 || !key)
            continue;
        // The first key found creates the set and the others join it. Of three key IDs where the
        // database holds the first and third, the first makes the set, the second is passed over
        // and the third is added.
        code = run.walk.decryptionKeys ? VYRAddKey(key, run.walk.decryptionKeys)
                                       : VYRNewOneKeySet(key, &run.walk.decryptionKeys);
    }
    return code;
}

int32_t sOnDecryption(DecryptRun& run, const VYREvent& event)
{
    run.walk.result->securityDataSeen = 1;
    if (DecryptSection* section = run.current(); run.inSection && section) {
        // Undoes the mark set at the Analyze event, so that sFinishSections does not put the
        // encrypted input in place of a section that was opened.
        section->undecrypted = false;
        if (const int32_t code = VYRMailSetAnnotationFromDecryptEvent(run.walk.context, &event,
                                                                      section->annotation.get()))
            return code;
        sCopyCharsetOnce(*section, event.data.decryption.charset);
    }
    const int32_t code = sCollectDecryptionKeys(run, event.data.decryption);
    run.walk.result->wasEncrypted = 1;
    return code;
}

int32_t sDispatch(DecryptRun& run, const VYREvent& event, bool skipSignature)
{
    DecryptSection* section = run.current();
    switch (event.type) {
    case kVYREventType_Initial:
        run.inSection = false;
        return kVYRError_NoErr;
    case kVYREventType_Final:
        run.inSection = false;
        sFinishSections(run);
        return kVYRError_NoErr;
    case kVYREventType_NotDecrypted:
        // Only the annotation changes; `undecrypted` stays set, so the block's input can still be
        // restored at the Final event.
        if (run.inSection && section)
            section->annotation->encrypted = false;
        return kVYRError_NoErr;
    case kVYREventType_Analyze:
        // Without signed data there is nothing to check the signature against, so the decoder is
        // told to pass over the section.
        if (event.data.analyze.sectionType == kVYRSectionType_DetachedSignature &&
            run.signedData.data() == nullptr)
            return kVYRError_SkipSection;
        // An encrypted section counts as closed until a Decryption event says otherwise.
        if (event.data.analyze.sectionType == kVYRSectionType_Encrypted && run.inSection && section)
            section->undecrypted = true;
        if (event.data.analyze.sectionType == kVYRSectionType_Text && run.inSection && section)
            section->passedThrough = true;
        return kVYRError_NoErr;
    case kVYREventType_Recipients:
        return sOnRecipients(run, event);
    case kVYREventType_Output:
        return sOnOutput(run, event);
    case kVYREventType_Signature:
        return sOnSignature(run, event, skipSignature);
    case kVYREventType_BeginLex:
        return sOnBeginSection(run, event);
    case kVYREventType_EndLex:
        return sOnEndSection(run);
    case kVYREventType_DetachedSignature:
        return sOnDetachedSignature(run, event);
    case kVYREventType_Decryption:
        return sOnDecryption(run, event);
    case kVYREventType_ArmorHeader: {
        const auto& header = event.data.armorHeader;
        // The new format applies to outputs and sections announced from here on, and stays for the
        // rest of the run.
        if (header.name && header.value && VYR::ascii::iequals(header.name, "Content") &&
            VYR::ascii::iequals(header.value, "VYR-EML"))
            run.format = kVYRMailSecurityFormat_EML;
        return kVYRError_NoErr;
    }
    default:
        return kVYRError_NoErr;
    }
}

int32_t sEventHandler(VYRContext* context, VYREvent* event, void* userValue)
{
    auto& run = *static_cast<DecryptRun*>(userValue);
    if (isJournaling())
        VYRDBG_VYREvent(JournalNode::current().handle(), event);
    return guarded([&]() -> int32_t {
        const bool sectionEvent =
            event->type == kVYREventType_BeginLex || event->type == kVYREventType_EndLex;
        // With a budget of 100, the hundredth event after a section boundary brings it to 0 and
        // passes, and the next one makes it negative and stops the decode.
        run.eventBudget = sectionEvent ? sResetBudget() : run.eventBudget - 1;
        if (run.eventBudget < 0)
            return failed(kVYRError_EventLoopLimit, "too many events without a section");
        // The decoder fills an output buffer after sOnOutput has returned, so its size is first
        // seen at a following event. Counting before anything else stops an oversized call before
        // the host or the handlers do more.
        if (const int32_t code = sCountOutput(run, run.current()); code != kVYRError_NoErr)
            return code;
        if (const int32_t code = sChargeEvent(run, *event); code != kVYRError_NoErr)
            return code;
        bool skipSignature = false;
        const auto& options = *run.walk.options;
        if (options.eventHandler) {
            const int32_t code = options.eventHandler(context, event, options.eventHandlerData);
            // Only for a signature does this answer mean going on. For another event type, the
            // same code from the host ends the decode like an error.
            if (code == kVYRError_SkipSection && event->type == kVYREventType_Signature)
                skipSignature = true;
            else if (code != kVYRError_NoErr)
                return failed(code, "the host's event handler stopped the decode");
        }
        const int32_t code = sDispatch(run, *event, skipSignature);
        // kVYRError_SkipSection is an instruction to the decoder, not a failure, so it goes back
        // without being reported.
        return code == kVYRError_NoErr || code == kVYRError_SkipSection
                   ? code
                   : failed(code, "decode event failed");
    });
}

VYROptionList* sExtraOptions(VYRContext* context, const VYRMailDecryptAndVerifyOptions& options)
{
    return options.extraOptions ? options.extraOptions : VYRONullOption(context);
}

} // namespace

DecryptSection::~DecryptSection()
{
    releaseOutput();
}

// Resets the ownership and counting flags along with the pointer, so the next buffer is treated as
// owned and counted afresh. What was already added to decodedTotal stays there, since the cap
// bounds all that was decoded, not what is still held.
void DecryptSection::releaseOutput()
{
    if (output && !outputIsSignedData)
        VYRFreeData(output);
    output = nullptr;
    outputLength = 0;
    outputIsSignedData = false;
    counted = false;
}

DecryptRun::DecryptRun(DecryptContext& walk, uint32_t format)
    : walk(walk), format(format), eventBudget(sResetBudget())
{}

DecryptRun::~DecryptRun()
{
    sections.clear();
    if (recipientsKeyDB)
        VYRFreeKeyDB(recipientsKeyDB);
}

int32_t VYRMail::decodeData(DecryptRun& run, std::string_view data, DecodeKind kind)
{
    const VYRDBG_JournalNode scope("VYRDecode");
    VYRContext* context = run.walk.context;
    const auto& options = *run.walk.options;
    if (kind == DecodeKind::Text && data.data() == nullptr)
        return failed(kVYRError_BadParams, "no text to decode");
    // A block that stays closed keeps its armored text, in a text as in an attachment.
    if (kind == DecodeKind::Text || kind == DecodeKind::Attachment) {
        // Only a view is kept, which sFinishSections reads at the Final event inside VYRDecode.
        // MIME and S/MIME runs leave hasInput false, so their closed blocks are dropped instead of
        // restored.
        run.input = data;
        run.hasInput = true;
    }
    const bool ascii = kind != DecodeKind::Attachment;
    const bool smime = kind == DecodeKind::SMIME;
    run.smime = smime;
    // overBound lives in the walk and is not cleared here, so once one run has hit a bound, later
    // runs of the call end before the decoder starts.
    if (run.walk.overBound)
        return failed(kVYRError_BufferTooSmall, "the call already reached its bound");
    // The decoder receives the address of the walk's keyWork, so what it counts for OpenPGP and
    // what sChargeKeyWork adds share one total and one bound. The run is passed by address too and
    // must stay in place until the decode returns.
    const int32_t code = VYRDecode(
        context, sExtraOptions(context, options),
        VYROInputBuffer(context, data.data(), data.size()),
        VYROMaxOutputSize(context, sOutputLimit(run)),
        VYROOutputLineEndType(context, kVYRLineEnd_CRLF),
        VYROEventHandler(context, sEventHandler, &run), VYROKeyDBRef(context, options.keyDB),
        VYROPassThroughIfUnrecognized(context, 1), VYROSendEventIfKeyFound(context, 1),
        VYROKeyWorkBudget(context, &run.walk.keyWork, kMaxKeyWork),
        ascii ? VYRODataIsASCII(context, 1) : VYRONullOption(context),
        smime ? VYROInputFormat(context, kCMSInputFormat) : VYRONullOption(context),
        smime ? VYROSMIMEMatchCriterion(context, kMatchByIssuerAndSerial) : VYRONullOption(context),
        VYROLastOption(context));
    (void)sCountOutput(run, run.current());
    // The crypto layer stopped at what was left of the cap, or refused an output past it, or the
    // handler stopped at a bound: the run keeps nothing it opened, and the call opens nothing more.
    if (code == kVYRError_BufferTooSmall)
        run.walk.overBound = true;
    // Tests the flag and not the code, because the last sCountOutput or sFinishSections may have
    // passed the cap while the decode itself reported success.
    if (run.walk.overBound) {
        run.sections.clear();
        run.secured = false;
        return failed(kVYRError_BufferTooSmall, "one call reached its bound");
    }
    return code == kVYRError_NoErr ? code : failed(code, "decode failed");
}

int32_t VYRMail::deferError(DecryptContext& walk, int32_t code, const char* reason)
{
    // Only running out of memory reaches the caller as an error; success passes through without
    // touching the result.
    if (code == kVYRError_NoErr || code == kVYRError_OutOfMemory)
        return code;
    failed(code, reason);
    // Counted for each error, also when an earlier one is already stored: after two different
    // failures the result holds the first code and this has grown by 2.
    ++walk.deferrals;
    if (walk.result->deferredError == kVYRError_NoErr)
        walk.result->deferredError = code;
    return kVYRError_NoErr;
}
