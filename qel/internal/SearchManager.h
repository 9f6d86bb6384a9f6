// Starting searches on the key server, and asking for its search locations.

#pragma once

#include "qel/internal/ConsumerSearchResult.h"
#include "qel/internal/SearchLocation.h"

namespace VYR::qel::internal {

/// Holds nothing but its connection, which must outlive it and every result. Each search asks for
/// its first page before it returns a new result that the caller deletes, and throws what that
/// page throws (SoapException).
class SearchManager {
public:
    explicit SearchManager(Connection& connection) : connection_(connection) {}

    ConsumerSearchResult* ConsumerSearch(const Filter& filter, unsigned long pageSize);

    /// A new list that the caller deletes. Throws SoapException.
    SearchLocationList* getSearchLocationList();

private:
    Connection& connection_;
};

} // namespace VYR::qel::internal
