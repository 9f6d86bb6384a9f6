/*
 * MEKs: the symmetric keys of a MEK series. Changes stay local until VYRqelMEKSaveChanges.
 */

#ifndef VYR_QEL_MEK_H
#define VYR_QEL_MEK_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The MEK's UUID, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMEKGetUUID_UTF8(VYRqelMEKRef mek, char** text);
VYR_API int32_t VYRqelMEKGetUUID_UTF16(VYRqelMEKRef mek, unsigned short** text);
/** When the MEK's validity starts, in seconds since 1970 UTC. */
VYR_API int32_t VYRqelMEKGetValidAfter(VYRqelMEKRef mek, long* value);
/** When the MEK's validity ends, 0 for never. */
VYR_API int32_t VYRqelMEKGetValidBefore(VYRqelMEKRef mek, long* value);
/** Sets when the MEK's validity ends, locally. */
VYR_API int32_t VYRqelMEKSetValidBefore(VYRqelMEKRef mek, long value);
/** The plain key bytes, in a new buffer freed with VYRFreeQELData. */
VYR_API int32_t VYRqelMEKGetData(VYRqelMEKRef mek, VYRqelDataRef* made);
/** Lengthens the key to a byte count, on the server. */
VYR_API int32_t VYRqelMEKResize(VYRqelMEKRef mek, unsigned long value);
/** Lends the MEK's own copy of its parent MAK, found on the first call. */
VYR_API int32_t VYRqelMEKPeekParentMAK(VYRqelMEKRef mek, VYRqelMAKRef* lent);
/** Lends the MEK's own copy of its MEK series, found on the first call. */
VYR_API int32_t VYRqelMEKPeekParentMEKSeries(VYRqelMEKRef mek, VYRqelMEKSeriesRef* lent);
/** Appends an attribute; an empty name gives kVYRError_BadParams, a name present
 * kVYRError_ItemAlreadyExists. */
VYR_API int32_t VYRqelMEKAddAttribute_UTF8(VYRqelMEKRef mek, const char* name, const char* value);
VYR_API int32_t VYRqelMEKAddAttribute_UTF16(VYRqelMEKRef mek, const unsigned short* name,
                                            const unsigned short* value);
/** Removes and destroys an attribute; an absent name gives kVYRError_ItemNotFound. */
VYR_API int32_t VYRqelMEKRemoveAttribute_UTF8(VYRqelMEKRef mek, const char* name);
VYR_API int32_t VYRqelMEKRemoveAttribute_UTF16(VYRqelMEKRef mek, const unsigned short* name);
/** Lends the attributes; the list lives as long as the MEK. */
VYR_API int32_t VYRqelMEKPeekAttributes(VYRqelMEKRef mek, VYRqelAttributeValueListRef* attributes);
/** 1 when the MEK has changes that the server has not seen, else 0. */
VYR_API int32_t VYRqelMEKIsDirty(VYRqelMEKRef mek, unsigned char* value);
/** Sends the MEK's times and attributes. */
VYR_API int32_t VYRqelMEKSaveChanges(VYRqelMEKRef mek);
/** Frees a MEK that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMEK(VYRqelMEKRef mek);

VYR_END_DECLS

#endif
