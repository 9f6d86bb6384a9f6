// The byte list: folding, joining, handing out and searching across pieces.

#include "common/owned.h"
#include "support/vyrIOVec.h"
#include "tests/support/journal.h"

#include <vyr/mail/iovec.h>
#include <vyr/sdk/errors.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace VYR;
using testing::ElementsAre;

namespace {

using List = Owned<VYRIOVec, VYRFreeIOVec>;

// EXPECT_NE stands here because the ASSERT macros return without a value and so only fit void
// functions. After a failed allocation the caller still gets the empty holder.
List newList()
{
    List list(VYRNewIOVec());
    EXPECT_NE(list, nullptr);
    return list;
}

// Copies each item by its stated length, so zero bytes survive and the result stays valid when the
// list changes. It reads the items directly, since a call such as VYRIOVecPeekData would join the
// pieces that the tests want to see apart.
std::vector<std::string> pieces(const VYRIOVec* iov)
{
    std::vector<std::string> found;
    for (uint32_t i = 0; i < iov->count; ++i)
        found.emplace_back(static_cast<const char*>(iov->items[i].data), iov->items[i].length);
    return found;
}

// The final 0 makes the list keep the address it is given instead of copying, so the text has to
// outlive the list. A failed ASSERT_EQ leaves only this helper, not the test that called it.
void appendBorrowed(VYRIOVec* iov, const char* text, size_t length)
{
    ASSERT_EQ(VYRIOVecAppendData(iov, text, static_cast<uint32_t>(length), 0), 0);
}

/// A list of the given pieces, each a copy that the list owns.
List ownedList(std::initializer_list<std::string_view> texts)
{
    auto list = newList();
    for (const auto text : texts)
        EXPECT_EQ(VYRIOVecAppendDataCopy(list.get(), text.data(), text.size(), 1), 0);
    return list;
}

// Makes a pointer out of a bare number. It may be compared and offset but never read through, so
// it only suits borrowed pieces, which the list does not free.
void* address(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

} // namespace

TEST(ByteList, FoldsBorrowedPiecesThatContinueEachOther)
{
    const char text[] = "Subject: hello\r\n";
    auto list = newList();
    // The pieces cover bytes 0 to 2, 3 to 7 and 8 to 15. Each starts exactly where the one before
    // it ends, so one item of 16 bytes can describe them all.
    appendBorrowed(list.get(), text, 3);
    appendBorrowed(list.get(), text + 3, 5);
    appendBorrowed(list.get(), text + 8, 8);
    EXPECT_THAT(pieces(list.get()), ElementsAre("Subject: hello\r\n"));

    // An owned copy is an allocation of its own that has to be freed by its own address, so it
    // becomes item 1 instead of growing item 0.
    ASSERT_EQ(VYRIOVecAppendDataCopy(list.get(), "x", 1, 1), 0);
    EXPECT_THAT(pieces(list.get()), ElementsAre("Subject: hello\r\n", "x"));
    EXPECT_EQ(list->ownership[1], kVYRIOVecOwnership_Malloc);

    // A borrowed piece right before a borrowed item extends that item backwards.
    auto front = newList();
    // The list first holds "hello" at text + 9. The 9 bytes inserted at index 0 end at that same
    // address, so the item's start moves back to text and its length becomes 14.
    appendBorrowed(front.get(), text + 9, 5);
    ASSERT_EQ(VYRIOVecInsertData(front.get(), 0, text, 9, 0), 0);
    EXPECT_THAT(pieces(front.get()), ElementsAre("Subject: hello"));
    EXPECT_EQ(front->items[0].data, text);
}

TEST(ByteList, ReleasesEmptyPiecesAtOnce)
{
    auto list = newList();
    // The item has a real allocation but no length. The list takes it over, releases it and clears
    // the pointer in the caller's item, so the caller has nothing left to free.
    VYRIOVecItem item{std::malloc(1), 0, 0};
    ASSERT_EQ(VYRIOVecAppendDataItem(list.get(), &item, kVYRIOVecOwnership_Malloc), 0);
    EXPECT_EQ(item.data, nullptr);
    ASSERT_EQ(VYRIOVecAppendDataCopy(list.get(), "", 0, 1), 0);
    ASSERT_EQ(VYRIOVecAppendFormattedData(list.get(), "%s", ""), 0);
    EXPECT_EQ(list->count, 0u);
    EXPECT_TRUE(VYRIOVecIsEmpty(list.get()));
}

TEST(ByteList, RefusesMissingListsAndBytes)
{
    auto list = newList();
    EXPECT_EQ(VYRIOVecAppendData(list.get(), nullptr, 5, 0), kVYRError_BadParams);
    EXPECT_EQ(VYRIOVecAppendDataCopy(list.get(), nullptr, 5, 1), kVYRError_BadParams);
    EXPECT_EQ(VYRIOVecAppendDataItem(list.get(), nullptr, 0), kVYRError_BadParams);
    EXPECT_EQ(VYRIOVecAppendDataCopy(nullptr, "x", 1, 0), kVYRError_BadParams);
    EXPECT_EQ(VYRIOVecPeekData(nullptr, nullptr, nullptr), kVYRError_BadParams);
    EXPECT_EQ(list->count, 0u);
}

TEST(ByteList, FoldsNoPiecesWhoseLengthsTogetherExceed32Bits)
{
    // The bytes are never read: only the addresses take part.
    auto list = newList();
    // The second address is exactly where the first piece ends, so by position alone the two would
    // fold. Their lengths add up to 0x140000000, which 32 bits would cut to 0x40000000, so they
    // have to stay two items.
    ASSERT_EQ(VYRIOVecAppendData(list.get(), address(0x10000), 0xC0000000u, 0), 0);
    ASSERT_EQ(VYRIOVecAppendData(list.get(), address(0x10000 + 0xC0000000u), 0x80000000u, 0), 0);
    EXPECT_EQ(list->count, 2u);
    // The total stops at the largest 32-bit value instead of wrapping round.
    EXPECT_EQ(VYRIOVecCountBytes(list.get()), UINT32_MAX);

    // Both start with values that are neither null nor zero, so the checks below prove that a
    // failing call clears them.
    const void* data = &data;
    uint32_t length = 1;
    EXPECT_EQ(VYRIOVecPeekData(list.get(), &data, &length), kVYRError_OutOfMemory);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // The failed join leaves the list as it was. This is an ASSERT because the next line reads the
    // second item.
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->items[1].length, 0x80000000u);
}

TEST(ByteList, JoinsOnlyWhatIsNotOneBlockYet)
{
    const char text[] = "one block";
    auto single = newList();
    // The 3 and 6 bytes fold into one item of 9 while they are appended, so peeking can return the
    // caller's own address without a copy.
    appendBorrowed(single.get(), text, 3);
    appendBorrowed(single.get(), text + 3, 6);
    const void* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VYRIOVecPeekData(single.get(), &data, &length), 0);
    EXPECT_EQ(data, text);
    EXPECT_EQ(length, 9u);

    // Two separate allocations have to be joined into a new block of 10 bytes. The list keeps that
    // block as its only item, which is why the second peek returns the same address.
    auto list = ownedList({"two ", "blocks"});
    ASSERT_EQ(VYRIOVecPeekData(list.get(), &data, &length), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(data), length), "two blocks");
    const void* again = nullptr;
    ASSERT_EQ(VYRIOVecPeekData(list.get(), &again, nullptr), 0);
    EXPECT_EQ(again, data);
    EXPECT_EQ(list->count, 1u);

    auto empty = newList();
    ASSERT_EQ(VYRIOVecPeekData(empty.get(), &data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(ByteList, JoinFoldsBorrowedNeighboursBeforeCopying)
{
    // Pieces inserted out of order are only adjacent once all are there.
    const char text[] = "abcdef";
    auto list = newList();
    appendBorrowed(list.get(), text, 2);
    appendBorrowed(list.get(), text + 4, 2);
    // "ab" and "ef" leave a gap at bytes 2 and 3, which "cd" closes. That the peek then returns
    // text itself shows that nothing was copied.
    ASSERT_EQ(VYRIOVecInsertData(list.get(), 1, text + 2, 2, 0), 0);
    const void* data = nullptr;
    ASSERT_EQ(VYRIOVecPeekData(list.get(), &data, nullptr), 0);
    EXPECT_EQ(data, text);
    EXPECT_THAT(pieces(list.get()), ElementsAre("abcdef"));
}

TEST(ByteList, HandsItsContentOut)
{
    auto empty = newList();
    void* data = nullptr;
    uint32_t length = 1;
    int32_t ownership = 1;
    // An empty list yields an empty string that is only borrowed. The caller must not free it, so
    // no Malloced holder takes it here.
    ASSERT_EQ(VYRIOVecEmitBuffer(empty.get(), 0, &data, &length, &ownership), 0);
    EXPECT_STREQ(static_cast<char*>(data), "");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ownership, kVYRIOVecOwnership_Borrowed);

    auto list = ownedList({"a", "b"});
    // The joined block passes to the caller, who frees it. The list drops its items in the same
    // call, so the block is not freed twice.
    ASSERT_EQ(VYRIOVecEmitBuffer(list.get(), 1, &data, &length, &ownership), 0);
    const Malloced<void> emitted(data);
    EXPECT_EQ(std::string(static_cast<char*>(data), length), "ab");
    EXPECT_EQ(ownership, kVYRIOVecOwnership_Malloc);
    EXPECT_EQ(list->count, 0u);

    auto owned = ownedList({"mine"});
    const void* own = owned->items[0].data;
    // A single owned piece is handed over without a copy. The item stays in the list but is marked
    // as borrowed, so that only the holder below frees the memory.
    ASSERT_EQ(VYRIOVecClaimData(owned.get(), &data, &length), 0);
    const Malloced<void> claimed(data);
    EXPECT_EQ(data, own);
    EXPECT_EQ(owned->ownership[0], kVYRIOVecOwnership_Borrowed);

    const char text[] = "theirs";
    auto borrowed = newList();
    appendBorrowed(borrowed.get(), text, 6);
    // The list cannot give away memory that it does not own, so claiming a borrowed piece returns
    // a fresh copy that the caller can free.
    ASSERT_EQ(VYRIOVecClaimData(borrowed.get(), &data, &length), 0);
    const Malloced<void> copied(data);
    EXPECT_NE(data, text);
    EXPECT_EQ(std::string(static_cast<char*>(data), length), "theirs");

    EXPECT_EQ(VYRIOVecClaimData(borrowed.get(), nullptr, &length), kVYRError_BadParams);
}

TEST(ByteList, MovesAndCopiesWholeLists)
{
    auto dst = ownedList({"<", ">"});
    auto src = ownedList({"a", "b"});
    ASSERT_EQ(VYRIOVecInsertIOVec(dst.get(), 1, src.get()), 0);
    EXPECT_THAT(pieces(dst.get()), ElementsAre("<", "a", "b", ">"));
    EXPECT_EQ(src->count, 0u);
    EXPECT_EQ(src->items, nullptr);
    // A move empties its source, so a list cannot be moved into itself.
    EXPECT_EQ(VYRIOVecAppendIOVec(dst.get(), dst.get()), kVYRError_BadParams);

    auto copy = ownedList({"x"});
    // With 1 as the last argument the source arrives as one joined copy, so the four pieces of dst
    // become the single "<ab>".
    ASSERT_EQ(VYRIOVecAppendIOVecCopy(copy.get(), dst.get(), 1), 0);
    EXPECT_THAT(pieces(copy.get()), ElementsAre("x", "<ab>"));
    // With 0 the items keep the addresses they have in dst, so dst has to outlive copy.
    ASSERT_EQ(VYRIOVecInsertIOVecCopy(copy.get(), 0, dst.get(), 0), 0);
    EXPECT_THAT(pieces(copy.get()), ElementsAre("<", "a", "b", ">", "x", "<ab>"));
    EXPECT_EQ(copy->items[0].data, dst->items[0].data);

    // Copying a list into itself by reference is allowed: the 6 items present at the start are
    // added once, which makes 12.
    ASSERT_EQ(VYRIOVecAppendIOVecCopy(copy.get(), copy.get(), 0), 0);
    EXPECT_EQ(copy->count, 12u);
}

TEST(ByteList, ByReferenceListKeepsItsFirstPieceApartFromTheNextItem)
{
    const char text[] = "xyz";
    auto dst = newList();
    appendBorrowed(dst.get(), text + 1, 2);
    auto src = newList();
    appendBorrowed(src.get(), text, 1);
    ASSERT_EQ(VYRIOVecAppendDataCopy(src.get(), "!", 1, 1), 0);
    // "x" ends where "yz" begins, so it could fold into that item if it were inserted first. The
    // "!" that belongs between them would then come out in front of "xyz".
    ASSERT_EQ(VYRIOVecInsertIOVecCopy(dst.get(), 0, src.get(), 0), 0);
    EXPECT_THAT(pieces(dst.get()), ElementsAre("x", "!", "yz"));
}

TEST(ByteList, FormatsAndCopiesBorrowedPieces)
{
    const char text[] = "ref";
    auto list = newList();
    appendBorrowed(list.get(), text, 3);
    ASSERT_EQ(VYRIOVecInsertFormattedData(list.get(), 0, "%d-%s:", 42, "x"), 0);
    // Replaces the borrowed piece with a copy that the list owns, so the list no longer depends on
    // text. The pieces keep their number and order.
    ASSERT_EQ(VYRIOVecAllocBuffers(list.get()), 0);
    EXPECT_THAT(pieces(list.get()), ElementsAre("42-x:", "ref"));
    EXPECT_NE(list->items[1].data, text);
    EXPECT_EQ(list->ownership[1], kVYRIOVecOwnership_Malloc);
}

TEST(ByteList, ComparesAcrossPieces)
{
    // The empty piece is dropped, which leaves "ab", "c" and "d\xE9", 5 bytes in all. "bcd\xE9"
    // therefore starts inside the first piece and runs through all three, while the needle that
    // starts with x is longer than the whole list.
    auto list = ownedList({"ab", "", "c", "d\xE9"});
    const struct {
        const char* needle;
        bool endsWith;
    } endings[] = {
        {"bcd\xE9", true}, {"abcd\xE9", true}, {"xabcd\xE9", false}, {"d", false}, {"", true}};
    for (const auto& [needle, endsWith] : endings)
        EXPECT_EQ(VYRIOVecEndsWith(list.get(), needle, std::strlen(needle)), endsWith) << needle;

    // Offsets count bytes across all pieces, so 2 is the start of "c" and 3 the start of "d". The
    // needle ending in an exclamation mark runs one byte past the end. An empty needle matches
    // even at offset 9, beyond the 5 bytes.
    const struct {
        uint32_t offset;
        const char* needle;
        bool startsWith;
    } starts[] = {{0, "abc", true},     {2, "cd", true},  {3, "d\xE9", true},
                  {3, "d\xE9!", false}, {1, "bd", false}, {9, "", true}};
    for (const auto& [offset, needle, startsWith] : starts)
        EXPECT_EQ(VYRIOVecStartsWith(list.get(), offset, needle, std::strlen(needle)), startsWith)
            << offset << needle;
}

TEST(ByteList, FindsNeedlesThatSpanPieces)
{
    // The pieces start at bytes 0, 5, 7 and 12 of the joined text, and a search may start at an
    // offset larger than its first item. Offset 13 from item 0, for instance, is item 3, offset 1.
    auto list = ownedList({"--bou", "nd", "ary--", "x--"});
    uint32_t item = 99;
    uint32_t offset = 99;
    ASSERT_TRUE(VYRIOVecFindBuffer(list.get(), 0, 0, "undary", 6, &item, &offset));
    EXPECT_EQ(item, 0u);
    EXPECT_EQ(offset, 4u);
    ASSERT_TRUE(VYRIOVecFindBuffer(list.get(), 0, 1, "--", 2, &item, &offset));
    EXPECT_EQ(item, 2u);
    EXPECT_EQ(offset, 3u);
    ASSERT_TRUE(VYRIOVecFindBuffer(list.get(), 0, 13, "--", 2, &item, &offset));
    EXPECT_EQ(item, 3u);
    EXPECT_EQ(offset, 1u);
    // Only the last dash is left from here, so a needle of two bytes cannot match.
    EXPECT_FALSE(VYRIOVecFindBuffer(list.get(), 3, 2, "--", 2, &item, &offset));
    // An empty needle is found where the search starts. Byte 7 is reported as the start of item 2,
    // not as the end of item 1.
    ASSERT_TRUE(VYRIOVecFindBuffer(list.get(), 0, 7, "", 0, &item, &offset));
    EXPECT_EQ(item, 2u);
    EXPECT_EQ(offset, 0u);

    // Items 1 to 3 hold 2 + 5 + 3 = 10 bytes. An offset of 20 runs past them, which is no error:
    // the item becomes the count of the list and the offset keeps the 10 bytes left over.
    ASSERT_EQ(VYRIOVecNormalizeOffset(list.get(), 1, 20, &item, &offset), 0);
    EXPECT_EQ(item, 4u);
    EXPECT_EQ(offset, 10u);
}

TEST(ByteList, IsWrittenToTheJournal)
{
    const test::Journal journal;
    auto list = newList();
    const char text[] = "hi";
    appendBorrowed(list.get(), text, 2);
    ASSERT_EQ(VYRIOVecAppendDataCopy(list.get(), "!", 1, 1), 0);
    const VYRDBG_Node node = VYRDBG_VYRIOVec(list.get(), 1);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(journal.nodes[node].values.at("count"), "2");
    const auto buffers = journal.named("buff");
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_THAT(buffers[1].values, ElementsAre(testing::Pair("", "!"), testing::Pair("free", "1"),
                                               testing::Pair("len", "1")));
    // Without a parent node nothing is written and the result is 0. The value form returns the
    // node that it was given.
    EXPECT_EQ(VYRDBG_VYRIOVec(list.get(), 0), 0u);
    EXPECT_EQ(VYRDBG_VYRIOVecValue(list.get(), 7), 7u);
}

TEST(ByteList, InstanceOwnsAList)
{
    // The const covers the holder only: the list that it hands out can still be changed.
    const VYRMail::VYRIOVecInstance instance;
    ASSERT_NE(instance.get(), nullptr);
    EXPECT_EQ(VYRIOVecAppendDataCopy(instance.get(), "kept", 4, 1), 0);
}
