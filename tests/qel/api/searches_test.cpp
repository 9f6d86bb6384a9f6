// Public searches page by page, their entries and the server's search locations.

#include "tests/qel/api/session.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;
using qel::Filter;

namespace {

constexpr auto kEQ = Filter::kVYRqelFilterOperator_EQ;

/// A logged-in connection with the managers that make and find objects.
struct Searching : Served {
    // Logs in through the comma expression before either manager is built from the connection.
    Searching() : kms((logIn(), *connection)), searches(*connection) {}

    qel::KMSManager kms;
    qel::SearchManager searches;
};

/// The names of every MAK that a walk of the result meets.
std::vector<std::string> namesOf(qel::MAKSearchResult& result)
{
    // Keeps duplicates and the order of the walk, so callers can check the number of hits as well
    // as their names.
    std::vector<std::string> names;
    // A new iterator starts at the first entry, which is why the same result can be passed here
    // more than once.
    qel::MAKSearchResult::MAKSearchResultIterator at(result);
    while (at.hasNext())
        names.push_back(text(std::unique_ptr<qel::MAK>(at.next()->getMAK())->getName()));
    return names;
}

} // namespace

TEST(PublicSearches, WalkEveryPageTwiceAndBack)
{
    Searching session;
    std::vector<std::unique_ptr<qel::MAK>> made;
    // Three names match and one does not. With a page size of 2, the matches fill one page and
    // half of a second.
    for (const char* name : {"paged", "paged", "paged", "other"})
        made.emplace_back(session.kms.createMAK(name));

    auto result = std::unique_ptr<qel::MAKSearchResult>(
        session.searches.MAKSearch(Filter::name(kEQ, utf16("paged").data()), 2));
    // Taken after the first page has arrived, so any increase during the walk comes from fetching
    // further pages.
    const size_t pagesAsked = session.count("MAKSearch");
    EXPECT_EQ(namesOf(*result), (std::vector<std::string>{"paged", "paged", "paged"}));
    EXPECT_GT(session.count("MAKSearch"), pagesAsked);
    // The second walk must find all three again, including those from the page that was loaded
    // later.
    EXPECT_EQ(namesOf(*result).size(), 3u);

    // Held by pointer so that it can be destroyed explicitly, ahead of the result that it walks.
    auto at = std::make_unique<qel::MAKSearchResult::MAKSearchResultIterator>(*result);
    qel::MAKSearchResult::MAKSearchEntry* first = at->next();
    qel::MAKSearchResult::MAKSearchEntry* second = at->next();
    EXPECT_NE(first, second);
    // previous moves to the entry before the one last returned. After next gave the first and then
    // the second, it gives the first, and one more step back throws EndOfIteration.
    EXPECT_EQ(text(std::unique_ptr<qel::MAK>(at->previous()->getMAK())->getUUID()),
              text(std::unique_ptr<qel::MAK>(first->getMAK())->getUUID()));
    EXPECT_EQ(thrown<qel::VYRException>([&] { at->previous(); }), kVYRError_EndOfIteration);
    // Each getMAK makes a new object that the caller frees, while the entry itself is borrowed
    // from the walk.
    const std::unique_ptr<qel::MAK> one(first->getMAK());
    const std::unique_ptr<qel::MAK> another(first->getMAK());
    EXPECT_NE(one.get(), another.get());

    // An iterator may outlive its walk's entries only until the result goes; this one goes first.
    qel::MAKSearchResult::MAKSearchResultIterator late(*result);
    late.next();
    at.reset();
    result.reset();
    // A MAK taken from an entry does not depend on the result, so it still answers after the
    // result is freed.
    EXPECT_EQ(text(one->getName()), "paged");

    // A search without hits gives a result object with no entries, not an error. Stepping past its
    // end throws the same code as stepping before the start.
    const std::unique_ptr<qel::MAKSearchResult> none(
        session.searches.MAKSearch(Filter::name(kEQ, "absent"), 2));
    qel::MAKSearchResult::MAKSearchResultIterator empty(*none);
    EXPECT_FALSE(empty.hasNext());
    EXPECT_EQ(thrown<qel::VYRException>([&] { empty.next(); }), kVYRError_EndOfIteration);
}

TEST(PublicSearches, FindEachKindByItsFilter)
{
    Searching session;
    const std::unique_ptr<qel::MAK> mak(session.kms.createMAK("parent"));
    const std::unique_ptr<qel::MEKSeries> series(session.kms.createMEKSeries("series", *mak));
    // Series, MEK and MSD all hang under the one MAK, so the parent filters below have known
    // answers.
    const std::unique_ptr<qel::MEK> mek(series->createMEK());
    const std::vector<unsigned char> bytes = {'d', 'a', 't', 'a'};
    const std::unique_ptr<qel::MSD> msd(
        session.kms.importMSD("doc", *mak, bytes.data(), bytes.size()));
    qel::ConsumerManager consumers(*session.connection);
    qel::ConsumerManager::CreateConsumerOptions options;
    const std::unique_ptr<qel::Consumer> consumer(consumers.createConsumer(
        "finder", qel::Consumer::kVYRqelConsumerType_InternalUser, options));

    // The server is new and the MAK has one series, so exactly one entry is expected and the walk
    // must then end.
    const std::unique_ptr<qel::MEKSeriesSearchResult> seriesFound(
        session.searches.MEKSeriesSearch(Filter::parentMAK(*mak), 10));
    qel::MEKSeriesSearchResult::MEKSeriesSearchResultIterator seriesAt(*seriesFound);
    ASSERT_TRUE(seriesAt.hasNext());
    EXPECT_EQ(text(std::unique_ptr<qel::MEKSeries>(seriesAt.next()->getMEKSeries())->getUUID()),
              text(series->getUUID()));
    EXPECT_FALSE(seriesAt.hasNext());

    const std::unique_ptr<qel::MEKSearchResult> meks(
        session.searches.MEKSearch(Filter::parentMEKSeries(*series), 10));
    qel::MEKSearchResult::MEKSearchResultIterator mekAt(*meks);
    ASSERT_TRUE(mekAt.hasNext());
    EXPECT_EQ(text(std::unique_ptr<qel::MEK>(mekAt.next()->getMEK())->getUUID()),
              text(mek->getUUID()));

    // Both conditions have to hold: the parent narrows the search to this MAK and the name to this
    // document.
    const std::unique_ptr<qel::MSDSearchResult> msds(session.searches.MSDSearch(
        Filter::AND(Filter::parentMAK(*mak), Filter::name(kEQ, "doc")), 10));
    // The number is an approximation, so the test asks for at least one and leaves the exact check
    // to the iterator.
    EXPECT_GE(msds->getApproxNumEntries(), 1);
    qel::MSDSearchResult::MSDSearchResultIterator msdAt(*msds);
    ASSERT_TRUE(msdAt.hasNext());
    const std::unique_ptr<qel::MSD> found(msdAt.next()->getMSD());
    // No unlock is needed before reading: createMAK makes an SKM MAK, whose key the server holds.
    qel::Data* data = found->peekData();
    EXPECT_EQ(std::vector<unsigned char>(data->peekData(), data->peekData() + data->getSize()),
              bytes);

    const std::unique_ptr<qel::ConsumerSearchResult> people(
        session.searches.ConsumerSearch(Filter::name(kEQ, "finder"), 10));
    qel::ConsumerSearchResult::ConsumerSearchResultIterator personAt(*people);
    ASSERT_TRUE(personAt.hasNext());
    // The consumer is found by name but compared by UUID, which proves that it is the same one and
    // not a namesake.
    EXPECT_EQ(text(std::unique_ptr<qel::Consumer>(personAt.next()->getConsumer())->getUUID()),
              text(consumer->getUUID()));

    // The refusal is planned on the server. The client passes the filter text on unchecked, and
    // the fault comes back as a SoapException with the planned code.
    session.server.plan({.operation = "MAKSearch", .detail = kVYRError_BadParams});
    EXPECT_EQ(thrown<qel::SoapException>(
                  [&] { session.searches.MAKSearch(Filter::fromString("NOT A FILTER"), 10); }),
              kVYRError_BadParams);
}

TEST(PublicSearches, TellTheServersLocationsAndSearchThem)
{
    Searching session;
    // The location must be known to the server before the list is fetched. Its fields differ from
    // one another, so a mix-up between them would show.
    session.server.addSearchLocation({.name = "directory",
                                      .host = "ldap.example.org",
                                      .port = 636,
                                      .ssl = true,
                                      .trusted = true,
                                      .baseDN = "dc=example,dc=org",
                                      .type = "ldap-x509"});
    const std::unique_ptr<qel::SearchLocationList> locations(
        session.searches.getSearchLocationList());
    qel::SearchLocationList::SearchLocationListIterator at(*locations);
    ASSERT_TRUE(at.hasNext());
    // The entry is borrowed and not freed here. The list stays alive for as long as it is read.
    qel::SearchLocation* location = at.next();
    EXPECT_EQ(text(location->getName()), "directory");
    EXPECT_EQ(text(location->getHost()), "ldap.example.org");
    EXPECT_EQ(text(location->getBaseDN()), "dc=example,dc=org");
    EXPECT_EQ(location->getPort(), 636);
    EXPECT_TRUE(location->isSSL());
    EXPECT_TRUE(location->isTrusted());
    // Nothing was said about authentication when the location was added, so the answer has to be
    // the default, false.
    EXPECT_FALSE(location->authRequired());
    // The type crosses as the text "ldap-x509" and must come out as the matching enum value.
    EXPECT_EQ(location->getType(), qel::SearchLocation::kVYRqelSearchLocationType_LdapX509);
    EXPECT_FALSE(at.hasNext());

    qel::SearchLocationNamesList names;
    names.addSearchLocation(utf16("directory").data());
    // The cast chooses the narrow overload for the missing argument, which is refused on the
    // client.
    EXPECT_EQ(thrown<qel::Exception>([&] {
                  session.searches.MAKSearchExternalLocations(names, static_cast<char*>(nullptr),
                                                              Filter::uuid("x"), 10);
              }),
              kVYRError_UnknownError);
    // Zero requests prove that the refusal came before anything was sent.
    EXPECT_EQ(session.count("MAKSearchExternalLocations"), 0u);
    const std::unique_ptr<qel::MAKSearchResult> external(
        session.searches.MAKSearchExternalLocations(names, "example.org",
                                                    Filter::email(kEQ, "a@example.org"), 10));
    // count matches the whole element name, so plain MAKSearch requests would not be included in
    // this number.
    EXPECT_EQ(session.count("MAKSearchExternalLocations"), 1u);
}
