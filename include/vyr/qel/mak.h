/*
 * MAKs: key pairs that the key server keeps under a UUID. Creating and importing one asks the
 * server at once; every change stays local until VYRqelMAKSaveChanges.
 */

#ifndef VYR_QEL_MAK_H
#define VYR_QEL_MAK_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/keys.h>
#include <vyr/sdk/options.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Has the server create a MAK with its default key; the new MAK is freed with VYRFreeQELMAK. */
VYR_API int32_t VYRqelCreateMAK_UTF8(VYRqelConnectionRef connection, const char* name,
                                     VYRqelMAKRef* mak);
/** As VYRqelCreateMAK_UTF8, with the name in UTF-16. */
VYR_API int32_t VYRqelCreateMAK_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                      VYRqelMAKRef* mak);
/** Has the server create a MAK of a key size and algorithm (16 and 17 ask for DSA, others for
 * RSA); algorithms -1, 18, 19 and 0x7FFFFFFF give kVYRError_UnsupportedAlgorithm, unsent. */
VYR_API int32_t VYRqelCreateMAKCustom_UTF8(VYRqelConnectionRef connection, const char* name,
                                           unsigned long size, VYRPublicKeyAlgorithm_ algorithm,
                                           VYRqelMAKRef* mak);
/** As VYRqelCreateMAKCustom_UTF8, with the name in UTF-16. */
VYR_API int32_t VYRqelCreateMAKCustom_UTF16(VYRqelConnectionRef connection,
                                            const unsigned short* name, unsigned long size,
                                            VYRPublicKeyAlgorithm_ algorithm, VYRqelMAKRef* mak);
/** Gives the server a key of the caller's, with its secret parts, as a new MAK; the key stays
 * the caller's. The new MAK is freed with VYRFreeQELMAK. */
VYR_API int32_t VYRqelImportMAK_UTF8(VYRqelConnectionRef connection, const char* name,
                                     VYRKeyDBObj* key, VYRqelMAKRef* mak);
/** As VYRqelImportMAK_UTF8, with the name in UTF-16. */
VYR_API int32_t VYRqelImportMAK_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                      VYRKeyDBObj* key, VYRqelMAKRef* mak);
/** Gives the server a certificate request as it stands; the MAK it answers with is new. */
VYR_API int32_t VYRqelRequestCertificate_UTF8(VYRqelConnectionRef connection, const char* request,
                                              VYRqelMAKRef* mak);
/** As VYRqelRequestCertificate_UTF8, with the request in UTF-16. */
VYR_API int32_t VYRqelRequestCertificate_UTF16(VYRqelConnectionRef connection,
                                               const unsigned short* request, VYRqelMAKRef* mak);

/** The MAK's UUID, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMAKGetUUID_UTF8(VYRqelMAKRef mak, char** uuid);
VYR_API int32_t VYRqelMAKGetUUID_UTF16(VYRqelMAKRef mak, unsigned short** uuid);
/** The MAK's name, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMAKGetName_UTF8(VYRqelMAKRef mak, char** name);
VYR_API int32_t VYRqelMAKGetName_UTF16(VYRqelMAKRef mak, unsigned short** name);
/** Renames the MAK locally; the server learns of it at VYRqelMAKSaveChanges. */
VYR_API int32_t VYRqelMAKSetName_UTF8(VYRqelMAKRef mak, const char* name);
VYR_API int32_t VYRqelMAKSetName_UTF16(VYRqelMAKRef mak, const unsigned short* name);
/** Where the server keeps the MAK, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMAKGetLocation_UTF8(VYRqelMAKRef mak, char** location);
VYR_API int32_t VYRqelMAKGetLocation_UTF16(VYRqelMAKRef mak, unsigned short** location);
/** The MAK's key mode, one of VYRqelKeyMode. */
VYR_API int32_t VYRqelMAKGetKeyMode(VYRqelMAKRef mak, int* mode);
/** Sets a key mode with a copy of the MAK's own key that carries it; any other key or a mode it
 * does not carry gives kVYRError_BadParams, a MAK without a key kVYRError_KeyUnavailable. */
VYR_API int32_t VYRqelMAKChangeKeyMode(VYRqelMAKRef mak, int mode, VYRKeyDBObj* key);
/** Replaces the MAK's key by a copy of the same key in the same key mode (else
 * kVYRError_BadParams); the key stays the caller's. */
VYR_API int32_t VYRqelMAKSetKey(VYRqelMAKRef mak, VYRKeyDBObj* key);
/** A new key database with a copy of the MAK's key, which the caller frees with VYRFreeKeyDB. */
VYR_API int32_t VYRqelMAKGetKeyDB(VYRqelMAKRef mak, VYRKeyDB** keys);
/** Unlocks the MAK with passphrase options (NULL: the empty passphrase) and, in the client key
 * modes, a client key (NULL: none); the MAK keeps copies of both. */
VYR_API int32_t VYRqelMAKUnlock(VYRqelMAKRef mak, VYROptionList* passphrase,
                                VYRKeyDBObj* clientKey);
/** Forgets what an unlock kept. */
VYR_API int32_t VYRqelMAKLock(VYRqelMAKRef mak);
/** 1 when the MAK's key pair cannot be used as it stands, else 0. */
VYR_API int32_t VYRqelMAKIsLocked(VYRqelMAKRef mak, unsigned char* locked);
/** Appends a certificate request to the MAK's list; it reaches the server at the next save. */
VYR_API int32_t VYRqelMAKRequestCertificate_UTF8(VYRqelMAKRef mak, const char* request);
VYR_API int32_t VYRqelMAKRequestCertificate_UTF16(VYRqelMAKRef mak, const unsigned short* request);
/** Lends the MAK's certificate requests; the list lives as long as the MAK. */
VYR_API int32_t VYRqelMAKPeekCertificateRequests(VYRqelMAKRef mak,
                                                 VYRqelCertificateRequestListRef* requests);
/** Appends an attribute; an empty name gives kVYRError_BadParams, a name present
 * kVYRError_ItemAlreadyExists. */
VYR_API int32_t VYRqelMAKAddAttribute_UTF8(VYRqelMAKRef mak, const char* name, const char* value);
VYR_API int32_t VYRqelMAKAddAttribute_UTF16(VYRqelMAKRef mak, const unsigned short* name,
                                            const unsigned short* value);
/** Removes and destroys an attribute; an absent name gives kVYRError_ItemNotFound. */
VYR_API int32_t VYRqelMAKRemoveAttribute_UTF8(VYRqelMAKRef mak, const char* name);
VYR_API int32_t VYRqelMAKRemoveAttribute_UTF16(VYRqelMAKRef mak, const unsigned short* name);
/** Lends the MAK's attributes; the list lives as long as the MAK. */
VYR_API int32_t VYRqelMAKPeekAttributes(VYRqelMAKRef mak, VYRqelAttributeValueListRef* attributes);
/** Gives the MAK a copy of a permission list, each rule aimed at this MAK; the list stays its
 * owner's. The list that the MAK lent before dies. */
VYR_API int32_t VYRqelMAKSetPermissions(VYRqelMAKRef mak, VYRqelPermissionListRef permissions);
/** Lends the MAK's permissions, fetched from the server on the first call. The list lives until
 * the MAK dies or is given other permissions. */
VYR_API int32_t VYRqelMAKPeekPermissions(VYRqelMAKRef mak, VYRqelPermissionListRef* permissions);
/** 1 when the MAK has changes that the server has not seen, else 0. */
VYR_API int32_t VYRqelMAKIsDirty(VYRqelMAKRef mak, unsigned char* dirty);
/** Sends the changed contents, then the changed permissions; a failed step keeps its changes. */
VYR_API int32_t VYRqelMAKSaveChanges(VYRqelMAKRef mak);
/** Deletes the MAK on the server; the handle stays usable and must still be freed. */
VYR_API int32_t VYRqelMAKRemove(VYRqelMAKRef mak);
/** Frees a MAK that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMAK(VYRqelMAKRef mak);

VYR_END_DECLS

#endif
