// The results of a search: entries fetched a page at a time, and kept until the result goes.

#pragma once

#include "qel/internal/Connection.h"
#include "qel/internal/Filter.h"
#include "qel/internal/IteratorListManager.h"
#include "qel/internal/SearchLocation.h"
#include "qel/internal/SoapCall.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VYR::qel::internal {

/// One object found, built from a record of an answer; it belongs to its result.
template <class Object>
class SearchEntry {
public:
    template <class Record>
    SearchEntry(Connection& connection, const Record& record) : object_(connection, record)
    {}

protected:
    /// A new copy of the object, which the caller deletes.
    Object* copy() const { return new Object(object_); }

private:
    Object object_;
};

/// The entries of every page fetched so far, in the order of the answers. Iterators over one
/// result share its entries; the views that they register go with the result.
template <class Entry>
class SearchResult : public IteratorListManager {
public:
    SearchResult(Connection& connection, const Filter& filter, unsigned long pageSize)
        : connection_(&connection), filter_(std::make_unique<Filter>(filter)), pageSize_(pageSize)
    {}
    SearchResult(const SearchResult&) = delete;
    SearchResult& operator=(const SearchResult&) = delete;

    /// Asks for the next page unless a page came back empty. Throws SoapException, or what a
    /// record's object throws; the result then stays as it was, and the next fetch asks for the
    /// same page again.
    virtual void fetchNextPage() = 0;
    /// Fetches until a page comes back empty.
    virtual void fetchAllPages()
    {
        while (morePages_)
            fetchNextPage();
    }
    /// The server's estimate of all matches, from its answer to the first page; 0 when it gave
    /// none.
    virtual int32_t getApproxNumEntries() const { return approxNumEntries_; }

    size_t size() const { return entries_.size(); }
    /// The entry at `index`, which must be below size(); it belongs to the result.
    Entry* at(size_t index) const { return entries_[index].get(); }

protected:
    /// Adds what one answer brought: a page of records appended whole, or an empty page that
    /// ends the search.
    template <class Record>
    void takePage(const std::vector<Record>& records, const int32_t* approxNumResponses)
    {
        std::vector<std::unique_ptr<Entry>> page;
        page.reserve(records.size());
        for (const auto& record : records)
            page.push_back(std::make_unique<Entry>(*connection_, record));
        if (pageNumber_ == 0 && approxNumResponses)
            approxNumEntries_ = *approxNumResponses;
        std::ranges::move(page, std::back_inserter(entries_));
        if (page.empty())
            morePages_ = false;
        else
            ++pageNumber_;
    }

    /// The page size as the wire carries it: a larger one is cut to the largest it can hold.
    int32_t wirePageSize() const
    {
        return static_cast<int32_t>(std::min<unsigned long>(pageSize_, INT32_MAX));
    }

    Connection* connection_;
    std::unique_ptr<Filter> filter_;
    unsigned long pageSize_;
    std::vector<std::unique_ptr<Entry>> entries_;
    int32_t approxNumEntries_ = 0;
    bool morePages_ = true;
    int32_t pageNumber_ = 0;
};

/// A search of one kind of object: `Kind` gives its `Entry`, its answer `Response`, the `stub`
/// that asks for a page and the `records` of an answer. Each final result fetches page 0 in its
/// constructor.
template <class Kind>
class KindSearchResult : public SearchResult<typename Kind::Entry> {
public:
    using SearchResult<typename Kind::Entry>::SearchResult;

    void fetchNextPage() override
    {
        if (!this->morePages_)
            return;
        typename Kind::Response answer;
        SoapCall call(*this->connection_);
        requestPage(call, this->filter_->getFilterString(), answer);
        this->takePage(Kind::records(answer), answer.approx_num_responses);
    }

protected:
    virtual void requestPage(SoapCall& call, const std::string& filter,
                             typename Kind::Response& answer)
    {
        call(Kind::stub, filter, this->wirePageSize(), this->pageNumber_, answer);
    }
};

/// A search of one kind that asks for page 0 before its constructor returns, and throws as
/// fetchNextPage.
template <class Kind>
class FetchingSearchResult : public KindSearchResult<Kind> {
public:
    FetchingSearchResult(Connection& connection, const Filter& filter, unsigned long pageSize)
        : KindSearchResult<Kind>(connection, filter, pageSize)
    {
        this->fetchNextPage();
    }
};

/// A search that can also ask named external locations. With at least one name, every page goes
/// to `Kind::externalStub` with the names, in order, and the domain; without, to `Kind::stub`,
/// and the domain is not sent.
template <class Kind>
class ExternalKindSearchResult : public KindSearchResult<Kind> {
public:
    using KindSearchResult<Kind>::KindSearchResult;
    /// Keeps copies of the names and the domain.
    ExternalKindSearchResult(Connection& connection, const SearchLocationNamesList& locationNames,
                             const std::string& domain, const Filter& filter,
                             unsigned long pageSize)
        : KindSearchResult<Kind>(connection, filter, pageSize),
          locationNames_(locationNames.getNames()), domain_(domain)
    {}

protected:
    void requestPage(SoapCall& call, const std::string& filter,
                     typename Kind::Response& answer) override
    {
        if (locationNames_.empty())
            KindSearchResult<Kind>::requestPage(call, filter, answer);
        else
            call(Kind::externalStub, locationNames_, domain_, filter, this->wirePageSize(),
                 this->pageNumber_, answer);
    }

private:
    std::vector<std::string> locationNames_;
    std::string domain_;
};

} // namespace VYR::qel::internal
