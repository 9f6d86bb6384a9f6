// Public consumers, their creation options and string lists, against the test key server.

#include "tests/qel/api/session.h"

#include <memory>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

// Collects the texts by a new iterator, which starts before the first entry, so repeated walks of
// one list give the same result. The strings are copies and outlive the list.
std::vector<std::string> walked(qel::StringList& list)
{
    std::vector<std::string> found;
    qel::StringList::StringListIterator at(list);
    while (at.hasNext())
        found.push_back(text(at.next()));
    return found;
}

} // namespace

TEST(PublicConsumers, OptionsListTheirTextsInNewCopies)
{
    qel::ConsumerManager::CreateConsumerOptions options;
    options.addEmail("a@example.org");
    options.addEmail(utf16("b@example.org").data());
    options.addEmail("a@example.org");
    options.addEmail("c@example.org");
    // Removal takes out every equal entry, not just the first: a, b, a, c becomes b, c. Removing
    // an absent address on the next line does nothing and does not throw.
    options.removeEmail("a@example.org");
    options.removeEmail("absent@example.org");
    // Null UTF-16 text is stored as an empty name, which the list of usernames shows below, while
    // null UTF-8 text is refused and adds nothing.
    options.addUsername(static_cast<unsigned short*>(nullptr));
    EXPECT_EQ(thrown<qel::Exception>([&] { options.addUsername(static_cast<char*>(nullptr)); }),
              kVYRError_UnknownError);

    const std::unique_ptr<qel::StringList> emails(options.getEmails());
    const std::unique_ptr<qel::StringList> again(options.getEmails());
    EXPECT_NE(emails.get(), again.get());
    EXPECT_EQ(walked(*emails), (std::vector<std::string>{"b@example.org", "c@example.org"}));
    // The caller owns each returned list, so adding to one leaves the other at two entries.
    emails->addString("d@example.org");
    EXPECT_EQ(walked(*again).size(), 2u);
    EXPECT_EQ(walked(*std::unique_ptr<qel::StringList>(options.getUsernames())),
              std::vector<std::string>{""});

    // The iterator stands on an entry, not between two. After three steps through b, c, d it is on
    // d, the failed next() does not move it, and previous() therefore gives c, then b.
    qel::StringList::StringListIterator at(*emails);
    EXPECT_FALSE(at.hasPrevious());
    at.next();
    at.next();
    EXPECT_EQ(text(at.next()), "d@example.org");
    EXPECT_EQ(thrown<qel::VYRException>([&] { at.next(); }), kVYRError_EndOfIteration);
    EXPECT_EQ(text(at.previous()), "c@example.org");
    EXPECT_EQ(text(at.previous()), "b@example.org");
    EXPECT_EQ(thrown<qel::VYRException>([&] { at.previous(); }), kVYRError_EndOfIteration);
}

TEST(PublicConsumers, AreCreatedChangedAndSaved)
{
    Served served;
    served.logIn();
    qel::ConsumerManager consumers(*served.connection);
    qel::ConsumerManager::CreateConsumerOptions options;
    options.addEmail("device@example.org");
    options.addUsername("sensor");
    // The new consumer belongs to the caller, and it starts clean because the server already has
    // everything in it.
    const std::unique_ptr<qel::Consumer> consumer(consumers.createConsumer(
        utf16("Sensor 7").data(), qel::Consumer::kVYRqelConsumerType_Device, options));
    EXPECT_EQ(text(consumer->getName()), "Sensor 7");
    EXPECT_EQ(consumer->getType(), qel::Consumer::kVYRqelConsumerType_Device);
    EXPECT_FALSE(text(consumer->getUUID()).empty());
    EXPECT_FALSE(consumer->isDirty());

    // This list is lent by the consumer, which hands out the same pointer each time; it must not
    // be deleted, unlike the lists that the options return.
    qel::StringList* emails = consumer->getEmails();
    EXPECT_EQ(consumer->getEmails(), emails);
    EXPECT_EQ(walked(*emails), std::vector<std::string>{"device@example.org"});
    EXPECT_EQ(walked(*consumer->getUsernames()), std::vector<std::string>{"sensor"});

    options.addEmail("second@example.org");
    // The list passed in dies at the end of this statement, so the consumer has to copy the
    // entries. The view lent earlier shows them at once.
    consumer->setEmails(*std::unique_ptr<qel::StringList>(options.getEmails()));
    EXPECT_EQ(walked(*emails),
              (std::vector<std::string>{"device@example.org", "second@example.org"}));
    consumer->addAttribute("room", "7");
    qel::PermissionList* rules = consumer->peekPermissions();
    EXPECT_EQ(consumer->peekPermissions(), rules);
    // A view that another wrapper over the same consumer lent stays valid through the set.
    qel::Consumer same(consumer->getImpl(), false);
    // The wrapper was made with false and so leaves the shared consumer to its owner. It is
    // declared later and destroyed first.
    qel::PermissionList* held = same.peekPermissions();
    consumer->setPermissions(*rules);
    consumer->setPermissions(*held);
    EXPECT_TRUE(consumer->isDirty());
    consumer->saveChanges();
    EXPECT_FALSE(consumer->isDirty());
    // Three peeks through two wrappers cost one fetch, and the two sets before the save are sent
    // as one.
    EXPECT_EQ(served.count("SaveConsumerChanges"), 1u);
    EXPECT_EQ(served.count("GetConsumerPermissions"), 1u);
    EXPECT_EQ(served.count("SetConsumerPermissions"), 1u);

    // The planned code is a kVYRError value, yet it reaches the caller as a SoapException because
    // the server sent it.
    served.server.plan({.operation = "CreateConsumer", .detail = kVYRError_ItemAlreadyExists});
    EXPECT_EQ(thrown<qel::SoapException>([&] {
                  consumers.createConsumer("again", qel::Consumer::kVYRqelConsumerType_InternalUser,
                                           options);
              }),
              kVYRError_ItemAlreadyExists);
}
