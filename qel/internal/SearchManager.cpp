// The searches of each kind, and the server's search locations.

#include "qel/internal/SearchManager.h"

#include "qel/protocol/stubs.h"

namespace VYR::qel::internal {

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
