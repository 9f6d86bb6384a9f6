// Consumers against the test key server: what they send when, their permissions, and their keys.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/ConsumerManager.h"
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

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

// A key server with one user and a connection already logged in as that user, so that a test can
// start with its own calls. The helpers build a new manager for each call on the one connection,
// and count reads the server's record of requests, so a test can tell what was sent and what was
// not.
struct Session {
    Session()
        : tls(trusting(server.certificatePem())),
          connection(sharedContext(), tls.get(), "localhost", server.port())
    {
        server.addUser("alice", "secret");
        AuthenticationManager(connection).authenticatePassphrase("alice", "secret");
    }

    std::unique_ptr<Consumer> create(const std::string& name,
                                     const CreateConsumerOptions& options = {},
                                     int32_t type = kVYRqelConsumerType_InternalUser)
    {
        return std::unique_ptr<Consumer>(
            ConsumerManager(connection).createConsumer(name, type, options));
    }

    /// How many requests so far name `operation`.
    size_t count(const std::string& operation) const
    {
        const auto all = server.requests();
        // The closing bracket is part of the pattern, so an operation whose name merely begins
        // with the same word is not counted. A request counts once, however often it names the
        // operation.
        return std::ranges::count_if(all, [&](const std::string& request) {
            return request.find("<qel:" + operation + ">") != std::string::npos;
        });
    }

    /// The consumer as a new search finds it.
    std::unique_ptr<Consumer> reread(const Consumer& consumer)
    {
        // Goes to the server again and thus shows the stored state, not what the given object
        // holds. The filter is by UUID and the first hit is taken without a check, so the consumer
        // must exist.
        const std::unique_ptr<Filter> filter(Filter::uuid(consumer.getUUID()));
        const std::unique_ptr<ConsumerSearchResult> result(
            SearchManager(connection).ConsumerSearch(*filter, 1));
        ConsumerSearchResultIterator it(*result);
        return std::unique_ptr<Consumer>(it.next()->getConsumer());
    }

    // These three are declared in the order in which the constructor needs them: the context
    // trusts the server's certificate, and the connection uses the context and the server's port.
    // They are destroyed in reverse.
    KeyServer server;
    TlsContext tls;
    Connection connection;
};

int32_t codeOf(auto&& work)
{
    // Gives the code of an Exception that the work throws, and kVYRError_NoErr when it throws
    // none. Any result of the work is dropped.
    try {
        work();
    } catch (const Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

// A rule whose source is a group and not a consumer. Saving it for a consumer must leave that
// source in force.
const Permission kRead{"source-group-uuid", "readers", "target-consumer-uuid", "someone", "read"};

} // namespace

TEST(Consumers, AreMadeWithTheirNamesAddressesAndType)
{
    Session session;
    CreateConsumerOptions options;
    options.addEmail("dup@example.com");
    options.addEmail("kept@example.com");
    options.addEmail("dup@example.com");
    options.removeEmail("dup@example.com");
    options.addUsername("erin");
    const auto erin = session.create("Erin", options, kVYRqelConsumerType_DirectoryUser);
    EXPECT_EQ(erin->getName(), "Erin");
    EXPECT_EQ(erin->getType(), kVYRqelConsumerType_DirectoryUser);
    EXPECT_EQ(erin->getEmails().getStrings(), std::vector<std::string>{"kept@example.com"});
    EXPECT_EQ(erin->getUsernames().getStrings(), std::vector<std::string>{"erin"});
    EXPECT_FALSE(erin->getUUID().empty());
    EXPECT_FALSE(erin->isDirty());
    const auto request = session.server.requests().back();
    // Without a key in the options the element is still sent, but empty.
    EXPECT_NE(request.find("<authentication-key></authentication-key>"), std::string::npos);

    // A number that is not among the named types. It has to come back from the server unchanged
    // instead of being refused or mapped to another type.
    constexpr int32_t kUnknownType = 7;
    EXPECT_EQ(session.create("Odd", {}, kUnknownType)->getType(), kUnknownType);
}

TEST(Consumers, SendOnlyThePublicPartOfTheirKeyAndKeepTheirOwnCopy)
{
    Session session;
    KeyDB db;
    ASSERT_EQ(VYRNewKeyDB(sharedContext(), out(db)), 0);
    VYRKeyDBObj* key = nullptr;
    VYRContext* context = sharedContext();
    ASSERT_EQ(VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                             VYROUserID(context, "Fay <fay@example.org>"), VYROLastOption(context)),
              0);
    CreateConsumerOptions options;
    options.setAuthKey(key);
    // Frees the database and the generated key with it, so from here on the options can answer
    // only from a copy of their own. The pointer in key must not be used any more.
    db.reset();
    VYRKeyDBObj* copy = options.getAuthKey();
    ASSERT_NE(copy, nullptr);
    options.setAuthKey(copy); // its own key again: kept until the new copy is made
    // Null is refused, and the key set before must survive the refusal, as the next check shows.
    EXPECT_EQ(codeOf([&] { options.setAuthKey(nullptr); }), kVYRError_BadParams);
    ASSERT_NE(options.getAuthKey(), nullptr);

    session.create("Fay", options);
    const auto request = session.server.requests().back();
    EXPECT_NE(request.find("-----BEGIN PGP PUBLIC KEY BLOCK-----"), std::string::npos);
    // Searches the whole request and not just the key block, so no other element may carry a
    // private key either.
    EXPECT_EQ(request.find("PRIVATE"), std::string::npos);
}

TEST(Consumers, SaveWhatChangedAndNothingElse)
{
    Session session;
    CreateConsumerOptions options;
    options.addEmail("gus@example.com");
    const auto gus = session.create("Gus", options);
    // Nothing has been changed since the creation, so this save sends no request at all.
    gus->saveChanges();
    EXPECT_EQ(session.count("SaveConsumerChanges"), 0u);

    // Setting a value marks the consumer dirty even when it equals the old one. Together with the
    // explicit setDirty it still makes one request, not two.
    gus->setEmails(gus->getEmails());
    EXPECT_TRUE(gus->isDirty());
    gus->setDirty();
    gus->saveChanges();
    EXPECT_EQ(session.count("SaveConsumerChanges"), 1u);
    EXPECT_EQ(session.count("SetConsumerPermissions"), 0u) << "no rules were ever held";
    EXPECT_FALSE(gus->isDirty());

    // Three changes go out in a single save. The address set at the creation is not touched here
    // and must still be stored afterwards, which the second search checks.
    gus->setName("Gustav");
    gus->setUsernames(StringList(std::vector<std::string>{"gus", "g"}));
    gus->addAttribute("Dept", "Ops");
    gus->saveChanges();
    const auto stored = session.reread(*gus);
    EXPECT_EQ(stored->getName(), "Gustav");
    EXPECT_EQ(stored->getUsernames().getStrings(), (std::vector<std::string>{"gus", "g"}));
    EXPECT_EQ(stored->getEmails().getStrings(), std::vector<std::string>{"gus@example.com"});
    ASSERT_EQ(stored->peekAttributes().size(), 1u);
    EXPECT_EQ(stored->peekAttributes().at(0)->getValue(), "Ops");

    gus->remove();
    // A new search after remove still finds the consumer under the name it was last saved with.
    EXPECT_EQ(session.reread(*gus)->getName(), "Gustav");
}

TEST(Consumers, PermissionsAreFetchedOnceAndSavedWithTheConsumerAsSource)
{
    Session session;
    const auto hal = session.create("Hal");
    // Set on the server after the consumer was made, so the client can learn of the rule only by
    // asking for it.
    session.server.setPermissions(hal->getUUID(), {kRead});
    const PermissionList& rules = hal->peekPermissions();
    EXPECT_EQ(rules.size(), 1u);
    // The same address shows that the second call returns the list already held. One request in
    // all was sent for it, and fetching does not make the consumer dirty.
    EXPECT_EQ(&hal->peekPermissions(), &rules);
    EXPECT_EQ(session.count("GetConsumerPermissions"), 1u);
    EXPECT_FALSE(hal->isDirty());

    const auto ivy = session.create("Ivy");
    ivy->setPermissions(hal->peekPermissions());
    ivy->saveChanges();
    EXPECT_EQ(session.count("SaveConsumerChanges"), 0u) << "only the rules changed";
    // The group still wins over the consumer source that was written into the rule.
    EXPECT_EQ(session.server.permissions(ivy->getUUID()), std::vector<Permission>{kRead});

    const Permission toConsumer{"source-consumer-uuid", "x", "target-mak-uuid", "mak", "sign"};
    session.server.setPermissions(hal->getUUID(), {toConsumer});
    // hal keeps the list it fetched earlier and would not see the new rule, so a newly found
    // consumer object has to fetch it.
    const auto fresh = session.reread(*hal);
    ivy->setPermissions(fresh->peekPermissions());
    ivy->saveChanges();
    // The source was written as "x" and comes back as ivy's UUID: for a rule whose source is a
    // consumer, the consumer being saved takes that place. The target and the right stay as they
    // were.
    const Permission expected{"source-consumer-uuid", ivy->getUUID(), "target-mak-uuid", "mak",
                              "sign"};
    EXPECT_EQ(session.server.permissions(ivy->getUUID()), std::vector<Permission>{expected});
}

TEST(Consumers, AFailedSaveSendsNoPermissionsAndStaysDirty)
{
    Session session;
    const auto jo = session.create("Jo");
    // An empty list still counts as rules to send, so this save has two steps, first the record
    // and then the permissions.
    jo->setPermissions(PermissionList());
    jo->setName("Joanna");
    session.server.plan({.operation = "SaveConsumerChanges", .detail = kVYRError_ItemNotFound});
    EXPECT_EQ(codeOf([&] { jo->saveChanges(); }), kVYRError_ItemNotFound);
    EXPECT_TRUE(jo->isDirty());
    EXPECT_EQ(session.count("SetConsumerPermissions"), 0u);

    // The second save gets the record through and fails on the permissions. The third then sends
    // the permissions alone. That makes two record requests, one failed and one good, and two
    // permission requests.
    session.server.plan({.operation = "SetConsumerPermissions", .detail = kVYRError_BadParams});
    EXPECT_EQ(codeOf([&] { jo->saveChanges(); }), kVYRError_BadParams);
    EXPECT_TRUE(jo->isDirty());
    jo->saveChanges();
    EXPECT_FALSE(jo->isDirty());
    EXPECT_EQ(session.count("SaveConsumerChanges"), 2u)
        << "the record was saved once it went through";
    EXPECT_EQ(session.count("SetConsumerPermissions"), 2u);
    EXPECT_EQ(session.reread(*jo)->getName(), "Joanna");
}

TEST(Consumers, CopiesShareTheirRulesUntilGivenNewOnes)
{
    Session session;
    const auto kim = session.create("Kim");
    session.server.setPermissions(kim->getUUID(), {kRead});
    // Fetches the rules before the copy is made, so that there is a list for both objects to
    // share.
    kim->peekPermissions();
    Consumer copy(*kim);
    EXPECT_EQ(&copy.peekPermissions(), &kim->peekPermissions());
}

TEST(SearchLocations, AreListedAsTheServerTellsThem)
{
    Session session;
    session.server.addSearchLocation({.name = "corp",
                                      .host = "ldap.example.com",
                                      .port = 636,
                                      .ssl = true,
                                      .trusted = true,
                                      .authRequired = false,
                                      .baseDN = "o=Example",
                                      .type = "ldap-x509"});
    // Leaves most fields out, so that the checks on the second entry also show what an absent
    // trusted flag reads as.
    session.server.addSearchLocation({.name = "other", .authRequired = true, .type = "qel-search"});
    session.server.addSearchLocation({.name = "odd", .type = "7"});
    const std::unique_ptr<SearchLocationList> list(
        SearchManager(session.connection).getSearchLocationList());
    SearchLocationListIterator it(*list);
    // Plain pointers into the list, which is why the list is held until the end of the test.
    const qel::internal::SearchLocation* corp = it.next();
    EXPECT_EQ(corp->getName(), "corp");
    EXPECT_EQ(corp->getHost(), "ldap.example.com");
    EXPECT_EQ(corp->getBaseDN(), "o=Example");
    EXPECT_EQ(corp->getPort(), 636);
    EXPECT_TRUE(corp->isSSL());
    EXPECT_TRUE(corp->isTrusted());
    EXPECT_FALSE(corp->authRequired());
    // The server names the type with a word and the client turns it into a constant. The third
    // location sends "7" instead and must keep that number.
    EXPECT_EQ(corp->getType(), kVYRqelSearchLocationType_LdapX509);
    const qel::internal::SearchLocation* other = it.next();
    EXPECT_TRUE(other->authRequired());
    EXPECT_FALSE(other->isTrusted());
    EXPECT_EQ(other->getType(), kVYRqelSearchLocationType_QelSearch);
    EXPECT_EQ(it.next()->getType(), 7) << "a type without a word keeps its number";
    EXPECT_FALSE(it.hasNext());
}
