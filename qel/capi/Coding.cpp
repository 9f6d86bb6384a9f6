// Encoding and decoding with managed keys in the C interface: options, results and their entries.

#include "qel/capi/Handles.h"
#include "qel/capi/Iterators.h"
#include "qel/capi/Objects.h"

#include <vyr/qel/coding.h>

using namespace VYR::qel;
using namespace VYR::qel::capi;
using internal::KMSManager;

int32_t VYRNewQELEncodeOptions(VYRqelEncodeOptionsRef* options)
{
    return guarded([&] { giveNew(options, std::make_unique<internal::EncodeOptions>()); });
}

int32_t VYRFreeQELEncodeOptions(VYRqelEncodeOptionsRef options)
{
    return release(options);
}

int32_t VYRNewQELDecodeOptions(VYRqelDecodeOptionsRef* options)
{
    return guarded([&] { giveNew(options, std::make_unique<internal::DecodeOptions>()); });
}

int32_t VYRFreeQELDecodeOptions(VYRqelDecodeOptionsRef options)
{
    return release(options);
}

int32_t VYRqelEncodeOptionsSetHashAlgorithm(VYRqelEncodeOptionsRef options, VYRHashAlgorithm_ hash)
{
    return guarded([&] { core(options).setHashAlgorithm(hash); });
}

int32_t VYRqelEncodeOptionsSetCipherAlgorithm(VYRqelEncodeOptionsRef options,
                                              VYRCipherAlgorithm_ cipher)
{
    return guarded([&] { core(options).setCipherAlgorithm(cipher); });
}

int32_t VYRqelEncodeOptionsSetDetachedSignature(VYRqelEncodeOptionsRef options,
                                                unsigned char detached)
{
    return guarded([&] { core(options).setDetachedSignature(flagIn(detached)); });
}

int32_t VYRqelEncodeOptionsSetEncodeOutputFormat(VYRqelEncodeOptionsRef options, int format)
{
    return guarded([&] { core(options).setEncodeOutputFormat(format); });
}

int32_t VYRqelEncodeOptionsSetSignatureCreationMAK(VYRqelEncodeOptionsRef options, VYRqelMAKRef mak)
{
    return guarded([&] { core(options).setSignatureCreationMAK(core(mak)); });
}

int32_t VYRqelEncodeOptionsSetSignatureCreationMAKSubKey(VYRqelEncodeOptionsRef options,
                                                         VYRqelMAKRef mak, const VYRKeyID* id)
{
    return guarded([&] { core(options).setSignatureCreationMAKSubKey(core(mak), *given(id)); });
}

int32_t VYRqelEncodeOptionsSetSignatureCreationMAKUsage(VYRqelEncodeOptionsRef options,
                                                        VYRqelMAKRef mak, unsigned int usage)
{
    return guarded([&] { core(options).setSignatureCreationMAKUsage(core(mak), usage); });
}

int32_t VYRqelEncodeOptionsSetSignatureCreationMAKCustomUsage_UTF8(VYRqelEncodeOptionsRef options,
                                                                   VYRqelMAKRef mak,
                                                                   const char* usage)
{
    return guarded(
        [&] { core(options).setSignatureCreationMAKCustomUsage(core(mak), textIn(usage)); });
}

int32_t VYRqelEncodeOptionsSetSignatureCreationMAKCustomUsage_UTF16(VYRqelEncodeOptionsRef options,
                                                                    VYRqelMAKRef mak,
                                                                    const unsigned short* usage)
{
    return guarded(
        [&] { core(options).setSignatureCreationMAKCustomUsage(core(mak), textIn(usage)); });
}

int32_t VYRqelEncodeOptionsSetEncryptionMEK(VYRqelEncodeOptionsRef options, VYRqelMEKRef mek)
{
    return guarded([&] { core(options).setEncryptionMEK(core(mek)); });
}

int32_t VYRqelEncodeOptionsAddEncryptionMAK(VYRqelEncodeOptionsRef options, VYRqelMAKRef mak)
{
    return guarded([&] { core(options).addEncryptionMAK(core(mak)); });
}

int32_t VYRqelEncodeOptionsAddEncryptionMAKSubKey(VYRqelEncodeOptionsRef options, VYRqelMAKRef mak,
                                                  const VYRKeyID* id)
{
    return guarded([&] { core(options).addEncryptionMAKSubKey(core(mak), *given(id)); });
}

int32_t VYRqelEncodeOptionsAddEncryptionMAKUsage(VYRqelEncodeOptionsRef options, VYRqelMAKRef mak,
                                                 unsigned int usage)
{
    return guarded([&] { core(options).addEncryptionMAKUsage(core(mak), usage); });
}

int32_t VYRqelEncodeOptionsAddEncryptionMAKCustomUsage_UTF8(VYRqelEncodeOptionsRef options,
                                                            VYRqelMAKRef mak, const char* usage)
{
    return guarded([&] { core(options).addEncryptionMAKCustomUsage(core(mak), textIn(usage)); });
}

int32_t VYRqelEncodeOptionsAddEncryptionMAKCustomUsage_UTF16(VYRqelEncodeOptionsRef options,
                                                             VYRqelMAKRef mak,
                                                             const unsigned short* usage)
{
    return guarded([&] { core(options).addEncryptionMAKCustomUsage(core(mak), textIn(usage)); });
}

int32_t VYRqelDecodeOptionsSetDecryptOnServer(VYRqelDecodeOptionsRef options,
                                              unsigned char onServer)
{
    return guarded([&] { core(options).setDecryptOnServer(flagIn(onServer)); });
}

int32_t VYRqelDecodeOptionsSetPassthroughIfUnrecognized(VYRqelDecodeOptionsRef options,
                                                        unsigned char pass)
{
    return guarded([&] { core(options).setPassthroughIfUnrecognized(flagIn(pass)); });
}

int32_t VYRqelDecodeOptionsSetAnnotationType(VYRqelDecodeOptionsRef options, int type)
{
    return guarded([&] { core(options).setAnnotationType(type); });
}

int32_t VYRqelDecodeOptionsSetDecodeInputFormat(VYRqelDecodeOptionsRef options, int format)
{
    return guarded([&] { core(options).setDecodeInputFormat(format); });
}

int32_t VYRqelDecodeOptionsSetDetachedSignatureData(VYRqelDecodeOptionsRef options,
                                                    const unsigned char* bytes, unsigned long size)
{
    return guarded([&] { core(options).setDetachedSignatureData(bytes, size); });
}

int32_t VYRqelDecodeOptionsAddSignatureVerificationMAK(VYRqelDecodeOptionsRef options,
                                                       VYRqelMAKRef mak)
{
    return guarded([&] { core(options).addSignatureVerificationMAK(core(mak)); });
}

int32_t VYRqelDecodeOptionsSetDecryptionMEK(VYRqelDecodeOptionsRef options, VYRqelMEKRef mek)
{
    return guarded([&] { core(options).setDecryptionMEK(core(mek)); });
}

int32_t VYRqelDecodeOptionsAddDecryptionMAK(VYRqelDecodeOptionsRef options, VYRqelMAKRef mak)
{
    return guarded([&] { core(options).addDecryptionMAK(core(mak)); });
}

int32_t VYRNewQELEncodeResultIterator(VYRqelEncodeResultRef result,
                                      VYRqelEncodeResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelEncodeResultIteratorHasNext(VYRqelEncodeResultIteratorRef iterator,
                                          unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelEncodeResultIteratorHasPrevious(VYRqelEncodeResultIteratorRef iterator,
                                              unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelEncodeResultIteratorNext(VYRqelEncodeResultIteratorRef iterator,
                                       VYRqelEncodeEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelEncodeResultIteratorPrevious(VYRqelEncodeResultIteratorRef iterator,
                                           VYRqelEncodeEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRFreeQELEncodeResultIterator(VYRqelEncodeResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRFreeQELEncodeResult(VYRqelEncodeResultRef result)
{
    return release(result);
}

int32_t VYRNewQELDecodeResultIterator(VYRqelDecodeResultRef result,
                                      VYRqelDecodeResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelDecodeResultIteratorHasNext(VYRqelDecodeResultIteratorRef iterator,
                                          unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelDecodeResultIteratorHasPrevious(VYRqelDecodeResultIteratorRef iterator,
                                              unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelDecodeResultIteratorNext(VYRqelDecodeResultIteratorRef iterator,
                                       VYRqelDecodeEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelDecodeResultIteratorPrevious(VYRqelDecodeResultIteratorRef iterator,
                                           VYRqelDecodeEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRFreeQELDecodeResultIterator(VYRqelDecodeResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRFreeQELDecodeResult(VYRqelDecodeResultRef result)
{
    return release(result);
}

int32_t VYRqelEncodeEntryPeekData(VYRqelEncodeEntryRef entry, VYRqelDataRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekData());
    });
}

int32_t VYRqelEncodeEntryGetStatus(VYRqelEncodeEntryRef entry, int32_t* value)
{
    return guarded([&] { *given(value) = core(entry).getStatus(); });
}

int32_t VYRqelEncodeEntryWasEncrypted(VYRqelEncodeEntryRef entry, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(entry).wasEncrypted()); });
}

int32_t VYRqelEncodeEntryWasSigned(VYRqelEncodeEntryRef entry, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(entry).wasSigned()); });
}

int32_t VYRqelEncodeEntryGetEncodingFormat(VYRqelEncodeEntryRef entry, int32_t* value)
{
    return guarded([&] { *given(value) = core(entry).getEncodingFormat(); });
}

int32_t VYRqelEncodeEntryPeekRecipientMAKList(VYRqelEncodeEntryRef entry, VYRqelMAKListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekRecipientMAKList());
    });
}

int32_t VYRqelEncodeEntryPeekRecipientList(VYRqelEncodeEntryRef entry, VYRqelStringListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekRecipientList());
    });
}

int32_t VYRqelEncodeEntryPeekSignatureMAK(VYRqelEncodeEntryRef entry, VYRqelMAKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekSignatureMAK());
    });
}

int32_t VYRqelDecodeEntryPeekData(VYRqelDecodeEntryRef entry, VYRqelDataRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekData());
    });
}

int32_t VYRqelDecodeEntryWasEncrypted(VYRqelDecodeEntryRef entry, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(entry).wasEncrypted()); });
}

int32_t VYRqelDecodeEntryWasSymmetricEncrypted(VYRqelDecodeEntryRef entry, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(entry).wasSymmetricEncrypted()); });
}

int32_t VYRqelDecodeEntryWasSigned(VYRqelDecodeEntryRef entry, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(entry).wasSigned()); });
}

int32_t VYRqelDecodeEntryPeekEncryptedKeyIDs(VYRqelDecodeEntryRef entry, VYRqelKeyIDListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekEncryptedKeyIDs());
    });
}

int32_t VYRqelDecodeEntryGetDecryptionStatus(VYRqelDecodeEntryRef entry, int32_t* value)
{
    return guarded([&] { *given(value) = core(entry).getDecryptionStatus(); });
}

int32_t VYRqelDecodeEntryGetEncryptionCipherAlgorithm(VYRqelDecodeEntryRef entry, int32_t* value)
{
    return guarded([&] { *given(value) = core(entry).getEncryptionCipherAlgorithm(); });
}

int32_t VYRqelDecodeEntryGetSuggestedOutputFilename_UTF8(VYRqelDecodeEntryRef entry, char** text)
{
    return guarded([&] { textOut(core(entry).getSuggestedOutputFilename(), text); });
}

int32_t VYRqelDecodeEntryGetSuggestedOutputFilename_UTF16(VYRqelDecodeEntryRef entry,
                                                          unsigned short** text)
{
    return guarded([&] { textOut(core(entry).getSuggestedOutputFilename(), text); });
}

int32_t VYRqelDecodeEntryGetDecryptionKeyID(VYRqelDecodeEntryRef entry, VYRKeyID* id)
{
    return guarded([&] {
        given(id);
        *id = core(entry).getDecryptionKeyID();
    });
}

int32_t VYRqelDecodeEntryGetDecryptionSubkeyID(VYRqelDecodeEntryRef entry, VYRKeyID* id)
{
    return guarded([&] {
        given(id);
        *id = core(entry).getDecryptionSubkeyID();
    });
}

int32_t VYRqelDecodeEntryPeekDecryptionMAK(VYRqelDecodeEntryRef entry, VYRqelMAKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekDecryptionMAK());
    });
}

int32_t VYRqelDecodeEntryPeekDecryptionMEK(VYRqelDecodeEntryRef entry, VYRqelMEKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekDecryptionMEK());
    });
}

int32_t VYRqelDecodeEntryGetSignatureVerificationStatus(VYRqelDecodeEntryRef entry, int32_t* value)
{
    return guarded([&] { *given(value) = core(entry).getSignatureVerificationStatus(); });
}

int32_t VYRqelDecodeEntryGetSignatureHashAlgorithm(VYRqelDecodeEntryRef entry, int32_t* value)
{
    return guarded([&] { *given(value) = core(entry).getSignatureHashAlgorithm(); });
}

int32_t VYRqelDecodeEntryGetSignatureCreationTime(VYRqelDecodeEntryRef entry, int32_t* value)
{
    return guarded(
        [&] { *given(value) = static_cast<int32_t>(core(entry).getSignatureCreationTime()); });
}

int32_t VYRqelDecodeEntryGetSignatureVerificationKeyID(VYRqelDecodeEntryRef entry, VYRKeyID* id)
{
    return guarded([&] {
        given(id);
        *id = core(entry).getSignatureVerificationKeyID();
    });
}

int32_t VYRqelDecodeEntryGetSignatureVerificationSubkeyID(VYRqelDecodeEntryRef entry, VYRKeyID* id)
{
    return guarded([&] {
        given(id);
        *id = core(entry).getSignatureVerificationSubkeyID();
    });
}

int32_t VYRqelDecodeEntryPeekSignatureVerificationMAK(VYRqelDecodeEntryRef entry,
                                                      VYRqelMAKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(entry).peekSignatureVerificationMAK());
    });
}

int32_t VYRqelEncodeData(VYRqelConnectionRef connection, VYRqelEncodeOptionsRef options,
                         const unsigned char* bytes, unsigned long size,
                         VYRqelEncodeResultRef* result)
{
    return guarded(
        [&] { create(connection, result, &KMSManager::encodeData, core(options), bytes, size); });
}

int32_t VYRqelDecodeData(VYRqelConnectionRef connection, VYRqelDecodeOptionsRef options,
                         const unsigned char* bytes, unsigned long size,
                         VYRqelDecodeResultRef* result)
{
    return guarded(
        [&] { create(connection, result, &KMSManager::decodeData, core(options), bytes, size); });
}

int32_t VYRqelEncodeMSD(VYRqelConnectionRef connection, VYRqelEncodeOptionsRef options,
                        VYRqelMSDRef msd)
{
    return guarded([&] { KMSManager(core(connection)).encodeMSD(core(options), core(msd)); });
}

int32_t VYRqelDecodeMSD(VYRqelConnectionRef connection, VYRqelDecodeOptionsRef options,
                        VYRqelMSDRef msd)
{
    return guarded([&] { KMSManager(core(connection)).decodeMSD(core(options), core(msd)); });
}
