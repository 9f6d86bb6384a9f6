// Searches in the C interface: one template for the five kinds of result and their iterators.

#include "qel/capi/Handles.h"
#include "qel/capi/Iterators.h"

#include "qel/internal/SearchManager.h"

#include <vyr/qel/search.h>

#include <memory>

namespace VYR::qel::capi {

namespace {

/// Runs a search through a search manager made for this one call; the result is the caller's.
template <class ResultHandle>
void sSearch(VYRqelConnectionRef connection, ResultHandle* out, auto search,
             const auto&... operands)
{
    given(out);
    internal::SearchManager searches(core(connection));
    giveNew(out,
            std::unique_ptr<typename Core<ResultHandle>::type>((searches.*search)(operands...)));
}

/// Hands out a new copy of the object that a search entry holds.
template <class ObjectHandle, class EntryHandle>
void sCopyOf(EntryHandle entry, ObjectHandle* out, auto get)
{
    given(out);
    giveNew(out, std::unique_ptr<typename Core<ObjectHandle>::type>((core(entry).*get)()));
}

} // namespace

} // namespace VYR::qel::capi

using namespace VYR::qel;
using namespace VYR::qel::capi;
using internal::SearchManager;

int32_t VYRqelMAKSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter, uint32_t pageSize,
                        VYRqelMAKSearchResultRef* result)
{
    return guarded(
        [&] { sSearch(connection, result, &SearchManager::MAKSearch, core(filter), pageSize); });
}

int32_t VYRqelMAKSearchExternalLocations_UTF8(VYRqelConnectionRef connection,
                                              VYRqelSearchLocationNamesListRef names,
                                              const char* domain, VYRqelFilterRef filter,
                                              uint32_t pageSize, VYRqelMAKSearchResultRef* result)
{
    return guarded([&] {
        sSearch(connection, result, &SearchManager::MAKSearchExternalLocations, core(names),
                textIn(domain), core(filter), pageSize);
    });
}

int32_t VYRqelMAKSearchExternalLocations_UTF16(VYRqelConnectionRef connection,
                                               VYRqelSearchLocationNamesListRef names,
                                               const unsigned short* domain, VYRqelFilterRef filter,
                                               uint32_t pageSize, VYRqelMAKSearchResultRef* result)
{
    return guarded([&] {
        sSearch(connection, result, &SearchManager::MAKSearchExternalLocations, core(names),
                textIn(domain), core(filter), pageSize);
    });
}

int32_t VYRqelMAKSearchResultGetApproxNumEntries(VYRqelMAKSearchResultRef result, int32_t* count)
{
    return guarded([&] { *given(count) = core(result).getApproxNumEntries(); });
}

int32_t VYRNewQELMAKSearchResultIterator(VYRqelMAKSearchResultRef result,
                                         VYRqelMAKSearchResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelMAKSearchResultIteratorHasNext(VYRqelMAKSearchResultIteratorRef iterator,
                                             unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelMAKSearchResultIteratorHasPrevious(VYRqelMAKSearchResultIteratorRef iterator,
                                                 unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelMAKSearchResultIteratorNext(VYRqelMAKSearchResultIteratorRef iterator,
                                          VYRqelMAKSearchEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelMAKSearchResultIteratorPrevious(VYRqelMAKSearchResultIteratorRef iterator,
                                              VYRqelMAKSearchEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRqelMAKSearchEntryGetMAK(VYRqelMAKSearchEntryRef entry, VYRqelMAKRef* mak)
{
    return guarded([&] { sCopyOf(entry, mak, &internal::MAKSearchEntry::getMAK); });
}

int32_t VYRFreeQELMAKSearchResult(VYRqelMAKSearchResultRef result)
{
    return release(result);
}

int32_t VYRFreeQELMAKSearchResultIterator(VYRqelMAKSearchResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRqelMEKSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter, uint32_t pageSize,
                        VYRqelMEKSearchResultRef* result)
{
    return guarded(
        [&] { sSearch(connection, result, &SearchManager::MEKSearch, core(filter), pageSize); });
}

int32_t VYRqelMEKSearchResultGetApproxNumEntries(VYRqelMEKSearchResultRef result, int32_t* count)
{
    return guarded([&] { *given(count) = core(result).getApproxNumEntries(); });
}

int32_t VYRNewQELMEKSearchResultIterator(VYRqelMEKSearchResultRef result,
                                         VYRqelMEKSearchResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelMEKSearchResultIteratorHasNext(VYRqelMEKSearchResultIteratorRef iterator,
                                             unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelMEKSearchResultIteratorHasPrevious(VYRqelMEKSearchResultIteratorRef iterator,
                                                 unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelMEKSearchResultIteratorNext(VYRqelMEKSearchResultIteratorRef iterator,
                                          VYRqelMEKSearchEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelMEKSearchResultIteratorPrevious(VYRqelMEKSearchResultIteratorRef iterator,
                                              VYRqelMEKSearchEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRqelMEKSearchEntryGetMEK(VYRqelMEKSearchEntryRef entry, VYRqelMEKRef* mek)
{
    return guarded([&] { sCopyOf(entry, mek, &internal::MEKSearchEntry::getMEK); });
}

int32_t VYRFreeQELMEKSearchResult(VYRqelMEKSearchResultRef result)
{
    return release(result);
}

int32_t VYRFreeQELMEKSearchResultIterator(VYRqelMEKSearchResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRqelMEKSeriesSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                              uint32_t pageSize, VYRqelMEKSeriesSearchResultRef* result)
{
    return guarded([&] {
        sSearch(connection, result, &SearchManager::MEKSeriesSearch, core(filter), pageSize);
    });
}

int32_t VYRqelMEKSeriesSearchResultGetApproxNumEntries(VYRqelMEKSeriesSearchResultRef result,
                                                       int32_t* count)
{
    return guarded([&] { *given(count) = core(result).getApproxNumEntries(); });
}

int32_t VYRNewQELMEKSeriesSearchResultIterator(VYRqelMEKSeriesSearchResultRef result,
                                               VYRqelMEKSeriesSearchResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelMEKSeriesSearchResultIteratorHasNext(VYRqelMEKSeriesSearchResultIteratorRef iterator,
                                                   unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t
VYRqelMEKSeriesSearchResultIteratorHasPrevious(VYRqelMEKSeriesSearchResultIteratorRef iterator,
                                               unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelMEKSeriesSearchResultIteratorNext(VYRqelMEKSeriesSearchResultIteratorRef iterator,
                                                VYRqelMEKSeriesSearchEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelMEKSeriesSearchResultIteratorPrevious(VYRqelMEKSeriesSearchResultIteratorRef iterator,
                                                    VYRqelMEKSeriesSearchEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRqelMEKSeriesSearchEntryGetMEKSeries(VYRqelMEKSeriesSearchEntryRef entry,
                                               VYRqelMEKSeriesRef* series)
{
    return guarded([&] { sCopyOf(entry, series, &internal::MEKSeriesSearchEntry::getMEKSeries); });
}

int32_t VYRFreeQELMEKSeriesSearchResult(VYRqelMEKSeriesSearchResultRef result)
{
    return release(result);
}

int32_t VYRFreeQELMEKSeriesSearchResultIterator(VYRqelMEKSeriesSearchResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRqelMSDSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter, uint32_t pageSize,
                        VYRqelMSDSearchResultRef* result)
{
    return guarded(
        [&] { sSearch(connection, result, &SearchManager::MSDSearch, core(filter), pageSize); });
}

int32_t VYRqelMSDSearchResultGetApproxNumEntries(VYRqelMSDSearchResultRef result, int32_t* count)
{
    return guarded([&] { *given(count) = core(result).getApproxNumEntries(); });
}

int32_t VYRNewQELMSDSearchResultIterator(VYRqelMSDSearchResultRef result,
                                         VYRqelMSDSearchResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelMSDSearchResultIteratorHasNext(VYRqelMSDSearchResultIteratorRef iterator,
                                             unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelMSDSearchResultIteratorHasPrevious(VYRqelMSDSearchResultIteratorRef iterator,
                                                 unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelMSDSearchResultIteratorNext(VYRqelMSDSearchResultIteratorRef iterator,
                                          VYRqelMSDSearchEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelMSDSearchResultIteratorPrevious(VYRqelMSDSearchResultIteratorRef iterator,
                                              VYRqelMSDSearchEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRqelMSDSearchEntryGetMSD(VYRqelMSDSearchEntryRef entry, VYRqelMSDRef* msd)
{
    return guarded([&] { sCopyOf(entry, msd, &internal::MSDSearchEntry::getMSD); });
}

int32_t VYRFreeQELMSDSearchResult(VYRqelMSDSearchResultRef result)
{
    return release(result);
}

int32_t VYRFreeQELMSDSearchResultIterator(VYRqelMSDSearchResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRqelConsumerSearch(VYRqelConnectionRef connection, VYRqelFilterRef filter,
                             uint32_t pageSize, VYRqelConsumerSearchResultRef* result)
{
    return guarded([&] {
        sSearch(connection, result, &SearchManager::ConsumerSearch, core(filter), pageSize);
    });
}

int32_t VYRqelConsumerSearchResultGetApproxNumEntries(VYRqelConsumerSearchResultRef result,
                                                      int32_t* count)
{
    return guarded([&] { *given(count) = core(result).getApproxNumEntries(); });
}

int32_t VYRNewQELConsumerSearchResultIterator(VYRqelConsumerSearchResultRef result,
                                              VYRqelConsumerSearchResultIteratorRef* iterator)
{
    return guarded([&] { newIterator(result, iterator); });
}

int32_t VYRqelConsumerSearchResultIteratorHasNext(VYRqelConsumerSearchResultIteratorRef iterator,
                                                  unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t
VYRqelConsumerSearchResultIteratorHasPrevious(VYRqelConsumerSearchResultIteratorRef iterator,
                                              unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelConsumerSearchResultIteratorNext(VYRqelConsumerSearchResultIteratorRef iterator,
                                               VYRqelConsumerSearchEntryRef* entry)
{
    return guarded([&] { stepForward(iterator, entry); });
}

int32_t VYRqelConsumerSearchResultIteratorPrevious(VYRqelConsumerSearchResultIteratorRef iterator,
                                                   VYRqelConsumerSearchEntryRef* entry)
{
    return guarded([&] { stepBack(iterator, entry); });
}

int32_t VYRqelConsumerSearchEntryGetConsumer(VYRqelConsumerSearchEntryRef entry,
                                             VYRqelConsumerRef* consumer)
{
    return guarded([&] { sCopyOf(entry, consumer, &internal::ConsumerSearchEntry::getConsumer); });
}

int32_t VYRFreeQELConsumerSearchResult(VYRqelConsumerSearchResultRef result)
{
    return release(result);
}

int32_t VYRFreeQELConsumerSearchResultIterator(VYRqelConsumerSearchResultIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRqelGetSearchLocationList(VYRqelConnectionRef connection,
                                    VYRqelSearchLocationListRef* list)
{
    return guarded([&] { sSearch(connection, list, &SearchManager::getSearchLocationList); });
}

int32_t VYRNewQELSearchLocationListIterator(VYRqelSearchLocationListRef list,
                                            VYRqelSearchLocationListIteratorRef* iterator)
{
    return guarded([&] { newIterator(list, iterator); });
}

int32_t VYRqelSearchLocationListIteratorHasNext(VYRqelSearchLocationListIteratorRef iterator,
                                                unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelSearchLocationListIteratorHasPrevious(VYRqelSearchLocationListIteratorRef iterator,
                                                    unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelSearchLocationListIteratorNext(VYRqelSearchLocationListIteratorRef iterator,
                                             VYRqelSearchLocationRef* location)
{
    return guarded([&] { stepForward(iterator, location); });
}

int32_t VYRqelSearchLocationListIteratorPrevious(VYRqelSearchLocationListIteratorRef iterator,
                                                 VYRqelSearchLocationRef* location)
{
    return guarded([&] { stepBack(iterator, location); });
}

int32_t VYRFreeQELSearchLocationList(VYRqelSearchLocationListRef list)
{
    return release(list);
}

int32_t VYRFreeQELSearchLocationListIterator(VYRqelSearchLocationListIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRqelSearchLocationGetName_UTF8(VYRqelSearchLocationRef location, char** text)
{
    return guarded([&] { textOut(core(location).getName(), text); });
}

int32_t VYRqelSearchLocationGetName_UTF16(VYRqelSearchLocationRef location, unsigned short** text)
{
    return guarded([&] { textOut(core(location).getName(), text); });
}

int32_t VYRqelSearchLocationGetHost_UTF8(VYRqelSearchLocationRef location, char** text)
{
    return guarded([&] { textOut(core(location).getHost(), text); });
}

int32_t VYRqelSearchLocationGetHost_UTF16(VYRqelSearchLocationRef location, unsigned short** text)
{
    return guarded([&] { textOut(core(location).getHost(), text); });
}

int32_t VYRqelSearchLocationGetBaseDN_UTF8(VYRqelSearchLocationRef location, char** text)
{
    return guarded([&] { textOut(core(location).getBaseDN(), text); });
}

int32_t VYRqelSearchLocationGetBaseDN_UTF16(VYRqelSearchLocationRef location, unsigned short** text)
{
    return guarded([&] { textOut(core(location).getBaseDN(), text); });
}

int32_t VYRqelSearchLocationGetPort(VYRqelSearchLocationRef location, int32_t* value)
{
    return guarded([&] { *given(value) = core(location).getPort(); });
}

int32_t VYRqelSearchLocationGetType(VYRqelSearchLocationRef location, int32_t* value)
{
    return guarded([&] { *given(value) = core(location).getType(); });
}

int32_t VYRqelSearchLocationIsSSL(VYRqelSearchLocationRef location, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(location).isSSL()); });
}

int32_t VYRqelSearchLocationAuthRequired(VYRqelSearchLocationRef location, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(location).authRequired()); });
}

int32_t VYRqelSearchLocationIsTrusted(VYRqelSearchLocationRef location, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(location).isTrusted()); });
}

int32_t VYRFreeQELSearchLocation(VYRqelSearchLocationRef location)
{
    return release(location);
}

int32_t VYRNewQELSearchLocationNamesList(VYRqelSearchLocationNamesListRef* names)
{
    return guarded([&] { giveNew(names, std::make_unique<internal::SearchLocationNamesList>()); });
}

int32_t VYRqelSearchLocationNamesListAddSearchLocation_UTF8(VYRqelSearchLocationNamesListRef names,
                                                            const char* name)
{
    return guarded([&] { core(names).addSearchLocation(textIn(name)); });
}

int32_t VYRqelSearchLocationNamesListAddSearchLocation_UTF16(VYRqelSearchLocationNamesListRef names,
                                                             const unsigned short* name)
{
    return guarded([&] { core(names).addSearchLocation(textIn(name)); });
}

int32_t VYRFreeQELSearchLocationNamesList(VYRqelSearchLocationNamesListRef names)
{
    return release(names);
}
