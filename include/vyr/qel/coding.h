/*
 * Encoding and decoding with managed keys: their options, and the results with one entry for
 * each encoded or decoded section. Entries and what they lend die with their result.
 */

#ifndef VYR_QEL_CODING_H
#define VYR_QEL_CODING_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/keys.h>
#include <vyr/sdk/options.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** New encode options with their defaults, freed with VYRFreeQELEncodeOptions. They name the MAKs
 * and MEKs given to them without owning them. */
VYR_API int32_t VYRNewQELEncodeOptions(VYRqelEncodeOptionsRef* options);
/** Frees the options; the MAKs and MEKs they name are not touched. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELEncodeOptions(VYRqelEncodeOptionsRef options);
/** New decode options with their defaults, freed with VYRFreeQELDecodeOptions. They name the MAKs
 * and MEKs given to them without owning them. */
VYR_API int32_t VYRNewQELDecodeOptions(VYRqelDecodeOptionsRef* options);
/** Frees the options; the MAKs and MEKs they name are not touched. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELDecodeOptions(VYRqelDecodeOptionsRef options);
/** The hash algorithm of signatures. */
VYR_API int32_t VYRqelEncodeOptionsSetHashAlgorithm(VYRqelEncodeOptionsRef options,
                                                    VYRHashAlgorithm_ hash);
/** The cipher of encryption. */
VYR_API int32_t VYRqelEncodeOptionsSetCipherAlgorithm(VYRqelEncodeOptionsRef options,
                                                      VYRCipherAlgorithm_ cipher);
/** Whether the signature comes apart from the data. */
VYR_API int32_t VYRqelEncodeOptionsSetDetachedSignature(VYRqelEncodeOptionsRef options,
                                                        unsigned char detached);
/** What the encode produces, one of VYRqelEncodeOutputFormat. */
VYR_API int32_t VYRqelEncodeOptionsSetEncodeOutputFormat(VYRqelEncodeOptionsRef options,
                                                         int format);
/** Signs with a MAK's key, replacing any signer. */
VYR_API int32_t VYRqelEncodeOptionsSetSignatureCreationMAK(VYRqelEncodeOptionsRef options,
                                                           VYRqelMAKRef mak);
/** Signs with the subkey of a MAK that a key ID names. */
VYR_API int32_t VYRqelEncodeOptionsSetSignatureCreationMAKSubKey(VYRqelEncodeOptionsRef options,
                                                                 VYRqelMAKRef mak,
                                                                 const VYRKeyID* id);
/** Signs with the subkey of a MAK that has a usage of VYRqelKeyUsage. */
VYR_API int32_t VYRqelEncodeOptionsSetSignatureCreationMAKUsage(VYRqelEncodeOptionsRef options,
                                                                VYRqelMAKRef mak,
                                                                unsigned int usage);
/** Signs with the subkey of a MAK that has a named usage. */
VYR_API int32_t VYRqelEncodeOptionsSetSignatureCreationMAKCustomUsage_UTF8(
    VYRqelEncodeOptionsRef options, VYRqelMAKRef mak, const char* usage);
/** Signs with the subkey of a MAK that has a named usage. */
VYR_API int32_t VYRqelEncodeOptionsSetSignatureCreationMAKCustomUsage_UTF16(
    VYRqelEncodeOptionsRef options, VYRqelMAKRef mak, const unsigned short* usage);
/** Encrypts with a MEK, replacing any earlier one. */
VYR_API int32_t VYRqelEncodeOptionsSetEncryptionMEK(VYRqelEncodeOptionsRef options,
                                                    VYRqelMEKRef mek);
/** Encrypts to a MAK's key as well. */
VYR_API int32_t VYRqelEncodeOptionsAddEncryptionMAK(VYRqelEncodeOptionsRef options,
                                                    VYRqelMAKRef mak);
/** Encrypts to the subkey of a MAK that a key ID names as well. */
VYR_API int32_t VYRqelEncodeOptionsAddEncryptionMAKSubKey(VYRqelEncodeOptionsRef options,
                                                          VYRqelMAKRef mak, const VYRKeyID* id);
/** Encrypts to the subkeys of a MAK that have a usage as well. */
VYR_API int32_t VYRqelEncodeOptionsAddEncryptionMAKUsage(VYRqelEncodeOptionsRef options,
                                                         VYRqelMAKRef mak, unsigned int usage);
/** Encrypts to the subkeys of a MAK that have a named usage as well. */
VYR_API int32_t VYRqelEncodeOptionsAddEncryptionMAKCustomUsage_UTF8(VYRqelEncodeOptionsRef options,
                                                                    VYRqelMAKRef mak,
                                                                    const char* usage);
/** Encrypts to the subkeys of a MAK that have a named usage as well. */
VYR_API int32_t VYRqelEncodeOptionsAddEncryptionMAKCustomUsage_UTF16(VYRqelEncodeOptionsRef options,
                                                                     VYRqelMAKRef mak,
                                                                     const unsigned short* usage);
/** Whether the server decrypts session keys. */
VYR_API int32_t VYRqelDecodeOptionsSetDecryptOnServer(VYRqelDecodeOptionsRef options,
                                                      unsigned char onServer);
/** Whether input that is not encoded comes out as it stands. */
VYR_API int32_t VYRqelDecodeOptionsSetPassthroughIfUnrecognized(VYRqelDecodeOptionsRef options,
                                                                unsigned char pass);
/** How decoded e-mail tells what was found, one of VYRqelAnnotationType. */
VYR_API int32_t VYRqelDecodeOptionsSetAnnotationType(VYRqelDecodeOptionsRef options, int type);
/** What the decode reads, one of VYRqelDecodeInputFormat. */
VYR_API int32_t VYRqelDecodeOptionsSetDecodeInputFormat(VYRqelDecodeOptionsRef options, int format);
/** A copy of a detached signature to check the data against. */
VYR_API int32_t VYRqelDecodeOptionsSetDetachedSignatureData(VYRqelDecodeOptionsRef options,
                                                            const unsigned char* bytes,
                                                            unsigned long size);
/** Checks signatures with a MAK's key as well. */
VYR_API int32_t VYRqelDecodeOptionsAddSignatureVerificationMAK(VYRqelDecodeOptionsRef options,
                                                               VYRqelMAKRef mak);
/** Decrypts with a MEK, replacing any earlier one. */
VYR_API int32_t VYRqelDecodeOptionsSetDecryptionMEK(VYRqelDecodeOptionsRef options,
                                                    VYRqelMEKRef mek);
/** Decrypts with a MAK's key as well. */
VYR_API int32_t VYRqelDecodeOptionsAddDecryptionMAK(VYRqelDecodeOptionsRef options,
                                                    VYRqelMAKRef mak);
/** A new iterator over a result, freed with VYRFreeQELEncodeResultIterator. */
VYR_API int32_t VYRNewQELEncodeResultIterator(VYRqelEncodeResultRef result,
                                              VYRqelEncodeResultIteratorRef* iterator);
VYR_API int32_t VYRqelEncodeResultIteratorHasNext(VYRqelEncodeResultIteratorRef iterator,
                                                  unsigned char* hasNext);
VYR_API int32_t VYRqelEncodeResultIteratorHasPrevious(VYRqelEncodeResultIteratorRef iterator,
                                                      unsigned char* hasPrevious);
/** Lends the next entry. */
VYR_API int32_t VYRqelEncodeResultIteratorNext(VYRqelEncodeResultIteratorRef iterator,
                                               VYRqelEncodeEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelEncodeResultIteratorPrevious(VYRqelEncodeResultIteratorRef iterator,
                                                   VYRqelEncodeEntryRef* entry);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELEncodeResultIterator(VYRqelEncodeResultIteratorRef iterator);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELEncodeResult(VYRqelEncodeResultRef result);
/** A new iterator over a result, freed with VYRFreeQELDecodeResultIterator. */
VYR_API int32_t VYRNewQELDecodeResultIterator(VYRqelDecodeResultRef result,
                                              VYRqelDecodeResultIteratorRef* iterator);
VYR_API int32_t VYRqelDecodeResultIteratorHasNext(VYRqelDecodeResultIteratorRef iterator,
                                                  unsigned char* hasNext);
VYR_API int32_t VYRqelDecodeResultIteratorHasPrevious(VYRqelDecodeResultIteratorRef iterator,
                                                      unsigned char* hasPrevious);
/** Lends the next entry. */
VYR_API int32_t VYRqelDecodeResultIteratorNext(VYRqelDecodeResultIteratorRef iterator,
                                               VYRqelDecodeEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelDecodeResultIteratorPrevious(VYRqelDecodeResultIteratorRef iterator,
                                                   VYRqelDecodeEntryRef* entry);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELDecodeResultIterator(VYRqelDecodeResultIteratorRef iterator);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELDecodeResult(VYRqelDecodeResultRef result);
/** Lends the encoded bytes. */
VYR_API int32_t VYRqelEncodeEntryPeekData(VYRqelEncodeEntryRef entry, VYRqelDataRef* lent);
/** The crypto layer's code of the encode step. */
VYR_API int32_t VYRqelEncodeEntryGetStatus(VYRqelEncodeEntryRef entry, int32_t* value);
/** 1 when the entry was encrypted. */
VYR_API int32_t VYRqelEncodeEntryWasEncrypted(VYRqelEncodeEntryRef entry, unsigned char* value);
/** 1 when the entry was signed. */
VYR_API int32_t VYRqelEncodeEntryWasSigned(VYRqelEncodeEntryRef entry, unsigned char* value);
/** The output format of the entry. */
VYR_API int32_t VYRqelEncodeEntryGetEncodingFormat(VYRqelEncodeEntryRef entry, int32_t* value);
/** Lends the MAKs that the entry was encrypted to. */
VYR_API int32_t VYRqelEncodeEntryPeekRecipientMAKList(VYRqelEncodeEntryRef entry,
                                                      VYRqelMAKListRef* lent);
/** Lends the recipients of the entry. */
VYR_API int32_t VYRqelEncodeEntryPeekRecipientList(VYRqelEncodeEntryRef entry,
                                                   VYRqelStringListRef* lent);
/** Lends the MAK that signed; an entry without a signer gives kVYRError_BadParams. */
VYR_API int32_t VYRqelEncodeEntryPeekSignatureMAK(VYRqelEncodeEntryRef entry, VYRqelMAKRef* lent);
/** Lends the decoded bytes. */
VYR_API int32_t VYRqelDecodeEntryPeekData(VYRqelDecodeEntryRef entry, VYRqelDataRef* lent);
/** 1 when the entry was encrypted. */
VYR_API int32_t VYRqelDecodeEntryWasEncrypted(VYRqelDecodeEntryRef entry, unsigned char* value);
/** 1 when the entry was encrypted with a MEK. */
VYR_API int32_t VYRqelDecodeEntryWasSymmetricEncrypted(VYRqelDecodeEntryRef entry,
                                                       unsigned char* value);
/** 1 when the entry was signed. */
VYR_API int32_t VYRqelDecodeEntryWasSigned(VYRqelDecodeEntryRef entry, unsigned char* value);
/** Lends the key IDs that the entry was encrypted to. */
VYR_API int32_t VYRqelDecodeEntryPeekEncryptedKeyIDs(VYRqelDecodeEntryRef entry,
                                                     VYRqelKeyIDListRef* lent);
/** What became of the encryption, one of VYRqelDecryptionStatus. */
VYR_API int32_t VYRqelDecodeEntryGetDecryptionStatus(VYRqelDecodeEntryRef entry, int32_t* value);
/** The cipher the entry was encrypted with. */
VYR_API int32_t VYRqelDecodeEntryGetEncryptionCipherAlgorithm(VYRqelDecodeEntryRef entry,
                                                              int32_t* value);
/** The file name that the data suggests, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelDecodeEntryGetSuggestedOutputFilename_UTF8(VYRqelDecodeEntryRef entry,
                                                                 char** text);
VYR_API int32_t VYRqelDecodeEntryGetSuggestedOutputFilename_UTF16(VYRqelDecodeEntryRef entry,
                                                                  unsigned short** text);
/** The key ID of the key that decrypted. */
VYR_API int32_t VYRqelDecodeEntryGetDecryptionKeyID(VYRqelDecodeEntryRef entry, VYRKeyID* id);
/** The key ID of the subkey that decrypted; kVYRError_BadParams unless the entry was decrypted. */
VYR_API int32_t VYRqelDecodeEntryGetDecryptionSubkeyID(VYRqelDecodeEntryRef entry, VYRKeyID* id);
/** Lends the MAK that decrypted, NULL for none. */
VYR_API int32_t VYRqelDecodeEntryPeekDecryptionMAK(VYRqelDecodeEntryRef entry, VYRqelMAKRef* lent);
/** Lends the MEK that decrypted; kVYRError_BadParams unless a MEK did. */
VYR_API int32_t VYRqelDecodeEntryPeekDecryptionMEK(VYRqelDecodeEntryRef entry, VYRqelMEKRef* lent);
/** What the signature check found, one of VYRqelSignatureStatus; 0 on an unsigned entry, and
 * for an e-mail what its worst signature found, over the parts that it covers. */
VYR_API int32_t VYRqelDecodeEntryGetSignatureVerificationStatus(VYRqelDecodeEntryRef entry,
                                                                int32_t* value);
/** The hash algorithm of the signature. */
VYR_API int32_t VYRqelDecodeEntryGetSignatureHashAlgorithm(VYRqelDecodeEntryRef entry,
                                                           int32_t* value);
/** When the signature was made, in seconds since 1970 UTC, as the signature gives it. */
VYR_API int32_t VYRqelDecodeEntryGetSignatureCreationTime(VYRqelDecodeEntryRef entry,
                                                          int32_t* value);
/** The key ID of the signing key, zero when it was not found. */
VYR_API int32_t VYRqelDecodeEntryGetSignatureVerificationKeyID(VYRqelDecodeEntryRef entry,
                                                               VYRKeyID* id);
/** The key ID of the signing subkey. */
VYR_API int32_t VYRqelDecodeEntryGetSignatureVerificationSubkeyID(VYRqelDecodeEntryRef entry,
                                                                  VYRKeyID* id);
/** Lends the MAK that checked the signature, NULL for none. */
VYR_API int32_t VYRqelDecodeEntryPeekSignatureVerificationMAK(VYRqelDecodeEntryRef entry,
                                                              VYRqelMAKRef* lent);
/** Encodes bytes; the new result is freed with VYRFreeQELEncodeResult. A step that the crypto
 * layer refuses gives an entry with its code as status. Under kVYRqelEncodeOutputFormat_EmailAuto
 * a recipient for whom no key was found gets an entry that is not encrypted: check
 * VYRqelEncodeEntryWasEncrypted, and send each entry only to the recipients it lists. */
VYR_API int32_t VYRqelEncodeData(VYRqelConnectionRef connection, VYRqelEncodeOptionsRef options,
                                 const unsigned char* bytes, unsigned long size,
                                 VYRqelEncodeResultRef* result);
/** Decodes bytes; the new result is freed with VYRFreeQELDecodeResult. An e-mail gives one entry
 * for the whole message: its decryption is that of its worst encrypted section, and its signature
 * status, signer and key IDs those of its worst signature. Good may cover only part of the mail:
 * the notices written into it, and the mail engine's summary, tell which parts. The e-mail decode
 * runs no spoof detection: text in the mail that imitates the notices stays as it came. */
VYR_API int32_t VYRqelDecodeData(VYRqelConnectionRef connection, VYRqelDecodeOptionsRef options,
                                 const unsigned char* bytes, unsigned long size,
                                 VYRqelDecodeResultRef* result);
/** Puts the encoded form in place of an MSD's data, locally. */
VYR_API int32_t VYRqelEncodeMSD(VYRqelConnectionRef connection, VYRqelEncodeOptionsRef options,
                                VYRqelMSDRef msd);
/** Puts the decoded form in place of an MSD's data, locally. */
VYR_API int32_t VYRqelDecodeMSD(VYRqelConnectionRef connection, VYRqelDecodeOptionsRef options,
                                VYRqelMSDRef msd);

VYR_END_DECLS

#endif
