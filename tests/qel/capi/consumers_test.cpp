// Consumers, their options, text lists and attribute values through the C interface.

#include "tests/qel/capi/served.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

using Consumer = Owned<VYRqelConsumer, VYRFreeQELConsumer>;
using Options = Owned<VYRqelCreateConsumerOptions, VYRFreeQELCreateConsumerOptions>;
using StringList = Owned<VYRqelStringList, VYRFreeQELStringList>;
using StringIterator = Owned<VYRqelStringListIterator, VYRFreeQELStringListIterator>;

/// Every text of a list, read forwards in UTF-8.
std::vector<std::string> textsOf(VYRqelStringListRef list)
{
    StringIterator walk;
    EXPECT_EQ(VYRNewQELStringListIterator(list, out(walk)), 0);
    std::vector<std::string> texts;
    unsigned char more = 0;
    while (VYRqelStringListIteratorHasNext(walk.get(), &more) == 0 && more != 0) {
        Block<char> text;
        EXPECT_EQ(VYRqelStringListIteratorNext_UTF8(walk.get(), &text), 0);
        texts.emplace_back(text.units);
    }
    return texts;
}

} // namespace

TEST(CConsumers, AreCreatedWithTheirOptionsAndSaveTheirLists)
{
    Served served;
    const Connection connection = served.loggedIn();
    Options options;
    ASSERT_EQ(VYRNewQELCreateConsumerOptions(out(options)), 0);
    for (const char* email : {"a@example.org", "b@example.org", "a@example.org"})
        ASSERT_EQ(VYRqelCreateConsumerOptionsAddEmail_UTF8(options.get(), email), 0);
    ASSERT_EQ(VYRqelCreateConsumerOptionsRemoveEmail_UTF16(options.get(), utf16(u"a@example.org")),
              0);
    ASSERT_EQ(VYRqelCreateConsumerOptionsAddUsername_UTF16(options.get(), utf16(u"b\u00e9")), 0);
    StringList copy;
    ASSERT_EQ(VYRqelCreateConsumerOptionsGetEmails(options.get(), out(copy)), 0);
    EXPECT_EQ(textsOf(copy.get()), std::vector<std::string>{"b@example.org"});

    Consumer consumer;
    ASSERT_EQ(VYRqelCreateConsumer_UTF8(connection.get(), "bea", kVYRqelConsumerType_Device,
                                        options.get(), out(consumer)),
              0);
    int32_t type = -1;
    EXPECT_EQ(VYRqelConsumerGetType(consumer.get(), &type), 0);
    EXPECT_EQ(type, kVYRqelConsumerType_Device);
    VYRqelStringListRef usernames = nullptr;
    ASSERT_EQ(VYRqelConsumerGetUsernames(consumer.get(), &usernames), 0);
    EXPECT_EQ(textsOf(usernames), std::vector<std::string>{"b\xC3\xA9"});

    // The lent list walks both ways in both forms.
    StringIterator walk;
    ASSERT_EQ(VYRNewQELStringListIterator(usernames, out(walk)), 0);
    Block<unsigned short> wide;
    ASSERT_EQ(VYRqelStringListIteratorNext_UTF16(walk.get(), &wide), 0);
    EXPECT_EQ(unitsOf(wide.units), u"b\u00e9");
    Block<char> none;
    EXPECT_EQ(VYRqelStringListIteratorPrevious_UTF8(walk.get(), &none), kVYRError_EndOfIteration);
    EXPECT_EQ(none.units, nullptr);

    ASSERT_EQ(VYRqelStringListAddString_UTF8(copy.get(), "c@example.org"), 0);
    ASSERT_EQ(VYRqelConsumerSetEmails(consumer.get(), copy.get()), 0);
    ASSERT_EQ(VYRqelConsumerAddAttribute_UTF8(consumer.get(), "Dept", "Sales"), 0);
    ASSERT_EQ(VYRqelConsumerSaveChanges(consumer.get()), 0);
    unsigned char dirty = 1;
    EXPECT_EQ(VYRqelConsumerIsDirty(consumer.get(), &dirty), 0);
    EXPECT_EQ(dirty, 0);
    EXPECT_NE(served.server.requests().back().find("c@example.org"), std::string::npos);
}

TEST(CConsumers, AttributeValuesChangeInTheirObjectsList)
{
    Served served;
    const Connection connection = served.loggedIn();
    Options options;
    ASSERT_EQ(VYRNewQELCreateConsumerOptions(out(options)), 0);
    Consumer consumer;
    ASSERT_EQ(VYRqelCreateConsumer_UTF8(connection.get(), "al", kVYRqelConsumerType_InternalUser,
                                        options.get(), out(consumer)),
              0);
    ASSERT_EQ(VYRqelConsumerAddAttribute_UTF16(consumer.get(), utf16(u"k"), utf16(u"v")), 0);
    VYRqelAttributeValueListRef list = nullptr;
    ASSERT_EQ(VYRqelConsumerPeekAttributes(consumer.get(), &list), 0);
    Owned<VYRqelAttributeValueListIterator, VYRFreeQELAttributeValueListIterator> walk;
    ASSERT_EQ(VYRNewQELAttributeValueListIterator(list, out(walk)), 0);
    VYRqelAttributeValueRef attribute = nullptr;
    ASSERT_EQ(VYRqelAttributeValueListIteratorNext(walk.get(), &attribute), 0);
    ASSERT_EQ(VYRqelAVSetValue_UTF8(attribute, "w"), 0);
    Block<char> value;
    ASSERT_EQ(VYRqelAVGetValue_UTF8(attribute, &value), 0);
    EXPECT_STREQ(value.units, "w");
    Block<unsigned short> name;
    ASSERT_EQ(VYRqelAVGetAttribute_UTF16(attribute, &name), 0);
    EXPECT_EQ(unitsOf(name.units), u"k");
    // The name is taken by the next removal.
    EXPECT_EQ(VYRqelConsumerRemoveAttribute_UTF8(consumer.get(), "k"), 0);
    EXPECT_EQ(VYRqelConsumerRemoveAttribute_UTF8(consumer.get(), "k"), kVYRError_ItemNotFound);
    EXPECT_EQ(VYRFreeQELStringList(nullptr), 0);
    EXPECT_EQ(VYRFreeQELKeyIDList(nullptr), 0);
}
