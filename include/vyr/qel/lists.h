/*
 * The attributes of managed objects and the lists of the key service: attributes, MAKs,
 * certificate requests, key IDs and texts.
 *
 * An iterator starts before the first element; Next and Previous past either end give
 * kVYRError_EndOfIteration and do not move it. The elements they lend belong to the list and die
 * with it; an iterator may be freed before or after its list.
 */

#ifndef VYR_QEL_LISTS_H
#define VYR_QEL_LISTS_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** A new iterator over an attribute list, freed with VYRFreeQELAttributeValueListIterator. */
VYR_API int32_t VYRNewQELAttributeValueListIterator(VYRqelAttributeValueListRef list,
                                                    VYRqelAttributeValueListIteratorRef* iterator);
VYR_API int32_t VYRqelAttributeValueListIteratorHasNext(
    VYRqelAttributeValueListIteratorRef iterator, unsigned char* hasNext);
VYR_API int32_t VYRqelAttributeValueListIteratorHasPrevious(
    VYRqelAttributeValueListIteratorRef iterator, unsigned char* hasPrevious);
/** Lends the next attribute. */
VYR_API int32_t VYRqelAttributeValueListIteratorNext(VYRqelAttributeValueListIteratorRef iterator,
                                                     VYRqelAttributeValueRef* attribute);
/** Lends the attribute before the one last returned. */
VYR_API int32_t VYRqelAttributeValueListIteratorPrevious(
    VYRqelAttributeValueListIteratorRef iterator, VYRqelAttributeValueRef* attribute);
/** Frees an attribute list iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELAttributeValueListIterator(VYRqelAttributeValueListIteratorRef iterator);

/** A new iterator over a MAK list, freed with VYRFreeQELMAKListIterator. */
VYR_API int32_t VYRNewQELMAKListIterator(VYRqelMAKListRef list, VYRqelMAKListIteratorRef* iterator);
VYR_API int32_t VYRqelMAKListIteratorHasNext(VYRqelMAKListIteratorRef iterator,
                                             unsigned char* hasNext);
VYR_API int32_t VYRqelMAKListIteratorHasPrevious(VYRqelMAKListIteratorRef iterator,
                                                 unsigned char* hasPrevious);
/** Lends the next MAK. */
VYR_API int32_t VYRqelMAKListIteratorNext(VYRqelMAKListIteratorRef iterator, VYRqelMAKRef* mak);
/** Lends the MAK before the one last returned. */
VYR_API int32_t VYRqelMAKListIteratorPrevious(VYRqelMAKListIteratorRef iterator, VYRqelMAKRef* mak);
/** Frees a MAK list iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMAKListIterator(VYRqelMAKListIteratorRef iterator);

/** A new iterator over a certificate request list, freed with
 * VYRFreeQELCertificateRequestListIterator. */
VYR_API int32_t VYRNewQELCertificateRequestListIterator(
    VYRqelCertificateRequestListRef list, VYRqelCertificateRequestListIteratorRef* iterator);
VYR_API int32_t VYRqelCertificateRequestListIteratorHasNext(
    VYRqelCertificateRequestListIteratorRef iterator, unsigned char* hasNext);
VYR_API int32_t VYRqelCertificateRequestListIteratorHasPrevious(
    VYRqelCertificateRequestListIteratorRef iterator, unsigned char* hasPrevious);
/** Lends the next certificate request. */
VYR_API int32_t VYRqelCertificateRequestListIteratorNext(
    VYRqelCertificateRequestListIteratorRef iterator, VYRqelCertificateRequestRef* request);
/** Lends the certificate request before the one last returned. */
VYR_API int32_t VYRqelCertificateRequestListIteratorPrevious(
    VYRqelCertificateRequestListIteratorRef iterator, VYRqelCertificateRequestRef* request);
/** Frees a certificate request list iterator. NULL does nothing. Returns 0. */
VYR_API int32_t
VYRFreeQELCertificateRequestListIterator(VYRqelCertificateRequestListIteratorRef iterator);

/** Frees a permission list. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELPermissionList(VYRqelPermissionListRef permissions);

/* An attribute lent by an attribute list; texts out in new blocks freed with VYRFreeData. */
/** The attribute's name, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelAVGetAttribute_UTF8(VYRqelAttributeValueRef attribute, char** text);
VYR_API int32_t VYRqelAVGetAttribute_UTF16(VYRqelAttributeValueRef attribute,
                                           unsigned short** text);
/** The attribute's value, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelAVGetValue_UTF8(VYRqelAttributeValueRef attribute, char** text);
VYR_API int32_t VYRqelAVGetValue_UTF16(VYRqelAttributeValueRef attribute, unsigned short** text);
/** Renames the attribute in its object's list at once. */
VYR_API int32_t VYRqelAVSetAttribute_UTF8(VYRqelAttributeValueRef attribute, const char* text);
VYR_API int32_t VYRqelAVSetAttribute_UTF16(VYRqelAttributeValueRef attribute,
                                           const unsigned short* text);
/** Replaces the attribute's value in its object's list at once. */
VYR_API int32_t VYRqelAVSetValue_UTF8(VYRqelAttributeValueRef attribute, const char* text);
VYR_API int32_t VYRqelAVSetValue_UTF16(VYRqelAttributeValueRef attribute,
                                       const unsigned short* text);
/** Appends a copy of a key ID. */
VYR_API int32_t VYRqelKeyIDListAddKeyID(VYRqelKeyIDListRef list, const VYRKeyID* id);
/** A new iterator over a key ID list, freed with VYRFreeQELKeyIDListIterator. */
VYR_API int32_t VYRNewQELKeyIDListIterator(VYRqelKeyIDListRef list,
                                           VYRqelKeyIDListIteratorRef* iterator);
VYR_API int32_t VYRqelKeyIDListIteratorHasNext(VYRqelKeyIDListIteratorRef iterator,
                                               unsigned char* hasNext);
VYR_API int32_t VYRqelKeyIDListIteratorHasPrevious(VYRqelKeyIDListIteratorRef iterator,
                                                   unsigned char* hasPrevious);
/** Copies the next key ID into the caller's storage. */
VYR_API int32_t VYRqelKeyIDListIteratorNext(VYRqelKeyIDListIteratorRef iterator, VYRKeyID* id);
/** Copies the key ID before the one last returned into the caller's storage. */
VYR_API int32_t VYRqelKeyIDListIteratorPrevious(VYRqelKeyIDListIteratorRef iterator, VYRKeyID* id);
/** Frees a key ID list iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELKeyIDListIterator(VYRqelKeyIDListIteratorRef iterator);
/** Frees a key ID list. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELKeyIDList(VYRqelKeyIDListRef list);
/** Appends a copy of a text; duplicates are kept. */
VYR_API int32_t VYRqelStringListAddString_UTF8(VYRqelStringListRef list, const char* text);
VYR_API int32_t VYRqelStringListAddString_UTF16(VYRqelStringListRef list,
                                                const unsigned short* text);
/** Removes every element equal to a text. */
VYR_API int32_t VYRqelStringListRemoveString_UTF8(VYRqelStringListRef list, const char* text);
VYR_API int32_t VYRqelStringListRemoveString_UTF16(VYRqelStringListRef list,
                                                   const unsigned short* text);
/** A new iterator over a string list, freed with VYRFreeQELStringListIterator. */
VYR_API int32_t VYRNewQELStringListIterator(VYRqelStringListRef list,
                                            VYRqelStringListIteratorRef* iterator);
VYR_API int32_t VYRqelStringListIteratorHasNext(VYRqelStringListIteratorRef iterator,
                                                unsigned char* hasNext);
VYR_API int32_t VYRqelStringListIteratorHasPrevious(VYRqelStringListIteratorRef iterator,
                                                    unsigned char* hasPrevious);
/** The next text, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelStringListIteratorNext_UTF8(VYRqelStringListIteratorRef iterator,
                                                  char** text);
VYR_API int32_t VYRqelStringListIteratorNext_UTF16(VYRqelStringListIteratorRef iterator,
                                                   unsigned short** text);
/** The text before the one last returned, in a new block that the caller frees with
 * VYRFreeData. */
VYR_API int32_t VYRqelStringListIteratorPrevious_UTF8(VYRqelStringListIteratorRef iterator,
                                                      char** text);
VYR_API int32_t VYRqelStringListIteratorPrevious_UTF16(VYRqelStringListIteratorRef iterator,
                                                       unsigned short** text);
/** Frees a string list iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELStringListIterator(VYRqelStringListIteratorRef iterator);
/** Frees a string list that the caller owns. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELStringList(VYRqelStringListRef list);

VYR_END_DECLS

#endif
