/*
 * Options: what the calls that take "VYROptionList* first, ..." are told to do.
 *
 * Each VYRO... function makes one option. An option made this way is consumed by the call it is
 * handed to, also when that call fails; a list from VYRNewOptionList, VYRBuildOptionList or
 * VYRCopyOptionList is only borrowed by the calls it is handed to and lives until
 * VYRFreeOptionList. Either kind may stand anywhere in any order, and lists nest. Every sequence of
 * options ends with VYROLastOption; VYRONullOption is a placeholder that means nothing. A NULL
 * stands for an option that could not be made and fails the call with kVYRError_OutOfMemory.
 * Passphrases and session keys are copied, binary-safe, and wiped when freed; buffers given as
 * input are borrowed. "No limit" for a size is (size_t)-1 or 0xFFFFFFFF.
 */

#ifndef VYR_SDK_OPTIONS_H
#define VYR_SDK_OPTIONS_H

#include <vyr/sdk/keys.h>

VYR_BEGIN_DECLS

typedef struct VYREvent VYREvent;
typedef struct VYRX509Template VYRX509Template;

/** Cipher algorithms, numbered as OpenPGP numbers them. */
typedef int32_t VYRCipherAlgorithm_;
enum {
    kVYRCipherAlgorithm_TripleDES = 2,
    kVYRCipherAlgorithm_CAST5 = 3,
    kVYRCipherAlgorithm_AES128 = 7,
    kVYRCipherAlgorithm_AES192 = 8,
    kVYRCipherAlgorithm_AES256 = 9,
    kVYRCipherAlgorithm_IDEA = 1,
    kVYRCipherAlgorithm_Blowfish = 4,
    kVYRCipherAlgorithm_Twofish = 10,
    kVYRCipherAlgorithm_Camellia128 = 11,
    kVYRCipherAlgorithm_Camellia192 = 12,
    kVYRCipherAlgorithm_Camellia256 = 13
};

/** Hash algorithms, numbered as OpenPGP numbers them. */
typedef int32_t VYRHashAlgorithm_;
enum {
    kVYRHashAlgorithm_MD5 = 1,
    kVYRHashAlgorithm_SHA1 = 2,
    kVYRHashAlgorithm_RIPEMD160 = 3,
    kVYRHashAlgorithm_SHA256 = 8,
    kVYRHashAlgorithm_SHA384 = 9,
    kVYRHashAlgorithm_SHA512 = 10,
    kVYRHashAlgorithm_SHA224 = 11
};

/** Compression algorithms, numbered as OpenPGP numbers them. */
enum { kVYRCompression_None = 0, kVYRCompression_ZIP = 1, kVYRCompression_ZLIB = 2 };

/** Formats of input and output. */
enum {
    kVYRFormat_OpenPGP = 1,            /**< OpenPGP data; on import, key text */
    kVYRFormat_Keys = 255,             /**< export: keys with their certificates */
    kVYRFormat_Certificates = 10000,   /**< export: X.509 certificates, PEM or DER */
    kVYRFormat_PEMCertificate = 10006, /**< import: PEM certificate text */
    kVYRFormat_CMS = 12000,            /**< decode: enveloped, signed or detached CMS */
    kVYRFormat_CMSSigned = 12001,      /**< encode: detached CMS SignedData */
    kVYRFormat_CMSEnveloped = 12002    /**< encode: CMS EnvelopedData, AES-256-CBC */
};

/** Line ends of text output. */
enum { kVYRLineEnd_LF = 1, kVYRLineEnd_CR = 2, kVYRLineEnd_CRLF = 3 };

/** Kinds of armor header line for VYROArmorHeaderString. */
enum {
    kVYRArmorHeader_Version = 1,
    kVYRArmorHeader_Comment = 2,
    kVYRArmorHeader_Charset = 3,
    kVYRArmorHeader_Content = 4,  /**< "Content" */
    kVYRArmorHeader_Sender = 5,   /**< "Sender" */
    kVYRArmorHeader_Subject = 6,  /**< "Subject" */
    kVYRArmorHeader_Date = 7,     /**< "Date" */
    kVYRArmorHeader_MessageID = 8 /**< "Message-ID" */
};

/**
 * The handler of a job's events. A non-zero result stops the job and becomes its result, except
 * kVYRError_SkipSection, which skips the current section.
 */
typedef int32_t (*VYREventHandler)(VYRContext* context, VYREvent* event, void* userValue);

/* Lists --------------------------------------------------------------------------------------- */

/** Makes an empty reusable list, freed with VYRFreeOptionList. */
VYR_API int32_t VYRNewOptionList(VYRContext* context, VYROptionList** list);

/** Makes a reusable list of the options given. */
VYR_API int32_t VYRBuildOptionList(VYRContext* context, VYROptionList** list, VYROptionList* first,
                                   ...);

/** Appends options to a reusable list. */
VYR_API int32_t VYRAppendOptionList(VYROptionList* list, VYROptionList* first, ...);

/** Makes a reusable list with copies of every option of another. */
VYR_API int32_t VYRCopyOptionList(VYROptionList* list, VYROptionList** copy);

/** Frees a reusable list, wiping its secrets; NULL is ignored. */
VYR_API int32_t VYRFreeOptionList(VYROptionList* list);

/** Ends every sequence of options. */
VYR_API VYROptionList* VYROLastOption(VYRContext* context);

/** A placeholder that means nothing. */
VYR_API VYROptionList* VYRONullOption(VYRContext* context);

/* Input and output ---------------------------------------------------------------------------- */

/** The job's input, borrowed until the job ends. */
VYR_API VYROptionList* VYROInputBuffer(VYRContext* context, const void* data, size_t size);

/**
 * Output into a block that the job allocates and the caller frees with VYRFreeData; an empty
 * output is a block too. More than `maxSize` bytes fail with kVYRError_BufferTooSmall. Inside an
 * event handler it takes the output of the current section.
 */
VYR_API VYROptionList* VYROAllocatedOutputBuffer(VYRContext* context, void** buffer, size_t maxSize,
                                                 size_t* size);

/** The input's kVYRFormat_ (import: key text or PEM certificate; decode: CMS). */
VYR_API VYROptionList* VYROInputFormat(VYRContext* context, uint32_t format);

/** The output's kVYRFormat_ (export, and CMS encoding). */
VYR_API VYROptionList* VYROOutputFormat(VYRContext* context, uint32_t format);

/** Armored output (1) or binary (0); binary is the default, except for clear-signed text. */
VYR_API VYROptionList* VYROArmorOutput(VYRContext* context, unsigned char armor);

/** The kVYRLineEnd_ of text output: line ends of decoded text and of armor. */
VYR_API VYROptionList* VYROOutputLineEndType(VYRContext* context, uint32_t type);

/** The input is text: decode searches it for armor, encode marks it as text. */
VYR_API VYROptionList* VYRODataIsASCII(VYRContext* context, unsigned char isText);

/** The charset of the text, for its armor "Charset" header; reported back on decode. */
VYR_API VYROptionList* VYROCharsetString(VYRContext* context, const char* charset);

/** The file name written into the literal data of an encoded message. */
VYR_API VYROptionList* VYROFileNameString(VYRContext* context, const char* name);

/** One armor header line of a kVYRArmorHeader_; a value with CR or LF fails the job. */
VYR_API VYROptionList* VYROArmorHeaderString(VYRContext* context, uint32_t kind, const char* value);

/** The handler of the job's events and the value handed to it. */
VYR_API VYROptionList* VYROEventHandler(VYRContext* context, VYREventHandler handler,
                                        void* userValue);

/* Keys and secrets --------------------------------------------------------------------------- */

/** The keys a decode may use: secret keys to decrypt, public keys to verify. */
VYR_API VYROptionList* VYROKeyDBRef(VYRContext* context, VYRKeyDB* db);

/**
 * Keys that a decode may check OpenPGP signatures with before its handler adds them. A signer
 * found only here is still reported as missing, and when the handler then adds the same database
 * with VYROKeyDBRef, the signature is reported again with its key, as without this option; but
 * the first check found the key too, so RNP writes nothing to standard error about a missing one.
 * These keys are never reported and open no session key.
 */
VYR_API VYROptionList* VYROSignerKeyDBRef(VYRContext* context, VYRKeyDB* db);

/** A passphrase, a NUL-terminated text. */
VYR_API VYROptionList* VYROPassphrase(VYRContext* context, const char* passphrase);

/** A passphrase of any bytes, NULs included. */
VYR_API VYROptionList* VYROPassphraseBuffer(VYRContext* context, const void* bytes, size_t size);

/** A session key: the cipher octet (VYRCipherAlgorithm_), then the key. */
VYR_API VYROptionList* VYROSessionKey(VYRContext* context, const void* bytes, size_t size);

/* Encoding ----------------------------------------------------------------------------------- */

/** Encrypts to every object of a set: a key means its encryption subkey, a subkey means itself. */
VYR_API VYROptionList* VYROEncryptToKeySet(VYRContext* context, VYRKeySet* set);

/** Encrypts to one key or subkey, as VYROEncryptToKeySet. */
VYR_API VYROptionList* VYROEncryptToKeyDBObj(VYRContext* context, VYRKeyDBObj* object);

/** The usage a key's encryption subkey is chosen for (kVYRKeyUsage_ flags; higher bits ignored). */
VYR_API VYROptionList* VYROKeyFlags(VYRContext* context, uint32_t usage);

/**
 * Signs with a key or subkey (a key means its signing key). The options that follow, up to their
 * own VYROLastOption, hold its passphrase and, for CMS, VYROSMIMESigner.
 */
VYR_API VYROptionList* VYROSignWithKey(VYRContext* context, VYRKeyDBObj* key, VYROptionList* first,
                                       ...);

/** The certificate to sign CMS with; without it, the signing key's first certificate. */
VYR_API VYROptionList* VYROSMIMESigner(VYRContext* context, VYRKeyDBObj* certificate);

/**
 * Encrypts with a passphrase, given in the options that follow up to their own VYROLastOption
 * (VYROPassphrase or VYROPassphraseBuffer; an empty passphrase fails the job).
 */
VYR_API VYROptionList* VYROConventionalEncrypt(VYRContext* context, VYROptionList* first, ...);

/** Clear-signs text (1); wins over VYROArmorOutput(0). */
VYR_API VYROptionList* VYROClearSign(VYRContext* context, unsigned char clearSign);

/**
 * A detached signature. On encode it asks for one (the sub-options are only VYROLastOption); on
 * decode the sub-options hold the VYROInputBuffer of the signed data, and the input must then be
 * signature packets only.
 */
VYR_API VYROptionList* VYRODetachedSig(VYRContext* context, VYROptionList* first, ...);

/** The cipher to encrypt with; AES-256 by default. */
VYR_API VYROptionList* VYROCipherAlgorithm(VYRContext* context, VYRCipherAlgorithm_ cipher);

/** The hash to sign with; SHA-256 by default. */
VYR_API VYROptionList* VYROHashAlgorithm(VYRContext* context, VYRHashAlgorithm_ hash);

/** Compresses the data before encrypting it (kVYRCompression_); none by default. */
VYR_API VYROptionList* VYROCompression(VYRContext* context, uint32_t algorithm);

/* Decoding ----------------------------------------------------------------------------------- */

/** Text without protected blocks passes through as sections of its own (1). */
VYR_API VYROptionList* VYROPassThroughIfUnrecognized(VYRContext* context, unsigned char pass);

/** Reports found signing keys in signature events (1). */
VYR_API VYROptionList* VYROSendEventIfKeyFound(VYRContext* context, unsigned char send);

/** Accepts input of session-key packets alone (1). */
VYR_API VYROptionList* VYROAllowBareESKs(VYRContext* context, unsigned char allow);

/**
 * The most that the opened sections of a decode may hold in all, decrypted and decompressed, as
 * delivered (after CRLF line ends); text that passes through and clear-signed text are copies of
 * the input and not counted. A section that would pass it stops as it does, before it is held
 * whole, and the job fails with kVYRError_BufferTooSmall and delivers nothing. No limit by
 * default; VYRSetDecompressionMaxSize still bounds what compressed data of a section inflates to.
 */
VYR_API VYROptionList* VYROMaxOutputSize(VYRContext* context, size_t size);

/**
 * The key work that a decode may do, shared with the caller: each passphrase that it tries on a
 * key or a passphrase packet, and each session-key packet that one of its secret keys opens,
 * nested ones included, adds one to `*spent`, and work that would take `*spent` past `most` stops
 * the job with kVYRError_BufferTooSmall. Without it a decode may do 256. NULL for a NULL `spent`.
 */
VYR_API VYROptionList* VYROKeyWorkBudget(VYRContext* context, uint64_t* spent, uint64_t most);

/** How an S/MIME signer's certificate is matched with the keys (3: by issuer and serial). */
VYR_API VYROptionList* VYROSMIMEMatchCriterion(VYRContext* context, uint32_t criterion);

/* Export ------------------------------------------------------------------------------------- */

/** Exports one key, or one certificate. */
VYR_API VYROptionList* VYROExportKeyDBObj(VYRContext* context, VYRKeyDBObj* object);

/** Exports every key of a set. */
VYR_API VYROptionList* VYROExportKeySet(VYRContext* context, VYRKeySet* set);

/** Exports the secret keys too (1). */
VYR_API VYROptionList* VYROExportPrivateKeys(VYRContext* context, unsigned char exportPrivate);

/* Keys and certificates ---------------------------------------------------------------------- */

/** The kVYRKeyGen_ kind of a key to generate, and its size in bits (0: the default). */
VYR_API VYROptionList* VYROKeyGenType(VYRContext* context, uint32_t kind, uint32_t bits);

/** The user ID of a key to generate, UTF-8. */
VYR_API VYROptionList* VYROUserID(VYRContext* context, const char* userID);

/** The master key that certificates are bundled with. */
VYR_API VYROptionList* VYROKeyGenMasterKey(VYRContext* context, VYRKeyDBObj* key);

/** The template of a certificate to make. */
VYR_API VYROptionList* VYROX509Template(VYRContext* context, VYRX509Template* x509Template);

/** The creation time of what is made; now by default. */
VYR_API VYROptionList* VYROCreationDate(VYRContext* context, VYRTime time);

/** The lifetime of what is made, in days from its creation; 0 means none. */
VYR_API VYROptionList* VYROExpiration(VYRContext* context, uint32_t days);

/** Trust level and amount of a certification; accepted and not written. */
VYR_API VYROptionList* VYROSigTrust(VYRContext* context, uint32_t level, uint32_t amount);

VYR_END_DECLS

#endif
