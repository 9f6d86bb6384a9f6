// Lists and their iterators, attributes and permission rules, apart from any server.

#include "qel/internal/AttributeValueObject.h"
#include "qel/internal/KeyIDList.h"
#include "qel/internal/PermissionList.h"
#include "qel/internal/StringList.h"

#include <vyr/sdk/errors.h>

#include <gtest/gtest.h>

#include <stdsoap2.h>

#include <cstring>
#include <memory>

using namespace VYR::qel::internal;

namespace {

// Runs the work and turns an Exception into its code, or gives kVYRError_NoErr when nothing is
// thrown. Other exception types pass through and fail the test.
int32_t codeOf(auto&& work)
{
    try {
        work();
    } catch (const Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

/// A managed object of no kind, that counts how often it was marked changed.
struct Object : AttributeValueObject {
    using AttributeValueObject::AttributeValueObject;
    // Counting, where a flag would do for one change, lets a test show that a refused call after
    // an accepted one marked nothing.
    void setDirty() override { ++dirty; }
    int dirty = 0;
};

struct SoapContext {
    SoapContext() { soap_init(&context); }
    ~SoapContext()
    {
        // gSOAP needs this order: first the managed class instances, then the remaining data
        // allocated on the context, and last the context itself.
        soap_destroy(&context);
        soap_end(&context);
        soap_done(&context);
    }
    soap context;
};

} // namespace

// The iterator stands on the element it last returned, and previous() gives the one before that.
// After A and B, previous() returns A, and the following next() returns B again. Hence there is no
// previous element after the first next().
TEST(ListIterators, WalkForwardAndBackAsSpecified)
{
    const StringList empty;
    StringListIterator none(empty);
    EXPECT_FALSE(none.hasNext());
    EXPECT_FALSE(none.hasPrevious());
    EXPECT_EQ(codeOf([&] { none.next(); }), kVYRError_EndOfIteration);
    EXPECT_EQ(codeOf([&] { none.previous(); }), kVYRError_EndOfIteration);

    const StringList list(std::vector<std::string>{"A", "B", "C"});
    StringListIterator it(list);
    EXPECT_EQ(it.next(), "A");
    EXPECT_FALSE(it.hasPrevious());
    EXPECT_EQ(codeOf([&] { it.previous(); }), kVYRError_EndOfIteration);
    EXPECT_EQ(it.next(), "B");
    EXPECT_TRUE(it.hasPrevious());
    EXPECT_EQ(it.previous(), "A");
    EXPECT_EQ(it.next(), "B");
    EXPECT_EQ(it.next(), "C");
    EXPECT_FALSE(it.hasNext());
    // A failed next() leaves the position on C, so previous() still gives B.
    EXPECT_EQ(codeOf([&] { it.next(); }), kVYRError_EndOfIteration);
    EXPECT_EQ(it.previous(), "B");
    EXPECT_EQ(it.next(), "C");
}

TEST(ListIterators, KeyIDsAreCopiedWholeAndLentByPointer)
{
    VYRKeyID id{};
    // Bytes counting up from 1 are never all alike, so a copy that is cut short or shifted shows
    // in the memcmp below.
    for (size_t i = 0; i < sizeof id.bytes; ++i)
        id.bytes[i] = static_cast<uint8_t>(i + 1);
    KeyIDList list;
    list.addKeyID(id);
    // The same ID goes in twice on purpose: the list keeps duplicates, and each has its own
    // storage, which the pointer comparisons below rely on.
    list.addKeyID(id);
    const KeyIDList copy(list);
    Iterator<const KeyIDList, VYRKeyID*> it(copy);
    VYRKeyID* first = it.next();
    EXPECT_EQ(std::memcmp(first, &id, sizeof id), 0);
    EXPECT_NE(first, list.at(0));
    EXPECT_NE(it.next(), first);
    EXPECT_FALSE(it.hasNext());
}

TEST(StringLists, RemoveEveryCopyAndCompareInOrder)
{
    StringList list(std::vector<std::string>{"A", "B", "A"});
    // Removal takes out both copies of "A", and removing a string that isn't there does nothing
    // and throws nothing.
    list.removeString("A");
    list.removeString("missing");
    EXPECT_EQ(list.getStrings(), std::vector<std::string>{"B"});
    const StringList ab(std::vector<std::string>{"A", "B"});
    const StringList ba(std::vector<std::string>{"B", "A"});
    EXPECT_NE(ab, ba);
    EXPECT_EQ(ab, StringList(std::vector<std::string>{"A", "B"}));
}

TEST(Attributes, NamesAreUniqueByteForByteAndFailuresChangeNothing)
{
    Object object;
    object.addAttribute("Dept", "1");
    object.addAttribute("dept", "2");
    EXPECT_EQ(codeOf([&] { object.addAttribute("Dept", "3"); }), kVYRError_ItemAlreadyExists);
    EXPECT_EQ(codeOf([&] { object.addAttribute("", "3"); }), kVYRError_BadParams);
    EXPECT_EQ(codeOf([&] { object.removeAttribute("none"); }), kVYRError_ItemNotFound);
    EXPECT_EQ(codeOf([&] { object.removeAttribute(""); }), kVYRError_BadParams);
    // Two additions succeeded and four calls were refused, so the count stays at 2: a refusal must
    // not mark the object as changed.
    EXPECT_EQ(object.dirty, 2);
    ASSERT_EQ(object.peekAttributes().size(), 2u);
    EXPECT_EQ(object.peekAttributes().at(0)->getValue(), "1");

    // Setting a value goes through the attribute, not the object, so setDirty is not called and
    // the count remains 2.
    object.peekAttributes().at(0)->setValue("changed");
    EXPECT_EQ(object.dirty, 2);
    object.removeAttribute("Dept");
    EXPECT_EQ(object.dirty, 3);
    // The record already present must survive, since the conversion appends: "kept" stays at index
    // 0 and "dept" lands at index 1.
    std::vector<qel__AttributeValue> records{{"kept", "x"}};
    object.toqel__AttributeValues(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].attribute, "dept");
}

TEST(Attributes, RecordsMayRepeatANameThatAddThenRefuses)
{
    // Building from records accepts a repeated name as it comes; the uniqueness check belongs to
    // addAttribute alone.
    Object object(std::vector<qel__AttributeValue>{{"a", "1"}, {"a", "2"}});
    EXPECT_EQ(object.peekAttributes().size(), 2u);
    EXPECT_EQ(codeOf([&] { object.addAttribute("a", "3"); }), kVYRError_ItemAlreadyExists);

    int freed = 0;
    {
        Object copy(object);
        copy.peekAttributes().registerEntry(&freed,
                                            [](void* count) { ++*static_cast<int*>(count); });
        // A null entry must never reach its callback, or abort() would end the whole test run.
        copy.peekAttributes().registerEntry(nullptr, [](void*) { std::abort(); });
        EXPECT_EQ(copy.peekAttributes().size(), 2u);
        EXPECT_NE(copy.peekAttributes().at(0), object.peekAttributes().at(0));
        // Copying a container does not copy its registered entries. Were they copied, destroying
        // second and then copy would raise freed to 2.
        const Object second(copy);
    }
    EXPECT_EQ(freed, 1) << "views stay with the container they were registered with";
}

TEST(PermissionRules, GoOutWithTheirKindOfTargetAndTheSourceThatWins)
{
    // The record fields are plain char pointers, so the texts are mutable arrays that stay alive
    // for the whole test.
    char group[] = "group", consumer[] = "consumer", target[] = "series-1";
    qel__PermissionRule both{};
    both.source_choice = 1;
    both.source.source_group_uuid = group;
    both.target_choice = 2;
    both.target.target_mek_series_uuid = target;
    both.action = kVYRqelPermissionAction_Decrypt;
    qel__PermissionRule toConsumer{};
    toConsumer.source_choice = 2;
    toConsumer.source.source_consumer_uuid = consumer;
    toConsumer.target_choice = 9; // names no target
    qel__PermissionRule nothing{};
    nothing.target_choice = 3;
    nothing.target.target_msd_uuid = target;

    PermissionList list(std::vector<qel__PermissionRule>{both, toConsumer, nothing});
    // The new UUID replaces the target's value but not its kind: the first rule stays a MEK series
    // target and the third an MSD target.
    list.setTargetUUID("new-target");
    // A group source wins over the consumer set here, so the first rule still goes out with
    // "group" while the second becomes "me".
    list.setSourceConsumer("me");
    SoapContext soap;
    // Five blank records go in and three must come out, so this conversion replaces the contents,
    // unlike the one for attributes, which appends.
    std::vector<qel__PermissionRule> out(5);
    list.toqel__Permissions(&soap.context, out);
    ASSERT_EQ(out.size(), 3u);

    EXPECT_EQ(out[0].source_choice, 1);
    EXPECT_STREQ(out[0].source.source_group_uuid, "group");
    EXPECT_EQ(out[0].target_choice, 2);
    EXPECT_STREQ(out[0].target.target_mek_series_uuid, "new-target");
    EXPECT_EQ(out[0].action, kVYRqelPermissionAction_Decrypt);

    EXPECT_EQ(out[1].source_choice, 2);
    EXPECT_STREQ(out[1].source.source_consumer_uuid, "me");
    // Choice 9 is no known kind, so the rule goes out with choice 0 and no UUID, even though
    // setTargetUUID was called.
    EXPECT_EQ(out[1].target_choice, 0);
    EXPECT_EQ(out[1].target.target_mak_uuid, nullptr);

    EXPECT_EQ(out[2].target_choice, 3);
    EXPECT_STREQ(out[2].target.target_msd_uuid, "new-target");
}
