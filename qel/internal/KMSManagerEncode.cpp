// Encoding data with managed keys: encryption to MAKs or with a MEK's key bytes, and signing with
// a MAK.

#include "qel/internal/Connection.h"
#include "qel/internal/Exception.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/KeyDatabases.h"
#include "qel/internal/MEKSeries.h"

#include <ctime>
#include <memory>

namespace VYR::qel::internal {

namespace {

using OptionList = Owned<VYROptionList, VYRFreeOptionList>;

/// The cipher of a MEK encode that names none: AES-256.
constexpr VYRCipherAlgorithm_ kMEKCipher = kVYRCipherAlgorithm_AES256;
/// A cipher number that an encode refuses.
constexpr VYRCipherAlgorithm_ kRefusedCipher = 4;
constexpr size_t kNoOutputLimit = 0xFFFFFFFF;

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

bool sIsEmailFormat(int32_t format)
{
    return format >= kVYRqelEncodeOutputFormat_EmailAuto &&
           format <= kVYRqelEncodeOutputFormat_EmailSMIME;
}

bool sIsDataFormat(int32_t format)
{
    return format == kVYRqelEncodeOutputFormat_Binary ||
           format == kVYRqelEncodeOutputFormat_Armored;
}

/// Refuses the combinations of options that no encode can carry out.
void sCheckOptions(const EncodeOptions& options)
{
    const bool toMAKs = !options.encryptionMAKs.empty();
    MEK* mek = options.encryptionMEK;
    const bool refused = (!toMAKs && !mek && !options.signer) || (toMAKs && mek) ||
                         (mek && !sIsDataFormat(options.outputFormat)) || (mek && options.signer) ||
                         (options.detachedSignature && (toMAKs || mek));
    if (refused)
        throw VYRException(kVYRError_BadParams);
    if (mek && mek->getValidBefore() != 0 && mek->getValidBefore() < std::time(nullptr))
        throw VYRException(kVYRError_KeyExpired);
}

/// The options of one data encode, and the keys they refer to, alive until the encode is done.
class EncodeJob {
public:
    EncodeJob(VYRContext* context, const EncodeOptions& options) : context_(context)
    {
        sCheck(VYRNewOptionList(context_, out(list_)));
        addArmor(options.outputFormat);
        addCipher(options);
        if (!options.encryptionMAKs.empty())
            addRecipients(options);
        if (options.signer)
            addSigner(options);
        if (options.encryptionMEK)
            addMEK(*options.encryptionMEK);
    }

    VYROptionList* list() const { return list_.get(); }
    bool encrypts() const { return encrypts_; }
    bool signs() const { return signs_; }

private:
    void append(VYROptionList* option)
    {
        sCheck(VYRAppendOptionList(list_.get(), option, VYROLastOption(context_)));
    }

    void addArmor(int32_t format)
    {
        if (sIsEmailFormat(format))
            throw VYRException(kVYRError_BadParams);
        if (sIsDataFormat(format))
            append(VYROArmorOutput(context_, format == kVYRqelEncodeOutputFormat_Armored));
    }

    void addCipher(const EncodeOptions& options)
    {
        VYRCipherAlgorithm_ cipher = options.cipherAlgorithm;
        if (options.encryptionMEK && cipher == 0)
            cipher = kMEKCipher;
        if (cipher == kRefusedCipher)
            throw VYRException(kVYRError_BadParams);
        if (cipher != 0)
            append(VYROCipherAlgorithm(context_, cipher));
    }

    void addRecipients(const EncodeOptions& options)
    {
        std::vector<VYRKeyDBObj*> keys;
        recipients_ = buildKeyDBForEncodeMAK(context_, options.encryptionMAKs, keys);
        for (VYRKeyDBObj* key : keys)
            append(VYROEncryptToKeyDBObj(context_, key));
        encrypts_ = true;
    }

    void addSigner(const EncodeOptions& options)
    {
        VYRKeyDBObj* key = nullptr;
        signer_ = buildSignerKeyDB(*options.signer, &key);
        append(VYROSignWithKey(context_, key, options.signer->mak->getPassphrase(),
                               VYROLastOption(context_)));
        if (options.detachedSignature)
            append(VYRODetachedSig(context_, VYROLastOption(context_)));
        if (options.hashAlgorithm != 0)
            append(VYROHashAlgorithm(context_, options.hashAlgorithm));
        signs_ = true;
    }

    void addMEK(MEK& mek)
    {
        const std::unique_ptr<Data> bytes(mek.getData());
        append(VYROConventionalEncrypt(
            context_, VYROPassphraseBuffer(context_, bytes->peekData(), bytes->getSize()),
            VYROLastOption(context_)));
        encrypts_ = true;
    }

    VYRContext* context_;
    OptionList list_;
    SharedKeyDB recipients_;
    SharedKeyDB signer_;
    bool encrypts_ = false;
    bool signs_ = false;
};

} // namespace

EncodeResult* KMSManager::encodeData(const EncodeOptions& options, const unsigned char* data,
                                     unsigned long length)
{
    sCheckOptions(options);
    auto result = std::make_unique<EncodeResult>();
    if (sIsEmailFormat(options.outputFormat))
        encodeEmailData(result.get(), options, data, length);
    else if (sIsDataFormat(options.outputFormat))
        encodeNormalData(result.get(), options, data, length);
    return result.release();
}

void KMSManager::encodeNormalData(EncodeResult* result, const EncodeOptions& options,
                                  const unsigned char* data, unsigned long length)
{
    VYRContext* context = connection_.getVYRContext();
    const EncodeJob job(context, options);
    auto entry = std::make_unique<EncodeEntry>();
    size_t* outputSize = entry->data.getSizePointer();
    void** output = entry->data.getDataPointer();
    entry->status =
        VYREncode(context, VYROInputBuffer(context, data, length),
                  VYROAllocatedOutputBuffer(context, output, kNoOutputLimit, outputSize),
                  job.list(), VYROLastOption(context));
    entry->encodingFormat = options.outputFormat;
    if (options.signer)
        entry->signatureMAK = std::make_shared<MAK>(*options.signer->mak);
    for (const auto& recipient : options.encryptionMAKs)
        entry->recipientMAKs.add(std::make_unique<MAK>(*recipient->mak));
    if (entry->status == kVYRError_NoErr) {
        entry->encrypted = job.encrypts();
        entry->signedEntry = job.signs();
    }
    result->addEntry(entry.release());
}

void KMSManager::encodeMSD(const EncodeOptions& options, MSD& msd)
{
    if (options.detachedSignature)
        throw VYRException(kVYRError_BadParams);
    const Data* plain = msd.peekData();
    const std::unique_ptr<EncodeResult> result(
        encodeData(options, plain->peekData(), static_cast<unsigned long>(plain->getSize())));
    if (result->empty())
        throw VYRException(kVYRError_UnknownError);
    const EncodeEntry* entry = result->at(0);
    if (entry->status != kVYRError_NoErr)
        throw VYRException(entry->status);
    msd.setData(entry->data.peekData(), static_cast<unsigned long>(entry->data.getSize()));
}

} // namespace VYR::qel::internal
