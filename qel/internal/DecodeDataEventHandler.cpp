// The sink of a decode job's events.

#include "qel/internal/DecodeDataEventHandler.h"

#include "qel/internal/Connection.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/SoapException.h"
#include "qel/internal/VYRsdkUtil.h"
#include "qel/protocol/stubs.h"

#include <algorithm>

namespace VYR::qel::internal {

namespace {

/// An output with no size limit.
constexpr size_t kNoOutputLimit = static_cast<size_t>(-1);

// Turns a crypto layer code into an exception, so a handler stops at the first option that the job
// refuses.
void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

// Compares the main key and then the subkeys, since a message may name either one.
bool sHasKeyID(const MAK& mak, const VYRKeyID& id)
{
    if (VYRsdkUtil::checkSameKeyIDs(mak.getKeyID(), id))
        return true;
    for (const VYRKeyID& subkey : mak.getSubKeyIDs()) {
        if (VYRsdkUtil::checkSameKeyIDs(subkey, id))
            return true;
    }
    return false;
}

} // namespace

// Returns a copy of the first match in list order, so the entry that keeps it does not depend on
// the caller's list. Null means that no MAK has the ID as its key or subkey.
std::unique_ptr<MAK> findMAKByKeyID(const std::list<MAK*>& maks, const VYRKeyID& id)
{
    for (const MAK* mak : maks) {
        if (sHasKeyID(*mak, id))
            return std::make_unique<MAK>(*mak);
    }
    return nullptr;
}

DecodeDataEventHandler::DecodeDataEventHandler(Connection& connection, DecodeResult* result,
                                               const std::list<MAK*>& decryptionMAKs,
                                               VYRKeyDB* verificationDB,
                                               const std::list<MAK*>& verificationMAKs)
    : result_(result), connection_(connection), decryptionMAKs_(decryptionMAKs),
      verificationDB_(verificationDB), verificationMAKs_(verificationMAKs),
      nextDecryptionMAK_(decryptionMAKs.begin())
{
    // DecodeNormalDataEventHandler adds its finished entries through this pointer, so null is
    // refused before a job can start.
    if (!result)
        throw VYRException(kVYRError_BadParams);
}

int32_t DecodeDataEventHandler::handleEvent(VYRContext* context, VYREvent* event, void* userValue)
{
    // The cast adjusts nothing, so `userValue` must have been a DecodeDataEventHandler pointer,
    // not one to a derived class, when it became void*.
    auto* handler = static_cast<DecodeDataEventHandler*>(userValue);
    // Handlers report failure by throwing; callbackResult turns the outcome into the code that the
    // job receives.
    return callbackResult([&] { handler->dispatch(context, *event); });
}

// Routes one job event to its handler. BeginLex opens an entry, the events after it fill that
// entry, and EndLex closes it. Event types not listed are ignored and count as handled.
void DecodeDataEventHandler::dispatch(VYRContext* context, VYREvent& event)
{
    switch (event.type) {
    case kVYREventType_Initial:
        return handleInitialEvent();
    case kVYREventType_Passphrase:
        return handlePassphraseEvent(context, event.data.passphrase, event.job);
    case kVYREventType_Analyze:
        return handleAnalyzeEvent(event.data.analyze);
    case kVYREventType_Recipients:
        return handleRecipientsEvent(event.data.recipients);
    case kVYREventType_Output:
        return handleOutputEvent(context, event.data.output, event.job);
    case kVYREventType_Signature:
        return handleSignatureEvent(context, event.data.signature, event.job);
    case kVYREventType_BeginLex:
        return handleBeginLexEvent();
    case kVYREventType_EndLex:
        return handleEndLexEvent();
    case kVYREventType_Decryption:
        return handleDecryptionEvent(event.data.decryption);
    default:
        return;
    }
}

// The handlers that fill an entry reach it through here, so an event that comes with no entry open
// ends as corrupt data and not as a null dereference.
DecodeEntry& DecodeDataEventHandler::entry()
{
    DecodeEntry* current = getCurrentEntry();
    if (!current)
        throw VYRException(kVYRError_CorruptData);
    return *current;
}

void DecodeDataEventHandler::handleAnalyzeEvent(const VYRAnalyzeEventData& data)
{
    if (data.sectionType == kVYRSectionType_Encrypted)
        entry().encrypted = true;
}

void DecodeDataEventHandler::handleBeginLexEvent()
{
    newEntry();
    // Both flags belong to one section. Were serverAsked_ left set, a second encrypted section
    // would never be sent to the server; were serverKeyGiven_ left set, its decryption event would
    // skip the search for a local MAK.
    serverAsked_ = false;
    serverKeyGiven_ = false;
}

void DecodeDataEventHandler::handleEndLexEvent()
{
    closeEntry();
}

// Makes the next passphrase event start again from the first decryption MAK. The mail handler
// calls this for each new section, so a MAK tried on one section is tried on the next too.
void DecodeDataEventHandler::resetPassphrases()
{
    nextDecryptionMAK_ = decryptionMAKs_.begin();
    localPassphraseGiven_ = false;
}

void DecodeDataEventHandler::handleRecipientsEvent(const VYRRecipientsEventData& data)
{
    // A section with a conventional passphrase records no key IDs, even if it names some.
    if (data.conventionalPassphraseCount != 0)
        return;
    DecodeEntry& current = entry();
    for (uint32_t index = 0; index < data.keyIDCount; ++index) {
        // Each ID is kept in two forms: the binary one for the result, the text for the server
        // request in askServer.
        current.encryptedKeyIDs.addKeyID(data.keyIDs[index]);
        current.encryptedKeyIDTexts.push_back(VYRsdkUtil::getKeyIDString(data.keyIDs[index]));
    }
}

// Offers one local passphrase per event, in list order, and turns to the server when the list is
// used up. With two MAKs, the first two events offer their passphrases, the third asks the server,
// and a fourth in the same section adds nothing.
void DecodeDataEventHandler::handlePassphraseEvent(VYRContext* context,
                                                   const VYRPassphraseEventData& data, VYRJob* job)
{
    if (nextDecryptionMAK_ != decryptionMAKs_.end()) {
        localPassphraseGiven_ = true;
        sCheck(
            VYRAddJobOptions(job, (*nextDecryptionMAK_)->getPassphrase(), VYROLastOption(context)));
        ++nextDecryptionMAK_;
        return;
    }
    if (!serverAsked_)
        askServer(context, data, job);
}

// Has the server decrypt the session key, so that the job can go on without a private key held
// here. A refusal is recorded in the entry and not thrown, which leaves the job to decide how to
// continue.
void DecodeDataEventHandler::askServer(VYRContext* context, const VYRPassphraseEventData& data,
                                       VYRJob* job)
{
    // Set before the call, so that a refused request is not repeated by the section's next
    // passphrase event.
    serverAsked_ = true;
    DecodeEntry& current = entry();
    const xsd__base64Binary esks =
        lentToWire(data.encryptedSessionKeys, data.encryptedSessionKeysLength);
    qel__DecodeESKResponse answer;
    SoapCall call(connection_);
    try {
        call(soap_call_qel__DecodeESK, esks, current.encryptedKeyIDTexts, answer);
    } catch (const SoapException& refusal) {
        // NotDecrypted says that the server has no fitting key; any other refusal counts as
        // Failed.
        current.decryptionStatus = refusal.err() == kVYRError_NoDecryptionKey
                                       ? kVYRqelDecryptionStatus_NotDecrypted
                                       : kVYRqelDecryptionStatus_Failed;
        return;
    }
    // An answer without a usable key is a failure. The test also keeps a negative size from the
    // cast below, where -1 would become the largest size_t.
    if (answer.session_key.__size <= 0) {
        current.decryptionStatus = kVYRqelDecryptionStatus_Failed;
        return;
    }
    auto mak = std::make_unique<MAK>(connection_, answer.mak);
    current.decryptionSubkeyID = VYRsdkUtil::getVYRKeyID(answer.decryption_subkey_id);
    current.decryptionKeyID = mak->getKeyID();
    current.decryptionMAK = std::move(mak);
    sCheck(VYRAddJobOptions(job,
                            VYROSessionKey(context, answer.session_key.__ptr,
                                           static_cast<size_t>(answer.session_key.__size)),
                            VYROLastOption(context)));
    // Set only after the job has accepted the session key, because handleDecryptionEvent then
    // takes the MAK and key IDs stored above as they are.
    serverKeyGiven_ = true;
}

// Records who decrypted the section. After a server answer the entry already holds the MAK;
// otherwise it is found from the key that the job used.
void DecodeDataEventHandler::handleDecryptionEvent(const VYRDecryptionEventData& data)
{
    DecodeEntry& current = entry();
    if (!serverKeyGiven_) {
        if (!data.key)
            throw Exception("internal error, decryption key not found");
        const VYRKeyID id = VYRsdkUtil::getVYRKeyID(data.key);
        std::unique_ptr<MAK> mak = findMAKByKeyID(decryptionMAKs_, id);
        // A local key can only come from the decryption MAKs, so a missing match means that the
        // job and the list disagree.
        if (!mak)
            throw Exception("internal error, decryption MAK not found");
        current.decryptionSubkeyID = id;
        current.decryptionKeyID = mak->getKeyID();
        current.decryptionMAK = std::move(mak);
    }
    // Reached only when the MAK is known, so an entry marked Decrypted here has its key details
    // filled in.
    current.decryptionStatus = kVYRqelDecryptionStatus_Decrypted;
    current.cipher = data.cipherAlgorithm;
}

void DecodeDataEventHandler::handleOutputEvent(VYRContext* context, const VYROutputEventData& data,
                                               VYRJob* job)
{
    // Beginning a section does not clear outputGiven_, so a second output event is refused even
    // when it belongs to another section.
    if (outputGiven_ || outputRefused_)
        throw VYRException(kVYRError_CorruptData);
    DecodeEntry& current = entry();
    if (data.fileName)
        current.suggestedFileName = data.fileName;
    // The job writes the address and size of its output through these pointers into the entry's
    // own Data, so the entry must stay at its address until then.
    size_t* size = current.data.getSizePointer();
    void** buffer = current.data.getDataPointer();
    sCheck(VYRAddJobOptions(job, VYROAllocatedOutputBuffer(context, buffer, kNoOutputLimit, size),
                            VYROLastOption(context)));
    outputGiven_ = true;
}

// May run twice for one signature: first without the key, which offers the verification keys to
// the job, then with the key found among them. Each run replaces what the one before recorded.
void DecodeDataEventHandler::handleSignatureEvent(VYRContext* context,
                                                  const VYRSignatureEventData& data, VYRJob* job)
{
    DecodeEntry& current = entry();
    current.signedEntry = true;
    // Removes the earlier report, so that no field of it survives beside the new status.
    current.clearSignature();
    current.verificationSubkeyID = data.signingKeyID;
    if (!data.signingKey) {
        current.signatureStatus = kVYRqelSignatureStatus_KeyNotFound;
        // The database is offered once per handler. A later signature whose key is still missing
        // just keeps KeyNotFound.
        if (!verificationDBAdded_ && verificationDB_) {
            verificationDBAdded_ = true;
            sCheck(VYRAddJobOptions(job, VYROKeyDBRef(context, verificationDB_),
                                    VYROLastOption(context)));
        }
        return;
    }
    // Good needs both flags: a signature that was not checked counts as Bad, whatever `verified`
    // says.
    current.signatureStatus =
        data.checked && data.verified ? kVYRqelSignatureStatus_Good : kVYRqelSignatureStatus_Bad;
    current.hashAlgorithm = data.hashAlgorithm;
    current.creationTime = static_cast<long>(data.creationTime);
    // This ID comes from the key object found, while verificationSubkeyID above is the one named
    // by the signature.
    current.verificationKeyID = VYRsdkUtil::getVYRKeyID(VYRPeekKeyDBObjKey(data.signingKey));
    current.verificationMAK = findMAKByKeyID(verificationMAKs_, current.verificationKeyID);
    // The signer may also be one of the decryption MAKs, whose keys are searched second.
    if (!current.verificationMAK)
        current.verificationMAK = findMAKByKeyID(decryptionMAKs_, current.verificationKeyID);
    if (!current.verificationMAK)
        throw Exception("internal error, local signature verification MAK not found");
}

void DecodeNormalDataEventHandler::newEntry()
{
    // Sections do not nest here: a second begin before the end is corrupt data.
    if (current_)
        throw VYRException(kVYRError_CorruptData);
    current_ = std::make_unique<DecodeEntry>();
}

void DecodeNormalDataEventHandler::closeEntry()
{
    if (!current_)
        throw VYRException(kVYRError_CorruptData);
    // The result takes over the entry, and current_ becomes null, which lets the next section
    // begin.
    result_->addEntry(current_.release());
}

namespace {

/// Signature statuses from the best to the worst.
int sSignatureRank(int status)
{
    switch (status) {
    case kVYRqelSignatureStatus_Good:
        return 0;
    case kVYRqelSignatureStatus_KeyNotFound:
        return 1;
    // Bad falls here, and so does any code not named above, so an unknown status is never ranked
    // as better than Bad.
    default:
        return 2;
    }
}

/// Decryption statuses from the best to the worst.
int sDecryptionRank(int status)
{
    switch (status) {
    case kVYRqelDecryptionStatus_Decrypted:
        return 0;
    case kVYRqelDecryptionStatus_NotDecrypted:
        return 1;
    // Failed falls here together with any code not named above.
    default:
        return 2;
    }
}

} // namespace

// Finishes the last section, which no further newEntry will fold, and gives the merged entry to
// the caller. Returns null when no section was encrypted or signed, or when there was no section.
std::unique_ptr<DecodeEntry> DecodeMailDataEventHandler::takeEntry()
{
    foldSection();
    if (merged_ && !merged_->encrypted && !merged_->signedEntry)
        merged_.reset();
    return std::move(merged_);
}

void DecodeMailDataEventHandler::newEntry()
{
    // The section before must be folded while section_ still holds it; the assignment below
    // destroys it.
    foldSection();
    if (!merged_)
        merged_ = std::make_unique<DecodeEntry>();
    section_ = std::make_unique<DecodeEntry>();
    sectionOpen_ = true;
    resetPassphrases();
}

// Merges the open section into the one entry for the whole mail, keeping the worst decryption
// outcome. With no section open it does nothing, so newEntry and takeEntry can both call it.
void DecodeMailDataEventHandler::foldSection()
{
    if (!sectionOpen_)
        return;
    // A signature that was to be reported again and was not counts as it stood.
    if (signaturePending_)
        foldSignature();
    signaturePending_ = false;
    sectionOpen_ = false;
    DecodeEntry& section = *section_;
    DecodeEntry& merged = *merged_;
    // Key IDs are gathered from every section, so this comes before the return that skips better
    // or equal outcomes.
    for (size_t index = 0; index < section.encryptedKeyIDs.size(); ++index)
        merged.encryptedKeyIDs.addKeyID(*section.encryptedKeyIDs.at(index));
    merged.encryptedKeyIDTexts.insert(merged.encryptedKeyIDTexts.end(),
                                      section.encryptedKeyIDTexts.begin(),
                                      section.encryptedKeyIDTexts.end());
    // The first encrypted section is always taken, later ones only if worse. After Decrypted (0),
    // a Failed section (2) replaces it, as 2 <= 0 is false; a Decrypted one after that changes
    // nothing, as 0 <= 2. A tie keeps the earlier section.
    if (!section.encrypted || (merged.encrypted && sDecryptionRank(section.decryptionStatus) <=
                                                       sDecryptionRank(merged.decryptionStatus)))
        return;
    merged.encrypted = true;
    // The fields from here on are replaced together, so that the status, cipher, MAK and IDs
    // describe the same section.
    merged.decryptionStatus = section.decryptionStatus;
    merged.cipher = section.cipher;
    merged.decryptionMAK = std::move(section.decryptionMAK);
    merged.decryptionKeyID = section.decryptionKeyID;
    merged.decryptionSubkeyID = section.decryptionSubkeyID;
}

// Keeps the worst signature of the mail, by the same rule as decryption: after Good (0),
// KeyNotFound (1) takes its place, and a later Good does not win it back.
void DecodeMailDataEventHandler::foldSignature()
{
    DecodeEntry& section = entry();
    DecodeEntry& merged = *merged_;
    if (merged.signedEntry &&
        sSignatureRank(section.signatureStatus) <= sSignatureRank(merged.signatureStatus))
        return;
    merged.signedEntry = true;
    merged.signatureStatus = section.signatureStatus;
    merged.hashAlgorithm = section.hashAlgorithm;
    merged.creationTime = section.creationTime;
    // The MAK is moved out of the section, so one report must not be folded twice.
    merged.verificationMAK = std::move(section.verificationMAK);
    merged.verificationKeyID = section.verificationKeyID;
    merged.verificationSubkeyID = section.verificationSubkeyID;
}

void DecodeMailDataEventHandler::handleDecryptionEvent(const VYRDecryptionEventData& data)
{
    DecodeDataEventHandler::handleDecryptionEvent(data);
    // foldSection passes over the decryption fields of a section not marked encrypted, so a
    // decrypted one is marked here even if no analyze event did so.
    entry().encrypted = true;
}

void DecodeMailDataEventHandler::handleSignatureEvent(VYRContext* context,
                                                      const VYRSignatureEventData& data,
                                                      VYRJob* job)
{
    // A signature without its key is reported again once the verification keys are offered;
    // only the last report of each signature counts.
    const bool reportedAgain = !data.signingKey && offersVerificationKeys();
    // Runs after reportedAgain is worked out, because it sets verificationDBAdded_ when it offers
    // the keys.
    DecodeDataEventHandler::handleSignatureEvent(context, data, job);
    // The second report clears this mark and is folded below; if it never comes, foldSection folds
    // the first one.
    signaturePending_ = reportedAgain;
    if (!reportedAgain)
        foldSignature();
}

} // namespace VYR::qel::internal
