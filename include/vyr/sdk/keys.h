/*
 * Keys: key databases, the keys, subkeys, user IDs and signatures in them, key sets, iterators,
 * key IDs, numbered properties, key generation and passphrase checks.
 *
 * A key database is reference counted; a set or an iterator keeps its database alive, and the
 * objects of a database (VYRKeyDBObj) belong to it and stay valid as long as it lives, also when
 * more keys are merged into it. Copies of one key merge by fingerprint, the secret one winning.
 * There is no web of trust: a key that the caller put into a database is valid unless it is revoked
 * or expired.
 */

#ifndef VYR_SDK_KEYS_H
#define VYR_SDK_KEYS_H

#include <vyr/sdk/context.h>
#include <vyr/sdk/errors.h>

#include <time.h>

VYR_BEGIN_DECLS

typedef struct VYRKeyDB VYRKeyDB;
typedef struct VYRKeyDBObj VYRKeyDBObj;
typedef struct VYRKeySet VYRKeySet;
typedef struct VYRKeyIter VYRKeyIter;
typedef struct VYROptionList VYROptionList;

/** A key ID: the 8 bytes of an OpenPGP key ID first, the unused bytes zero. Copied whole. */
typedef struct VYRKeyID {
    uint8_t bytes[36];
} VYRKeyID;

/** Seconds since 1970, as stored in signatures. */
typedef uint32_t VYRTime;

/** Public-key algorithms, numbered as OpenPGP numbers them. */
typedef int32_t VYRPublicKeyAlgorithm_;
enum {
    kVYRPublicKeyAlgorithm_RSA = 1,
    kVYRPublicKeyAlgorithm_ElGamal = 16,
    kVYRPublicKeyAlgorithm_DSA = 17,
    kVYRPublicKeyAlgorithm_ECDH = 18,
    kVYRPublicKeyAlgorithm_ECDSA = 19,
    kVYRPublicKeyAlgorithm_EdDSA = 22
};

/** Key usage flags, as OpenPGP key flags number them. */
enum {
    kVYRKeyUsage_Certify = 0x1,
    kVYRKeyUsage_SignMessages = 0x2,
    kVYRKeyUsage_EncryptCommunications = 0x4,
    kVYRKeyUsage_EncryptStorage = 0x8,
    kVYRKeyUsage_Encrypt = 0xC
};

/** The levels of an iterator step, and the kinds of object. */
enum {
    kVYRKeyDBObjKind_Key = 1,
    kVYRKeyDBObjKind_Subkey = 2,
    kVYRKeyDBObjKind_UserID = 4,
    kVYRKeyDBObjKind_Signature = 8
};

/** The text forms of a key ID. */
enum {
    kVYRKeyIDForm_Short = 1, /**< "0x" and 8 hex digits: the low half */
    kVYRKeyIDForm_Full = 2,  /**< "0x" and 16 hex digits; VYRNewKeyIDFromString reads it back */
    kVYRKeyIDStringSize = 128
};

/**
 * Properties of key objects. B: boolean, N: numeric (int32_t), D: data. Asking an object for a
 * property that its kind does not have gives kVYRError_PropertyNotFound.
 */
enum {
    kVYRKeyProperty_HasSecret = 100,           /**< B key: the secret key is here */
    kVYRKeyProperty_SecretIsProtected = 106,   /**< B key: the secret is under a passphrase */
    kVYRKeyProperty_CanEncrypt = 108,          /**< B key: it or a subkey can encrypt now */
    kVYRKeyProperty_SecretIsSplit = 118,       /**< B key: the secret is split into shares; false */
    kVYRKeyProperty_IsCertificateOnly = 120,   /**< B key: made from an X.509 certificate alone */
    kVYRKeyProperty_IsRevoked = 122,           /**< B key or subkey */
    kVYRKeyProperty_IsExpired = 124,           /**< B key or subkey */
    kVYRKeyProperty_Algorithm = 200,           /**< N key or subkey: VYRPublicKeyAlgorithm_ */
    kVYRKeyProperty_Bits = 202,                /**< N key or subkey: size of the key */
    kVYRKeyProperty_Creation = 204,            /**< N key or subkey: VYRTime of creation */
    kVYRKeyProperty_Usage = 206,               /**< N key or subkey: kVYRKeyUsage_ flags */
    kVYRKeyProperty_Version = 208,             /**< N key or subkey: packet version */
    kVYRKeyProperty_Validity = 210,            /**< N key: kVYRValidity_ */
    kVYRKeyProperty_Fingerprint = 300,         /**< D key or subkey: the fingerprint bytes */
    kVYRKeyProperty_PrefersOpenPGPMIME = 407,  /**< D key: one byte, 1 */
    kVYRKeyProperty_PreferredMailFormat = 410, /**< D key: uint32_t 2 'M', 3 'L', 4 'E', 5 'S' */
    kVYRSubkeyProperty_HasSecret = 510,        /**< B subkey: the secret subkey is here */
    kVYRUserIDProperty_Text = 1200,            /**< D user ID: the whole text, UTF-8 */
    kVYRUserIDProperty_Name = 1202,            /**< D user ID: the name before the address */
    kVYRUserIDProperty_Address = 1203,         /**< D user ID: the bare address */
    kVYRSignatureProperty_IsCertificate = 1308,     /**< B signature: it is an X.509 certificate */
    kVYRCertificateProperty_DER = 1600,             /**< D certificate: the certificate, DER */
    kVYRCertificateProperty_IssuerAndSerial = 1602, /**< D certificate: IssuerAndSerialNumber */
    kVYRCertificateProperty_IssuerText = 1604       /**< D certificate: the issuer, one line */
};

/** Validity of a key; a key that the caller gave is complete unless revoked or expired. */
enum { kVYRValidity_Unknown = 0, kVYRValidity_Invalid = 1, kVYRValidity_Complete = 3 };

/** Kinds of key that VYRGenerateKey makes: a primary key and an encryption subkey. */
enum {
    kVYRKeyGen_RSA = 1,        /**< RSA and RSA, of the bits given (2048 when 0) */
    kVYRKeyGen_DSAElGamal = 2, /**< DSA and ElGamal (2048 bits when 0) */
    kVYRKeyGen_Curve25519 = 3  /**< Ed25519 and Cv25519; bits are ignored */
};

/* Key databases ------------------------------------------------------------------------------- */

/** Makes an empty key database with one reference, which VYRFreeKeyDB drops. */
VYR_API int32_t VYRNewKeyDB(VYRContext* context, VYRKeyDB** db);

/** Drops one reference; the last one frees the database and its objects. */
VYR_API int32_t VYRFreeKeyDB(VYRKeyDB* db);

/** Adds a reference, which a VYRFreeKeyDB drops. */
VYR_API int32_t VYRIncKeyDBRefCount(VYRKeyDB* db);

/** The set of every key of the database, now and later; it belongs to the database. */
VYR_API VYRKeySet* VYRPeekKeyDBRootKeySet(VYRKeyDB* db);

/** The context a database was made in. */
VYR_API VYRContext* VYRPeekKeyDBContext(VYRKeyDB* db);

/** The number of keys (primary keys) in the database. */
VYR_API int32_t VYRCountKeysInKeyDB(VYRKeyDB* db, uint32_t* count);

/**
 * Copies a key (with its subkeys, user IDs and signatures) into `target`, merging with a copy that
 * is already there. A subkey, user ID or signature copies the key it belongs to. `copy`, when not
 * NULL, receives the object in `target` that corresponds to `object`.
 */
VYR_API int32_t VYRCopyKeyDBObj(VYRKeyDBObj* object, VYRKeyDB* target, VYRKeyDBObj** copy);

/** Copies every key of a set into `target`; `copies`, when not NULL, receives a new set of them. */
VYR_API int32_t VYRCopyKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies);

/** As VYRCopyKeys, but copies no secret key, and takes none out of `target`. */
VYR_API int32_t VYRCopyPublicKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies);

/** Finds the key or subkey with a key ID; kVYRError_ItemNotFound when there is none. */
VYR_API int32_t VYRFindKeyByKeyID(VYRKeyDB* db, const VYRKeyID* id, VYRKeyDBObj** object);

/**
 * Removes a key, subkey, user ID or signature from its database. Its handle stays valid, reads as
 * removed, and is freed with the database; iterators standing on it go on from its place.
 */
VYR_API int32_t VYRDeleteKeyDBObj(VYRKeyDBObj* object);

/**
 * Makes a key in `db` and gives it in `key`, from options: VYROKeyGenType (required),
 * VYROUserID (required), VYROPassphrase or VYROPassphraseBuffer (none: unprotected), and
 * VYROExpiration in days (none: never). An expiration past the year 2106, where key times end,
 * gives kVYRError_BadParams.
 */
VYR_API int32_t VYRGenerateKey(VYRKeyDB* db, VYRKeyDBObj** key, VYROptionList* first, ...);

/* Key objects -------------------------------------------------------------------------------- */

/** The primary key of an object: a key is its own; NULL for NULL. */
VYR_API VYRKeyDBObj* VYRPeekKeyDBObjKey(VYRKeyDBObj* object);

/** The database an object belongs to. */
VYR_API VYRKeyDB* VYRPeekKeyDBObjKeyDB(VYRKeyDBObj* object);

/** The context of an object's database. */
VYR_API VYRContext* VYRPeekKeyDBObjContext(VYRKeyDBObj* object);

/** The kVYRKeyDBObjKind_ of an object, or 0 for NULL. */
VYR_API uint32_t VYRGetKeyDBObjKind(VYRKeyDBObj* object);

/** Reads a boolean property into `value` (0 or 1). */
VYR_API int32_t VYRGetKeyDBObjBooleanProperty(VYRKeyDBObj* object, uint32_t property,
                                              unsigned char* value);

/** Reads a numeric property. */
VYR_API int32_t VYRGetKeyDBObjNumericProperty(VYRKeyDBObj* object, uint32_t property,
                                              int32_t* value);

/**
 * Reads a data property into `buffer` and its length into `size`. A NULL buffer asks only for the
 * size and gives 0; a buffer too small gives kVYRError_BufferTooSmall with the size needed.
 */
VYR_API int32_t VYRGetKeyDBObjDataProperty(VYRKeyDBObj* object, uint32_t property, void* buffer,
                                           size_t bufferSize, size_t* size);

/** Reads a data property into a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRGetKeyDBObjAllocatedDataProperty(VYRKeyDBObj* object, uint32_t property,
                                                    void** data, size_t* size);

/**
 * The name of the primary user ID of the key an object belongs to, terminated, with the size of
 * the text without its terminator; sizing with a NULL buffer as for data properties.
 */
VYR_API int32_t VYRGetPrimaryUserIDName(VYRKeyDBObj* object, char* buffer, size_t bufferSize,
                                        size_t* size);

/** The key or subkey of `key` that serves all of `usage` (kVYRKeyUsage_ flags), the best first. */
VYR_API int32_t VYRGetKeyForUsage(VYRKeyDBObj* key, uint32_t usage, VYRKeyDBObj** object);

/**
 * Adds to `set` one object for every additional recipient that the key's valid self-signature
 * asks for; the objects carry the requested key IDs and need not be keys of any database.
 */
VYR_API int32_t VYRGetAdditionalRecipientRequests(VYRKeyDBObj* key, VYRKeySet* set);

/**
 * Tells whether the passphrase among the options unlocks the object's secret key (a key or a
 * subkey). An object without a protected secret accepts any passphrase. Consumes the options.
 */
VYR_API unsigned char VYRPassphraseIsValid(VYRKeyDBObj* object, VYROptionList* first, ...);

/**
 * Protects the object's secret key (a key or a subkey) with a new passphrase: the first
 * passphrase among the options unlocks it, the second protects it (an empty one leaves it
 * unprotected). kVYRError_BadPassphrase when the first does not unlock it.
 */
VYR_API int32_t VYRChangePassphrase(VYRKeyDBObj* object, VYROptionList* first, ...);

/**
 * Checks the self-signatures of the keys of a set; kVYRError_CorruptData when a key has no valid
 * one. `signers`, `handler` and `userValue` are reserved and must be NULL; with `all` 0 only keys
 * not yet checked are.
 */
VYR_API int32_t VYRCheckKeyRingSigs(VYRKeySet* keys, VYRKeySet* signers, unsigned char all,
                                    void* handler, void* userValue);

/* Key sets and iterators --------------------------------------------------------------------- */

/** A new set holding every key of the database now; the caller frees it with VYRFreeKeySet. */
VYR_API int32_t VYRNewKeySet(VYRKeyDB* db, VYRKeySet** set);

/** A new set holding one object (a key or subkey). */
VYR_API int32_t VYRNewOneKeySet(VYRKeyDBObj* object, VYRKeySet** set);

/**
 * A new empty set that may also hold objects of other databases, which it keeps alive until it is
 * freed, and of no database (additional recipient requests).
 */
VYR_API int32_t VYRNewEmptyInclusiveKeySet(VYRKeyDB* db, VYRKeySet** set);

/** Adds an object to a set; an object that is already in it is not added again. */
VYR_API int32_t VYRAddKey(VYRKeyDBObj* object, VYRKeySet* set);

/** The number of objects in a set. */
VYR_API int32_t VYRCountKeys(VYRKeySet* set, uint32_t* count);

/** Frees a set that the caller made; the root key set of a database is not freed this way. */
VYR_API int32_t VYRFreeKeySet(VYRKeySet* set);

/** The database of a set. */
VYR_API VYRKeyDB* VYRPeekKeySetKeyDB(VYRKeySet* set);

/** The context of a set's database. */
VYR_API VYRContext* VYRPeekKeySetContext(VYRKeySet* set);

/** A new iterator over the objects of a set, which it outlives; freed with VYRFreeKeyIter. */
VYR_API int32_t VYRNewKeyIterFromKeySet(VYRKeySet* set, VYRKeyIter** iterator);

/** A new iterator over every key of a database, also keys added while it walks. */
VYR_API int32_t VYRNewKeyIterFromKeyDB(VYRKeyDB* db, VYRKeyIter** iterator);

/**
 * Steps to the next object of a kind: kVYRKeyDBObjKind_Key the next key; _Subkey the next subkey
 * of the current key; _UserID the next user ID of the current key; _Signature the next X.509
 * certificate under the current user ID (OpenPGP signatures are not objects of their own).
 * Stepping to a level resets the levels beneath it. Gives kVYRError_EndOfIteration at the end of
 * a level. On a fresh iterator the inner levels walk the first key; removed objects are passed by.
 */
VYR_API int32_t VYRKeyIterNextKeyDBObj(VYRKeyIter* iterator, uint32_t kind, VYRKeyDBObj** object);

/** Places the iterator on a key, so that inner levels walk it; kVYRError_ItemNotFound if absent. */
VYR_API int32_t VYRKeyIterSeek(VYRKeyIter* iterator, VYRKeyDBObj* key);

/** Frees an iterator. */
VYR_API int32_t VYRFreeKeyIter(VYRKeyIter* iterator);

/* Key IDs and times -------------------------------------------------------------------------- */

/** The key ID of a key or subkey (of the key, for user IDs and signatures). */
VYR_API int32_t VYRGetKeyID(VYRKeyDBObj* object, VYRKeyID* id);

/** Writes a key ID's text in a kVYRKeyIDForm_ into a buffer of kVYRKeyIDStringSize bytes. */
VYR_API int32_t VYRGetKeyIDString(const VYRKeyID* id, uint32_t form, char* buffer);

/**
 * Reads a key ID from "0x" or no prefix and 16 hex digits (or 8, giving a short ID). `length` is
 * the text's length, or (size_t)-1 or 0xFFFFFFFF to read up to its terminator.
 */
VYR_API int32_t VYRNewKeyIDFromString(const char* text, size_t length, VYRKeyID* id);

/** 0 when two key IDs are equal; otherwise less or more than 0, as their bytes compare. */
VYR_API int32_t VYRCompareKeyIDs(const VYRKeyID* a, const VYRKeyID* b);

/** The standard time of a VYRTime. */
VYR_API time_t VYRGetStdTimeFromVYRTime(VYRTime time);

VYR_END_DECLS

#endif
