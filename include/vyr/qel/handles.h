/*
 * The handles of the key service's C interface: each an opaque pointer to an object of the client.
 *
 * A handle made by a VYRNewQEL* function, or by a function that says it makes one, belongs to the
 * caller, who frees it with the matching VYRFreeQEL* function (NULL does nothing). A handle lent by
 * a Peek function, an iterator or the object that keeps it belongs to its owner and dies with it.
 * Every function but the frees returns 0 or a negative code of <vyr/sdk/errors.h>; a NULL handle
 * or out-parameter gives kVYRError_BadParams, a NULL UTF-8 text kVYRError_UnknownError.
 */

#ifndef VYR_QEL_HANDLES_H
#define VYR_QEL_HANDLES_H

typedef struct VYRqelConnection* VYRqelConnectionRef;
typedef struct VYRqelServerCapabilities* VYRqelServerCapabilitiesRef;
typedef struct VYRqelData* VYRqelDataRef;
typedef struct VYRqelMAK* VYRqelMAKRef;
typedef struct VYRqelMAKList* VYRqelMAKListRef;
typedef struct VYRqelMAKListIterator* VYRqelMAKListIteratorRef;
typedef struct VYRqelAttributeValue* VYRqelAttributeValueRef;
typedef struct VYRqelAttributeValueList* VYRqelAttributeValueListRef;
typedef struct VYRqelAttributeValueListIterator* VYRqelAttributeValueListIteratorRef;
typedef struct VYRqelCertificateRequest* VYRqelCertificateRequestRef;
typedef struct VYRqelCertificateRequestList* VYRqelCertificateRequestListRef;
typedef struct VYRqelCertificateRequestListIterator* VYRqelCertificateRequestListIteratorRef;
typedef struct VYRqelPermissionList* VYRqelPermissionListRef;
typedef struct VYRqelKeyIDList* VYRqelKeyIDListRef;
typedef struct VYRqelKeyIDListIterator* VYRqelKeyIDListIteratorRef;
typedef struct VYRqelStringList* VYRqelStringListRef;
typedef struct VYRqelStringListIterator* VYRqelStringListIteratorRef;
typedef struct VYRqelCreateConsumerOptions* VYRqelCreateConsumerOptionsRef;
typedef struct VYRqelCertificateApprovalOptions* VYRqelCertificateApprovalOptionsRef;
typedef struct VYRqelVerificationResult* VYRqelVerificationResultRef;
typedef struct VYRqelFilter* VYRqelFilterRef;
typedef struct VYRqelEncodeOptions* VYRqelEncodeOptionsRef;
typedef struct VYRqelDecodeOptions* VYRqelDecodeOptionsRef;
typedef struct VYRqelEncodeResult* VYRqelEncodeResultRef;
typedef struct VYRqelDecodeResult* VYRqelDecodeResultRef;
typedef struct VYRqelEncodeResultIterator* VYRqelEncodeResultIteratorRef;
typedef struct VYRqelDecodeResultIterator* VYRqelDecodeResultIteratorRef;
typedef struct VYRqelEncodeEntry* VYRqelEncodeEntryRef;
typedef struct VYRqelDecodeEntry* VYRqelDecodeEntryRef;
typedef struct VYRqelMEK* VYRqelMEKRef;
typedef struct VYRqelMEKList* VYRqelMEKListRef;
typedef struct VYRqelMEKSeries* VYRqelMEKSeriesRef;
typedef struct VYRqelMSD* VYRqelMSDRef;
typedef struct VYRqelConsumer* VYRqelConsumerRef;
typedef struct VYRqelMAKSearchResult* VYRqelMAKSearchResultRef;
typedef struct VYRqelMAKSearchResultIterator* VYRqelMAKSearchResultIteratorRef;
typedef struct VYRqelMAKSearchEntry* VYRqelMAKSearchEntryRef;
typedef struct VYRqelMEKSearchResult* VYRqelMEKSearchResultRef;
typedef struct VYRqelMEKSearchResultIterator* VYRqelMEKSearchResultIteratorRef;
typedef struct VYRqelMEKSearchEntry* VYRqelMEKSearchEntryRef;
typedef struct VYRqelMEKSeriesSearchResult* VYRqelMEKSeriesSearchResultRef;
typedef struct VYRqelMEKSeriesSearchResultIterator* VYRqelMEKSeriesSearchResultIteratorRef;
typedef struct VYRqelMEKSeriesSearchEntry* VYRqelMEKSeriesSearchEntryRef;
typedef struct VYRqelMSDSearchResult* VYRqelMSDSearchResultRef;
typedef struct VYRqelMSDSearchResultIterator* VYRqelMSDSearchResultIteratorRef;
typedef struct VYRqelMSDSearchEntry* VYRqelMSDSearchEntryRef;
typedef struct VYRqelConsumerSearchResult* VYRqelConsumerSearchResultRef;
typedef struct VYRqelConsumerSearchResultIterator* VYRqelConsumerSearchResultIteratorRef;
typedef struct VYRqelConsumerSearchEntry* VYRqelConsumerSearchEntryRef;
typedef struct VYRqelSearchLocation* VYRqelSearchLocationRef;
typedef struct VYRqelSearchLocationList* VYRqelSearchLocationListRef;
typedef struct VYRqelSearchLocationListIterator* VYRqelSearchLocationListIteratorRef;
typedef struct VYRqelSearchLocationNamesList* VYRqelSearchLocationNamesListRef;

#endif
