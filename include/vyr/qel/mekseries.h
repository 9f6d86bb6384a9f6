/*
 * MEK series: the MEKs of a MAK, one current at a time. Changes stay local until
 * VYRqelMEKSeriesSaveChanges.
 */

#ifndef VYR_QEL_MEKSERIES_H
#define VYR_QEL_MEKSERIES_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Has the server create a MEK series under a MAK; the new series is freed with
 * VYRFreeQELMEKSeries. */
VYR_API int32_t VYRqelCreateMEKSeries_UTF8(VYRqelConnectionRef connection, const char* name,
                                           VYRqelMAKRef mak, VYRqelMEKSeriesRef* series);
VYR_API int32_t VYRqelCreateMEKSeries_UTF16(VYRqelConnectionRef connection,
                                            const unsigned short* name, VYRqelMAKRef mak,
                                            VYRqelMEKSeriesRef* series);

/** The series' UUID, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMEKSeriesGetUUID_UTF8(VYRqelMEKSeriesRef series, char** text);
VYR_API int32_t VYRqelMEKSeriesGetUUID_UTF16(VYRqelMEKSeriesRef series, unsigned short** text);
/** The series' name, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelMEKSeriesGetName_UTF8(VYRqelMEKSeriesRef series, char** text);
VYR_API int32_t VYRqelMEKSeriesGetName_UTF16(VYRqelMEKSeriesRef series, unsigned short** text);
/** Renames the series locally. */
VYR_API int32_t VYRqelMEKSeriesSetName_UTF8(VYRqelMEKSeriesRef series, const char* text);
VYR_API int32_t VYRqelMEKSeriesSetName_UTF16(VYRqelMEKSeriesRef series, const unsigned short* text);
/** When the series was made, in seconds since 1970 UTC. */
VYR_API int32_t VYRqelMEKSeriesGetCreationTime(VYRqelMEKSeriesRef series, long* value);
/** How long each MEK stays current, in seconds. */
VYR_API int32_t VYRqelMEKSeriesGetValidityDuration(VYRqelMEKSeriesRef series, long* value);
/** Sets how long each MEK stays current, locally. */
VYR_API int32_t VYRqelMEKSeriesSetValidityDuration(VYRqelMEKSeriesRef series, long value);
/** When the series ends, in seconds since 1970 UTC. */
VYR_API int32_t VYRqelMEKSeriesGetEndOfLife(VYRqelMEKSeriesRef series, long* value);
/** Sets when the series ends, locally. */
VYR_API int32_t VYRqelMEKSeriesSetEndOfLife(VYRqelMEKSeriesRef series, long value);
/** How many MEKs the series has. */
VYR_API int32_t VYRqelMEKSeriesCountMEKs(VYRqelMEKSeriesRef series, int32_t* value);
/** The current MEK, new on every call and freed with VYRFreeQELMEK. */
VYR_API int32_t VYRqelMEKSeriesGetCurrentMEK(VYRqelMEKSeriesRef series, VYRqelMEKRef* made);
/** Makes a new current MEK; it is freed with VYRFreeQELMEK. */
VYR_API int32_t VYRqelMEKSeriesCreateMEK(VYRqelMEKSeriesRef series, VYRqelMEKRef* made);
/** Gives the series key bytes as its new current MEK; it is freed with VYRFreeQELMEK. */
VYR_API int32_t VYRqelMEKSeriesImportMEK(VYRqelMEKSeriesRef series, const unsigned char* bytes,
                                         uint32_t size, VYRqelMEKRef* made);
/** Lends every MEK of the series in a list that the series keeps. */
VYR_API int32_t VYRqelMEKSeriesGetAllMEKs(VYRqelMEKSeriesRef series, VYRqelMEKListRef* lent);
/** Lends the series' own copy of its parent MAK, found on the first call. */
VYR_API int32_t VYRqelMEKSeriesPeekParentMAK(VYRqelMEKSeriesRef series, VYRqelMAKRef* lent);
/** Gives the MEKSeries a copy of a permission list, each rule aimed at it; the list stays its
 * owner's, and the list that the MEKSeries lent before dies. */
VYR_API int32_t VYRqelMEKSeriesSetPermissions(VYRqelMEKSeriesRef series,
                                              VYRqelPermissionListRef permissions);
/** Lends the MEKSeries's permissions, fetched from the server on the first call. */
VYR_API int32_t VYRqelMEKSeriesPeekPermissions(VYRqelMEKSeriesRef series,
                                               VYRqelPermissionListRef* lent);
/** Appends an attribute; an empty name gives kVYRError_BadParams, a name present
 * kVYRError_ItemAlreadyExists. */
VYR_API int32_t VYRqelMEKSeriesAddAttribute_UTF8(VYRqelMEKSeriesRef series, const char* name,
                                                 const char* value);
VYR_API int32_t VYRqelMEKSeriesAddAttribute_UTF16(VYRqelMEKSeriesRef series,
                                                  const unsigned short* name,
                                                  const unsigned short* value);
/** Removes and destroys an attribute; an absent name gives kVYRError_ItemNotFound. */
VYR_API int32_t VYRqelMEKSeriesRemoveAttribute_UTF8(VYRqelMEKSeriesRef series, const char* name);
VYR_API int32_t VYRqelMEKSeriesRemoveAttribute_UTF16(VYRqelMEKSeriesRef series,
                                                     const unsigned short* name);
/** Lends the attributes; the list lives as long as the MEKSeries. */
VYR_API int32_t VYRqelMEKSeriesPeekAttributes(VYRqelMEKSeriesRef series,
                                              VYRqelAttributeValueListRef* attributes);
/** 1 when the series has changes that the server has not seen, else 0. */
VYR_API int32_t VYRqelMEKSeriesIsDirty(VYRqelMEKSeriesRef series, unsigned char* value);
/** Sends the changed contents, then the changed permissions. */
VYR_API int32_t VYRqelMEKSeriesSaveChanges(VYRqelMEKSeriesRef series);
/** Deletes the series on the server; the handle must still be freed. */
VYR_API int32_t VYRqelMEKSeriesRemove(VYRqelMEKSeriesRef series);
/** Frees a MEKSeries that the caller owns, with everything it lent. NULL does nothing. Returns 0.
 */
VYR_API int32_t VYRFreeQELMEKSeries(VYRqelMEKSeriesRef series);
/** Frees a MEK list. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMEKList(VYRqelMEKListRef list);

VYR_END_DECLS

#endif
