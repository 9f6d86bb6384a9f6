/*
 * Decrypting and verifying a parsed message in place, and listing the recipients of an encrypted
 * one.
 *
 * Every protected layer that the engine recognises (armored text, encrypted attachments,
 * multipart/encrypted and multipart/signed, S/MIME) is opened with the crypto layer's decoder and
 * replaced by its content; what protected each new piece is recorded in its annotations.
 */

#ifndef VYR_MAIL_DECRYPT_H
#define VYR_MAIL_DECRYPT_H

#include <vyr/export.h>
#include <vyr/mail/message.h>
#include <vyr/sdk/jobs.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** What a decrypt-and-verify call is told to do. The caller owns everything it points to. */
typedef struct VYRMailDecryptAndVerifyOptions {
    VYRKeyDB* keyDB;             /**< keys that decrypt and verify */
    VYROptionList* extraOptions; /**< placed first in every decode; NULL for none */
    uint8_t stripDecrypted;      /**< delete "X-VYR-Korvanthe-Decrypted" before the walk */
    uint8_t addDecrypted;        /**< add "X-VYR-Korvanthe-Decrypted: TRUE" to a changed message */
    uint8_t skipSpoof;           /**< run no spoof detection; set to 1 by a good integrity header */
    uint8_t allow8bit;           /**< journalled only */
    VYRKeyDBObj* micKey;         /**< key of the integrity header's signature; NULL for no check */
    VYREventHandler eventHandler; /**< called first for every event of every decode; optional */
    void* eventHandlerData;
    /** UTF-8 address that signatures must name. NULL: the address of the message's one "From"
        field, which must hold one mailbox and nothing after it, and whose display name and
        comments write no other address; without such a field no signature matches the sender. */
    const char* defaultSender;
    uint8_t noHomogenize; /**< leave the charsets of the text as they are */
} VYRMailDecryptAndVerifyOptions;

/** What a decrypt-and-verify call did; cleared at the start of every call. */
typedef struct VYRMailDecryptAndVerifyResult {
    uint8_t changed;          /**< something was decrypted or verified, or a part replaced */
    uint8_t wasEncrypted;     /**< a section was decrypted */
    uint8_t wasSigned;        /**< a signature was seen, good or not */
    int32_t error;            /**< the code the call returned */
    int32_t deferredError;    /**< the first error of a part that could not be opened; 0 for none */
    uint8_t securityDataSeen; /**< recipients, a signature or a decryption was reported */
    uint8_t spoofDetected;    /**< a forged notice was found */
} VYRMailDecryptAndVerifyResult;

/**
 * Decrypts and verifies the message in place. Parts that were replaced are freed: pointers into
 * the tree taken before the call are invalid after it. `decryptionKeys` (optional) receives the
 * set of keys that decrypted the message, or NULL, which the caller frees with VYRFreeKeySet.
 * A part that cannot be opened stays as it came; its error is kept in `deferredError` and returned
 * only when nothing at all was decrypted or verified. What one call opens is bounded: every
 * opened section counts against the decompression cap as it arrives, and the call opens a bounded
 * number of protected sections; the decode that passes a bound keeps nothing, none starts after
 * it, and its error is kVYRError_BufferTooSmall. kVYRError_BadParams for a NULL message, options
 * or result; kVYRError_MIMERecursionLimit for a tree nested too deeply.
 */
VYR_API int32_t VYRMailDecryptAndVerifyMessage(VYRContext* context, VYRMailMessage* message,
                                               VYRMailDecryptAndVerifyOptions* options,
                                               VYRKeySet** decryptionKeys,
                                               VYRMailDecryptAndVerifyResult* result);

/**
 * The key IDs that any encrypted section of the message is encrypted to, each once, without
 * decrypting anything or changing the message. *keyIDs is a new array (NULL when there is none)
 * freed with VYRMailFreeEncryptedRecipientKeyIDs; on failure neither output is written.
 */
VYR_API int32_t VYRMailGetEncryptedRecipientKeyIDs(VYRContext* context, VYRMailMessage* message,
                                                   VYRKeyID** keyIDs, uint32_t* count);

/** As VYRMailGetEncryptedRecipientKeyIDs, listing only the key IDs that every encrypted section
    names: the recipients who can read the whole message. */
VYR_API int32_t VYRMailGetFullyEncryptedRecipientKeyIDs(VYRContext* context,
                                                        VYRMailMessage* message, VYRKeyID** keyIDs,
                                                        uint32_t* count);

/** Frees a list of key IDs; NULL is ignored. */
VYR_API void VYRMailFreeEncryptedRecipientKeyIDs(VYRKeyID* keyIDs);

/**
 * Defangs imitations of the engine's notices in every inline text part of the message, embedded
 * messages included: each "*", white space, "VYR" becomes ">", the same white space, "Old", and
 * in a section where that happened the notice colours of paragraph and division styles become
 * grey. Such a part is then 8bit. *found is 1 when anything was defanged.
 */
VYR_API int32_t VYRMailSpoofDetectMessage(VYRContext* context, VYRMailMessage* message,
                                          unsigned char* found);

/** As VYRMailSpoofDetectMessage for one part: a text/plain, enriched, HTML or RTF leaf. */
VYR_API int32_t VYRMailSpoofDetectPart(VYRContext* context, VYRMailPart* part,
                                       unsigned char* found);

/**
 * *verified = 1 when the message carries an integrity header ("X-VYR-Korvanthe-MIC") whose
 * signature over the top part verifies with `key`; 0 without one, without a key, or when it does
 * not verify, which is no error. kVYRError_BadParams for a NULL context, message or flag.
 */
VYR_API int32_t VYRMailAlreadySpoofDetected(VYRContext* context, VYRMailMessage* message,
                                            VYRKeyDBObj* key, unsigned char* verified);

/** Signs the top part with `signingKey` (unlocked) into the integrity header, replacing one. */
VYR_API int32_t VYRMailAddSpoofDetectHeader(VYRContext* context, VYRMailMessage* message,
                                            VYRKeyDBObj* signingKey);

VYR_END_DECLS

#endif
