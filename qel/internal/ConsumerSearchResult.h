// The consumers that a search finds.

#pragma once

#include "qel/internal/Consumer.h"
#include "qel/internal/Iterator.h"
#include "qel/internal/SearchResult.h"
#include "qel/protocol/stubs.h"

namespace VYR::qel::internal {

// Fits the generic search templates to consumers. ConsumerSearchKind tells FetchingSearchResult
// which request to send and where its answer keeps the records; the entry and iterator types give
// the results their consumer form.
class ConsumerSearchEntry : public SearchEntry<Consumer> {
public:
    using SearchEntry::SearchEntry;

    /// A new copy of the consumer found, which the caller deletes.
    Consumer* getConsumer() const { return copy(); }
};

// Compile-time traits with no state: a change of the answer type must be matched in both `stub`
// and `records`.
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
