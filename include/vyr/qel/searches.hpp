// Searches of the key server by filter, page by page, for each kind of managed object and in the
// external locations that the server knows.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/connection.hpp>
#include <vyr/qel/consumers.hpp>
#include <vyr/qel/filters.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/qel/mek.hpp>
#include <vyr/qel/mekseries.hpp>
#include <vyr/qel/msd.hpp>

namespace VYR::qel {

namespace internal {
class MAKSearchEntry;
class MAKSearchResult;
class MAKSearchResultIterator;
class MEKSeriesSearchEntry;
class MEKSeriesSearchResult;
class MEKSeriesSearchResultIterator;
class MEKSearchEntry;
class MEKSearchResult;
class MEKSearchResultIterator;
class MSDSearchEntry;
class MSDSearchResult;
class MSDSearchResultIterator;
class ConsumerSearchEntry;
class ConsumerSearchResult;
class ConsumerSearchResultIterator;
class SearchLocation;
class SearchLocationList;
class SearchLocationListIterator;
class SearchLocationNamesList;
class SearchManager;
} // namespace internal

/// The MAKs that a search found, fetched page by page; the entries belong to it.
class VYR_API MAKSearchResult {
public:
    /// One hit.
    class VYR_API MAKSearchEntry {
    public:
        MAKSearchEntry(internal::MAKSearchEntry* impl, bool owns) : impl(impl), owns(owns) {}
        MAKSearchEntry(const MAKSearchEntry&) = delete;
        MAKSearchEntry& operator=(const MAKSearchEntry&) = delete;

        /// A new MAK, made afresh on every call, which the caller deletes.
        MAK* getMAK();

        internal::MAKSearchEntry* getImpl() const { return impl; }

    private:
        internal::MAKSearchEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
    };

    /// Walks the hits. At the end of the entries held, hasNext and next ask the server for the
    /// next page (SoapException when that fails); only an empty page ends the walk.
    class VYR_API MAKSearchResultIterator {
    public:
        explicit MAKSearchResultIterator(const MAKSearchResult& result);
        MAKSearchResultIterator(const MAKSearchResultIterator&) = delete;
        MAKSearchResultIterator& operator=(const MAKSearchResultIterator&) = delete;
        ~MAKSearchResultIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the hit, owned by the result.
        MAKSearchEntry* next();
        MAKSearchEntry* previous();

        internal::MAKSearchResultIterator* getImpl() const { return impl; }

    private:
        internal::MAKSearchResultIterator* impl;
    };

    MAKSearchResult(internal::MAKSearchResult* impl, bool owns) : impl(impl), owns(owns) {}
    MAKSearchResult(const MAKSearchResult&) = delete;
    MAKSearchResult& operator=(const MAKSearchResult&) = delete;
    ~MAKSearchResult();

    /// The server's estimate that came with the first page.
    int32_t getApproxNumEntries();

    internal::MAKSearchResult* getImpl() const { return impl; }

private:
    internal::MAKSearchResult* impl;
    bool owns;
};

/// The MEK series that a search found, fetched page by page; the entries belong to it.
class VYR_API MEKSeriesSearchResult {
public:
    /// One hit.
    class VYR_API MEKSeriesSearchEntry {
    public:
        MEKSeriesSearchEntry(internal::MEKSeriesSearchEntry* impl, bool owns)
            : impl(impl), owns(owns)
        {}
        MEKSeriesSearchEntry(const MEKSeriesSearchEntry&) = delete;
        MEKSeriesSearchEntry& operator=(const MEKSeriesSearchEntry&) = delete;

        /// A new MEKSeries, made afresh on every call, which the caller deletes.
        MEKSeries* getMEKSeries();

        internal::MEKSeriesSearchEntry* getImpl() const { return impl; }

    private:
        internal::MEKSeriesSearchEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
    };

    /// Walks the hits. At the end of the entries held, hasNext and next ask the server for the
    /// next page (SoapException when that fails); only an empty page ends the walk.
    class VYR_API MEKSeriesSearchResultIterator {
    public:
        explicit MEKSeriesSearchResultIterator(const MEKSeriesSearchResult& result);
        MEKSeriesSearchResultIterator(const MEKSeriesSearchResultIterator&) = delete;
        MEKSeriesSearchResultIterator& operator=(const MEKSeriesSearchResultIterator&) = delete;
        ~MEKSeriesSearchResultIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the hit, owned by the result.
        MEKSeriesSearchEntry* next();
        MEKSeriesSearchEntry* previous();

        internal::MEKSeriesSearchResultIterator* getImpl() const { return impl; }

    private:
        internal::MEKSeriesSearchResultIterator* impl;
    };

    MEKSeriesSearchResult(internal::MEKSeriesSearchResult* impl, bool owns) : impl(impl), owns(owns)
    {}
    MEKSeriesSearchResult(const MEKSeriesSearchResult&) = delete;
    MEKSeriesSearchResult& operator=(const MEKSeriesSearchResult&) = delete;
    ~MEKSeriesSearchResult();

    /// The server's estimate that came with the first page.
    int32_t getApproxNumEntries();

    internal::MEKSeriesSearchResult* getImpl() const { return impl; }

private:
    internal::MEKSeriesSearchResult* impl;
    bool owns;
};

/// The MEKs that a search found, fetched page by page; the entries belong to it.
class VYR_API MEKSearchResult {
public:
    /// One hit.
    class VYR_API MEKSearchEntry {
    public:
        MEKSearchEntry(internal::MEKSearchEntry* impl, bool owns) : impl(impl), owns(owns) {}
        MEKSearchEntry(const MEKSearchEntry&) = delete;
        MEKSearchEntry& operator=(const MEKSearchEntry&) = delete;

        /// A new MEK, made afresh on every call, which the caller deletes.
        MEK* getMEK();

        internal::MEKSearchEntry* getImpl() const { return impl; }

    private:
        internal::MEKSearchEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
    };

    /// Walks the hits. At the end of the entries held, hasNext and next ask the server for the
    /// next page (SoapException when that fails); only an empty page ends the walk.
    class VYR_API MEKSearchResultIterator {
    public:
        explicit MEKSearchResultIterator(const MEKSearchResult& result);
        MEKSearchResultIterator(const MEKSearchResultIterator&) = delete;
        MEKSearchResultIterator& operator=(const MEKSearchResultIterator&) = delete;
        ~MEKSearchResultIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the hit, owned by the result.
        MEKSearchEntry* next();
        MEKSearchEntry* previous();

        internal::MEKSearchResultIterator* getImpl() const { return impl; }

    private:
        internal::MEKSearchResultIterator* impl;
    };

    MEKSearchResult(internal::MEKSearchResult* impl, bool owns) : impl(impl), owns(owns) {}
    MEKSearchResult(const MEKSearchResult&) = delete;
    MEKSearchResult& operator=(const MEKSearchResult&) = delete;
    ~MEKSearchResult();

    /// The server's estimate that came with the first page.
    int32_t getApproxNumEntries();

    internal::MEKSearchResult* getImpl() const { return impl; }

private:
    internal::MEKSearchResult* impl;
    bool owns;
};

/// The MSDs that a search found, fetched page by page; the entries belong to it.
class VYR_API MSDSearchResult {
public:
    /// One hit.
    class VYR_API MSDSearchEntry {
    public:
        MSDSearchEntry(internal::MSDSearchEntry* impl, bool owns) : impl(impl), owns(owns) {}
        MSDSearchEntry(const MSDSearchEntry&) = delete;
        MSDSearchEntry& operator=(const MSDSearchEntry&) = delete;

        /// A new MSD, made afresh on every call, which the caller deletes.
        MSD* getMSD();

        internal::MSDSearchEntry* getImpl() const { return impl; }

    private:
        internal::MSDSearchEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
    };

    /// Walks the hits. At the end of the entries held, hasNext and next ask the server for the
    /// next page (SoapException when that fails); only an empty page ends the walk.
    class VYR_API MSDSearchResultIterator {
    public:
        explicit MSDSearchResultIterator(const MSDSearchResult& result);
        MSDSearchResultIterator(const MSDSearchResultIterator&) = delete;
        MSDSearchResultIterator& operator=(const MSDSearchResultIterator&) = delete;
        ~MSDSearchResultIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the hit, owned by the result.
        MSDSearchEntry* next();
        MSDSearchEntry* previous();

        internal::MSDSearchResultIterator* getImpl() const { return impl; }

    private:
        internal::MSDSearchResultIterator* impl;
    };

    MSDSearchResult(internal::MSDSearchResult* impl, bool owns) : impl(impl), owns(owns) {}
    MSDSearchResult(const MSDSearchResult&) = delete;
    MSDSearchResult& operator=(const MSDSearchResult&) = delete;
    ~MSDSearchResult();

    /// The server's estimate that came with the first page.
    int32_t getApproxNumEntries();

    internal::MSDSearchResult* getImpl() const { return impl; }

private:
    internal::MSDSearchResult* impl;
    bool owns;
};

/// The Consumers that a search found, fetched page by page; the entries belong to it.
class VYR_API ConsumerSearchResult {
public:
    /// One hit.
    class VYR_API ConsumerSearchEntry {
    public:
        ConsumerSearchEntry(internal::ConsumerSearchEntry* impl, bool owns) : impl(impl), owns(owns)
        {}
        ConsumerSearchEntry(const ConsumerSearchEntry&) = delete;
        ConsumerSearchEntry& operator=(const ConsumerSearchEntry&) = delete;

        /// A new Consumer, made afresh on every call, which the caller deletes.
        Consumer* getConsumer();

        internal::ConsumerSearchEntry* getImpl() const { return impl; }

    private:
        internal::ConsumerSearchEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
    };

    /// Walks the hits. At the end of the entries held, hasNext and next ask the server for the
    /// next page (SoapException when that fails); only an empty page ends the walk.
    class VYR_API ConsumerSearchResultIterator {
    public:
        explicit ConsumerSearchResultIterator(const ConsumerSearchResult& result);
        ConsumerSearchResultIterator(const ConsumerSearchResultIterator&) = delete;
        ConsumerSearchResultIterator& operator=(const ConsumerSearchResultIterator&) = delete;
        ~ConsumerSearchResultIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the hit, owned by the result.
        ConsumerSearchEntry* next();
        ConsumerSearchEntry* previous();

        internal::ConsumerSearchResultIterator* getImpl() const { return impl; }

    private:
        internal::ConsumerSearchResultIterator* impl;
    };

    ConsumerSearchResult(internal::ConsumerSearchResult* impl, bool owns) : impl(impl), owns(owns)
    {}
    ConsumerSearchResult(const ConsumerSearchResult&) = delete;
    ConsumerSearchResult& operator=(const ConsumerSearchResult&) = delete;
    ~ConsumerSearchResult();

    /// The server's estimate that came with the first page.
    int32_t getApproxNumEntries();

    internal::ConsumerSearchResult* getImpl() const { return impl; }

private:
    internal::ConsumerSearchResult* impl;
    bool owns;
};

/// One search location that the server knows.
class VYR_API SearchLocation {
public:
    /// The kind of location; the value may lie outside the list.
    enum SearchLocationType : int {
        kVYRqelSearchLocationType_LdapVYR = 0,
        kVYRqelSearchLocationType_LdapX509 = 1,
        kVYRqelSearchLocationType_LdapTZ = 2,
        kVYRqelSearchLocationType_QelSearch = 3,
    };

    SearchLocation(internal::SearchLocation* impl, bool owns) : impl(impl), owns(owns) {}
    SearchLocation(const SearchLocation&) = delete;
    SearchLocation& operator=(const SearchLocation&) = delete;
    ~SearchLocation();

    String getName();
    String getHost();
    String getBaseDN();
    int getPort();
    bool isSSL();
    bool authRequired();
    bool isTrusted();
    int getType();

    internal::SearchLocation* getImpl() const { return impl; }

private:
    internal::SearchLocation* impl;
    bool owns;
};

/// The search locations that the server told of; the locations belong to the list.
class VYR_API SearchLocationList {
public:
    /// Walks the list; next() and previous() throw VYRException (kVYRError_EndOfIteration) past
    /// either end.
    class VYR_API SearchLocationListIterator {
    public:
        explicit SearchLocationListIterator(const SearchLocationList& list);
        SearchLocationListIterator(const SearchLocationListIterator&) = delete;
        SearchLocationListIterator& operator=(const SearchLocationListIterator&) = delete;
        ~SearchLocationListIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the location, owned by the list.
        SearchLocation* next();
        SearchLocation* previous();

        internal::SearchLocationListIterator* getImpl() const { return impl; }

    private:
        internal::SearchLocationListIterator* impl;
    };

    SearchLocationList(internal::SearchLocationList* impl, bool owns) : impl(impl), owns(owns) {}
    SearchLocationList(const SearchLocationList&) = delete;
    SearchLocationList& operator=(const SearchLocationList&) = delete;
    ~SearchLocationList();

    internal::SearchLocationList* getImpl() const { return impl; }

private:
    internal::SearchLocationList* impl;
    bool owns;
};

/// The names of the locations that an external search is to cover.
class VYR_API SearchLocationNamesList {
public:
    SearchLocationNamesList();
    SearchLocationNamesList(const SearchLocationNamesList&) = delete;
    SearchLocationNamesList& operator=(const SearchLocationNamesList&) = delete;
    ~SearchLocationNamesList();

    /// Appends the name; duplicates are kept.
    void addSearchLocation(const char* name);
    void addSearchLocation(const unsigned short* name);

    internal::SearchLocationNamesList* getImpl() const { return impl; }

private:
    internal::SearchLocationNamesList* impl;
};

/// Runs searches; holds nothing but its connection, which must outlive it and every result. Each
/// search fetches its first page and returns a new result, which the caller deletes; the filter
/// and names are copied. Failed requests throw SoapException.
class VYR_API SearchManager {
public:
    explicit SearchManager(const Connection& connection);
    SearchManager(const SearchManager&) = delete;
    SearchManager& operator=(const SearchManager&) = delete;
    ~SearchManager();

    MAKSearchResult* MAKSearch(const Filter& filter, unsigned long pageSize);
    /// MAKs in the named external locations of `domain`; with no names, as MAKSearch.
    MAKSearchResult* MAKSearchExternalLocations(const SearchLocationNamesList& names,
                                                const char* domain, const Filter& filter,
                                                unsigned long pageSize);
    MAKSearchResult* MAKSearchExternalLocations(const SearchLocationNamesList& names,
                                                const unsigned short* domain, const Filter& filter,
                                                unsigned long pageSize);
    MEKSeriesSearchResult* MEKSeriesSearch(const Filter& filter, unsigned long pageSize);
    MEKSearchResult* MEKSearch(const Filter& filter, unsigned long pageSize);
    MSDSearchResult* MSDSearch(const Filter& filter, unsigned long pageSize);
    ConsumerSearchResult* ConsumerSearch(const Filter& filter, unsigned long pageSize);
    /// A new list of the server's search locations, which the caller deletes.
    SearchLocationList* getSearchLocationList();

    internal::SearchManager* getImpl() const { return impl; }

private:
    internal::SearchManager* impl;
};

} // namespace VYR::qel
