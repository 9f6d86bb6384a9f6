/*
 * Searches: each asks the server for the first page of objects that a filter matches, and its
 * iterator asks for the next page when it reaches the end of those held; only an empty page ends
 * the walk. Results, and the search locations the server knows, are new and freed by the caller;
 * the entries they lend die with them.
 */

#ifndef VYR_QEL_SEARCH_H
#define VYR_QEL_SEARCH_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Searches MAKs; the new result holds the first page and is freed with
 * VYRFreeQELMAKSearchResult. */
VYR_API int32_t VYRqelMAKSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                                uint32_t pageSize, VYRqelMAKSearchResultRef* result);
/** Searches MAKs in the named search locations (none: as VYRqelMAKSearch) of a domain. */
VYR_API int32_t VYRqelMAKSearchExternalLocations_UTF8(VYRqelConnectionRef connection,
                                                      VYRqelSearchLocationNamesListRef names,
                                                      const char* domain, VYRqelFilterRef filter,
                                                      uint32_t pageSize,
                                                      VYRqelMAKSearchResultRef* result);
/** Searches MAKs in the named search locations (none: as VYRqelMAKSearch) of a domain. */
VYR_API int32_t VYRqelMAKSearchExternalLocations_UTF16(VYRqelConnectionRef connection,
                                                       VYRqelSearchLocationNamesListRef names,
                                                       const unsigned short* domain,
                                                       VYRqelFilterRef filter, uint32_t pageSize,
                                                       VYRqelMAKSearchResultRef* result);
/** The number of entries that the server expects, as its first page told. */
VYR_API int32_t VYRqelMAKSearchResultGetApproxNumEntries(VYRqelMAKSearchResultRef result,
                                                         int32_t* count);
/** A new iterator over the result, freed with VYRFreeQELMAKSearchResultIterator. */
VYR_API int32_t VYRNewQELMAKSearchResultIterator(VYRqelMAKSearchResultRef result,
                                                 VYRqelMAKSearchResultIteratorRef* iterator);
/** Whether an entry follows; at the end of those held, the next page is fetched first. */
VYR_API int32_t VYRqelMAKSearchResultIteratorHasNext(VYRqelMAKSearchResultIteratorRef iterator,
                                                     unsigned char* hasNext);
VYR_API int32_t VYRqelMAKSearchResultIteratorHasPrevious(VYRqelMAKSearchResultIteratorRef iterator,
                                                         unsigned char* hasPrevious);
/** Lends the next entry, fetching the next page when needed. */
VYR_API int32_t VYRqelMAKSearchResultIteratorNext(VYRqelMAKSearchResultIteratorRef iterator,
                                                  VYRqelMAKSearchEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelMAKSearchResultIteratorPrevious(VYRqelMAKSearchResultIteratorRef iterator,
                                                      VYRqelMAKSearchEntryRef* entry);
/** A new copy of the entry's MAK, freed with VYRFreeQELMAK. */
VYR_API int32_t VYRqelMAKSearchEntryGetMAK(VYRqelMAKSearchEntryRef entry, VYRqelMAKRef* mak);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMAKSearchResult(VYRqelMAKSearchResultRef result);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMAKSearchResultIterator(VYRqelMAKSearchResultIteratorRef iterator);

/** Searches MEKs; the new result holds the first page and is freed with
 * VYRFreeQELMEKSearchResult. */
VYR_API int32_t VYRqelMEKSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                                uint32_t pageSize, VYRqelMEKSearchResultRef* result);
/** The number of entries that the server expects, as its first page told. */
VYR_API int32_t VYRqelMEKSearchResultGetApproxNumEntries(VYRqelMEKSearchResultRef result,
                                                         int32_t* count);
/** A new iterator over the result, freed with VYRFreeQELMEKSearchResultIterator. */
VYR_API int32_t VYRNewQELMEKSearchResultIterator(VYRqelMEKSearchResultRef result,
                                                 VYRqelMEKSearchResultIteratorRef* iterator);
/** Whether an entry follows; at the end of those held, the next page is fetched first. */
VYR_API int32_t VYRqelMEKSearchResultIteratorHasNext(VYRqelMEKSearchResultIteratorRef iterator,
                                                     unsigned char* hasNext);
VYR_API int32_t VYRqelMEKSearchResultIteratorHasPrevious(VYRqelMEKSearchResultIteratorRef iterator,
                                                         unsigned char* hasPrevious);
/** Lends the next entry, fetching the next page when needed. */
VYR_API int32_t VYRqelMEKSearchResultIteratorNext(VYRqelMEKSearchResultIteratorRef iterator,
                                                  VYRqelMEKSearchEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelMEKSearchResultIteratorPrevious(VYRqelMEKSearchResultIteratorRef iterator,
                                                      VYRqelMEKSearchEntryRef* entry);
/** A new copy of the entry's MEK, freed with VYRFreeQELMEK. */
VYR_API int32_t VYRqelMEKSearchEntryGetMEK(VYRqelMEKSearchEntryRef entry, VYRqelMEKRef* mek);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMEKSearchResult(VYRqelMEKSearchResultRef result);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMEKSearchResultIterator(VYRqelMEKSearchResultIteratorRef iterator);

/** Searches MEKSeriess; the new result holds the first page and is freed with
 * VYRFreeQELMEKSeriesSearchResult. */
VYR_API int32_t VYRqelMEKSeriesSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                                      uint32_t pageSize, VYRqelMEKSeriesSearchResultRef* result);
/** The number of entries that the server expects, as its first page told. */
VYR_API int32_t VYRqelMEKSeriesSearchResultGetApproxNumEntries(
    VYRqelMEKSeriesSearchResultRef result, int32_t* count);
/** A new iterator over the result, freed with VYRFreeQELMEKSeriesSearchResultIterator. */
VYR_API int32_t VYRNewQELMEKSeriesSearchResultIterator(
    VYRqelMEKSeriesSearchResultRef result, VYRqelMEKSeriesSearchResultIteratorRef* iterator);
/** Whether an entry follows; at the end of those held, the next page is fetched first. */
VYR_API int32_t VYRqelMEKSeriesSearchResultIteratorHasNext(
    VYRqelMEKSeriesSearchResultIteratorRef iterator, unsigned char* hasNext);
VYR_API int32_t VYRqelMEKSeriesSearchResultIteratorHasPrevious(
    VYRqelMEKSeriesSearchResultIteratorRef iterator, unsigned char* hasPrevious);
/** Lends the next entry, fetching the next page when needed. */
VYR_API int32_t VYRqelMEKSeriesSearchResultIteratorNext(
    VYRqelMEKSeriesSearchResultIteratorRef iterator, VYRqelMEKSeriesSearchEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelMEKSeriesSearchResultIteratorPrevious(
    VYRqelMEKSeriesSearchResultIteratorRef iterator, VYRqelMEKSeriesSearchEntryRef* entry);
/** A new copy of the entry's MEKSeries, freed with VYRFreeQELMEKSeries. */
VYR_API int32_t VYRqelMEKSeriesSearchEntryGetMEKSeries(VYRqelMEKSeriesSearchEntryRef entry,
                                                       VYRqelMEKSeriesRef* series);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMEKSeriesSearchResult(VYRqelMEKSeriesSearchResultRef result);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t
VYRFreeQELMEKSeriesSearchResultIterator(VYRqelMEKSeriesSearchResultIteratorRef iterator);

/** Searches MSDs; the new result holds the first page and is freed with
 * VYRFreeQELMSDSearchResult. */
VYR_API int32_t VYRqelMSDSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                                uint32_t pageSize, VYRqelMSDSearchResultRef* result);
/** The number of entries that the server expects, as its first page told. */
VYR_API int32_t VYRqelMSDSearchResultGetApproxNumEntries(VYRqelMSDSearchResultRef result,
                                                         int32_t* count);
/** A new iterator over the result, freed with VYRFreeQELMSDSearchResultIterator. */
VYR_API int32_t VYRNewQELMSDSearchResultIterator(VYRqelMSDSearchResultRef result,
                                                 VYRqelMSDSearchResultIteratorRef* iterator);
/** Whether an entry follows; at the end of those held, the next page is fetched first. */
VYR_API int32_t VYRqelMSDSearchResultIteratorHasNext(VYRqelMSDSearchResultIteratorRef iterator,
                                                     unsigned char* hasNext);
VYR_API int32_t VYRqelMSDSearchResultIteratorHasPrevious(VYRqelMSDSearchResultIteratorRef iterator,
                                                         unsigned char* hasPrevious);
/** Lends the next entry, fetching the next page when needed. */
VYR_API int32_t VYRqelMSDSearchResultIteratorNext(VYRqelMSDSearchResultIteratorRef iterator,
                                                  VYRqelMSDSearchEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelMSDSearchResultIteratorPrevious(VYRqelMSDSearchResultIteratorRef iterator,
                                                      VYRqelMSDSearchEntryRef* entry);
/** A new copy of the entry's MSD, freed with VYRFreeQELMSD. */
VYR_API int32_t VYRqelMSDSearchEntryGetMSD(VYRqelMSDSearchEntryRef entry, VYRqelMSDRef* msd);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMSDSearchResult(VYRqelMSDSearchResultRef result);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMSDSearchResultIterator(VYRqelMSDSearchResultIteratorRef iterator);

/** Searches Consumers; the new result holds the first page and is freed with
 * VYRFreeQELConsumerSearchResult. */
VYR_API int32_t VYRqelConsumerSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                                     uint32_t pageSize, VYRqelConsumerSearchResultRef* result);
/** The number of entries that the server expects, as its first page told. */
VYR_API int32_t VYRqelConsumerSearchResultGetApproxNumEntries(VYRqelConsumerSearchResultRef result,
                                                              int32_t* count);
/** A new iterator over the result, freed with VYRFreeQELConsumerSearchResultIterator. */
VYR_API int32_t VYRNewQELConsumerSearchResultIterator(
    VYRqelConsumerSearchResultRef result, VYRqelConsumerSearchResultIteratorRef* iterator);
/** Whether an entry follows; at the end of those held, the next page is fetched first. */
VYR_API int32_t VYRqelConsumerSearchResultIteratorHasNext(
    VYRqelConsumerSearchResultIteratorRef iterator, unsigned char* hasNext);
VYR_API int32_t VYRqelConsumerSearchResultIteratorHasPrevious(
    VYRqelConsumerSearchResultIteratorRef iterator, unsigned char* hasPrevious);
/** Lends the next entry, fetching the next page when needed. */
VYR_API int32_t VYRqelConsumerSearchResultIteratorNext(
    VYRqelConsumerSearchResultIteratorRef iterator, VYRqelConsumerSearchEntryRef* entry);
/** Lends the entry before the one last returned. */
VYR_API int32_t VYRqelConsumerSearchResultIteratorPrevious(
    VYRqelConsumerSearchResultIteratorRef iterator, VYRqelConsumerSearchEntryRef* entry);
/** A new copy of the entry's Consumer, freed with VYRFreeQELConsumer. */
VYR_API int32_t VYRqelConsumerSearchEntryGetConsumer(VYRqelConsumerSearchEntryRef entry,
                                                     VYRqelConsumerRef* consumer);
/** Frees a result with its entries. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELConsumerSearchResult(VYRqelConsumerSearchResultRef result);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t
VYRFreeQELConsumerSearchResultIterator(VYRqelConsumerSearchResultIteratorRef iterator);

/** The search locations that the server knows, in a new list freed with
 * VYRFreeQELSearchLocationList. */
VYR_API int32_t VYRqelGetSearchLocationList(VYRqelConnectionRef connection,
                                            VYRqelSearchLocationListRef* list);
VYR_API int32_t VYRNewQELSearchLocationListIterator(VYRqelSearchLocationListRef list,
                                                    VYRqelSearchLocationListIteratorRef* iterator);
VYR_API int32_t VYRqelSearchLocationListIteratorHasNext(
    VYRqelSearchLocationListIteratorRef iterator, unsigned char* hasNext);
VYR_API int32_t VYRqelSearchLocationListIteratorHasPrevious(
    VYRqelSearchLocationListIteratorRef iterator, unsigned char* hasPrevious);
/** Lends the next search location. */
VYR_API int32_t VYRqelSearchLocationListIteratorNext(VYRqelSearchLocationListIteratorRef iterator,
                                                     VYRqelSearchLocationRef* location);
/** Lends the search location before the one last returned. */
VYR_API int32_t VYRqelSearchLocationListIteratorPrevious(
    VYRqelSearchLocationListIteratorRef iterator, VYRqelSearchLocationRef* location);
/** Frees a list of search locations with its locations. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELSearchLocationList(VYRqelSearchLocationListRef list);
/** Frees an iterator. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELSearchLocationListIterator(VYRqelSearchLocationListIteratorRef iterator);

/* What a search location tells: texts in new blocks freed with VYRFreeData. */
VYR_API int32_t VYRqelSearchLocationGetName_UTF8(VYRqelSearchLocationRef location, char** text);
VYR_API int32_t VYRqelSearchLocationGetName_UTF16(VYRqelSearchLocationRef location,
                                                  unsigned short** text);
VYR_API int32_t VYRqelSearchLocationGetHost_UTF8(VYRqelSearchLocationRef location, char** text);
VYR_API int32_t VYRqelSearchLocationGetHost_UTF16(VYRqelSearchLocationRef location,
                                                  unsigned short** text);
VYR_API int32_t VYRqelSearchLocationGetBaseDN_UTF8(VYRqelSearchLocationRef location, char** text);
VYR_API int32_t VYRqelSearchLocationGetBaseDN_UTF16(VYRqelSearchLocationRef location,
                                                    unsigned short** text);
VYR_API int32_t VYRqelSearchLocationGetPort(VYRqelSearchLocationRef location, int32_t* value);
VYR_API int32_t VYRqelSearchLocationGetType(VYRqelSearchLocationRef location, int32_t* value);
VYR_API int32_t VYRqelSearchLocationIsSSL(VYRqelSearchLocationRef location, unsigned char* value);
VYR_API int32_t VYRqelSearchLocationAuthRequired(VYRqelSearchLocationRef location,
                                                 unsigned char* value);
VYR_API int32_t VYRqelSearchLocationIsTrusted(VYRqelSearchLocationRef location,
                                              unsigned char* value);
/** Frees a search location. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELSearchLocation(VYRqelSearchLocationRef location);

/** A new, empty list of search location names, freed with VYRFreeQELSearchLocationNamesList. */
VYR_API int32_t VYRNewQELSearchLocationNamesList(VYRqelSearchLocationNamesListRef* names);
/** Appends a name. */
VYR_API int32_t VYRqelSearchLocationNamesListAddSearchLocation_UTF8(
    VYRqelSearchLocationNamesListRef names, const char* name);
VYR_API int32_t VYRqelSearchLocationNamesListAddSearchLocation_UTF16(
    VYRqelSearchLocationNamesListRef names, const unsigned short* name);
/** Frees a list of names. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELSearchLocationNamesList(VYRqelSearchLocationNamesListRef names);

VYR_END_DECLS

#endif
