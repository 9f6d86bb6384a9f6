/*
 * Walking the lists of the key service: attributes, MAKs and certificate requests.
 *
 * An iterator starts before the first element; Next and Previous past either end give
 * kVYRError_EndOfIteration and do not move it. The elements they lend belong to the list and die
 * with it; an iterator may be freed before or after its list.
 */

#ifndef VYR_QEL_LISTS_H
#define VYR_QEL_LISTS_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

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

VYR_END_DECLS

#endif
