// Consumers, their permissions, and paged searches, against the test key server over TLS.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/ConsumerManager.h"
#include "qel/internal/Filter.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/SearchManager.h"
#include "qel/internal/SoapException.h"

#include "common/owned.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"
#include "tests/support/trust.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

/// A server, and a connection logged in to it.
struct Session {
    Session()
        : tls(trusting(server.certificatePem())),
          connection(sharedContext(), tls.get(), "localhost", server.port())
    {
        server.addUser("alice", "secret");
        AuthenticationManager(connection).authenticatePassphrase("alice", "secret");
    }

    std::unique_ptr<Consumer> create(const std::string& name,
                                     int32_t type = kVYRqelConsumerType_InternalUser)
    {
        const CreateConsumerOptions options;
        return std::unique_ptr<Consumer>(
            ConsumerManager(connection).createConsumer(name, type, options));
    }

    /// The requests sent from now on whose body names `operation`.
    size_t count(const std::string& operation) const
    {
        const auto all = server.requests();
        return std::ranges::count_if(all, [&](const std::string& request) {
            return request.find("<qel:" + operation + ">") != std::string::npos ||
                   request.find("<qel:" + operation + " ") != std::string::npos;
        });
    }

    KeyServer server;
    TlsContext tls;
    Connection connection;
};

/// The names of every entry that an iterator over the whole result yields.
std::vector<std::string> namesOf(ConsumerSearchResult& result)
{
    std::vector<std::string> names;
    ConsumerSearchResultIterator it(result);
    while (it.hasNext()) {
        const std::unique_ptr<Consumer> consumer(it.next()->getConsumer());
        names.push_back(consumer->getName());
    }
    return names;
}

std::unique_ptr<ConsumerSearchResult> search(Session& session, Filter* filter,
                                             unsigned long pageSize = 20)
{
    const std::unique_ptr<Filter> owned(filter);
    return std::unique_ptr<ConsumerSearchResult>(
        SearchManager(session.connection).ConsumerSearch(*owned, pageSize));
}

/// A whole HTTP answer to a search, with these children.
std::string searchAnswer(const std::string& children,
                         const std::string& element = "ConsumerSearchResponse")
{
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:qel=\"urn:vyr:qel\">"
        "<SOAP-ENV:Body><qel:" +
        element + ">" + children + "</qel:" + element + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

int32_t codeOf(auto&& work)
{
    try {
        work();
    } catch (const Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

} // namespace

TEST(Searches, AwkwardNamesFindExactlyTheirConsumer)
{
    Session session;
    for (const char* name : {"ends with \\", "ends with ", "a),OR(EQ(NAME,", "a", "<&>", "<&amp;>",
                             "Jürgen Ærø", "jürgen ærø", "plain"})
        session.create(name);
    for (const auto& name : {"ends with \\", "<&>", "Jürgen Ærø", "plain", "a),OR(EQ(NAME,"}) {
        const auto result = search(session, Filter::name(kVYRqelFilterOperator_EQ, name));
        EXPECT_EQ(namesOf(*result), std::vector<std::string>{name}) << name;
    }
    const auto folded = search(session, Filter::name(kVYRqelFilterOperator_CI, "jürgen ærø"));
    EXPECT_EQ(namesOf(*folded), (std::vector<std::string>{"jürgen ærø"}))
        << "only ASCII letters fold";
    const auto pattern =
        search(session, Filter::name(kVYRqelFilterOperator_RE, "^ends with \\\\$"));
    EXPECT_EQ(namesOf(*pattern), std::vector<std::string>{"ends with \\"});
}

TEST(Searches, FiltersCombineOverNamesAddressesAndAttributes)
{
    Session session;
    CreateConsumerOptions options;
    options.addEmail("carol@example.com");
    options.addEmail("c@example.org");
    options.addUsername("carol");
    ConsumerManager manager(session.connection);
    const std::unique_ptr<Consumer> carol(
        manager.createConsumer("Carol", kVYRqelConsumerType_Device, options));
    carol->addAttribute("Dept", "Sales");
    carol->saveChanges();
    session.create("Dave");

    const std::unique_ptr<Filter> org(Filter::email(kVYRqelFilterOperator_SS, "example.org"));
    const std::unique_ptr<Filter> sales(
        Filter::attribute("Dept", kVYRqelFilterOperator_EQ, "Sales"));
    const std::unique_ptr<Filter> dave(Filter::name(kVYRqelFilterOperator_EQ, "Dave"));
    const std::unique_ptr<Filter> both(Filter::AND(*org, *sales));
    const std::unique_ptr<Filter> notBoth(Filter::NOT(*both));
    const struct {
        Filter* filter;
        std::vector<std::string> names;
    } cases[] = {
        {Filter::AND(*org, *sales), {"Carol"}},
        {Filter::OR(*dave, *sales), {"Carol", "Dave"}},
        {Filter::NOT(*both), {"Dave"}},
        {Filter::NOT(*notBoth), {"Carol"}},
        {Filter::username(kVYRqelFilterOperator_SI, "CAR"), {"Carol"}},
        {Filter::name(kVYRqelFilterOperator_LT, "Dave"), {"Carol"}},
        {Filter::fromString(""), {"Carol", "Dave"}},
    };
    for (const auto& [filter, names] : cases) {
        const std::string text = filter->getFilterString();
        EXPECT_EQ(namesOf(*search(session, filter)), names) << text;
    }
    EXPECT_EQ(codeOf([&] { search(session, Filter::fromString("EQ(NAME,\"x\"")); }),
              kVYRError_BadParams);
    EXPECT_EQ(codeOf([&] { search(session, Filter::fromString("EQ(NO_SUCH_FIELD,1)")); }),
              kVYRError_BadParams);
    EXPECT_EQ(codeOf([&] { search(session, Filter::name(kVYRqelFilterOperator_RE, "(")); }),
              kVYRError_BadParams);
}

TEST(Searches, FivePagesOfTwoCostFourRequestsWithIteratorsInterleaved)
{
    Session session;
    for (const char* name : {"c1", "c2", "c3", "c4", "c5"})
        session.create(name);
    const auto result = search(session, Filter::name(kVYRqelFilterOperator_SS, "c"), 2);
    EXPECT_EQ(session.count("ConsumerSearch"), 1u);
    EXPECT_EQ(result->getApproxNumEntries(), 5);

    ConsumerSearchResultIterator first(*result);
    ConsumerSearchResultIterator second(*result);
    std::vector<std::string> seenFirst, seenSecond;
    const auto take = [](ConsumerSearchResultIterator& it, std::vector<std::string>& seen) {
        const std::unique_ptr<Consumer> consumer(it.next()->getConsumer());
        seen.push_back(consumer->getName());
    };
    // The first runs ahead and fetches; the second, at the end of what it saw, finds what the
    // first fetched meanwhile.
    take(first, seenFirst);
    take(first, seenFirst);
    take(second, seenSecond);
    take(second, seenSecond);
    take(first, seenFirst);
    take(second, seenSecond);
    take(first, seenFirst);
    session.server.plan({.operation = "ConsumerSearch", .detail = kVYRError_ItemNotFound});
    EXPECT_EQ(codeOf([&] { take(first, seenFirst); }), kVYRError_ItemNotFound);
    take(first, seenFirst);
    take(second, seenSecond);
    take(second, seenSecond);
    EXPECT_FALSE(first.hasNext());
    EXPECT_FALSE(second.hasNext());
    const std::vector<std::string> all = {"c1", "c2", "c3", "c4", "c5"};
    EXPECT_EQ(seenFirst, all);
    EXPECT_EQ(seenSecond, all);
    EXPECT_EQ(session.count("ConsumerSearch"), 5u) << "pages 0 to 3, and page 2 once again";

    result->fetchAllPages();
    EXPECT_FALSE(ConsumerSearchResultIterator(*result).hasPrevious());
    EXPECT_EQ(namesOf(*result), all);
    EXPECT_EQ(session.count("ConsumerSearch"), 5u);
    EXPECT_EQ(first.previous(), result->at(3));
}

TEST(Searches, AnEmptyFirstPageEndsTheSearchAtOnce)
{
    Session session;
    const auto result = search(session, Filter::name(kVYRqelFilterOperator_EQ, "nobody"), 2);
    EXPECT_EQ(result->getApproxNumEntries(), 0);
    EXPECT_FALSE(ConsumerSearchResultIterator(*result).hasNext());
    result->fetchAllPages();
    EXPECT_EQ(session.count("ConsumerSearch"), 1u);

    session.server.plan({.operation = "ConsumerSearch", .detail = kVYRError_BadParams});
    EXPECT_EQ(codeOf([&] { search(session, Filter::fromString("")); }), kVYRError_BadParams);
}

TEST(Searches, AHugePageSizeIsCutToTheWire)
{
    Session session;
    session.create("one");
    const auto result = search(session, Filter::fromString(""), 1ul << 40);
    EXPECT_EQ(namesOf(*result), std::vector<std::string>{"one"});
    const auto requests = session.server.requests();
    EXPECT_NE(requests.back().find("<page-size>2147483647</page-size>"), std::string::npos);
}

TEST(Searches, OnlyTheFirstPageTellsTheEstimate)
{
    Session session;
    const std::string consumer = "<consumer><uuid>u</uuid><name>n</name></consumer>";
    session.server.plan({.action = Mishap::Action::Answer, .answer = searchAnswer(consumer)});
    session.server.plan(
        {.action = Mishap::Action::Answer,
         .answer = searchAnswer("<approx-num-responses>9</approx-num-responses>" + consumer)});
    const auto result = search(session, Filter::fromString(""), 1);
    EXPECT_EQ(result->getApproxNumEntries(), 0);
    result->fetchAllPages();
    EXPECT_EQ(result->size(), 2u);
    EXPECT_EQ(result->getApproxNumEntries(), 0);

    // Each copy is the caller's own; the entry keeps its consumer.
    const std::unique_ptr<Consumer> one(result->at(0)->getConsumer());
    const std::unique_ptr<Consumer> two(result->at(0)->getConsumer());
    EXPECT_NE(one.get(), two.get());
    one->setName("changed");
    EXPECT_EQ(two->getName(), "n");
    EXPECT_EQ(std::unique_ptr<Consumer>(result->at(0)->getConsumer())->getName(), "n");
}

namespace {

std::string makAnswer(const std::string& children)
{
    return searchAnswer(children, "MAKSearchResponse");
}

} // namespace

TEST(Searches, ExternalLocationsAreAskedOnEveryPageWhenNamed)
{
    Session session;
    const std::unique_ptr<Filter> filter(Filter::name(kVYRqelFilterOperator_EQ, "k"));
    SearchLocationNamesList names;
    for (const char* name : {"west", "east", "west"})
        names.addSearchLocation(name);
    for (const bool external : {true, false}) {
        const size_t before = session.server.requests().size();
        session.server.plan(
            {.action = Mishap::Action::Answer,
             .answer = makAnswer("<mak><name>k</name><keyid>0x0123456789ABCDEF</keyid></mak>")});
        session.server.plan({.action = Mishap::Action::Answer, .answer = makAnswer("")});
        const std::unique_ptr<MAKSearchResult> result(
            SearchManager(session.connection)
                .MAKSearchExternalLocations(external ? names : SearchLocationNamesList(),
                                            "example.com", *filter, 5));
        result->fetchAllPages();
        ASSERT_EQ(result->size(), 1u);
        EXPECT_EQ(std::unique_ptr<MAK>(result->at(0)->getMAK())->getName(), "k");
        const auto requests = session.server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        for (size_t i = before; i < requests.size(); ++i) {
            const std::string& request = requests[i];
            const std::string body = request.substr(request.find("<qel:"));
            if (external) {
                EXPECT_NE(body.find("<qel:MAKSearchExternalLocations><locations>west</locations>"
                                    "<locations>east</locations><locations>west</locations>"
                                    "<domain>example.com</domain><filter>EQ(NAME,\"k\")"
                                    "</filter><page-size>5</page-size><page-number>" +
                                    std::to_string(i - before) + "</page-number>"),
                          std::string::npos)
                    << body;
            } else {
                EXPECT_NE(body.find("<qel:MAKSearch><filter>"), std::string::npos) << body;
                EXPECT_EQ(body.find("domain"), std::string::npos);
            }
        }
    }
}

namespace {

/// Runs a search of one kind over two planned answers, one record and then none, and gives the
/// UUID of what it found.
template <class Result, class Iterator>
std::string foundUUID(Session& session, const std::string& element, const std::string& record,
                      auto search, auto get)
{
    session.server.plan(
        {.action = Mishap::Action::Answer,
         .answer = searchAnswer("<approx-num-responses>1</approx-num-responses>" + record,
                                element + "SearchResponse")});
    session.server.plan(
        {.action = Mishap::Action::Answer, .answer = searchAnswer("", element + "SearchResponse")});
    const std::unique_ptr<Filter> filter(Filter::fromString(""));
    SearchManager manager(session.connection);
    const std::unique_ptr<Result> result((manager.*search)(*filter, 3));
    EXPECT_EQ(result->getApproxNumEntries(), 1);
    Iterator it(*result);
    auto* entry = it.next();
    const std::unique_ptr<std::remove_pointer_t<decltype((entry->*get)())>> object((entry->*get)());
    EXPECT_FALSE(it.hasNext());
    const auto requests = session.server.requests();
    EXPECT_NE(requests.back().find("<qel:" + element + "Search><filter></filter><page-size>3"),
              std::string::npos);
    return object->getUUID();
}

} // namespace

TEST(Searches, EachKindReadsItsOwnRecords)
{
    Session session;
    EXPECT_EQ((foundUUID<MAKSearchResult, MAKSearchResultIterator>(
                  session, "MAK", "<mak><uuid>mak-1</uuid><keyid>0x0123456789ABCDEF</keyid></mak>",
                  &SearchManager::MAKSearch, &MAKSearchEntry::getMAK)),
              "mak-1");
    EXPECT_EQ((foundUUID<MEKSeriesSearchResult, MEKSeriesSearchResultIterator>(
                  session, "MEKSeries", "<mek-series><uuid>series-1</uuid></mek-series>",
                  &SearchManager::MEKSeriesSearch, &MEKSeriesSearchEntry::getMEKSeries)),
              "series-1");
    EXPECT_EQ((foundUUID<MEKSearchResult, MEKSearchResultIterator>(
                  session, "MEK", "<mek><uuid>mek-1</uuid></mek>", &SearchManager::MEKSearch,
                  &MEKSearchEntry::getMEK)),
              "mek-1");
    EXPECT_EQ((foundUUID<MSDSearchResult, MSDSearchResultIterator>(
                  session, "MSD", "<msd><uuid>msd-1</uuid></msd>", &SearchManager::MSDSearch,
                  &MSDSearchEntry::getMSD)),
              "msd-1");
}

TEST(Searches, APageWithARefusedRecordIsTakenWholeOrNotAtAll)
{
    Session session;
    const std::string good = "<mak><uuid>good</uuid><keyid>0x0123456789ABCDEF</keyid></mak>";
    const std::string bad = "<mak><uuid>bad</uuid><keyid>not a key ID</keyid></mak>";
    for (const std::string& page : {good, good + bad, good + good, std::string()}) {
        session.server.plan(
            {.action = Mishap::Action::Answer, .answer = searchAnswer(page, "MAKSearchResponse")});
    }
    const std::unique_ptr<Filter> filter(Filter::fromString(""));
    const std::unique_ptr<MAKSearchResult> result(
        SearchManager(session.connection).MAKSearch(*filter, 2));
    MAKSearchResultIterator it(*result);
    EXPECT_EQ(it.next(), result->at(0));
    EXPECT_NE(codeOf([&] { it.next(); }), kVYRError_NoErr);
    EXPECT_EQ(result->size(), 1u) << "nothing of the refused page stays";
    result->fetchAllPages();
    EXPECT_EQ(result->size(), 3u);
    const auto requests = session.server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_NE(requests[2].find("<page-number>1</page-number>"), std::string::npos);
    EXPECT_NE(requests[3].find("<page-number>1</page-number>"), std::string::npos)
        << "the refused page is asked for again";
    EXPECT_NE(requests[4].find("<page-number>2</page-number>"), std::string::npos);
}

TEST(Searches, ManagedKeysAreFoundHereAndInTheLocationsNamed)
{
    Session session;
    session.server.addSearchLocation({.name = "corp"});
    KMSManager kms(session.connection);
    std::vector<std::unique_ptr<MAK>> maks;
    for (const char* name :
         {"team key", "team key 2", "ends with \\", "a),OR(EQ(NAME,", "<&>", "Ærø"})
        maks.emplace_back(kms.createMAK(name));
    SearchManager manager(session.connection);
    const auto only = [&](Filter* built) {
        const std::unique_ptr<Filter> owned(built);
        const std::unique_ptr<MAKSearchResult> result(manager.MAKSearch(*owned, 2));
        result->fetchAllPages();
        return result->size() == 1 ? std::unique_ptr<MAK>(result->at(0)->getMAK())->getUUID()
                                   : std::to_string(result->size()) + " found";
    };
    for (const auto& mak : maks) {
        EXPECT_EQ(only(Filter::name(kVYRqelFilterOperator_EQ, mak->getName())), mak->getUUID());
        EXPECT_EQ(only(Filter::keyID(mak->getKeyID())), mak->getUUID()) << "key ID texts agree";
    }

    const std::unique_ptr<Filter> filter(Filter::name(kVYRqelFilterOperator_SS, "team"));
    const std::unique_ptr<MAKSearchResult> here(manager.MAKSearch(*filter, 1));
    here->fetchAllPages();
    ASSERT_EQ(here->size(), 2u);
    EXPECT_EQ(std::unique_ptr<MAK>(here->at(1)->getMAK())->getName(), "team key 2");

    SearchLocationNamesList corp;
    corp.addSearchLocation("corp");
    const std::unique_ptr<MAKSearchResult> there(
        manager.MAKSearchExternalLocations(corp, "example.com", *filter, 5));
    EXPECT_EQ(there->getApproxNumEntries(), 2);
    SearchLocationNamesList unknown;
    unknown.addSearchLocation("nowhere");
    EXPECT_EQ(codeOf([&] { manager.MAKSearchExternalLocations(unknown, "", *filter, 5); }),
              kVYRError_ItemNotFound);
}
