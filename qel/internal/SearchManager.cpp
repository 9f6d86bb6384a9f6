// The searches of each kind, and the server's search locations.

#include "qel/internal/SearchManager.h"

#include "qel/protocol/stubs.h"

namespace VYR::qel::internal {

MAKSearchResult* SearchManager::MAKSearch(const Filter& filter, unsigned long pageSize)
{
    return new MAKSearchResult(connection_, filter, pageSize);
}

MAKSearchResult*
SearchManager::MAKSearchExternalLocations(const SearchLocationNamesList& locationNames,
                                          const std::string& domain, const Filter& filter,
                                          unsigned long pageSize)
{
    return new MAKSearchResult(connection_, locationNames, domain, filter, pageSize);
}

MEKSeriesSearchResult* SearchManager::MEKSeriesSearch(const Filter& filter, unsigned long pageSize)
{
    return new MEKSeriesSearchResult(connection_, filter, pageSize);
}

MEKSearchResult* SearchManager::MEKSearch(const Filter& filter, unsigned long pageSize)
{
    return new MEKSearchResult(connection_, filter, pageSize);
}

MSDSearchResult* SearchManager::MSDSearch(const Filter& filter, unsigned long pageSize)
{
    return new MSDSearchResult(connection_, filter, pageSize);
}

ConsumerSearchResult* SearchManager::ConsumerSearch(const Filter& filter, unsigned long pageSize)
{
    return new ConsumerSearchResult(connection_, filter, pageSize);
}

SearchLocationList* SearchManager::getSearchLocationList()
{
    qel__GetSearchLocationsResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__GetSearchLocations, answer);
    auto list = std::make_unique<SearchLocationList>();
    for (const auto& record : answer.locations)
        list->add(std::make_unique<SearchLocation>(record));
    return list.release();
}

} // namespace VYR::qel::internal
