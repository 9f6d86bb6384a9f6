// Mailbox and address lists, and the message-level values From, Sender, Message-ID and
// MIME-Version.

#include "tests/mail/mime/mime_fixture.h"

#include <random>
#include <vector>

using namespace VYR::test;

namespace {

/// A list as "name <address>" items, or "error N".
std::string mailboxes(const std::string& text, bool commas = true, bool trailing = false,
                      uint32_t* consumed = nullptr)
{
    VYRMIMEMessageMailbox* list = nullptr;
    const auto parse =
        commas ? VYRMIMEMessageParseMailbox_List : VYRMIMEMessageParseMailboxNoComma_List;
    const int32_t result =
        parse(text.data(), static_cast<uint32_t>(text.size()), consumed, trailing, &list);
    if (result != 0)
        return "error " + std::to_string(result);
    std::string items;
    for (VYRMIMEMessageMailbox* mailbox = list; mailbox; mailbox = mailbox->next)
        items += std::string(items.empty() ? "" : " | ") + mailbox->displayName + " <" +
                 mailbox->address + ">";
    VYRMIMEMessageFreeMailboxList(list);
    return items;
}

std::string addresses(const std::string& text)
{
    VYRMIMEMessageAddress* list = nullptr;
    const int32_t result = VYRMIMEMessageParseAddress_List(
        text.data(), static_cast<uint32_t>(text.size()), nullptr, &list);
    if (result != 0)
        return "error " + std::to_string(result);
    std::string items;
    for (VYRMIMEMessageAddress* address = list; address; address = address->next) {
        items += items.empty() ? "" : " | ";
        if (address->groupName)
            items += std::string(address->groupName) + ":";
        for (VYRMIMEMessageMailbox* mailbox = address->mailboxes; mailbox; mailbox = mailbox->next)
            items += std::string(" ") + mailbox->address;
    }
    VYRMIMEMessageFreeAddressList(list);
    return items;
}

} // namespace

TEST(Mailboxes, ListsReadNamesAndAddresses)
{
    const struct {
        const char* text;
        bool commas;
        const char* result;
    } cases[] = {
        {"Bob Smith <bob@x.org>", true, "Bob Smith <bob@x.org>"},
        {"<bob@x.org>", true, " <bob@x.org>"},
        {"\"Bob \" <b@x >", true, "Bob  <b@x>"},
        {"Doe, John <j@x>", true, "Doe, John <j@x>"},
        {"Doe, John <j@x>", false, " <Doe> | John <j@x>"},
        {"a@x,,b@y", true, " <a@x> |  <b@y>"},
        {", a@x , ,b@y,", true, " <a@x> |  <b@y>"},
        {" a (c) @ x", true, " <a@x>"},
        {"a (c) @ x", true, "error -12567"},
        {"Bob Smith", true, "error -12567"},
        {"", true, "error -12567"},
        {"@", true, "error -12567"},
        {"\"q\" <@route:a@x>", true, "q <a@x>"},
        {"root@host (Cron Daemon)", true, " <root@host>"},
        {"root@host \t(Cron (Daemon))  ", true, " <root@host>"},
        {"root@host (Cron) junk", true, "error -12567"},
        {"Bob <@relay.example bob@victim.example>, Eve <eve:eve@evil.example>", true,
         "error -12567"},
    };
    for (const auto& [text, commas, result] : cases)
        EXPECT_EQ(mailboxes(text, commas), result) << text;

    uint32_t consumed = 0;
    EXPECT_EQ(mailboxes("Bob Smith", true, true, &consumed), " <Bob>");
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(mailboxes("a@x (c)", true, false, &consumed), " <a@x>");
    EXPECT_EQ(consumed, 7u);
    // With a route that does not end in its own angle address the list never reaches the
    // mailbox whose ':' the route would otherwise have borrowed.
    EXPECT_EQ(mailboxes("Bob <@relay.example bob@victim.example>, Eve <eve:eve@evil.example>", true,
                        true),
              " <Bob>");
}

TEST(Mailboxes, ReadUTF8AddressesAndNamesAndRefuseBrokenUTF8)
{
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"j\xC3\xB6rg@b\xC3\xBC"
         "cher.example",
         " <j\xC3\xB6rg@b\xC3\xBC"
         "cher.example>"},
        {"J\xC3\xB6rg M\xC3\xBCller <j\xC3\xB6rg@b\xC3\xBC"
         "cher.example>",
         "J\xC3\xB6rg M\xC3\xBCller <j\xC3\xB6rg@b\xC3\xBC"
         "cher.example>"},
        {"\"M\xC3\xBCller, J\xC3\xB6rg\" <\xE7\x94\xB0\xE4\xB8\xAD@\xE4\xBE\x8B.jp>",
         "M\xC3\xBCller, J\xC3\xB6rg <\xE7\x94\xB0\xE4\xB8\xAD@\xE4\xBE\x8B.jp>"},
        {"<\xF0\x9F\x98\x80@x.example> (gr\xC3\xBC\xC3\x9F)", " <\xF0\x9F\x98\x80@x.example>"},
        {"<\"j\xC3\xB6 rg\"@[b\xC3\xBC.example]>", " <j\xC3\xB6 rg@[b\xC3\xBC.example]>"},
        // Bytes that are not UTF-8: a Latin-1 letter, a lone continuation, an overlong form, an
        // encoded surrogate, a sequence cut short, and a code point past the last plane.
        {"j\xF6rg@x.example", "error -12567"},
        {"j\x80rg@x.example", "error -12567"},
        {"j\xC0\xB6rg@x.example", "error -12567"},
        {"j\xED\xA0\x80rg@x.example", "error -12567"},
        {"j\xE4\xB8rg@x.example", "error -12567"},
        {"j\xF4\x90\x80\x80rg@x.example", "error -12567"},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(mailboxes(text), result) << text;
    EXPECT_EQ(addresses("Team: j\xC3\xB6rg@b\xC3\xBC.example, eve@x.example;"),
              "Team: j\xC3\xB6rg@b\xC3\xBC.example eve@x.example");
}

namespace {

std::string randomText(std::mt19937& random, std::string_view alphabet)
{
    std::string text;
    const size_t size = 1 + random() % 16;
    for (size_t at = 0; at < size; ++at)
        text += alphabet[random() % alphabet.size()];
    return text;
}

uint32_t cfws(const std::string& text, uint32_t at)
{
    return VYRMIMEParseCFWS(text.data() + at, static_cast<uint32_t>(text.size()) - at, nullptr);
}

/// Skips the commas before an item, with the white space and comments around them.
uint32_t separators(const std::string& text, uint32_t at)
{
    bool afterComma = false;
    for (;;) {
        const uint32_t space = cfws(text, at);
        if (at + space >= text.size() || text[at + space] != ',')
            return afterComma ? at + space : at;
        at += space + 1;
        afterComma = true;
    }
}

/// The mailboxes of a list, each read on its own by VYRMIMEMessageParseMailbox.
std::string mailboxesOneByOne(const std::string& text)
{
    std::string items;
    uint32_t at = 0;
    const auto readOne = [&] {
        VYRMIMEMessageMailbox* mailbox = nullptr;
        uint32_t consumed = 0;
        if (VYRMIMEMessageParseMailbox(text.data() + at, static_cast<uint32_t>(text.size()) - at,
                                       &consumed, 1, &mailbox) != 0)
            return;
        items += std::string(items.empty() ? "" : " | ") + mailbox->displayName + " <" +
                 mailbox->address + ">";
        at += consumed;
        VYRMIMEMessageFreeMailboxList(mailbox);
    };
    at = separators(text, 0);
    readOne();
    while (at + cfws(text, at) < text.size() && text[at + cfws(text, at)] == ',') {
        at = separators(text, at + cfws(text, at));
        readOne();
    }
    return items.empty() ? "error -12567" : items;
}

/// The addresses of a list, each read on its own by VYRMIMEMessageParseAddress.
std::string addressesOneByOne(const std::string& text)
{
    std::string items;
    const auto readOne = [&](uint32_t at) {
        VYRMIMEMessageAddress* address = nullptr;
        uint32_t consumed = 0;
        if (VYRMIMEMessageParseAddress(text.data() + at, static_cast<uint32_t>(text.size()) - at,
                                       &consumed, &address) != 0)
            return at;
        items += items.empty() ? "" : " | ";
        if (address->groupName)
            items += std::string(address->groupName) + ":";
        for (VYRMIMEMessageMailbox* mailbox = address->mailboxes; mailbox; mailbox = mailbox->next)
            items += std::string(" ") + mailbox->address;
        VYRMIMEMessageFreeAddressList(address);
        return at + consumed;
    };
    uint32_t at = readOne(separators(text, 0));
    for (;;) {
        at += cfws(text, at);
        if (at >= text.size() || text[at] == ',')
            break;
        ++at;
    }
    while (at < text.size()) {
        if (text[at] != ',')
            return "error -12567";
        at = readOne(separators(text, at));
        at += cfws(text, at);
    }
    return items.empty() ? "error -12567" : items;
}

} // namespace

TEST(Lists, ReadEachItemAsAFreshReadWould)
{
    // Items are read again from inside a long comma phrase; what the list knows of the phrases
    // before them must give what a fresh read of each item gives.
    std::mt19937 random(7);
    std::vector<std::string> texts = {"a \"b,c <x@y>, \"z\"", "a,b <c@d>, e,f"};
    for (int round = 0; round < 4000; ++round)
        texts.push_back(randomText(random, "ab, .@<>\"():;"));
    for (const auto& text : texts) {
        EXPECT_EQ(mailboxes(text, true, true), mailboxesOneByOne(text)) << text;
        EXPECT_EQ(addresses(text), addressesOneByOne(text)) << text;
    }
}

TEST(Addresses, GroupsAndMailboxes)
{
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"a@x, Friends: b@y, c@z;, d@w", " a@x | Friends: b@y c@z |  d@w"},
        {"Nobody:;", "Nobody:"},
        {"Open: b@y", " Open"},
        {"a@x junk, b@y", " a@x |  b@y"},
        {"a@x, b@y junk", "error -12567"},
        {"", "error -12567"},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(addresses(text), result) << text;
}

TEST(MessageValues, AreReadFromTheTopPart)
{
    ParsedMessage message("From: Ann <ann@x.org>, bob@y.org\r\n"
                          "Message-ID: (c) <id.1@[host]> trailing\r\n"
                          "MIME-Version: 1 . 0 (comment)\r\n"
                          "\r\n");
    VYRMIMEMessageMailbox* from = nullptr;
    ASSERT_EQ(VYRMIMEMessagePeekFromField(message.get(), &from), 0);
    ASSERT_NE(from->next, nullptr);
    EXPECT_STREQ(from->next->address, "bob@y.org");

    const char *name = nullptr, *address = nullptr;
    ASSERT_EQ(VYRMIMEMessagePeekSender(message.get(), &name, &address), 0);
    EXPECT_STREQ(name, "Ann");
    EXPECT_STREQ(address, "ann@x.org");

    const char* id = nullptr;
    ASSERT_EQ(VYRMIMEMessagePeekMessage_IDField(message.get(), &id), 0);
    EXPECT_STREQ(id, "<id.1@[host]>");

    double version = 0;
    ASSERT_EQ(VYRMIMEMessagePeekMIME_VersionField(message.get(), &version), 0);
    EXPECT_EQ(version, 1.0);
}

TEST(MessageValues, MissingAndMalformedFields)
{
    ParsedMessage message("Sender: \r\nMessage-ID: <a>\r\nMIME-Version: one\r\n\r\n");
    const char* address = nullptr;
    EXPECT_EQ(VYRMIMEMessagePeekSender(message.get(), nullptr, &address), kVYRError_MIMEEmptyToken);
    const char* id = "x";
    EXPECT_EQ(VYRMIMEMessagePeekMessage_IDField(message.get(), &id), kVYRError_MIMEHeaderSyntax);
    EXPECT_EQ(id, nullptr);
    double version = 0;
    EXPECT_EQ(VYRMIMEMessagePeekMIME_VersionField(message.get(), &version),
              kVYRError_MIMEHeaderSyntax);
    EXPECT_EQ(version, 1.0);

    ParsedMessage bare("X: 1\r\n\r\n");
    EXPECT_EQ(VYRMIMEMessagePeekSender(bare.get(), nullptr, &address), kVYRError_MatchNotFound);
    EXPECT_EQ(VYRMIMEMessagePeekMIME_VersionField(bare.get(), &version), kVYRError_MatchNotFound);
    EXPECT_EQ(version, 1.0);
}

TEST(EmailAddresses, PassThePlainSyntaxCheck)
{
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"bob@example.com", true},
        {"bob@de", true},
        {"bob@.de", true},
        {"b_o-b.x@a-b.example", true},
        {"bob@example.c", false},
        {"bob@example.abcdefgh", false},
        {"bob..x@example.com", false},
        {"-bob@example.com", false},
        {"bob", false},
        {"", false},
        {"bob@exa mple.com", false},
    };
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(VYRMIMEIsEmailAddressValid(address), valid) << address;
    EXPECT_EQ(VYRMIMEIsEmailAddressValid(nullptr), 0);
}
