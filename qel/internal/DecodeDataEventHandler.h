// The sink of a decode job's events: records what each section holds into decode entries, and
// feeds the job passphrases, session keys from the server, verification keys and output buffers.

#pragma once

#include "qel/internal/DecodeResult.h"
#include "qel/internal/Exception.h"

#include <vyr/sdk.h>

#include <list>
#include <memory>
#include <new>

namespace VYR::qel::internal {

class Connection;

/// Lives on the stack of one decode. Leaves the result, the MAKs and the key database untouched
/// when it goes, and frees an entry that is still open.
class DecodeDataEventHandler {
public:
    /// VYRException(kVYRError_BadParams) for a null result. The verification database may be
    /// null; the lists and the database must outlive the handler.
    DecodeDataEventHandler(Connection& connection, DecodeResult* result,
                           const std::list<MAK*>& decryptionMAKs, VYRKeyDB* verificationDB,
                           const std::list<MAK*>& verificationMAKs);
    DecodeDataEventHandler(const DecodeDataEventHandler&) = delete;
    DecodeDataEventHandler& operator=(const DecodeDataEventHandler&) = delete;
    virtual ~DecodeDataEventHandler() = default;

    /// The job's callback, with the handler as user value. A failure of a handler becomes the
    /// callback's result, which ends the job.
    static int32_t handleEvent(VYRContext* context, VYREvent* event, void* userValue);

    /// Output must not be given: the job's input is a detached signature over the caller's data.
    void refuseOutput() { outputRefused_ = true; }

protected:
    /// The entry of the section being read; VYRException(kVYRError_CorruptData) outside one.
    DecodeEntry& entry();

    virtual DecodeEntry* getCurrentEntry() = 0;
    virtual void newEntry() = 0;
    virtual void closeEntry() = 0;

    /// The start of one decode job.
    virtual void handleInitialEvent() {}
    virtual void handleAnalyzeEvent(const VYRAnalyzeEventData& data);
    virtual void handleBeginLexEvent();
    virtual void handleEndLexEvent();
    virtual void handleRecipientsEvent(const VYRRecipientsEventData& data);
    virtual void handlePassphraseEvent(VYRContext* context, const VYRPassphraseEventData& data,
                                       VYRJob* job);
    virtual void handleDecryptionEvent(const VYRDecryptionEventData& data);
    virtual void handleOutputEvent(VYRContext* context, const VYROutputEventData& data,
                                   VYRJob* job);
    virtual void handleSignatureEvent(VYRContext* context, const VYRSignatureEventData& data,
                                      VYRJob* job);

    /// Lets the next job offer the verification keys again.
    void resetForJob() { verificationDBAdded_ = false; }
    /// Whether a signature without its key makes the handler offer the verification keys, so
    /// that the job reports it again.
    bool offersVerificationKeys() const { return !verificationDBAdded_ && verificationDB_; }
    /// Lets the next section offer every decryption MAK's passphrase again.
    void resetPassphrases();

    DecodeResult* result_;
    Connection& connection_;

private:
    void dispatch(VYRContext* context, VYREvent& event);
    /// Asks the server for the section's session key and hands it to the job.
    void askServer(VYRContext* context, const VYRPassphraseEventData& data, VYRJob* job);

    const std::list<MAK*>& decryptionMAKs_;
    VYRKeyDB* verificationDB_;
    const std::list<MAK*>& verificationMAKs_;
    bool verificationDBAdded_ = false;
    bool outputGiven_ = false;
    bool outputRefused_ = false;
    bool localPassphraseGiven_ = false;
    /// Of the current section: the server was asked, and answered with a session key.
    bool serverAsked_ = false;
    bool serverKeyGiven_ = false;
    std::list<MAK*>::const_iterator nextDecryptionMAK_;
};

/// The handler of a data decode: one entry per section, closed into the result as it ends.
class DecodeNormalDataEventHandler : public DecodeDataEventHandler {
public:
    using DecodeDataEventHandler::DecodeDataEventHandler;

protected:
    DecodeEntry* getCurrentEntry() override { return current_.get(); }
    /// VYRException(kVYRError_CorruptData) while a section is open.
    void newEntry() override;
    void closeEntry() override;

private:
    std::unique_ptr<DecodeEntry> current_;
};

/// The handler of a mail decode: one entry for the whole message, open across its sections and
/// jobs. Each section is read into a record of its own; the entry takes the decryption of the
/// worst section and the signature of the worst signature whole, so that a status never stands
/// beside another section's signer or key. The decode takes the entry when it is done.
class DecodeMailDataEventHandler : public DecodeDataEventHandler {
public:
    using DecodeDataEventHandler::DecodeDataEventHandler;

    /// The entry, when any section was encrypted or signed; the caller owns it.
    std::unique_ptr<DecodeEntry> takeEntry();

protected:
    DecodeEntry* getCurrentEntry() override { return section_.get(); }
    /// Opens a record for the section, and the entry at the first section.
    void newEntry() override;
    /// Folds the section's decryption into the entry.
    void closeEntry() override { foldSection(); }

    void handleInitialEvent() override { resetForJob(); }
    void handleDecryptionEvent(const VYRDecryptionEventData& data) override;
    void handleSignatureEvent(VYRContext* context, const VYRSignatureEventData& data,
                              VYRJob* job) override;
    /// The mail engine gives its own output buffers.
    void handleOutputEvent(VYRContext*, const VYROutputEventData&, VYRJob*) override {}

private:
    /// Folds an open section, also one that a failed job left open.
    void foldSection();
    void foldSignature();

    std::unique_ptr<DecodeEntry> merged_;
    std::unique_ptr<DecodeEntry> section_;
    bool sectionOpen_ = false;
    /// The section's last signature lacked its key, and the job is to report it again.
    bool signaturePending_ = false;
};

/// The first MAK of the list whose key or subkey has the ID, as a new copy; null for none.
std::unique_ptr<MAK> findMAKByKeyID(const std::list<MAK*>& maks, const VYRKeyID& id);

/// Turns what a callback threw into its result for the crypto layer.
int32_t callbackResult(auto&& work)
{
    try {
        work();
        return kVYRError_NoErr;
    } catch (const VYRException& failure) {
        return failure.err();
    } catch (const std::bad_alloc&) {
        return kVYRError_OutOfMemory;
    } catch (...) {
        return kVYRError_UnknownError;
    }
}

} // namespace VYR::qel::internal
