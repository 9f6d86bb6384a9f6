// Decoding data with managed keys: decryption with the key pairs of MAKs or a MEK's key bytes,
// and verification with the keys of MAKs.

#include "qel/internal/Connection.h"
#include "qel/internal/DecodeDataEventHandler.h"
#include "qel/internal/Exception.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/KeyDatabases.h"

#include <memory>

namespace VYR::qel::internal {

namespace {

using OptionList = Owned<VYROptionList, VYRFreeOptionList>;

constexpr size_t kNoOutputLimit = static_cast<size_t>(-1);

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
    DecodeEntry& entry() const
    {
        if (!current)
            throw VYRException(kVYRError_CorruptData);
        return *current;
    }

    DecodeResult* result;
    std::unique_ptr<DecodeEntry> current;
    MEK& mek;
    bool passphraseGiven = false;
    bool outputGiven = false;
};

void DecodeSymmetricDataUserValue::handle(VYRContext* context, VYREvent& event)
{
    switch (event.type) {
    case kVYREventType_Passphrase: {
        if (passphraseGiven)
            throw VYRException(kVYRError_SymmetricKeyRejected);
        const std::unique_ptr<Data> bytes(mek.getData());
        sCheck(VYRAddJobOptions(event.job,
                                VYROPassphraseBuffer(context, bytes->peekData(), bytes->getSize()),
                                VYROLastOption(context)));
        passphraseGiven = true;
        return;
    }
    case kVYREventType_Analyze:
        if (event.data.analyze.sectionType == kVYRSectionType_Encrypted)
            entry().encrypted = true;
        return;
    case kVYREventType_Output: {
        if (outputGiven)
            throw VYRException(kVYRError_CorruptData);
        DecodeEntry& current = entry();
        if (event.data.output.fileName)
            current.suggestedFileName = event.data.output.fileName;
        size_t* size = current.data.getSizePointer();
        void** buffer = current.data.getDataPointer();
        sCheck(VYRAddJobOptions(event.job,
                                VYROAllocatedOutputBuffer(context, buffer, kNoOutputLimit, size),
                                VYROLastOption(context)));
        outputGiven = true;
        return;
    }
    case kVYREventType_BeginLex:
        if (current)
            throw VYRException(kVYRError_CorruptData);
        current = std::make_unique<DecodeEntry>();
        return;
    case kVYREventType_EndLex:
        result->addEntry(&entry());
        current.release();
        return;
    case kVYREventType_Decryption: {
        DecodeEntry& current = entry();
        current.decryptionStatus = kVYRqelDecryptionStatus_Decrypted;
        current.cipher = event.data.decryption.cipherAlgorithm;
        current.symmetricEncrypted = true;
        current.decryptionMEK = std::make_unique<MEK>(mek);
        return;
    }
    default:
        return;
    }
}

int32_t sDecodeSymmetricDataEventHandler(VYRContext* context, VYREvent* event, void* userValue)
{
    auto* state = static_cast<DecodeSymmetricDataUserValue*>(userValue);
    return callbackResult([&] { state->handle(context, *event); });
}

} // namespace

DecodeResult* KMSManager::decodeData(const DecodeOptions& options, const unsigned char* data,
                                     unsigned long length)
{
    auto result = std::make_unique<DecodeResult>();
    switch (options.inputFormat) {
    case kVYRqelDecodeInputFormat_Data:
        if (options.decryptionMEK)
            decodeSymmetricData(result.get(), *options.decryptionMEK, data, length);
        else
            decodeNormalData(result.get(), options, data, length);
        break;
    case kVYRqelDecodeInputFormat_Email:
    case kVYRqelDecodeInputFormat_ESK:
        throw VYRException(kVYRError_FeatureNotAvailable);
    default:
        break;
    }
    return result.release();
}

void KMSManager::decodeNormalData(DecodeResult* result, const DecodeOptions& options,
                                  const unsigned char* data, unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    const SharedKeyDB decryption = buildDecryptionKeyDB(context, options.decryptionMAKs);
    const SharedKeyDB verification = buildVerificationKeyDB(context, options.verificationMAKs);
    OptionList list;
    sCheck(VYRNewOptionList(context, out(list)));
    DecodeNormalDataEventHandler handler(connection_, result, options.decryptionMAKs,
                                         verification->get(), options.verificationMAKs);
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
    sCheck(VYRDecode(context, list.get(), VYROKeyDBRef(context, decryption->get()),
                     VYROEventHandler(context, &DecodeDataEventHandler::handleEvent, &handler),
                     VYROLastOption(context)));
}

void KMSManager::decodeSymmetricData(DecodeResult* result, MEK& mek, const unsigned char* data,
                                     unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    DecodeSymmetricDataUserValue state(result, mek);
    sCheck(VYRDecode(context, VYROInputBuffer(context, data, length),
                     VYROEventHandler(context, &sDecodeSymmetricDataEventHandler, &state),
                     VYROLastOption(context)));
}

void KMSManager::decodeMSD(const DecodeOptions& options, MSD& msd)
{
    if (options.detachedSignature)
        throw VYRException(kVYRError_BadParams);
    const Data* held = msd.peekData();
    const std::unique_ptr<DecodeResult> result(
        decodeData(options, held->peekData(), static_cast<unsigned long>(held->getSize())));
    if (result->empty())
        throw VYRException(kVYRError_CorruptData);
    const DecodeEntry* entry = result->at(0);
    const bool notDecrypted =
        entry->encrypted && entry->decryptionStatus != kVYRqelDecryptionStatus_Decrypted;
    const bool badlySigned =
        entry->signedEntry && entry->signatureStatus == kVYRqelSignatureStatus_Bad;
    if ((!entry->encrypted && !entry->signedEntry) || notDecrypted || badlySigned)
        throw VYRException(kVYRError_CorruptData);
    msd.setData(entry->data.peekData(), static_cast<unsigned long>(entry->data.getSize()));
}

} // namespace VYR::qel::internal
