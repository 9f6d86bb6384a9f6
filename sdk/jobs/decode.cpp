// Decoding: the job that cuts its input into sections, opens and verifies each, and reports
// them to the handler in their order.

#include "sdk/jobs/decode.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/armor.h"
#include "sdk/jobs/decode_session.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/packets.h"
#include "sdk/jobs/section_decryption.h"
#include "sdk/jobs/sections.h"
#include "sdk/jobs/signature_checks.h"

#include <algorithm>

namespace VYR::sdk {

namespace {

// Runs one decode job by choosing a route for its input: CMS, a detached signature over given
// data, bare session keys, or sections handled one after another. The session, the signature
// checks and the decryption work on one shared state, and a run over sections takes its result
// from the opened and closed marks left there, not from what each section returns. A Failure ends
// the whole job, while a SkipSection thrown inside a section ends only that section. The options
// must be read before anything else, and collected output is handed over last, after the final
// event.
class Decoder {
public:
    explicit Decoder(VYRJob& job)
        : session_(job), signatures_(session_), decryption_(session_, signatures_)
    {}

    int32_t run()
    {
        // Stands outside the try, so a bad option leaves by exception before the handler has seen
        // an event.
        session_.readOptions();
        int32_t result = kVYRError_NoErr;
        try {
            session_.emit(kVYREventType_Initial);
            result = decode();
        } catch (const Failure& failure) {
            // Kept as a result, so that the final event is still sent after a failure.
            result = failure.code;
        } catch (const SkipSection&) {
            // Skipping where no section is open ends the job with what it has.
            result = session_.opened ? kVYRError_NoErr : kVYRError_CorruptData;
        }
        VYREvent final{.type = kVYREventType_Final};
        // Bypasses emit(), which would throw on a handler's refusal; the job's result is already
        // settled.
        sendEvent(session_.job(), final);
        // A failed job leaves the allocated output unfilled, though buffers the handler gave for
        // single sections already have theirs.
        if (result == kVYRError_NoErr)
            session_.deliverCollected();
        return result;
    }

private:
    int32_t decode()
    {
        const std::span<const uint8_t> input = session_.input();
        const OptionArguments& options = session_.job().options;
        if (options.number(OptionKind::InputFormat, kVYRFormat_OpenPGP) == kVYRFormat_CMS)
            try {
                return decodeCMS(session_.job(), input, session_.cmsCallbacks());
            } catch (const SkipSection&) {
                // A skipped CMS layer counts as success, whether or not it was opened.
                session_.emit(kVYREventType_EndLex);
                return kVYRError_NoErr;
            }
        // Asked after the initial event, because the handler may add the signed data while
        // handling it.
        if (session_.signedData())
            return decodeDetachedInput();
        const auto kind = messageKindOf(input);
        if (kind == MessageKind::SessionKeysOnly && options.flag(OptionKind::AllowBareESKs, false))
            return decryption_.openBareSessionKeys();

        // Input that is packets as a whole becomes one section; anything else is searched for
        // messages within text.
        std::vector<Section> sections =
            kind ? std::vector<Section>{Section{.inputPackets = input}}
                 : cutSections(input, {.text = session_.inputIsText(),
                                       .passThrough = session_.passThrough()});
        // Only plain text sections fill text, so a clear-signed section counts as protected.
        const bool anyProtected =
            std::ranges::any_of(sections, [](const Section& s) { return s.text.empty(); });
        if (!anyProtected)
            return session_.passThrough() ? kVYRError_NoErr : kVYRError_CorruptData;
        for (const Section& section : sections) {
            try {
                decodeSection(section);
            } catch (const SkipSection&) {
                // Sent without emit(), so that a second skip in answer to it cannot leave the loop
                // and lose the later sections.
                VYREvent end{.type = kVYREventType_EndLex};
                sendEvent(session_.job(), end);
            }
        }
        // One opened section is enough: with two messages, one opened and one without a key, the
        // job succeeds.
        if (session_.opened)
            return kVYRError_NoErr;
        // Holds the most telling reason of all sections: NoKey followed by BadPassphrase gives
        // BadPassphrase, in either order.
        switch (session_.closed) {
        case Closed::NoKey:
            return kVYRError_NoDecryptionKey;
        case Closed::BadPassphrase:
            return kVYRError_BadPassphrase;
        default:
            return kVYRError_CorruptData;
        }
    }

    void decodeSection(const Section& section)
    {
        VYREvent begin{.type = kVYREventType_BeginLex};
        begin.data.beginLex.sectionOffset = section.offset;
        session_.emit(begin);
        // Must precede any run or output of the section, which are measured against it. With an
        // output limit of 100 bytes and 30 already opened, this section may open 70.
        session_.beginSection(section.packetBytes().size());
        if (!section.text.empty()) {
            session_.analyze(kVYRSectionType_Text);
            std::string copy(section.text);
            // Marked as text, so it does not count against the output limit.
            session_.output(bytesOf(copy), {}, true);
        } else if (section.clearSigned) {
            session_.analyze(kVYRSectionType_Signed);
            session_.output(bytesOf(section.signedText), {}, true);
            // Verifies the text as it stood in the input, since output() converts line ends only
            // in its own copy.
            signatures_.verify(section, bytesOf(section.signedText));
        } else {
            openPackets(section);
        }
        session_.emit(kVYREventType_EndLex);
    }

    /// Opens a section of OpenPGP packets by the kind of message they make.
    void openPackets(const Section& section)
    {
        if (section.armoredMessage)
            for (const auto& [name, value] : section.armorHeaders) {
                VYREvent header{.type = kVYREventType_ArmorHeader};
                header.data.armorHeader = {name.c_str(), value.c_str()};
                session_.emit(header);
            }
        // Tested before the kind is read, because the switch needs packets that have one.
        if (section.damaged)
            return reportDamaged();
        switch (*messageKindOf(section.packetBytes())) {
        case MessageKind::Encrypted:
            decryption_.decrypt(section);
            break;
        case MessageKind::Signed:
            signatures_.openSigned(section);
            break;
        case MessageKind::DetachedSignature:
            signatures_.checkDetached(section);
            break;
        case MessageKind::SessionKeysOnly:
            reportDamaged(); // a message cut after its session keys
            break;
        }
    }

    /// Reports a message that cannot be read: it stays closed, as encrypted data that no key opens.
    void reportDamaged()
    {
        session_.analyze(kVYRSectionType_Encrypted);
        // Noted before the event, so the reason survives a handler that skips or stops there.
        session_.closedFor(Closed::Damaged);
        session_.emit(kVYREventType_NotDecrypted);
    }

    /// Verifies input that is a detached signature, binary or armored, over the job's data.
    int32_t decodeDetachedInput()
    {
        const std::span<const uint8_t> input = session_.input();
        std::vector<uint8_t> packets(input.begin(), input.end());
        if (!arePackets(packets)) {
            const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
            // Only the first armored block is considered; if it is not a signature, the input is
            // refused even when one follows.
            const auto block = findArmor(text, 0);
            if (!block || block->label != kArmoredSignature)
                return kVYRError_CorruptData;
            packets = block->data;
        }
        // An inline-signed message must never pass as a signature over other data.
        if (messageKindOf(packets) != MessageKind::DetachedSignature)
            return kVYRError_CorruptData;
        Section section{.packets = std::move(packets)};
        try {
            VYREvent begin{.type = kVYREventType_BeginLex};
            session_.emit(begin);
            session_.analyze(kVYRSectionType_DetachedSignature);
            // Read at this point because the handler may have replaced the data during the events
            // above.
            signatures_.verify(section, *session_.signedData());
            session_.emit(kVYREventType_EndLex);
        } catch (const SkipSection&) {
            session_.emit(kVYREventType_EndLex);
        }
        // A skip before the signature marked the job opened therefore gives kVYRError_CorruptData,
        // unlike a skipped CMS layer.
        return session_.opened ? kVYRError_NoErr : kVYRError_CorruptData;
    }

    // Declared first, so it is built before the two members that are given it and destroyed after
    // them.
    DecodeSession session_;
    SignatureChecks signatures_;
    SectionDecryption decryption_;
};

} // namespace

} // namespace VYR::sdk

int32_t VYRDecode(VYRContext* context, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYRJob job{.context = context, .options = VYR::sdk::takeOptions(first, rest)};
    va_end(rest);
    int32_t result = kVYRError_NoErr;
    const int32_t failed = VYR::sdk::guarded([&] {
        job.options.requireComplete();
        VYR::sdk::require(context);
        // The temporary Decoder goes at the end of this statement, releasing its key databases
        // while the job it refers to still exists.
        result = VYR::sdk::Decoder(job).run();
    });
    // A code from guarded() wins; otherwise the decoder's own result is returned, which may itself
    // be an error.
    return failed ? failed : result;
}
