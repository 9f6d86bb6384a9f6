// Decoding data with managed keys: decryption with the key pairs of MAKs or a MEK's key bytes,
// and verification with the keys of MAKs.

#include "qel/internal/Connection.h"
#include "qel/internal/DecodeDataEventHandler.h"
#include "qel/internal/Exception.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/KeyDatabases.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/SoapException.h"
#include "qel/internal/VYRsdkUtil.h"
#include "qel/protocol/stubs.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/iovec.h>
#include <vyr/mail/message.h>
#include <vyr/mail/notices.h>

#include <cstdint>
#include <memory>

namespace VYR::qel::internal {

namespace {

using OptionList = Owned<VYROptionList, VYRFreeOptionList>;
using Message = Owned<VYRMailMessage, VYRMailDeleteMessage>;
using IOVec = Owned<VYRIOVec, VYRFreeIOVec>;

/// Annotation options, cleaned up when they go.
struct AnnotationOptions {
    AnnotationOptions() { VYRMailInitAnnoOptions(&options); }
    // A copy would clean up the same options a second time when it goes, so copying is barred.
    AnnotationOptions(const AnnotationOptions&) = delete;
    AnnotationOptions& operator=(const AnnotationOptions&) = delete;
    ~AnnotationOptions() { VYRMailCleanupAnnoOptions(&options); }

    VYRMailAnnoOptions options;
};

// The test relies on the annotation types being consecutive numbers from None to ProblemsOnly.
bool sIsAnnotationType(int type)
{
    return type >= kVYRqelAnnotationType_None && type <= kVYRqelAnnotationType_ProblemsOnly;
}

// The largest size_t, which leaves the buffers that the library allocates without a practical cap.
constexpr size_t kNoOutputLimit = static_cast<size_t>(-1);

// Turns a status code into an exception. Within an event handler that exception becomes a code
// again in callbackResult, and the sCheck around VYRDecode throws it to the caller.
void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

/// The state of a decode with a MEK's key bytes, handed to its callback.
struct DecodeSymmetricDataUserValue {
    DecodeSymmetricDataUserValue(DecodeResult* result, MEK& mek) : result(result), mek(mek) {}

    /// Records one event of the job.
    void handle(VYRContext* context, VYREvent& event);
    // The open entry. An event that needs one while none is open is out of order, and is reported
    // as corrupt data instead of following a null pointer.
    DecodeEntry& entry() const
    {
        if (!current)
            throw VYRException(kVYRError_CorruptData);
        return *current;
    }

    DecodeResult* result;
    // Owned here from BeginLex to EndLex, so a decode that stops between them drops the unfinished
    // entry and the result never sees it.
    std::unique_ptr<DecodeEntry> current;
    MEK& mek;
    // This flag and the next are not reset when an entry closes, so a whole decode accepts one
    // passphrase request and one output, however many entries it makes.
    bool passphraseGiven = false;
    bool outputGiven = false;
};

// Fills one entry between BeginLex and EndLex and answers the job's requests for key bytes and for
// an output buffer. Whatever it throws ends the decode.
void DecodeSymmetricDataUserValue::handle(VYRContext* context, VYREvent& event)
{
    switch (event.type) {
    case kVYREventType_Passphrase: {
        // A second request means that the key bytes did not open the data. The MEK has nothing
        // else to offer, so the decode stops here instead of giving the same bytes again.
        if (passphraseGiven)
            throw VYRException(kVYRError_SymmetricKeyRejected);
        const std::unique_ptr<Data> bytes(mek.getData());
        // The MEK's bytes are offered in the role of a passphrase, as a buffer with a length, so a
        // zero byte among them does not end them.
        sCheck(VYRAddJobOptions(event.job,
                                VYROPassphraseBuffer(context, bytes->peekData(), bytes->getSize()),
                                VYROLastOption(context)));
        passphraseGiven = true;
        return;
    }
    case kVYREventType_Analyze:
        // Marked on analysis, before any decryption, so an entry that is never opened still says
        // that it was encrypted.
        if (event.data.analyze.sectionType == kVYRSectionType_Encrypted)
            entry().encrypted = true;
        return;
    case kVYREventType_Output: {
        // A second output would put its buffer and size over those of the first, so it is refused.
        if (outputGiven)
            throw VYRException(kVYRError_CorruptData);
        DecodeEntry& current = entry();
        if (event.data.output.fileName)
            current.suggestedFileName = event.data.output.fileName;
        // The library writes the buffer's address and size straight into the entry's Data. The
        // entry lives on the heap and is passed on by pointer, so these addresses stay good after
        // the entry leaves this state.
        size_t* size = current.data.getSizePointer();
        void** buffer = current.data.getDataPointer();
        sCheck(VYRAddJobOptions(event.job,
                                VYROAllocatedOutputBuffer(context, buffer, kNoOutputLimit, size),
                                VYROLastOption(context)));
        outputGiven = true;
        return;
    }
    case kVYREventType_BeginLex:
        // An entry still open here means that the last section did not end. Sections that follow
        // one another are fine, each giving an entry of its own.
        if (current)
            throw VYRException(kVYRError_CorruptData);
        current = std::make_unique<DecodeEntry>();
        return;
    case kVYREventType_EndLex:
        // The result takes over the pointer, and the release leaves `current` empty for the next
        // BeginLex. An EndLex with nothing open throws through entry().
        result->addEntry(&entry());
        (void)current.release();
        return;
    case kVYREventType_Decryption: {
        DecodeEntry& current = entry();
        current.decryptionStatus = kVYRqelDecryptionStatus_Decrypted;
        current.cipher = event.data.decryption.cipherAlgorithm;
        current.symmetricEncrypted = true;
        // The entry gets its own copy of the MEK, so it does not depend on how long the caller
        // keeps the one in the options.
        current.decryptionMEK = std::make_unique<MEK>(mek);
        return;
    }
    default:
        return;
    }
}

// The library calls this through a plain function pointer, and no exception may pass through its
// frames; callbackResult gives it a code instead.
int32_t sDecodeSymmetricDataEventHandler(VYRContext* context, VYREvent* event, void* userValue)
{
    auto* state = static_cast<DecodeSymmetricDataUserValue*>(userValue);
    return callbackResult([&] { state->handle(context, *event); });
}

/// The state of a local attempt at opening session-key packets, handed to its callback. The
/// entries it closed join the result only when the attempt counts.
struct DecodeESKUserValue {
    // Keeps a reference to the caller's list and an iterator into it, so the list must outlive the
    // state and stay unchanged during the decode.
    explicit DecodeESKUserValue(const std::list<MAK*>& maks) : maks(maks), next(maks.begin()) {}

    /// Records one event of the job; the result is the callback's.
    int32_t handle(VYRContext* context, VYREvent& event);
    DecodeEntry& entry() const
    {
        if (!current)
            throw VYRException(kVYRError_CorruptData);
        return *current;
    }

    std::unique_ptr<DecodeEntry> current;
    std::vector<std::unique_ptr<DecodeEntry>> closed;
    const std::list<MAK*>& maks;
    // The first MAK whose passphrase has not been tried yet.
    std::list<MAK*>::const_iterator next;
};

// Opens an entry at Initial and closes it at Final. The expected end, no MAK left to try, is a
// returned code and not an exception, so that decodeESKData can tell it from a real failure.
int32_t DecodeESKUserValue::handle(VYRContext* context, VYREvent& event)
{
    switch (event.type) {
    case kVYREventType_Initial:
        current = std::make_unique<DecodeEntry>();
        return kVYRError_NoErr;
    case kVYREventType_Final:
        if (current)
            closed.push_back(std::move(current));
        return kVYRError_NoErr;
    case kVYREventType_Passphrase:
        entry().encrypted = true;
        // Every MAK has been tried. The entry is marked failed before the stop, because
        // decodeESKData takes this code as a finished answer and keeps the closed entries.
        if (next == maks.end()) {
            entry().decryptionStatus = kVYRqelDecryptionStatus_Failed;
            return kVYRError_DecryptionStopped;
        }
        // Each request uses up one MAK: with two in the list, the first two requests get their
        // passphrases in order and a third ends the attempt.
        return VYRAddJobOptions(event.job, (*next++)->getPassphrase(), VYROLastOption(context));
    case kVYREventType_Decryption: {
        DecodeEntry& opened = entry();
        const VYRDecryptionEventData& data = event.data.decryption;
        opened.encrypted = true;
        opened.decryptionStatus = kVYRqelDecryptionStatus_Decrypted;
        // What the caller wants from session-key packets is the session key itself, so that
        // becomes the entry's data, taken from the event and not from the job's output.
        opened.data.setData(data.sessionKey, static_cast<unsigned long>(data.sessionKeyLength));
        return kVYRError_NoErr;
    }
    default:
        return kVYRError_NoErr;
    }
}

// Two kinds of outcome meet here: a code that handle returned and an exception that callbackResult
// turned into one. The exception wins, since `answer` was then never set.
int32_t sDecodeESKDataEventHandler(VYRContext* context, VYREvent* event, void* userValue)
{
    auto* state = static_cast<DecodeESKUserValue*>(userValue);
    int32_t answer = kVYRError_NoErr;
    const int32_t failure = callbackResult([&] { answer = state->handle(context, *event); });
    return failure != kVYRError_NoErr ? failure : answer;
}

int32_t sIsValidESKEventHandler(VYRContext*, VYREvent* event, void* userValue)
{
    if (event->type != kVYREventType_Recipients)
        return kVYRError_NoErr;
    *static_cast<bool*>(userValue) = true;
    // The question is answered at the first Recipients event, so the job is aborted before it
    // tries to decrypt anything.
    return kVYRError_UserAbort;
}

/// The text key ID of the first key of each MAK's key pair, in order.
std::vector<std::string> sKeyIDTexts(const std::list<MAK*>& maks)
{
    std::vector<std::string> texts;
    for (const MAK* mak : maks) {
        // The holder frees the key pair at the end of each round, after the text has been made
        // from it.
        const KeyDBHolder pair(mak->getKeyPair());
        texts.push_back(VYRsdkUtil::getKeyIDString(VYRsdkUtil::firstKeyInKeyDB(pair.get())));
    }
    return texts;
}

} // namespace

DecodeResult* KMSManager::decodeData(const DecodeOptions& options, const unsigned char* data,
                                     unsigned long length)
{
    // Held by a smart pointer until the return, so a throw on the way frees the result with the
    // entries already added.
    auto result = std::make_unique<DecodeResult>();
    switch (options.inputFormat) {
    case kVYRqelDecodeInputFormat_Data:
        // A MEK takes precedence: on that path the MAKs and the detached signature of the options
        // are not looked at.
        if (options.decryptionMEK)
            decodeSymmetricData(result.get(), *options.decryptionMEK, data, length);
        else
            decodeNormalData(result.get(), options, data, length);
        break;
    case kVYRqelDecodeInputFormat_ESK:
        decodeESKData(result.get(), options, data, length);
        break;
    case kVYRqelDecodeInputFormat_Email:
        decodeEmailData(result.get(), options, data, length);
        break;
    default:
        break;
    }
    return result.release();
}

// The key databases, the option list and the handler are locals that the job refers to while
// VYRDecode runs. The handler fills the result from the events.
void KMSManager::decodeNormalData(DecodeResult* result, const DecodeOptions& options,
                                  const unsigned char* data, unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    const SharedKeyDB decryption = buildDecryptionKeyDB(context, options.decryptionMAKs);
    const SharedKeyDB verification = buildVerificationKeyDB(context, options.verificationMAKs);
    // The input is the one part that differs between the two cases below, so it goes into a list
    // and the remaining options are written once.
    OptionList list;
    sCheck(VYRNewOptionList(context, out(list)));
    DecodeNormalDataEventHandler handler(connection_, result, options.decryptionMAKs,
                                         verification->get(), options.verificationMAKs);
    // With a detached signature the roles change: the signature is the job's input, and the
    // caller's data is nested in the option as what it signs. There is no content to produce, so
    // the handler is told to refuse output.
    if (const Data* signature = options.detachedSignature.get()) {
        handler.refuseOutput();
        sCheck(VYRAppendOptionList(
            list.get(), VYROInputBuffer(context, signature->peekData(), signature->getSize()),
            VYRODetachedSig(context, VYROInputBuffer(context, data, length),
                            VYROLastOption(context)),
            VYROLastOption(context)));
    } else {
        sCheck(VYRAppendOptionList(list.get(), VYROInputBuffer(context, data, length),
                                   VYROLastOption(context)));
    }
    // The verification keys also go in for signers alone, so that a signature is checked quietly
    // before the handler offers them.
    sCheck(VYRDecode(context, list.get(), VYROKeyDBRef(context, decryption->get()),
                     VYROSignerKeyDBRef(context, verification->get()),
                     VYROEventHandler(context, &DecodeDataEventHandler::handleEvent, &handler),
                     VYROLastOption(context)));
}

// Decrypts the message as a whole, then annotates it, encodes it again and stores that text in the
// entry. The entry's data is thus a complete message and not just the opened part. The order
// matters, as each step works on the message the one before has changed.
void KMSManager::decodeEmailData(DecodeResult* result, const DecodeOptions& options,
                                 const unsigned char* data, unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    const SharedKeyDB decryption = buildDecryptionKeyDB(context, options.decryptionMAKs);
    const SharedKeyDB verification = buildVerificationKeyDB(context, options.verificationMAKs);
    DecodeMailDataEventHandler handler(connection_, result, options.decryptionMAKs,
                                       verification->get(), options.verificationMAKs);
    // Zeroed first, so that the fields not set below hold null or zero.
    VYRMailDecryptAndVerifyOptions decrypt{};
    decrypt.keyDB = decryption->get();
    decrypt.addDecrypted = 1;
    decrypt.skipSpoof = 1;
    decrypt.eventHandler = &DecodeDataEventHandler::handleEvent;
    decrypt.eventHandlerData = &handler;
    OptionList signers;
    sCheck(VYRNewOptionList(context, out(signers)));
    sCheck(VYRAppendOptionList(signers.get(), VYROSignerKeyDBRef(context, verification->get()),
                               VYROLastOption(context)));
    decrypt.extraOptions = signers.get();
    // The mail layer takes a 32-bit length. Without this test a length of 4294967296, where
    // unsigned long can hold it, would be cast to 0 and the message read as empty.
    if (length > UINT32_MAX)
        throw VYRException(kVYRError_BadParams);
    Message message;
    sCheck(VYRMailNewMessageFromData(context, reinterpret_cast<const char*>(data),
                                     static_cast<uint32_t>(length), nullptr, 1, out(message)));
    VYRMailDecryptAndVerifyResult outcome{};
    // A returned code throws; trouble with a single part is left in `outcome` and weighed below,
    // so the rest of the message is still delivered.
    sCheck(VYRMailDecryptAndVerifyMessage(context, message.get(), &decrypt, nullptr, &outcome));
    // May be null. The message still goes through the steps below, whose failures throw, but
    // nothing is then added to the result.
    std::unique_ptr<DecodeEntry> entry = handler.takeEntry();
    // An encrypted part that could not be opened beside one that could leaves the message not
    // decrypted; a failure of a part that was never encrypted says nothing of decryption.
    if (entry && outcome.deferredError != kVYRError_NoErr && entry->encrypted &&
        entry->decryptionStatus != kVYRqelDecryptionStatus_Decrypted)
        entry->decryptionStatus = kVYRqelDecryptionStatus_Failed;
    // Tested ahead of the cast to unsigned, which would turn a type such as -1 into a huge mode.
    if (!sIsAnnotationType(options.annotationType))
        throw VYRException(kVYRError_BadParams);
    AnnotationOptions annotation;
    annotation.options.mode = static_cast<uint32_t>(options.annotationType);
    sCheck(VYRMailAnnotateMessage(context, message.get(), &annotation.options));
    sCheck(VYRMailEncodeMessageForInternet(context, message.get(), 0, 0, 0));
    const IOVec bytes(VYRNewIOVec());
    // The constructor function returns no code, so null is its one sign of failure.
    if (!bytes)
        throw VYRException(kVYRError_OutOfMemory);
    sCheck(VYRMailAppendMessageToIOVec(bytes.get(), message.get(), 0, 0));
    const void* text = nullptr;
    uint32_t size = 0;
    // `text` points into the IOVec, which must therefore live until setData has read it.
    sCheck(VYRIOVecPeekData(bytes.get(), &text, &size));
    if (!entry)
        return;
    entry->data.setData(static_cast<const unsigned char*>(text), size);
    result->addEntry(entry.release());
}

// Gives the job neither a key database nor an output buffer: the state supplies the key bytes and
// the buffer when the events ask for them.
void KMSManager::decodeSymmetricData(DecodeResult* result, MEK& mek, const unsigned char* data,
                                     unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    DecodeSymmetricDataUserValue state(result, mek);
    sCheck(VYRDecode(context, VYROInputBuffer(context, data, length),
                     VYROEventHandler(context, &sDecodeSymmetricDataEventHandler, &state),
                     VYROLastOption(context)));
}

// Tries the MAKs locally first, unless the options ask for the server or name no MAK. When that
// attempt gives no answer, the packets go to the server, with the MAKs' key IDs as hints.
void KMSManager::decodeESKData(DecodeResult* result, const DecodeOptions& options,
                               const unsigned char* data, unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    if (!options.decryptOnServer && !options.decryptionMAKs.empty()) {
        const SharedKeyDB keys = buildDecryptionKeyDB(context, options.decryptionMAKs);
        DecodeESKUserValue state(options.decryptionMAKs);
        void* output = nullptr;
        size_t size = 0;
        const int32_t code =
            VYRDecode(context, VYROInputBuffer(context, data, length),
                      VYROAllocatedOutputBuffer(context, &output, kNoOutputLimit, &size),
                      VYROEventHandler(context, &sDecodeESKDataEventHandler, &state),
                      VYROKeyDBRef(context, keys->get()), VYROAllowBareESKs(context, 1),
                      VYROPassphrase(context, ""), VYROLastOption(context));
        // The session key came through the Decryption event, so the job's own output is freed
        // whatever the code was.
        VYRFreeData(output);
        // Success and "no MAK could open it" both count as answers. Any other code drops the
        // closed entries with the state and falls through to the server, so the entries of two
        // attempts never mix.
        if (code == kVYRError_NoErr || code == kVYRError_DecryptionStopped) {
            for (auto& entry : state.closed)
                result->addEntry(entry.release());
            return;
        }
    }
    const xsd__base64Binary esks = lentToWire(data, length);
    std::vector<std::string> hints = sKeyIDTexts(options.decryptionMAKs);
    auto entry = std::make_unique<DecodeEntry>();
    // Found out locally, so the entry says whether the input was encrypted even when the server
    // refuses it.
    entry->encrypted = isValidESK(data, length);
    qel__DecodeESKResponse answer;
    SoapCall call(connection_);
    // Only SoapException becomes a status. A VYRException leaves the method, and no entry is
    // added.
    try {
        call(soap_call_qel__DecodeESK, esks, std::move(hints), answer);
        // An answer without key bytes is a failure even though the call succeeded. The size is
        // signed, so this also keeps a negative one from the cast below.
        if (answer.session_key.__size <= 0) {
            entry->decryptionStatus = kVYRqelDecryptionStatus_Failed;
        } else {
            entry->data.setData(answer.session_key.__ptr,
                                static_cast<unsigned long>(answer.session_key.__size));
            auto mak = std::make_unique<MAK>(connection_, answer.mak);
            entry->decryptionSubkeyID = VYRsdkUtil::getVYRKeyID(answer.decryption_subkey_id);
            // Read before the move on the next line, which leaves `mak` null.
            entry->decryptionKeyID = mak->getKeyID();
            entry->decryptionMAK = std::move(mak);
            entry->decryptionStatus = kVYRqelDecryptionStatus_Decrypted;
        }
    } catch (const SoapException& refusal) {
        // Having no key for the packets is told apart from an attempt that went wrong; every other
        // code of a SoapException counts as failed.
        entry->decryptionStatus = refusal.err() == kVYRError_NoDecryptionKey
                                      ? kVYRqelDecryptionStatus_NotDecrypted
                                      : kVYRqelDecryptionStatus_Failed;
    }
    // Reached after an opened key, an empty answer and a refusal alike, so the server path adds
    // exactly one entry.
    result->addEntry(entry.release());
}

bool KMSManager::isValidESK(const unsigned char* data, unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    bool valid = false;
    // The returned code is left unread on purpose: the handler aborts the job when it finds
    // recipients, so finding them also ends in an error code. Only the flag counts, and it stays
    // false for bytes that cannot be parsed.
    VYRDecode(context, VYROInputBuffer(context, data, length),
              VYROEventHandler(context, &sIsValidESKEventHandler, &valid),
              VYROAllowBareESKs(context, 1), VYROLastOption(context));
    return valid;
}

void KMSManager::decodeMSD(const DecodeOptions& options, MSD& msd)
{
    // Checking a detached signature produces no content, so there would be nothing to put in place
    // of the data.
    if (options.detachedSignature)
        throw VYRException(kVYRError_BadParams);
    // Belongs to the MSD and is the decode's input, so the MSD must not be changed before the
    // decode is over.
    const Data* held = msd.peekData();
    const std::unique_ptr<DecodeResult> result(
        decodeData(options, held->peekData(), static_cast<unsigned long>(held->getSize())));
    if (result->empty())
        throw VYRException(kVYRError_CorruptData);
    // The first entry alone decides and supplies the new data.
    const DecodeEntry* entry = result->at(0);
    const bool notDecrypted =
        entry->encrypted && entry->decryptionStatus != kVYRqelDecryptionStatus_Decrypted;
    // Only the status Bad refuses the data here; any other signature status lets it pass.
    const bool badlySigned =
        entry->signedEntry && entry->signatureStatus == kVYRqelSignatureStatus_Bad;
    // Data that was neither encrypted nor signed has no decoded form to store. An entry that was
    // encrypted, decrypted and not signed passes all three tests; one that was signed but could
    // not be decrypted does not.
    if ((!entry->encrypted && !entry->signedEntry) || notDecrypted || badlySigned)
        throw VYRException(kVYRError_CorruptData);
    // The last step, after every test that can throw, which is what keeps the old data in place on
    // failure.
    msd.setData(entry->data.peekData(), static_cast<unsigned long>(entry->data.getSize()));
}

} // namespace VYR::qel::internal
