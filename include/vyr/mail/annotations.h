/*
 * Annotations: what protected each section of a message (encryption, signature and their keys).
 *
 * A record is made by VYRMailNewAnnotation and freed by VYRMailFreeAnnotation. Lists hold their
 * own clones of the records that are added to them, so a caller's record is never shared.
 */

#ifndef VYR_MAIL_ANNOTATIONS_H
#define VYR_MAIL_ANNOTATIONS_H

#include <vyr/export.h>
#include <vyr/sdk/context.h>
#include <vyr/sdk/jobs.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The mail security format of a layer or a layout: a letter held in a 32-bit word. */
typedef uint32_t VYRMailSecurityFormat;
enum {
    kVYRMailSecurityFormat_Partitioned = 'L', /**< armored bodies, attachments one by one */
    kVYRMailSecurityFormat_MIME = 'M',        /**< multipart/encrypted or multipart/signed */
    kVYRMailSecurityFormat_SMIME = 'S',
    kVYRMailSecurityFormat_EML = 'E', /**< the whole message as an armored attachment */
    kVYRMailSecurityFormat_None = 'c' /**< no protection */
};

typedef struct VYRMailAnnotation VYRMailAnnotation;

/** An ordered list of annotations, as each leaf section, multipart and embedded message holds. */
typedef struct VYRMailAnnoList VYRMailAnnoList;

/** A new record with every field zero, or NULL when memory runs out. */
VYR_API VYRMailAnnotation* VYRMailNewAnnotation(void);

/** Frees a record and its texts; NULL is ignored. */
VYR_API void VYRMailFreeAnnotation(VYRMailAnnotation* annotation);

/** Frees *annotation and sets it to NULL; a NULL pointer to the pointer is ignored. */
VYR_API void VYRMailFreeAndNullifyAnnotation(VYRMailAnnotation** annotation);

/** A new record equal in every field, or NULL for NULL or when memory runs out. */
VYR_API VYRMailAnnotation* VYRMailCloneAnnotation(const VYRMailAnnotation* annotation);

/** Copies the encryption half (encrypted, key ID, cipher) into `target`; 0. */
VYR_API int32_t VYRMailCloneAnnotationEncryptionData(const VYRMailAnnotation* source,
                                                     VYRMailAnnotation* target);

/**
 * Copies the format and the signature half into `target`, duplicating its texts. Gives
 * kVYRError_OutOfMemory when a text cannot be duplicated; the texts copied so far stay.
 */
VYR_API int32_t VYRMailCloneAnnotationSignatureData(const VYRMailAnnotation* source,
                                                    VYRMailAnnotation* target);

/** Clears the encryption half; the format stays. NULL is ignored. */
VYR_API void VYRMailClearAnnotationEncryptionData(VYRMailAnnotation* annotation);

/** Frees the signer's texts, zeroes the key-ID texts and the signing key ID, clears "signed". */
VYR_API void VYRMailClearAnnotationSignatureData(VYRMailAnnotation* annotation);

/** Clears both halves and zero-fills the record. NULL is ignored. */
VYR_API void VYRMailClearAnnotation(VYRMailAnnotation* annotation);

/**
 * Folds an inner layer's result into an outer one: the encryption of an encrypted source replaces
 * that of an unencrypted target, and the signature of a signed source replaces the target's. Two
 * signed records are not merged. Returns 1 when merged, 0 otherwise (NULL, or a failed copy).
 */
VYR_API unsigned char VYRMailMergeAnnotation(VYRMailAnnotation* target,
                                             const VYRMailAnnotation* source);

/**
 * Whether two records describe the same signature: both unsigned, or signed with creation times
 * at most `tolerance` seconds apart (0xFFFFFFFF ignores the times) and the same key, results and
 * signer texts.
 */
VYR_API unsigned char VYRMailCompareAnnotationSigs(const VYRMailAnnotation* a,
                                                   const VYRMailAnnotation* b, uint32_t tolerance);

/** As VYRMailCompareAnnotationSigs, and also the same encryption flag and format. */
VYR_API unsigned char VYRMailCompareAnnotations(const VYRMailAnnotation* a,
                                                const VYRMailAnnotation* b, uint32_t tolerance);

/**
 * Makes the record a signature by a key that is not known: every signature field is cleared,
 * "signed" set, the signer "Unknown Key" and the issuer "Unknown". kVYRError_BadParams for NULL,
 * kVYRError_OutOfMemory.
 */
VYR_API int32_t VYRMailSetAnnotationToUnknownKey(VYRMailAnnotation* annotation);

/**
 * Fills the signature half from a signature event: the key's results and texts, and whether the
 * key carries `senderEmail` (optional). Every earlier signature field is cleared first.
 * kVYRError_BadParams for NULL, another event or a record whose format is not set.
 */
VYR_API int32_t VYRMailSetAnnotationFromSignatureEvent(VYRContext* context, const VYREvent* event,
                                                       const char* senderEmail,
                                                       VYRMailAnnotation* annotation);
/** Fills the encryption half from a decryption event; kVYRError_BadParams as above. */
VYR_API int32_t VYRMailSetAnnotationFromDecryptEvent(VYRContext* context, const VYREvent* event,
                                                     VYRMailAnnotation* annotation);

/* Fields of a record; each gives 0 or NULL for a NULL record. Texts belong to the record. */
VYR_API unsigned char VYRMailIsAnnotationEncrypted(const VYRMailAnnotation* annotation);
VYR_API void VYRMailClearAnnotationEncrypted(VYRMailAnnotation* annotation);
VYR_API uint32_t VYRMailGetAnnotationEncodingFormat(const VYRMailAnnotation* annotation);
VYR_API void VYRMailSetAnnotationEncodingFormat(VYRMailAnnotation* annotation, uint32_t format);
VYR_API uint32_t VYRMailGetAnnotationCipherAlgorithm(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationSigned(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationMismatchedKey(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationKnownKey(const VYRMailAnnotation* annotation);
VYR_API const char* VYRMailPeekAnnotationSigUserIDNameUTF8(const VYRMailAnnotation* annotation);
VYR_API const char* VYRMailPeekAnnotationIssuerUTF8(const VYRMailAnnotation* annotation);
VYR_API const char* VYRMailPeekAnnotationSigEmail(const VYRMailAnnotation* annotation);
VYR_API const char* VYRMailPeekAnnotationKeyIDString(const VYRMailAnnotation* annotation);
VYR_API const char* VYRMailPeekAnnotationQualifiedKeyIDString(const VYRMailAnnotation* annotation);
VYR_API const char* VYRMailPeekAnnotationFullKeyIDString(const VYRMailAnnotation* annotation);
VYR_API int32_t VYRMailGetAnnotationVersion(const VYRMailAnnotation* annotation);
VYR_API int32_t VYRMailGetAnnotationAlgorithm(const VYRMailAnnotation* annotation);
VYR_API int32_t VYRMailGetAnnotationHashAlgorithm(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationChecked(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationVerified(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationKeyRevoked(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationKeyDisabled(const VYRMailAnnotation* annotation);
VYR_API unsigned char VYRMailIsAnnotationKeyExpired(const VYRMailAnnotation* annotation);
VYR_API unsigned char
VYRMailIsAnnotationKeyMeetsValidityThreshold(const VYRMailAnnotation* annotation);
VYR_API uint32_t VYRMailGetAnnotationKeyValidity(const VYRMailAnnotation* annotation);
VYR_API uint32_t VYRMailGetAnnotationCreationTime(const VYRMailAnnotation* annotation);
VYR_API uint32_t VYRMailGetAnnotationExpirationPeriod(const VYRMailAnnotation* annotation);
/** The key ID that made the signature, and the first key the text was encrypted to; all zero
    when unknown or for NULL. */
VYR_API VYRKeyID VYRMailGetAnnotationSigningKeyID(const VYRMailAnnotation* annotation);
VYR_API VYRKeyID VYRMailGetAnnotationEncryptionKeyID(const VYRMailAnnotation* annotation);
VYR_API void VYRMailSetAnnotationSigSkipped(VYRMailAnnotation* annotation, unsigned char flag);
VYR_API unsigned char VYRMailIsAnnotationSigSkipped(const VYRMailAnnotation* annotation);

/** A new empty list, or NULL when memory runs out. */
VYR_API VYRMailAnnoList* VYRMailNewAnnoList(void);

/** Frees *list with its references, when set, and sets *list to NULL. */
VYR_API void VYRMailFreeAndNullifyAnnoList(VYRMailAnnoList** list);

/** The number of annotations; 0 for NULL. */
VYR_API uint32_t VYRMailGetAnnoListCount(const VYRMailAnnoList* list);

/** Annotation `index`, which the list keeps; NULL for NULL or an index at or past the count. */
VYR_API VYRMailAnnotation* VYRMailPeekAnnoListAnnotation(const VYRMailAnnoList* list,
                                                         uint32_t index);

/** Appends a clone of the annotation (NULL adds nothing). kVYRError_BadParams for a NULL list. */
VYR_API int32_t VYRMailAddAnnotationToList(const VYRMailAnnotation* annotation,
                                           VYRMailAnnoList* list);

/**
 * *out = a new list of clones with the same exclusion flag, which the caller frees with
 * VYRMailFreeAndNullifyAnnoList; NULL for a NULL list. kVYRError_BadParams for a NULL out,
 * kVYRError_OutOfMemory (then *out is NULL).
 */
VYR_API int32_t VYRMailCloneAnnoList(const VYRMailAnnoList* list, VYRMailAnnoList** out);

VYR_END_DECLS

#endif
