/*
 * Jobs: encoding and decoding OpenPGP and CMS, importing and exporting keys, and the events a job
 * reports to its handler.
 *
 * A job runs on the caller's thread from call to return, and calls its handler synchronously, in
 * input order, once per event. A decode reports:
 *
 *   kVYREventType_Initial, then each section, then kVYREventType_Final, which always comes, also
 *   after a failure or a handler that stopped the job.
 *
 *   passed-through text       BeginLex, Analyze (Text), Output, EndLex
 *   encrypted, opened         BeginLex, ArmorHeader.., Analyze (Encrypted), Recipients,
 *                             Passphrase.., Decryption, Output, Signature if signed, EndLex
 *   encrypted, not opened     BeginLex, ArmorHeader.., Analyze (Encrypted), Recipients,
 *                             Passphrase.., NotDecrypted, EndLex
 *   damaged armored message   BeginLex, ArmorHeader.., Analyze (Encrypted), NotDecrypted, EndLex
 *   clear-signed or signed    BeginLex, ArmorHeader.. (armored messages only), Analyze (Signed),
 *   data, opaque CMS          Output, Signature, EndLex
 *   detached signature        BeginLex, Analyze (DetachedSignature), DetachedSignature unless the
 *                             job has the signed data, Signature, EndLex
 *   bare session-key packets  Recipients, Passphrase, Decryption (no sections)
 *
 * Sections never nest: a signed message inside an encrypted one is one section. Passphrases that
 * the job already has are tried first; a Passphrase event then comes, also when no key matches,
 * and again only when the handler added a passphrase or session key that failed. Decryption comes
 * only after the integrity check. A signature whose key is missing is reported again when the
 * handler adds a key database. A bad signature is an event, not an error.
 *
 * A decode returns 0 when any protected section was opened or verified; otherwise
 * kVYRError_NoDecryptionKey, kVYRError_BadPassphrase or kVYRError_CorruptData. A section that
 * cannot be opened does not stop the job. Damaged data releases no plaintext. A secret that opens
 * the session key of damaged data, or of data without integrity protection, gives
 * kVYRError_CorruptData and asks no more. A handler that keeps adding secrets that fail is asked
 * at most 64 times for one section, and the first 16 passphrase packets of a section are tried.
 * Each key is tried with each passphrase once a decode, and each session key once a section; one
 * that passes the check of the data's prefix but not its integrity check makes the data damaged.
 * A decode does at most 256 units of key work (see VYROKeyWorkBudget), nested session-key
 * packets included, and fails past them with kVYRError_BufferTooSmall.
 *
 * With VYROInputFormat(kVYRFormat_CMS) a decode opens one CMS layer (DER or BER): enveloped data
 * reports its recipients, passphrase events without packet bytes, and decryption; signed data its
 * content and one signature event per signer. An unknown CMS signer delivers the content and gives
 * kVYRError_SMIMESignerUnknown. Enveloped data has no integrity check: altered cipher text may
 * decrypt to altered content, which only a signature inside it can reveal.
 *
 * Output goes to the buffer that the handler adds at the output event; without one, the outputs
 * of all sections go to the job's VYROAllocatedOutputBuffer, and only when the job succeeds.
 */

#ifndef VYR_SDK_JOBS_H
#define VYR_SDK_JOBS_H

#include <vyr/sdk/options.h>

VYR_BEGIN_DECLS

typedef struct VYRJob VYRJob;

/** Event types. */
enum {
    kVYREventType_Initial = 1,
    kVYREventType_Final = 2,
    kVYREventType_NotDecrypted = 3, /**< the section stays encrypted */
    kVYREventType_Passphrase = 6,
    kVYREventType_Analyze = 8,
    kVYREventType_Recipients = 9,
    kVYREventType_Output = 11,
    kVYREventType_Signature = 12,
    kVYREventType_BeginLex = 13,
    kVYREventType_EndLex = 14,
    kVYREventType_DetachedSignature = 16,
    kVYREventType_Decryption = 23,
    kVYREventType_SignatureHash = 25,
    kVYREventType_ArmorHeader = 26
};

/** Kinds of section, in analyze events. */
enum {
    kVYRSectionType_Encrypted = 0,
    kVYRSectionType_Signed = 1,
    kVYRSectionType_DetachedSignature = 2,
    kVYRSectionType_Text = 3
};

/** Analyze: the kind of the section. */
typedef struct VYRAnalyzeEventData {
    uint32_t sectionType;
} VYRAnalyzeEventData;

/**
 * Recipients: the key IDs the data is encrypted to, in packet order, and the number of
 * passphrase packets. `recipients` holds the matching keys of the job's databases; NULL when the
 * job has none.
 */
typedef struct VYRRecipientsEventData {
    VYRKeySet* recipients;
    uint32_t conventionalPassphraseCount;
    uint32_t keyIDCount;
    const VYRKeyID* keyIDs;
} VYRRecipientsEventData;

/** Passphrase: the session-key packets, as they stand, for whoever can open them. */
typedef struct VYRPassphraseEventData {
    const uint8_t* encryptedSessionKeys;
    size_t encryptedSessionKeysLength;
    uint32_t attempt; /**< 1 for the first event of a section */
} VYRPassphraseEventData;

/** Output: the file name the data carries (NULL for none); the handler may add an output. */
typedef struct VYROutputEventData {
    const char* fileName;
} VYROutputEventData;

/** Signature: the outcome of one signature. */
typedef struct VYRSignatureEventData {
    VYRKeyID signingKeyID;
    VYRKeyDBObj* signingKey; /**< NULL when no database of the job has it */
    unsigned char checked;   /**< the signature could be checked */
    unsigned char verified;  /**< it is good */
    unsigned char keyRevoked;
    unsigned char keyDisabled;
    unsigned char keyExpired;
    unsigned char keyMeetsValidityThreshold;
    uint32_t keyValidity; /**< kVYRValidity_ */
    VYRTime creationTime;
    uint32_t expirationPeriod; /**< seconds; 0 for none */
    VYRHashAlgorithm_ hashAlgorithm;
    const char* charset; /**< the armor's "Charset", or NULL */
} VYRSignatureEventData;

/** BeginLex: the offset of the section in the input. */
typedef struct VYRBeginLexEventData {
    size_t sectionOffset;
} VYRBeginLexEventData;

/**
 * Decryption: how the section was opened. `keyIDs` lists only the key that opened it (none for a
 * passphrase or a given session key); `sessionKey` is the cipher octet and the key.
 */
typedef struct VYRDecryptionEventData {
    VYRCipherAlgorithm_ cipherAlgorithm;
    VYRKeyDBObj* key; /**< the key or subkey that opened it, or NULL */
    uint32_t keyIDCount;
    const VYRKeyID* keyIDs;
    const uint8_t* sessionKey;
    size_t sessionKeyLength;
    const char* charset; /**< the armor's "Charset", or NULL */
} VYRDecryptionEventData;

/** SignatureHash: the hash of a signature that an encode makes. */
typedef struct VYRSignatureHashEventData {
    VYRHashAlgorithm_ hashAlgorithm;
} VYRSignatureHashEventData;

/** ArmorHeader: one header line of an armored block. */
typedef struct VYRArmorHeaderEventData {
    const char* name;
    const char* value;
} VYRArmorHeaderEventData;

/** One event; `data` is the member of its type. Valid only during the handler's call. */
struct VYREvent {
    uint32_t type;
    VYRJob* job;
    union {
        VYRAnalyzeEventData analyze;
        VYRRecipientsEventData recipients;
        VYRPassphraseEventData passphrase;
        VYROutputEventData output;
        VYRSignatureEventData signature;
        VYRBeginLexEventData beginLex;
        VYRDecryptionEventData decryption;
        VYRSignatureHashEventData signatureHash;
        VYRArmorHeaderEventData armorHeader;
    } data;
};

/**
 * Encrypts and/or signs the input into OpenPGP or CMS. Defaults: AES-256 with integrity
 * protection, SHA-256, binary output. Fails, writing no output, for an empty recipient set, an
 * unusable recipient, a locked or public-only signer and an empty conventional passphrase.
 */
VYR_API int32_t VYREncode(VYRContext* context, VYROptionList* first, ...);

/** Decrypts and verifies the input; see the top of this file for its events and results. */
VYR_API int32_t VYRDecode(VYRContext* context, VYROptionList* first, ...);

/** Adds options to the running job from inside its event handler. */
VYR_API int32_t VYRAddJobOptions(VYRJob* job, VYROptionList* first, ...);

/**
 * Reads keys and certificates (VYROInputBuffer, VYROInputFormat kVYRFormat_OpenPGP or
 * kVYRFormat_PEMCertificate) into a new database. Key text is a run of armored blocks: OpenPGP
 * keys, PEM certificates, certificate requests (their public key) and, for a certificate-only
 * key, its PEM private key.
 */
VYR_API int32_t VYRImport(VYRContext* context, VYRKeyDB** db, VYROptionList* first, ...);

/**
 * Writes keys (kVYRFormat_Keys: OpenPGP keys, their certificates and, when asked, their secrets)
 * or one certificate (kVYRFormat_Certificates) to the output.
 */
VYR_API int32_t VYRExport(VYRContext* context, VYROptionList* first, ...);

/** Caps the decompressed output of every later job; 1 GiB until set, and 0 restores 1 GiB. */
VYR_API int32_t VYRSetDecompressionMaxSize(size_t size);

/**
 * Whether all of the data is encrypted: an OpenPGP message of session-key packets and markers and
 * one encrypted-data packet, binary or as one armored block with nothing but white space around
 * it, or CMS enveloped or authenticated-enveloped data (DER or BER) that fills the data. Every
 * field outside the encryption must hold what it can only hold: a marker its three bytes, the
 * other packets a known version and no length that runs to the end of the data; the armor no
 * header lines but "Charset" with a charset's name and "Content: VYR-EML", and no checksum line
 * but its true one, last; the CMS data no originator information and no attributes beside the
 * encryption. Signed, compressed or literal data, or bytes beside the encrypted ones, give 0; so
 * does empty data. Nothing is decrypted. Fails with kVYRError_BadParams for a NULL `encrypted`,
 * or NULL data with a length.
 */
VYR_API int32_t VYRIsDataEncrypted(const void* data, size_t length, unsigned char* encrypted);

VYR_END_DECLS

#endif
