// Addresses of a message, directory-style names, and matching a sender against a key.

#include "model/vyrMailMIMEAddresses.h"
#include "tests/mail/model/model_support.h"

#include <vyr/sdk/keys.h>
#include <vyr/sdk/options.h>

using namespace VYR::test;

namespace {

/// A key database with one key for each user ID.
class Keys {
public:
    explicit Keys(std::initializer_list<const char*> userIDs)
    {
        VYRContext* context = sharedContext();
        EXPECT_EQ(VYRNewKeyDB(context, VYR::out(db_)), 0);
        for (const char* userID : userIDs) {
            VYRKeyDBObj* key = nullptr;
            EXPECT_EQ(VYRGenerateKey(db_.get(), &key,
                                     VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                                     VYROUserID(context, userID), VYROLastOption(context)),
                      0)
                << userID;
            // The key is stored even if its generation failed, so an index stays the position of
            // its user ID in the list. The pointers are not freed here; only db_ is owned.
            keys_.push_back(key);
        }
    }

    VYRKeyDBObj* operator[](size_t index) const { return keys_[index]; }

private:
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> db_;
    std::vector<VYRKeyDBObj*> keys_;
};

} // namespace

TEST(Addresses, DirectoryStyleNamesCompareByTheirParts)
{
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"Bob@Example.com", "bob@example.COM", true},
        {"CN=Bob Smith/O=Acme@acme.example", "bob smith/acme@ACME.example", true},
        {"CN=Bob Smith/OU=Sales/O=Acme", "Bob Smith/Sales/Acme", true},
        {"CN=Bob Smith/O=Acme@acme.example", "Bob Smith/Other@acme.example", false},
        {"bob/acme", "alice/acme", false},
        {"bob@example.com", "bob@example.org", false},
        {"bob", "bob@example.com", false},
    };
    for (const auto& [a, b, same] : cases)
        EXPECT_EQ(VYRMailCompareEmails(a, b), same) << a << " " << b;
    // A name without a domain is nobody at a domain.
    for (const char* named : {"x/y@d.example", "CN=x/O=y@d.example", "x@d.example"})
        EXPECT_FALSE(VYRMail::sameNotesAddress(named, "CN=x/O=y")) << named;
    EXPECT_TRUE(VYRMail::sameNotesAddress("x/y", "CN=x/O=y"));
}

TEST(Addresses, MailboxesOfAHeader)
{
    MessageOwner message = parsedMessage("To: Bob <bob@example.com>, carol@example.com\r\n"
                                         "From: alice@example.com\r\n\r\nbody");
    EXPECT_TRUE(VYRMailMessageAddressContains(message.get(), "To", "CAROL@example.com"));
    // Only the named header is searched; this address stands in From.
    EXPECT_FALSE(VYRMailMessageAddressContains(message.get(), "To", "alice@example.com"));
    // A header that is absent is no error: the call succeeds and sets the list to null, which the
    // non-null start value proves.
    VYRMIMEMessageMailbox* list = reinterpret_cast<VYRMIMEMessageMailbox*>(1);
    ASSERT_EQ(VYRMailGetMessageAddresses(message.get(), "Cc", &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(KeyMatching, OnlyAWholeAddressMatches)
{
    const Keys keys{"Bob <bob@example.com>", "Evil <evilbob@example.com>"};
    const struct {
        size_t key;
        const char* address;
        bool matched;
    } cases[] = {
        {0, "bob@example.com", true},
        {0, "BOB@EXAMPLE.COM", true},
        {1, "bob@example.com", false},
        {0, "alice@example.com", false},
    };
    for (const auto& [key, address, matched] : cases) {
        const VYRMail::KeyMatch match = VYRMail::matchEmailToKey(address, keys[key], false);
        EXPECT_EQ(match.matched, matched) << key << " " << address;
    }
    // Not a match, yet partial: the address differs from the key's in the name and shares its
    // domain.
    EXPECT_TRUE(VYRMail::matchEmailToKey("alice@example.com", keys[0], false).partial);
    // A user ID of a bare name is no address.
    EXPECT_FALSE(VYRMail::sameNotesAddress("bob@example.com", "bob"));
}

TEST(KeyMatching, TheFromLineComesToNameTheKey)
{
    const Keys keys{"Bob <bob@example.com>"};
    // A From line that already names the key stays as it is. Otherwise a Sender with the key's
    // address takes its place, display name included. With neither, the address alone is taken
    // from the key's user ID, in angle brackets and without "Bob".
    const struct {
        const char* headers;
        const char* from;
    } cases[] = {
        {"From: Bob <bob@example.com>\r\n", "Bob <bob@example.com>"},
        {"From: Alice <alice@example.com>\r\nSender: Bob <bob@example.com>\r\n",
         "Bob <bob@example.com>"},
        {"From: Alice <alice@example.com>\r\n", "<bob@example.com>"},
    };
    for (const auto& [headers, from] : cases) {
        // The call rewrites the message's From header, so each row parses its own message.
        MessageOwner message = parsedMessage(std::string(headers) + "\r\nbody");
        ASSERT_EQ(VYRMailSetMessageFromLineToKey(sharedContext(), message.get(), keys[0], 0), 0);
        EXPECT_STREQ(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message.get()), "From"), from)
            << headers;
    }
}
