// Starting searches on the key server, and asking for its search locations.

#pragma once

#include "qel/internal/SearchLocation.h"
#include "qel/internal/SearchResults.h"

namespace VYR::qel::internal {

/// Holds nothing but its connection, which must outlive it and every result. Each search asks for
/// its first page before it returns a new result that the caller deletes, and throws what that
/// page throws (SoapException).
class SearchManager {
public:
    explicit SearchManager(Connection& connection) : connection_(connection) {}

    MAKSearchResult* MAKSearch(const Filter& filter, unsigned long pageSize);
    /// Asks the named locations, in order, for every page; with no names a plain MAK search.
    MAKSearchResult* MAKSearchExternalLocations(const SearchLocationNamesList& locationNames,
                                                const std::string& domain, const Filter& filter,
                                                unsigned long pageSize);
    MEKSeriesSearchResult* MEKSeriesSearch(const Filter& filter, unsigned long pageSize);
    MEKSearchResult* MEKSearch(const Filter& filter, unsigned long pageSize);
    MSDSearchResult* MSDSearch(const Filter& filter, unsigned long pageSize);
    ConsumerSearchResult* ConsumerSearch(const Filter& filter, unsigned long pageSize);

    /// A new list that the caller deletes. Throws SoapException.
    SearchLocationList* getSearchLocationList();

private:
    Connection& connection_;
};

} // namespace VYR::qel::internal
