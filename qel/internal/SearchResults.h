// The results of the searches of each kind: managed keys, key series, keys, data and consumers.

#pragma once

#include "qel/internal/Consumer.h"
#include "qel/internal/Iterator.h"
#include "qel/internal/MAK.h"
#include "qel/internal/MEKSeries.h"
#include "qel/internal/MSD.h"
#include "qel/internal/SearchResult.h"
#include "qel/protocol/stubs.h"

namespace VYR::qel::internal {

class MAKSearchEntry : public SearchEntry<MAK> {
public:
    using SearchEntry::SearchEntry;

    /// A new copy of the MAK found, which the caller deletes.
    MAK* getMAK() const { return copy(); }
};

class MEKSeriesSearchEntry : public SearchEntry<MEKSeries> {
public:
    using SearchEntry::SearchEntry;

    MEKSeries* getMEKSeries() const { return copy(); }
};

class MEKSearchEntry : public SearchEntry<MEK> {
public:
    using SearchEntry::SearchEntry;

    MEK* getMEK() const { return copy(); }
};

class MSDSearchEntry : public SearchEntry<MSD> {
public:
    using SearchEntry::SearchEntry;

    MSD* getMSD() const { return copy(); }
};

struct MAKSearchKind {
    using Entry = MAKSearchEntry;
    using Response = qel__MAKSearchResponse;
    static constexpr auto stub = soap_call_qel__MAKSearch;
    static constexpr auto externalStub = soap_call_qel__MAKSearchExternalLocations;
    static const auto& records(const Response& answer) { return answer.mak; }
};

struct MEKSeriesSearchKind {
    using Entry = MEKSeriesSearchEntry;
    using Response = qel__MEKSeriesSearchResponse;
    static constexpr auto stub = soap_call_qel__MEKSeriesSearch;
    static const auto& records(const Response& answer) { return answer.mek_series; }
};

struct MEKSearchKind {
    using Entry = MEKSearchEntry;
    using Response = qel__MEKSearchResponse;
    static constexpr auto stub = soap_call_qel__MEKSearch;
    static const auto& records(const Response& answer) { return answer.mek; }
};

struct MSDSearchKind {
    using Entry = MSDSearchEntry;
    using Response = qel__MSDSearchResponse;
    static constexpr auto stub = soap_call_qel__MSDSearch;
    static const auto& records(const Response& answer) { return answer.msd; }
};

/// Each result keeps a copy of the filter and asks for page 0 before its constructor returns;
/// it throws as fetchNextPage.
class MAKSearchResult final : public ExternalKindSearchResult<MAKSearchKind> {
public:
    MAKSearchResult(Connection& connection, const Filter& filter, unsigned long pageSize)
        : ExternalKindSearchResult(connection, filter, pageSize)
    {
        fetchNextPage();
    }
    MAKSearchResult(Connection& connection, const SearchLocationNamesList& locationNames,
                    const std::string& domain, const Filter& filter, unsigned long pageSize)
        : ExternalKindSearchResult(connection, locationNames, domain, filter, pageSize)
    {
        fetchNextPage();
    }
};

class MEKSeriesSearchResult final : public FetchingSearchResult<MEKSeriesSearchKind> {
public:
    using FetchingSearchResult::FetchingSearchResult;
};

class MEKSearchResult final : public FetchingSearchResult<MEKSearchKind> {
public:
    using FetchingSearchResult::FetchingSearchResult;
};

class MSDSearchResult final : public FetchingSearchResult<MSDSearchKind> {
public:
    using FetchingSearchResult::FetchingSearchResult;
};

class MAKSearchResultIterator : public PaginatedIterator<MAKSearchResult, MAKSearchEntry*> {
public:
    explicit MAKSearchResultIterator(MAKSearchResult& result) : PaginatedIterator(result) {}
};

class MEKSeriesSearchResultIterator
    : public PaginatedIterator<MEKSeriesSearchResult, MEKSeriesSearchEntry*> {
public:
    explicit MEKSeriesSearchResultIterator(MEKSeriesSearchResult& result)
        : PaginatedIterator(result)
    {}
};

class MEKSearchResultIterator : public PaginatedIterator<MEKSearchResult, MEKSearchEntry*> {
public:
    explicit MEKSearchResultIterator(MEKSearchResult& result) : PaginatedIterator(result) {}
};

class MSDSearchResultIterator : public PaginatedIterator<MSDSearchResult, MSDSearchEntry*> {
public:
    explicit MSDSearchResultIterator(MSDSearchResult& result) : PaginatedIterator(result) {}
};

class ConsumerSearchEntry : public SearchEntry<Consumer> {
public:
    using SearchEntry::SearchEntry;

    /// A new copy of the consumer found, which the caller deletes.
    Consumer* getConsumer() const { return copy(); }
};

struct ConsumerSearchKind {
    using Entry = ConsumerSearchEntry;
    using Response = qel__ConsumerSearchResponse;
    static constexpr auto stub = soap_call_qel__ConsumerSearch;
    static const auto& records(const Response& answer) { return answer.consumer; }
};

class ConsumerSearchResult final : public FetchingSearchResult<ConsumerSearchKind> {
public:
    using FetchingSearchResult::FetchingSearchResult;
};

class ConsumerSearchResultIterator
    : public PaginatedIterator<ConsumerSearchResult, ConsumerSearchEntry*> {
public:
    explicit ConsumerSearchResultIterator(ConsumerSearchResult& result) : PaginatedIterator(result)
    {}
};

} // namespace VYR::qel::internal
