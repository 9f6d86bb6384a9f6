/*
 * Protecting mail: encrypting and signing a parsed message in one of its security formats, and
 * the read-only tests that tell whether, and how, a message or part is protected already.
 *
 * Every function returns 0 or a kVYRError_ code unless it says otherwise; boolean outputs are
 * bytes. The tests only read the model, apart from filling the body caches of the parts they read.
 */

#ifndef VYR_MAIL_ENCRYPT_H
#define VYR_MAIL_ENCRYPT_H

#include <vyr/export.h>
#include <vyr/mail/annotations.h>
#include <vyr/mail/message.h>
#include <vyr/sdk/jobs.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** What the viewer format adds; every pointer belongs to the caller. */
typedef struct VYRMailViewerOptions {
    /** A part copied in front of the protected attachment, or NULL. */
    VYRMailPart* coverPart;
    /** Values of the armor header lines of kinds 5 to 8 (Sender, Subject, Date, Message-ID). */
    const char* armorHeader5;
    const char* armorHeader6;
    const char* armorHeader7;
    const char* armorHeader8;
} VYRMailViewerOptions;

/** What VYRMailEncryptAndSignMessage does; it keeps or frees nothing of what these point to. */
typedef struct VYRMailEncryptAndSignOptions {
    VYRMailSecurityFormat format;
    /** Keys to encrypt to; NULL (or an empty set) for none. */
    VYRKeySet* recipients;
    /** A passphrase to encrypt with instead of the recipients; the viewer format only. */
    const char* passphrase;
    /** The key to sign with, or NULL. */
    VYRKeyDBObj* signingKey;
    /** The certificate an S/MIME signature names; without a signing key nothing is signed. */
    VYRKeyDBObj* smimeSigner;
    /** Removes the message's "X-VYR-Korvanthe-Decrypted" headers first. */
    unsigned char deleteDecryptedHeader;
    /** Leaves a message alone that carries the protection asked for already. */
    unsigned char skipIfSecured;
    unsigned char allow8bit;
    /** Options placed first in every encode call, or NULL. */
    VYROptionList* encodeOptions;
    /** Options of the signing key, such as its passphrase, or NULL. */
    VYROptionList* signingKeyOptions;
    VYRMailViewerOptions viewerOptions;
} VYRMailEncryptAndSignOptions;

typedef struct VYRMailEncryptAndSignResult {
    unsigned char changed; /**< the message was laid out anew */
    unsigned char encrypted;
    unsigned char signed_;
    int32_t error; /**< what the call returned */
} VYRMailEncryptAndSignResult;

/**
 * Encrypts and/or signs a message in place, in the layout of `options->format`: encrypted when
 * recipients (or, for the viewer format, a passphrase) are given, signed when a signing key is.
 * With neither only the clean-up runs: doomed parts and the button headers go, and a message
 * without a top part gets an empty text/plain one. kVYRError_BadParams for a NULL argument, and
 * for an unknown format or a message without a top part when there is work to do. A message that
 * cannot be protected as asked makes the call fail; it may then be left half changed, and the
 * caller discards it.
 */
VYR_API int32_t VYRMailEncryptAndSignMessage(VYRContext* context, VYRMailMessage* message,
                                             const VYRMailEncryptAndSignOptions* options,
                                             VYRMailEncryptAndSignResult* result);

/**
 * Protects a part and everything below it part by part: text bodies armored in place (clear-signed
 * when only signing), HTML bodies and attachments replaced by encrypted attachments with neutral
 * names, or given detached signatures beside them. The three counters, 0 at the start of each
 * message, number the names made. *changed is 1 when anything was protected; *part follows the
 * part when it was replaced. A multipart without parts that holds text fails with
 * kVYRError_MIMEStructure.
 */
VYR_API int32_t VYRMailEncryptAndSignPartPartitioned(
    VYRContext* context, VYRKeySet* recipients, VYRKeyDBObj* signingKey,
    VYROptionList* encodeOptions, VYROptionList* signingKeyOptions, uint32_t* namedAttachments,
    uint32_t* unnamedParts, uint32_t* htmlBodies, unsigned char* changed, VYRMailPart** part);

/** The neutral name of a protected HTML body or its signature, which the caller frees; NULL when
    out of memory. Kind 0 "VYRexch.htm", 1 "VYRexch.htm.vyr", 2 "VYRexch.htm.sig", any other
    "Attachment.bin"; a number above 1 is added as "-2". */
VYR_API char* VYRMailMakePartitionedAttachmentName(int32_t kind, uint32_t number);

/**
 * Lays a part out as OpenPGP/MIME: multipart/encrypted with recipients (signed inside with a
 * signing key too), else multipart/signed with a detached armored signature. On success *part is
 * the new multipart, which stands where the old part stood; the old part is freed (encrypted) or
 * the new multipart's first child (signed).
 */
VYR_API int32_t VYRMailEncryptAndSignPartVYRMIME(VYRContext* context, VYRKeySet* recipients,
                                                 VYRKeyDBObj* signingKey,
                                                 VYROptionList* encodeOptions,
                                                 VYROptionList* signingKeyOptions,
                                                 VYRMailPart** part);

/**
 * Lays a part out as S/MIME: signed into a multipart/signed with "SMIME.p7s" when a signing key
 * is given, then, with recipients, enveloped into "Message.p7m". With neither nothing changes.
 * On success *part is the new outermost part, standing where the old one stood.
 */
VYR_API int32_t VYRMailEncryptAndSignPartSMIME(VYRContext* context, VYRKeySet* recipients,
                                               VYRKeyDBObj* signingKey, VYRKeyDBObj* smimeSigner,
                                               VYROptionList* encodeOptions,
                                               VYROptionList* signingKeyOptions,
                                               VYRMailPart** part);

/**
 * Encodes the whole message of a top part as "Message.eml" into one armored OpenPGP message
 * marked "Content: VYR-EML", carried by the attachment "Message.vyr", after a copy of the cover
 * part when one is given. A passphrase wins over the recipients; with neither it is signed only.
 * The Bcc header stays on the outer message and out of the protected copy. kVYRError_BadParams
 * for a part that is not its message's top part.
 */
VYR_API int32_t VYRMailEncryptAndSignPartViewer(VYRContext* context, VYRKeySet* recipients,
                                                const char* passphrase, VYRKeyDBObj* signingKey,
                                                VYROptionList* encodeOptions,
                                                VYROptionList* signingKeyOptions,
                                                VYRMailViewerOptions* viewerOptions,
                                                VYRMailPart** part);

/* --- Security tests ----------------------------------------------------------------------- */

/** The micalg names of a hash algorithm (VYRHashAlgorithm_); unknown ones give SHA-1's. */
VYR_API const char* VYRMailConvertHashToSMIMEMicalg(int32_t hash);
VYR_API const char* VYRMailConvertHashToVYRMIMEMicalg(int32_t hash);

/**
 * Whether a part is protected: encrypted, or signed too when `signedCounts` is set. With
 * `anyChild`, one protected part anywhere below counts, and an armored block may sit among other
 * text. A NULL part is not protected.
 */
VYR_API int32_t VYRMailIsPartSecured(VYRMailPart* part, unsigned char signedCounts,
                                     unsigned char anyChild, unsigned char* secured);
VYR_API int32_t VYRMailIsMessageSecured(VYRMailMessage* message, unsigned char signedCounts,
                                        unsigned char* secured);
/** Whether the part is protected in that format; for kVYRMailSecurityFormat_None, in none. */
VYR_API int32_t VYRMailIsPartSecuredWith(VYRMailPart* part, VYRMailSecurityFormat format,
                                         unsigned char* secured);
/** The first of 'E', 'S', 'M' and 'L' that the part is protected with, else 'c'. */
VYR_API int32_t VYRMailGetPartSecurityFormat(VYRMailPart* part, VYRMailSecurityFormat* format);
/** Whether the part is signed; a binary leaf is asked of the crypto layer. `flag` is unused. */
VYR_API int32_t VYRMailIsPartSigned(VYRContext* context, VYRMailPart* part, unsigned char flag,
                                    unsigned char* signed_);
VYR_API int32_t VYRMailIsMessageSigned(VYRContext* context, VYRMailMessage* message,
                                       unsigned char flag, unsigned char* signed_);
/** Whether the top part is S/MIME enveloped or S/MIME signed (with `signedCounts`). */
VYR_API int32_t VYRMailIsMessageSecuredSMIME(VYRMailMessage* message, unsigned char signedCounts,
                                             unsigned char* secured);
/** Shape tests of a multipart: OpenPGP/MIME or S/MIME protection, or S/MIME signing only. */
VYR_API int32_t VYRMailMultipartIsSMIMEOrVYRMIMESecured(VYRMailPart* part,
                                                        unsigned char signedCounts,
                                                        unsigned char* secured);
VYR_API int32_t VYRMailMultipartIsSMIMESecured(VYRMailPart* part, unsigned char signedCounts,
                                               unsigned char* secured);
/** The attachment named as the part's file name with ".sig", or NULL; it belongs to the tree. */
VYR_API int32_t VYRMailFindDetachedSignatureForPart(VYRMailPart* part, VYRMailPart** signaturePart);
/** Whether a viewer-format attachment lies among the leaves under the part. When the walk fails
 *  (a tree deeper than 100 levels), `secured` still tells whether one was found before. */
VYR_API int32_t VYRMailIsPartViewerSecured(VYRMailPart* part, unsigned char flag,
                                           unsigned char* secured);
/** Whether the text is an armored message whose armor headers hold "Content: VYR-EML". */
VYR_API int32_t VYRMailIsBufferVYREML(const char* data, uint32_t length, unsigned char* isViewer);

VYR_END_DECLS

#endif
