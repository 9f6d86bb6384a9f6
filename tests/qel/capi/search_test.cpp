// Filters and searches through the C interface: the text the server receives, and paging.

#include "tests/qel/capi/served.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace VYR;
using namespace VYR::test;

namespace {

using Filter = Owned<VYRqelFilter, VYRFreeQELFilter>;
using MAK = Owned<VYRqelMAK, VYRFreeQELMAK>;
using MAKSearchResult = Owned<VYRqelMAKSearchResult, VYRFreeQELMAKSearchResult>;
using MAKSearchIterator = Owned<VYRqelMAKSearchResultIterator, VYRFreeQELMAKSearchResultIterator>;

using Builder = std::function<int32_t(VYRqelFilterRef*)>;

// Runs a builder on an empty handle and passes the filter on to the caller, who then owns it. A
// failing builder is recorded by EXPECT, as ASSERT can't be used in a function with a return
// value; the caller then goes on with the handle as the builder left it.
Filter built(const Builder& build)
{
    Filter made;
    EXPECT_EQ(build(out(made)), 0);
    return made;
}

/// The filter text of the last request that the server received.
std::string lastFilterText(const KeyServer& server)
{
    // Needs at least one earlier request, since back() on an empty list is undefined. Callers
    // therefore search first and look afterwards.
    const std::string request = server.requests().back();
    const size_t start = request.find("<filter>");
    const size_t end = request.find("</filter>");
    // A request without the element gets a text of its own, so it can't be mistaken for an empty
    // filter, which is a valid expectation in the table below.
    if (start == std::string::npos || end == std::string::npos)
        return "(no filter)";
    // The opening tag has 8 characters. In "<filter>X</filter>" start is 0 and end is 9, so one
    // character is taken from position 8: "X". Nothing is unescaped, so expected texts are given
    // just as they stand in the XML.
    return request.substr(start + 8, end - start - 8);
}

} // namespace

// Each case builds a filter, sends it with a MAK search and compares the text in the request with
// the expected one.
TEST(CFilters, ReachTheServerAsTheirBuildersSay)
{
    Served served;
    const Connection connection = served.loggedIn();
    MAK parent;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "parent", out(parent)), 0);
    Block<char> parentUUID;
    ASSERT_EQ(VYRqelMAKGetUUID_UTF8(parent.get(), &parentUUID), 0);
    VYRKeyID id{};
    // Gives the bytes 01, 23, 45, 67, 89, AB, CD, EF; the last is 0x01 + 0x22 * 7 = 0xEF. All
    // digits differ, so a swapped byte or half-byte would show in the KEY_ID case.
    for (size_t at = 0; at < 8; ++at)
        id.bytes[at] = static_cast<uint8_t>(0x01 + 0x22 * at);
    // These two are operands for the AND, OR and NOT cases and must outlive the table, whose
    // lambdas refer to them. They are used several times and still freed by their own handles, so
    // a combined filter must not take them over.
    const Filter x = built([](auto out) { return VYRqelFilterFromString_UTF8("X", out); });
    const Filter y =
        built([](auto out) { return VYRqelFilterKeySize(kVYRqelFilterOperator_GT, 2048, out); });

    // Times are seconds since 1970 written in UTC: 1236000000 is 14305 days and 48000 seconds,
    // hence 2009-03-02 at 13:20:00. Any flag other than 0 means TRUE, which is why 2 is tried. An
    // unknown key usage or key mode is not refused but leaves its value empty, as in
    // "EQ(KEY_MODE,)".
    const struct {
        Builder build;
        std::string text;
    } cases[] = {
        {[](auto out) { return VYRqelFilterValidAfter(kVYRqelFilterOperator_GE, 1236000000, out); },
         "GE(VALID_AFTER,2009-03-02T13:20:00Z)"},
        {[](auto out) { return VYRqelFilterKeyCreation(kVYRqelFilterOperator_LT, 0, out); },
         "LT(KEY_CREATION,1970-01-01T00:00:00Z)"},
        {[](auto out) { return VYRqelFilterDataSize(kVYRqelFilterOperator_EQ, 0, out); },
         "EQ(DATA_SIZE,0)"},
        {[](auto out) { return VYRqelFilterIsEndOfLife(2, out); }, "EQ(IS_END_OF_LIFE,TRUE)"},
        {[](auto out) { return VYRqelFilterKeyIsRevoked(0, out); }, "EQ(KEY_REVOKED,FALSE)"},
        {[](auto out) { return VYRqelFilterEmail_UTF8(kVYRqelFilterOperator_SI, "a,(b)", out); },
         "SI(EMAIL,\"a,(b)\")"},
        {[](auto out) {
             // The expected bytes are UTF-8 applied twice. U+00E9 is C3 A9 in UTF-8; each of these
             // bytes is then encoded as a character of its own, C3 as C3 83 and A9 as C2 A9.
             return VYRqelFilterName_UTF16(kVYRqelFilterOperator_EQ, utf16(u"\u00e9"), out);
         },
         "EQ(NAME,\"\xC3\x83\xC2\xA9\")"},
        {[](auto out) { return VYRqelFilterUuid_UTF16(nullptr, out); }, "EQ(UUID,\"\")"},
        {[](auto out) {
             // The operator stands between the attribute's name and its value here, while the
             // other builders take it first. The name comes out in quotes, unlike the built-in
             // fields such as EMAIL.
             return VYRqelFilterAttribute_UTF8("Dept", kVYRqelFilterOperator_CI, "Sales", out);
         },
         "CI(\"Dept\",\"Sales\")"},
        {[](auto out) { return VYRqelFilterKeyUsage(kVYRqelKeyUsage_Sign, out); },
         "EQ(KEY_USAGE,SIGN)"},
        {[](auto out) { return VYRqelFilterKeyUsage(5, out); }, "EQ(KEY_USAGE,)"},
        {[](auto out) { return VYRqelFilterKeyMode(kVYRqelKeyMode_SCKM, out); },
         "EQ(KEY_MODE,SCKM)"},
        {[](auto out) { return VYRqelFilterKeyMode(7, out); }, "EQ(KEY_MODE,)"},
        {[](auto out) { return VYRqelFilterKeyAlgorithm(16, out); }, "EQ(KEY_ALGORITHM,ELG)"},
        {[&](auto out) { return VYRqelFilterKeyID(&id, out); }, "EQ(KEY_ID,0x0123456789ABCDEF)"},
        {[&](auto out) { return VYRqelFilterParentMAK(parent.get(), out); },
         "EQ(PARENT_MAK_UUID,\"" + std::string(parentUUID.units) + "\")"},
        {[](auto out) { return VYRqelFilterFromString_UTF8("", out); }, ""},
        {[&](auto out) { return VYRqelFilterAND(y.get(), y.get(), out); },
         "AND(GT(KEY_SIZE,2048),GT(KEY_SIZE,2048))"},
        {[&](auto out) { return VYRqelFilterOR4(x.get(), y.get(), x.get(), y.get(), out); },
         "OR(X,GT(KEY_SIZE,2048),X,GT(KEY_SIZE,2048))"},
        {[&](auto out) { return VYRqelFilterNOT(x.get(), out); }, "NOT(X)"},
    };
    for (const auto& [build, text] : cases) {
        const Filter filter = built(build);
        MAKSearchResult result;
        // The result code is ignored on purpose: some of these filters have an empty value that a
        // server need not accept, and only the text that was sent matters here.
        VYRqelMAKSearch(connection.get(), filter.get(), 1, out(result));
        EXPECT_EQ(lastFilterText(served.server), text);
    }
}

// An unknown operator, an unsupported algorithm number and null UTF-8 strings all make the builder
// fail. The UTF-16 UUID builder differs: the table above has it turn null into an empty string.
TEST(CFilters, RefuseWhatTheyCannotSayAndLeaveTheOutParameter)
{
    const Builder refused[] = {
        [](auto out) { return VYRqelFilterEmail_UTF8(9, "a", out); },
        [](auto out) { return VYRqelFilterKeyAlgorithm(18, out); },
        [](auto out) { return VYRqelFilterUuid_UTF8(nullptr, out); },
        [](auto out) {
            return VYRqelFilterAttribute_UTF8("a", kVYRqelFilterOperator_EQ, nullptr, out);
        },
    };
    for (const Builder& build : refused) {
        // Starts as null, so a builder that fails and yet writes something is caught below.
        VYRqelFilterRef untouched = nullptr;
        EXPECT_EQ(build(&untouched), kVYRError_UnknownError);
        EXPECT_EQ(untouched, nullptr);
    }
    // A missing out parameter has a code of its own, apart from the one for values that a filter
    // can't express.
    EXPECT_EQ(VYRqelFilterKeySize(kVYRqelFilterOperator_EQ, 1, nullptr), kVYRError_BadParams);
    EXPECT_EQ(VYRFreeQELFilter(nullptr), 0);
}

// Walks a result that spans two pages, then starts a second walk whose next page fails.
TEST(CSearches, PageThroughEveryMatchAndHandOutCopies)
{
    Served served;
    const Connection connection = served.loggedIn();
    // Three matches with a page size of 2 force a second page, and the MAK with the other name
    // shows that the filter is applied.
    for (const char* name : {"paged", "paged", "paged", "other"}) {
        MAK made;
        ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), name, out(made)), 0);
    }
    const Filter named = built(
        [](auto out) { return VYRqelFilterName_UTF8(kVYRqelFilterOperator_EQ, "paged", out); });
    MAKSearchResult result;
    ASSERT_EQ(VYRqelMAKSearch(connection.get(), named.get(), 2, out(result)), 0);

    MAKSearchIterator walk;
    ASSERT_EQ(VYRNewQELMAKSearchResultIterator(result.get(), out(walk)), 0);
    size_t found = 0;
    unsigned char more = 0;
    // Ends on a failure as well as on the last entry. A page that failed midway would therefore
    // show up as a count below 3 after the loop.
    while (VYRqelMAKSearchResultIteratorHasNext(walk.get(), &more) == 0 && more != 0) {
        // Borrowed from the result, so it is not freed; only the MAKs taken from it are.
        VYRqelMAKSearchEntryRef entry = nullptr;
        ASSERT_EQ(VYRqelMAKSearchResultIteratorNext(walk.get(), &entry), 0);
        MAK one;
        MAK two;
        // Two calls on one entry have to give two separate handles. Each is freed on its own at
        // the end of the round, so a shared one would be freed twice.
        ASSERT_EQ(VYRqelMAKSearchEntryGetMAK(entry, out(one)), 0);
        ASSERT_EQ(VYRqelMAKSearchEntryGetMAK(entry, out(two)), 0);
        EXPECT_NE(one.get(), two.get());
        Block<char> name;
        ASSERT_EQ(VYRqelMAKGetName_UTF8(one.get(), &name), 0);
        EXPECT_STREQ(name.units, "paged");
        ++found;
    }
    EXPECT_EQ(found, 3u);
    // Going on after the last entry gives the end code and leaves the out parameter as it was.
    VYRqelMAKSearchEntryRef past = nullptr;
    EXPECT_EQ(VYRqelMAKSearchResultIteratorNext(walk.get(), &past), kVYRError_EndOfIteration);
    EXPECT_EQ(past, nullptr);

    // A failed page gives the server's code, never the end of the walk.
    MAKSearchResult again;
    ASSERT_EQ(VYRqelMAKSearch(connection.get(), named.get(), 2, out(again)), 0);
    MAKSearchIterator second;
    ASSERT_EQ(VYRNewQELMAKSearchResultIterator(again.get(), out(second)), 0);
    VYRqelMAKSearchEntryRef entry = nullptr;
    // Two steps use up the first page, so the next question about more entries can't be answered
    // without asking the server.
    ASSERT_EQ(VYRqelMAKSearchResultIteratorNext(second.get(), &entry), 0);
    ASSERT_EQ(VYRqelMAKSearchResultIteratorNext(second.get(), &entry), 0);
    // Planned only now, after the search and its first page, so that the failure meets the request
    // for the second page.
    served.server.plan({.detail = kVYRError_ObjectNotFound});
    EXPECT_EQ(VYRqelMAKSearchResultIteratorHasNext(second.get(), &more), kVYRError_ObjectNotFound);
    EXPECT_EQ(VYRFreeQELMAKSearchResult(nullptr), 0);
}

// Reads a configured location back through the list and its iterator, then sends a search that
// names it.
TEST(CSearches, TellTheSearchLocationsOfTheServer)
{
    Served served;
    served.server.addSearchLocation({.name = "corp",
                                     .host = "ldap.example.org",
                                     .port = 636,
                                     .ssl = true,
                                     .baseDN = "dc=example"});
    const Connection connection = served.loggedIn();
    Owned<VYRqelSearchLocationList, VYRFreeQELSearchLocationList> list;
    ASSERT_EQ(VYRqelGetSearchLocationList(connection.get(), out(list)), 0);
    Owned<VYRqelSearchLocationListIterator, VYRFreeQELSearchLocationListIterator> walk;
    ASSERT_EQ(VYRNewQELSearchLocationListIterator(list.get(), out(walk)), 0);
    // Borrowed like a search entry: it is read below but never freed.
    VYRqelSearchLocationRef location = nullptr;
    ASSERT_EQ(VYRqelSearchLocationListIteratorNext(walk.get(), &location), 0);
    Block<unsigned short> host;
    ASSERT_EQ(VYRqelSearchLocationGetHost_UTF16(location, &host), 0);
    EXPECT_EQ(unitsOf(host.units), u"ldap.example.org");
    // Both start with values other than the expected 636 and 1, so a call that writes nothing
    // can't pass.
    int32_t port = 0;
    unsigned char ssl = 0;
    EXPECT_EQ(VYRqelSearchLocationGetPort(location, &port), 0);
    EXPECT_EQ(VYRqelSearchLocationIsSSL(location, &ssl), 0);
    EXPECT_EQ(port, 636);
    EXPECT_EQ(ssl, 1);
    // The iterator may go before or after its list.
    walk.reset();

    Owned<VYRqelSearchLocationNamesList, VYRFreeQELSearchLocationNamesList> names;
    ASSERT_EQ(VYRNewQELSearchLocationNamesList(out(names)), 0);
    ASSERT_EQ(VYRqelSearchLocationNamesListAddSearchLocation_UTF8(names.get(), "corp"), 0);
    const Filter any = built([](auto out) { return VYRqelFilterFromString_UTF8("", out); });
    MAKSearchResult result;
    // The code of this search is not checked. What counts is the request, which has to carry the
    // domain in an element of its own.
    VYRqelMAKSearchExternalLocations_UTF8(connection.get(), names.get(), "example.org", any.get(),
                                          5, out(result));
    EXPECT_NE(served.server.requests().back().find("<domain>example.org</domain>"),
              std::string::npos);
}

namespace {

/// Finds the object of a UUID through one kind of search and hands out a copy of it.
template <class Result, class Iterator, class Entry, class Object>
bool foundByUUID(VYRqelConnectionRef connection, const char* uuid,
                 int32_t (*search)(VYRqelConnectionRef, VYRqelFilterRef, uint32_t, Result*),
                 int32_t (*newIterator)(Result, Iterator*), int32_t (*next)(Iterator, Entry*),
                 int32_t (*get)(Entry, Object*), int32_t (*freeResult)(Result),
                 int32_t (*freeIterator)(Iterator), int32_t (*freeObject)(Object))
{
    // The object kinds have parallel sets of functions over different handle types, so the caller
    // passes in one set. The four types are deduced from those functions, and a function of the
    // wrong kind in the set does not compile.
    const Filter filter = built([&](auto out) { return VYRqelFilterUuid_UTF8(uuid, out); });
    // All four start as null, because the frees below run even if the chain stops early.
    Result result = nullptr;
    Iterator walk = nullptr;
    Entry entry = nullptr;
    Object copy = nullptr;
    // Each call needs what the one before it produced, so && stops at the first failure. For a
    // UUID that nothing has, the chain breaks off before a copy is made and the answer is false.
    const bool found = search(connection, filter.get(), 3, &result) == 0 &&
                       newIterator(result, &walk) == 0 && next(walk, &entry) == 0 &&
                       get(entry, &copy) == 0 && copy != nullptr;
    // Plain handles have no owner to free them, so this runs on success and failure alike, with
    // null for whatever was never made. The entry is left out because it is only borrowed.
    freeObject(copy);
    freeIterator(walk);
    freeResult(result);
    return found;
}

} // namespace

// Creates one object of each kind, notes the UUIDs, and looks them up through a second login.
TEST(CSearches, FindEveryKindOfObjectByItsUUID)
{
    Served served;
    const Connection connection = served.loggedIn();
    MAK mak;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "parent", out(mak)), 0);
    Owned<VYRqelMEKSeries, VYRFreeQELMEKSeries> series;
    ASSERT_EQ(VYRqelCreateMEKSeries_UTF8(connection.get(), "series", mak.get(), out(series)), 0);
    Owned<VYRqelMEK, VYRFreeQELMEK> mek;
    ASSERT_EQ(VYRqelMEKSeriesCreateMEK(series.get(), out(mek)), 0);
    Owned<VYRqelMSD, VYRFreeQELMSD> msd;
    ASSERT_EQ(VYRqelCreateMSD_UTF8(connection.get(), "msd", mak.get(), out(msd)), 0);
    Owned<VYRqelCreateConsumerOptions, VYRFreeQELCreateConsumerOptions> options;
    ASSERT_EQ(VYRNewQELCreateConsumerOptions(out(options)), 0);
    // The consumer is created from the options above, which have to exist first even though none
    // of them is set here.
    Owned<VYRqelConsumer, VYRFreeQELConsumer> consumer;
    ASSERT_EQ(VYRqelCreateConsumer_UTF8(connection.get(), "cy", kVYRqelConsumerType_Device,
                                        options.get(), out(consumer)),
              0);
    Block<char> makUUID, seriesUUID, mekUUID, msdUUID, consumerUUID;
    ASSERT_EQ(VYRqelMAKGetUUID_UTF8(mak.get(), &makUUID), 0);
    ASSERT_EQ(VYRqelMEKSeriesGetUUID_UTF8(series.get(), &seriesUUID), 0);
    ASSERT_EQ(VYRqelMEKGetUUID_UTF8(mek.get(), &mekUUID), 0);
    ASSERT_EQ(VYRqelMSDGetUUID_UTF8(msd.get(), &msdUUID), 0);
    ASSERT_EQ(VYRqelConsumerGetUUID_UTF8(consumer.get(), &consumerUUID), 0);

    // A fresh login, so that the searches don't run on the connection that made the objects.
    const Connection second = served.loggedIn();
    EXPECT_TRUE(foundByUUID(second.get(), makUUID.units, VYRqelMAKSearch,
                            VYRNewQELMAKSearchResultIterator, VYRqelMAKSearchResultIteratorNext,
                            VYRqelMAKSearchEntryGetMAK, VYRFreeQELMAKSearchResult,
                            VYRFreeQELMAKSearchResultIterator, VYRFreeQELMAK));
    EXPECT_TRUE(foundByUUID(second.get(), seriesUUID.units, VYRqelMEKSeriesSearch,
                            VYRNewQELMEKSeriesSearchResultIterator,
                            VYRqelMEKSeriesSearchResultIteratorNext,
                            VYRqelMEKSeriesSearchEntryGetMEKSeries, VYRFreeQELMEKSeriesSearchResult,
                            VYRFreeQELMEKSeriesSearchResultIterator, VYRFreeQELMEKSeries));
    EXPECT_TRUE(foundByUUID(second.get(), mekUUID.units, VYRqelMEKSearch,
                            VYRNewQELMEKSearchResultIterator, VYRqelMEKSearchResultIteratorNext,
                            VYRqelMEKSearchEntryGetMEK, VYRFreeQELMEKSearchResult,
                            VYRFreeQELMEKSearchResultIterator, VYRFreeQELMEK));
    EXPECT_TRUE(foundByUUID(second.get(), msdUUID.units, VYRqelMSDSearch,
                            VYRNewQELMSDSearchResultIterator, VYRqelMSDSearchResultIteratorNext,
                            VYRqelMSDSearchEntryGetMSD, VYRFreeQELMSDSearchResult,
                            VYRFreeQELMSDSearchResultIterator, VYRFreeQELMSD));
    EXPECT_TRUE(foundByUUID(second.get(), consumerUUID.units, VYRqelConsumerSearch,
                            VYRNewQELConsumerSearchResultIterator,
                            VYRqelConsumerSearchResultIteratorNext,
                            VYRqelConsumerSearchEntryGetConsumer, VYRFreeQELConsumerSearchResult,
                            VYRFreeQELConsumerSearchResultIterator, VYRFreeQELConsumer));
    // The counter-check: with a UUID that no object has, the same helper must say false. Without
    // it, the successes above could come from a search that ignores its filter.
    EXPECT_FALSE(foundByUUID(second.get(), "none", VYRqelMAKSearch,
                             VYRNewQELMAKSearchResultIterator, VYRqelMAKSearchResultIteratorNext,
                             VYRqelMAKSearchEntryGetMAK, VYRFreeQELMAKSearchResult,
                             VYRFreeQELMAKSearchResultIterator, VYRFreeQELMAK));
}
