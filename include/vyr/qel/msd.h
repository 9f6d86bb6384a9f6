/*
 * MSDs: data items that the server keeps under a MAK. Changes stay local until
 * VYRqelMSDSaveChanges.
 */

#ifndef VYR_QEL_MSD_H
#define VYR_QEL_MSD_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Has the server create an empty MSD under a MAK; the new MSD is freed with VYRFreeQELMSD. */
VYR_API int32_t VYRqelCreateMSD_UTF8(VYRqelConnectionRef connection, const char* name,
                                     VYRqelMAKRef mak, VYRqelMSDRef* msd);
VYR_API int32_t VYRqelCreateMSD_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                      VYRqelMAKRef mak, VYRqelMSDRef* msd);
/** Has the server keep bytes as a new MSD under a MAK, encrypted to the MAK unless its key mode
 * is SKM; the new MSD is freed with VYRFreeQELMSD. */
VYR_API int32_t VYRqelImportMSD_UTF8(VYRqelConnectionRef connection, const char* name,
                                     VYRqelMAKRef mak, const unsigned char* bytes,
                                     unsigned long size, VYRqelMSDRef* msd);
VYR_API int32_t VYRqelImportMSD_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                      VYRqelMAKRef mak, const unsigned char* bytes,
                                      unsigned long size, VYRqelMSDRef* msd);

/** The MSD's UUID, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMSDGetUUID_UTF8(VYRqelMSDRef msd, char** text);
VYR_API int32_t VYRqelMSDGetUUID_UTF16(VYRqelMSDRef msd, unsigned short** text);
/** The MSD's name, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMSDGetName_UTF8(VYRqelMSDRef msd, char** text);
VYR_API int32_t VYRqelMSDGetName_UTF16(VYRqelMSDRef msd, unsigned short** text);
/** Renames the MSD locally. */
VYR_API int32_t VYRqelMSDSetName_UTF8(VYRqelMSDRef msd, const char* text);
VYR_API int32_t VYRqelMSDSetName_UTF16(VYRqelMSDRef msd, const unsigned short* text);
/** The MSD's MIME type, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMSDGetMIMEType_UTF8(VYRqelMSDRef msd, char** text);
VYR_API int32_t VYRqelMSDGetMIMEType_UTF16(VYRqelMSDRef msd, unsigned short** text);
/** Sets the MSD's MIME type locally. */
VYR_API int32_t VYRqelMSDSetMIMEType_UTF8(VYRqelMSDRef msd, const char* text);
VYR_API int32_t VYRqelMSDSetMIMEType_UTF16(VYRqelMSDRef msd, const unsigned short* text);
/** Lends the MSD's data, decrypted first when needed; the buffer lives as long as the MSD. */
VYR_API int32_t VYRqelMSDPeekData(VYRqelMSDRef msd, VYRqelDataRef* lent);
/** Replaces the MSD's data by a copy of the bytes, locally. */
VYR_API int32_t VYRqelMSDSetData(VYRqelMSDRef msd, const unsigned char* bytes, uint32_t size);
/** Lends the MSD's own copy of its parent MAK, found on the first call. */
VYR_API int32_t VYRqelMSDPeekParentMAK(VYRqelMSDRef msd, VYRqelMAKRef* lent);
/** Gives the MSD a copy of a permission list, each rule aimed at it; the list stays its
 * owner's, and the list that the MSD lent before dies. */
VYR_API int32_t VYRqelMSDSetPermissions(VYRqelMSDRef msd, VYRqelPermissionListRef permissions);
/** Lends the MSD's permissions, fetched from the server on the first call. */
VYR_API int32_t VYRqelMSDPeekPermissions(VYRqelMSDRef msd, VYRqelPermissionListRef* lent);
/** Appends an attribute; an empty name gives kVYRError_BadParams, a name present
 * kVYRError_ItemAlreadyExists. */
VYR_API int32_t VYRqelMSDAddAttribute_UTF8(VYRqelMSDRef msd, const char* name, const char* value);
VYR_API int32_t VYRqelMSDAddAttribute_UTF16(VYRqelMSDRef msd, const unsigned short* name,
                                            const unsigned short* value);
/** Removes and destroys an attribute; an absent name gives kVYRError_ItemNotFound. */
VYR_API int32_t VYRqelMSDRemoveAttribute_UTF8(VYRqelMSDRef msd, const char* name);
VYR_API int32_t VYRqelMSDRemoveAttribute_UTF16(VYRqelMSDRef msd, const unsigned short* name);
/** Lends the attributes; the list lives as long as the MSD. */
VYR_API int32_t VYRqelMSDPeekAttributes(VYRqelMSDRef msd, VYRqelAttributeValueListRef* attributes);
/** 1 when the MSD has changes that the server has not seen, else 0. */
VYR_API int32_t VYRqelMSDIsDirty(VYRqelMSDRef msd, unsigned char* value);
/** Sends the changed contents, then the changed permissions. */
VYR_API int32_t VYRqelMSDSaveChanges(VYRqelMSDRef msd);
/** Deletes the MSD on the server; the handle must still be freed. */
VYR_API int32_t VYRqelMSDRemove(VYRqelMSDRef msd);
/** Frees a MSD that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMSD(VYRqelMSDRef msd);

VYR_END_DECLS

#endif
