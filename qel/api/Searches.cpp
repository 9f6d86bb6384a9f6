// The public searches, their results and the search locations over the core's.

#include "qel/api/Walk.h"
#include "qel/internal/Consumer.h"
#include "qel/internal/Filter.h"
#include "qel/internal/SearchLocation.h"
#include "qel/internal/SearchManager.h"
#include "qel/internal/SearchResults.h"

#include <vyr/qel/searches.hpp>

namespace VYR::qel {

namespace {

using MAKSearchWalk = api::Walk<MAKSearchResult::MAKSearchEntry, internal::MAKSearchResultIterator>;
using MEKSeriesSearchWalk =
    api::Walk<MEKSeriesSearchResult::MEKSeriesSearchEntry, internal::MEKSeriesSearchResultIterator>;
using MEKSearchWalk = api::Walk<MEKSearchResult::MEKSearchEntry, internal::MEKSearchResultIterator>;
using MSDSearchWalk = api::Walk<MSDSearchResult::MSDSearchEntry, internal::MSDSearchResultIterator>;
using ConsumerSearchWalk =
    api::Walk<ConsumerSearchResult::ConsumerSearchEntry, internal::ConsumerSearchResultIterator>;

using LocationWalk = api::Walk<SearchLocation, internal::SearchLocationListIterator>;

} // namespace

MAK* MAKSearchResult::MAKSearchEntry::getMAK()
{
    return api::translated([&] { return api::owned<MAK>(impl->getMAK()); });
}

MAKSearchResult::MAKSearchResultIterator::MAKSearchResultIterator(const MAKSearchResult& result)
    : impl(api::iteratorOver<internal::MAKSearchResultIterator>(result))
{}

MAKSearchResult::MAKSearchResultIterator::~MAKSearchResultIterator()
{
    delete impl;
}

bool MAKSearchResult::MAKSearchResultIterator::hasNext()
{
    return MAKSearchWalk::hasNext(impl);
}

bool MAKSearchResult::MAKSearchResultIterator::hasPrevious()
{
    return MAKSearchWalk::hasPrevious(impl);
}

MAKSearchResult::MAKSearchEntry* MAKSearchResult::MAKSearchResultIterator::next()
{
    return MAKSearchWalk::next(impl);
}

MAKSearchResult::MAKSearchEntry* MAKSearchResult::MAKSearchResultIterator::previous()
{
    return MAKSearchWalk::previous(impl);
}

MAKSearchResult::~MAKSearchResult()
{
    if (owns)
        delete impl;
}

int32_t MAKSearchResult::getApproxNumEntries()
{
    return api::translated([&] { return impl->getApproxNumEntries(); });
}

MAKSearchResult* SearchManager::MAKSearch(const Filter& filter, unsigned long pageSize)
{
    return api::translated(
        [&] { return api::owned<MAKSearchResult>(impl->MAKSearch(*filter.getImpl(), pageSize)); });
}

MEKSeries* MEKSeriesSearchResult::MEKSeriesSearchEntry::getMEKSeries()
{
    return api::translated([&] { return api::owned<MEKSeries>(impl->getMEKSeries()); });
}

MEKSeriesSearchResult::MEKSeriesSearchResultIterator::MEKSeriesSearchResultIterator(
    const MEKSeriesSearchResult& result)
    : impl(api::iteratorOver<internal::MEKSeriesSearchResultIterator>(result))
{}

MEKSeriesSearchResult::MEKSeriesSearchResultIterator::~MEKSeriesSearchResultIterator()
{
    delete impl;
}

bool MEKSeriesSearchResult::MEKSeriesSearchResultIterator::hasNext()
{
    return MEKSeriesSearchWalk::hasNext(impl);
}

bool MEKSeriesSearchResult::MEKSeriesSearchResultIterator::hasPrevious()
{
    return MEKSeriesSearchWalk::hasPrevious(impl);
}

MEKSeriesSearchResult::MEKSeriesSearchEntry*
MEKSeriesSearchResult::MEKSeriesSearchResultIterator::next()
{
    return MEKSeriesSearchWalk::next(impl);
}

MEKSeriesSearchResult::MEKSeriesSearchEntry*
MEKSeriesSearchResult::MEKSeriesSearchResultIterator::previous()
{
    return MEKSeriesSearchWalk::previous(impl);
}

MEKSeriesSearchResult::~MEKSeriesSearchResult()
{
    if (owns)
        delete impl;
}

int32_t MEKSeriesSearchResult::getApproxNumEntries()
{
    return api::translated([&] { return impl->getApproxNumEntries(); });
}

MEKSeriesSearchResult* SearchManager::MEKSeriesSearch(const Filter& filter, unsigned long pageSize)
{
    return api::translated([&] {
        return api::owned<MEKSeriesSearchResult>(
            impl->MEKSeriesSearch(*filter.getImpl(), pageSize));
    });
}

MEK* MEKSearchResult::MEKSearchEntry::getMEK()
{
    return api::translated([&] { return api::owned<MEK>(impl->getMEK()); });
}

MEKSearchResult::MEKSearchResultIterator::MEKSearchResultIterator(const MEKSearchResult& result)
    : impl(api::iteratorOver<internal::MEKSearchResultIterator>(result))
{}

MEKSearchResult::MEKSearchResultIterator::~MEKSearchResultIterator()
{
    delete impl;
}

bool MEKSearchResult::MEKSearchResultIterator::hasNext()
{
    return MEKSearchWalk::hasNext(impl);
}

bool MEKSearchResult::MEKSearchResultIterator::hasPrevious()
{
    return MEKSearchWalk::hasPrevious(impl);
}

MEKSearchResult::MEKSearchEntry* MEKSearchResult::MEKSearchResultIterator::next()
{
    return MEKSearchWalk::next(impl);
}

MEKSearchResult::MEKSearchEntry* MEKSearchResult::MEKSearchResultIterator::previous()
{
    return MEKSearchWalk::previous(impl);
}

MEKSearchResult::~MEKSearchResult()
{
    if (owns)
        delete impl;
}

int32_t MEKSearchResult::getApproxNumEntries()
{
    return api::translated([&] { return impl->getApproxNumEntries(); });
}

MEKSearchResult* SearchManager::MEKSearch(const Filter& filter, unsigned long pageSize)
{
    return api::translated(
        [&] { return api::owned<MEKSearchResult>(impl->MEKSearch(*filter.getImpl(), pageSize)); });
}

MSD* MSDSearchResult::MSDSearchEntry::getMSD()
{
    return api::translated([&] { return api::owned<MSD>(impl->getMSD()); });
}

MSDSearchResult::MSDSearchResultIterator::MSDSearchResultIterator(const MSDSearchResult& result)
    : impl(api::iteratorOver<internal::MSDSearchResultIterator>(result))
{}

MSDSearchResult::MSDSearchResultIterator::~MSDSearchResultIterator()
{
    delete impl;
}

bool MSDSearchResult::MSDSearchResultIterator::hasNext()
{
    return MSDSearchWalk::hasNext(impl);
}

bool MSDSearchResult::MSDSearchResultIterator::hasPrevious()
{
    return MSDSearchWalk::hasPrevious(impl);
}

MSDSearchResult::MSDSearchEntry* MSDSearchResult::MSDSearchResultIterator::next()
{
    return MSDSearchWalk::next(impl);
}

MSDSearchResult::MSDSearchEntry* MSDSearchResult::MSDSearchResultIterator::previous()
{
    return MSDSearchWalk::previous(impl);
}

MSDSearchResult::~MSDSearchResult()
{
    if (owns)
        delete impl;
}

int32_t MSDSearchResult::getApproxNumEntries()
{
    return api::translated([&] { return impl->getApproxNumEntries(); });
}

MSDSearchResult* SearchManager::MSDSearch(const Filter& filter, unsigned long pageSize)
{
    return api::translated(
        [&] { return api::owned<MSDSearchResult>(impl->MSDSearch(*filter.getImpl(), pageSize)); });
}

Consumer* ConsumerSearchResult::ConsumerSearchEntry::getConsumer()
{
    return api::translated([&] { return api::owned<Consumer>(impl->getConsumer()); });
}

ConsumerSearchResult::ConsumerSearchResultIterator::ConsumerSearchResultIterator(
    const ConsumerSearchResult& result)
    : impl(api::iteratorOver<internal::ConsumerSearchResultIterator>(result))
{}

ConsumerSearchResult::ConsumerSearchResultIterator::~ConsumerSearchResultIterator()
{
    delete impl;
}

bool ConsumerSearchResult::ConsumerSearchResultIterator::hasNext()
{
    return ConsumerSearchWalk::hasNext(impl);
}

bool ConsumerSearchResult::ConsumerSearchResultIterator::hasPrevious()
{
    return ConsumerSearchWalk::hasPrevious(impl);
}

ConsumerSearchResult::ConsumerSearchEntry*
ConsumerSearchResult::ConsumerSearchResultIterator::next()
{
    return ConsumerSearchWalk::next(impl);
}

ConsumerSearchResult::ConsumerSearchEntry*
ConsumerSearchResult::ConsumerSearchResultIterator::previous()
{
    return ConsumerSearchWalk::previous(impl);
}

ConsumerSearchResult::~ConsumerSearchResult()
{
    if (owns)
        delete impl;
}

int32_t ConsumerSearchResult::getApproxNumEntries()
{
    return api::translated([&] { return impl->getApproxNumEntries(); });
}

ConsumerSearchResult* SearchManager::ConsumerSearch(const Filter& filter, unsigned long pageSize)
{
    return api::translated([&] {
        return api::owned<ConsumerSearchResult>(impl->ConsumerSearch(*filter.getImpl(), pageSize));
    });
}

SearchLocation::~SearchLocation()
{
    if (owns)
        delete impl;
}

String SearchLocation::getName()
{
    return api::translated([&] { return api::textOut(impl->getName()); });
}

String SearchLocation::getHost()
{
    return api::translated([&] { return api::textOut(impl->getHost()); });
}

String SearchLocation::getBaseDN()
{
    return api::translated([&] { return api::textOut(impl->getBaseDN()); });
}

int SearchLocation::getPort()
{
    return api::translated([&] { return impl->getPort(); });
}

bool SearchLocation::isSSL()
{
    return api::translated([&] { return impl->isSSL(); });
}

bool SearchLocation::authRequired()
{
    return api::translated([&] { return impl->authRequired(); });
}

bool SearchLocation::isTrusted()
{
    return api::translated([&] { return impl->isTrusted(); });
}

int SearchLocation::getType()
{
    return api::translated([&] { return impl->getType(); });
}

SearchLocationList::SearchLocationListIterator::SearchLocationListIterator(
    const SearchLocationList& list)
    : impl(api::iteratorOver<internal::SearchLocationListIterator>(list))
{}

SearchLocationList::SearchLocationListIterator::~SearchLocationListIterator()
{
    delete impl;
}

bool SearchLocationList::SearchLocationListIterator::hasNext()
{
    return LocationWalk::hasNext(impl);
}

bool SearchLocationList::SearchLocationListIterator::hasPrevious()
{
    return LocationWalk::hasPrevious(impl);
}

SearchLocation* SearchLocationList::SearchLocationListIterator::next()
{
    return LocationWalk::next(impl);
}

SearchLocation* SearchLocationList::SearchLocationListIterator::previous()
{
    return LocationWalk::previous(impl);
}

SearchLocationList::~SearchLocationList()
{
    if (owns)
        delete impl;
}

SearchLocationNamesList::SearchLocationNamesList()
    : impl(api::translated([] { return new internal::SearchLocationNamesList(); }))
{}

SearchLocationNamesList::~SearchLocationNamesList()
{
    delete impl;
}

void SearchLocationNamesList::addSearchLocation(const char* name)
{
    api::translated([&] { impl->addSearchLocation(api::textIn(name)); });
}

void SearchLocationNamesList::addSearchLocation(const unsigned short* name)
{
    api::translated([&] { impl->addSearchLocation(api::textIn(name)); });
}

SearchManager::SearchManager(const Connection& connection)
    : impl(api::translated([&] { return new internal::SearchManager(*connection.getImpl()); }))
{}

SearchManager::~SearchManager()
{
    delete impl;
}

MAKSearchResult* SearchManager::MAKSearchExternalLocations(const SearchLocationNamesList& names,
                                                           const char* domain, const Filter& filter,
                                                           unsigned long pageSize)
{
    return api::translated([&] {
        return api::owned<MAKSearchResult>(impl->MAKSearchExternalLocations(
            *names.getImpl(), api::textIn(domain), *filter.getImpl(), pageSize));
    });
}

MAKSearchResult* SearchManager::MAKSearchExternalLocations(const SearchLocationNamesList& names,
                                                           const unsigned short* domain,
                                                           const Filter& filter,
                                                           unsigned long pageSize)
{
    return api::translated([&] {
        return api::owned<MAKSearchResult>(impl->MAKSearchExternalLocations(
            *names.getImpl(), api::textIn(domain), *filter.getImpl(), pageSize));
    });
}

SearchLocationList* SearchManager::getSearchLocationList()
{
    return api::translated(
        [&] { return api::owned<SearchLocationList>(impl->getSearchLocationList()); });
}

} // namespace VYR::qel
