// Byte ranges, strings that grow, and the byte scan.

#include "common/owned.h"

#include <vyr/mail.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace VYR;

namespace {

// Exercises functions that take a pointer and a length: comparing, searching and parsing byte
// ranges, appending to heap strings, and splitting, trimming and scanning buffers. Range supplies
// the lengths for the comparison table, while trimmed and scanned wrap a call, check its zero
// status and hand back a value that a test can compare directly. Larger sets of cases sit in
// tables that a loop walks row by row. Blocks that the library allocates are handed to Malloced
// once their address is final.
struct Range {
    const char* p;
    uint32_t len;
};

Range range(const char* text)
{
    return {text, static_cast<uint32_t>(std::string_view(text).size())};
}

std::string trimmed(std::string text)
{
    // The call moves p and len instead of changing bytes, so its result is a view into text. It
    // must be copied into the returned string before the parameter goes out of scope.
    const char* p = text.data();
    auto len = static_cast<uint32_t>(text.size());
    EXPECT_EQ(VYRMailTrimWhitespace(&p, &len), 0);
    return std::string(p, len);
}

VYRMailBufferScan scanned(std::string_view text)
{
    // Left uninitialised: the fields that callers read hold what VYRMailScanBuffer writes.
    VYRMailBufferScan scan;
    EXPECT_EQ(VYRMailScanBuffer(text.data(), text.size(), &scan), 0);
    return scan;
}

} // namespace

TEST(ByteRanges, Compare)
{
    // The byte 0xE9 sorts above "a" because bytes compare as unsigned: 233 against 97, where a
    // signed char would give -23. The prefix forms return 0 when the first range starts with the
    // second, so "abc" against "ab" is 0 but "ab" against "abc" is -1.
    const struct {
        int32_t (*compare)(const void*, uint32_t, const void*, uint32_t);
        const char *a, *b;
        int sign;
    } cases[] = {
        {buffcmp, "abc", "abd", -1},
        {buffcmp, "abc", "ab", 1},
        {buffcmp, "", "ab", -1},
        {buffcmp, "\xE9", "a", 1},
        {buffcmp, "Ab", "ab", -1},
        {buffcasecmp, "Ab", "aB", 0},
        {buffcasecmp, "abc", "ABD", -1},
        {buffcmpprefix, "abc", "ab", 0},
        {buffcmpprefix, "ab", "abc", -1},
        {buffcmpprefix, "", "a", -1},
        {buffcmpprefix, "a", "", 0},
        {buffcmpprefix, "abc", "b", -1},
        {buffcasecmpprefix, "MIME-Version", "mime", 0},
    };
    for (const auto& [compare, a, b, sign] : cases) {
        const int32_t result = compare(a, range(a).len, b, range(b).len);
        // Only the sign is promised for these rows, so the result is folded to -1, 0 or 1 first: a
        // difference of 7 becomes 1.
        EXPECT_EQ((result > 0) - (result < 0), sign) << a << " : " << b;
    }
    // A null range gives exactly -2, so the value is compared without folding.
    EXPECT_EQ(buffcmp(nullptr, 5, "ab", 2), -2);
    EXPECT_EQ(buffcasehassuffix("file.PDF", 8, ".pdf", 4), 1);
    // A suffix longer than the text is a plain mismatch; nothing before the start of the text may
    // be read.
    EXPECT_EQ(buffcasehassuffix("pdf", 3, ".pdf", 4), 0);
    EXPECT_EQ(buffcasehassuffix("x", 1, "", 0), 1);
}

TEST(ByteRanges, AreSearched)
{
    // Offsets: a0 b1 A2 B3 -4 a5 b6. The expected pointers below count from here.
    const char* hay = "abAB-ab";
    EXPECT_EQ(buffbuff(hay, 7, "ab", 2), hay);
    EXPECT_EQ(buffbuff(hay, 7, "B-a", 3), hay + 3);
    // An empty needle is found nowhere by buffbuff, whereas VYRMailSearchMemoryForBuffer below
    // finds it at the start.
    EXPECT_EQ(buffbuff(hay, 7, "", 0), nullptr);
    EXPECT_EQ(buffbuff(hay, 3, "ABx", 3), nullptr);
    EXPECT_EQ(buffbuff(nullptr, 3, "a", 1), nullptr);
    EXPECT_EQ(buffcasebuff(hay, 7, "Ba", 2), hay + 1);
    EXPECT_EQ(buffrbuff(hay, 7, "ab", 2), hay + 5);
    // Only "abAB" is visible with length 4, so the last exact "ab" is at 0; ignoring case, the
    // last match is "AB" at 2.
    EXPECT_EQ(buffrbuff(hay, 4, "ab", 2), hay);
    EXPECT_EQ(buffrbuff(hay, 1, "ab", 2), nullptr);
    EXPECT_EQ(buffrcasebuff(hay, 4, "ab", 2), hay + 2);
    EXPECT_EQ(VYRMailSearchMemoryForBuffer(hay, 7, "-", 1), hay + 4);
    EXPECT_EQ(VYRMailSearchMemoryForBuffer(hay, 7, "x", 0), hay);
    EXPECT_EQ(VYRMailSearchMemoryForString(hay, 7, "AB", 1), hay + 2);
    EXPECT_EQ(VYRMailSearchMemoryForString(hay, 7, "B-", 0), hay + 3);
    // The last argument asks for matching case: "b-A" would fit "B-a" at 3 only if case were
    // ignored.
    EXPECT_EQ(VYRMailSearchMemoryForString(hay, 7, "b-A", 1), nullptr);
    // The ranges need no terminator: the search stays inside the length.
    const std::string bytes = "xyz";
    EXPECT_EQ(buffbuff(bytes.data(), 2, "yz", 2), nullptr);
}

TEST(ByteRanges, HoldNumbers)
{
    // Base 0 follows the prefix: "0x1F" is 31 and "017" is 15. A lone "0x" yields the digit 0 and
    // stops at the x. The signed parser takes a minus but no plus, and the unsigned one takes
    // neither. On overflow the value is clamped, yet all digits are still consumed, hence end 23.
    // "zz" in base 36 is 35 * 36 + 35 = 1295.
    const struct {
        const char* text;
        int32_t base;
        bool isSigned;
        int64_t value;
        size_t end;
        bool range;
    } cases[] = {
        {" 0x1F", 0, false, 31, 5, false},
        {"0x1Fg", 16, false, 31, 4, false},
        {"1F", 16, false, 31, 2, false},
        {"017", 0, false, 15, 3, false},
        {"0x", 0, false, 0, 1, false},
        {"4294967295", 10, false, 0xFFFFFFFF, 10, false},
        {"4294967296", 10, false, 0xFFFFFFFF, 10, true},
        {"99999999999999999999999", 10, false, 0xFFFFFFFF, 23, true},
        {"-12", 10, true, -12, 3, false},
        {"+12", 10, true, 0, 0, false},
        {"-12", 10, false, 0, 0, false},
        {"2147483647", 10, true, INT32_MAX, 10, false},
        {"2147483648", 10, true, INT32_MAX, 10, true},
        {"-2147483649", 10, true, INT32_MIN, 11, true},
        {"zz", 36, false, 1295, 2, false},
        {"12", 37, false, 0, 0, false},
        {"   ", 10, true, 0, 3, false},
        {"\t42 ", 10, true, 42, 3, false},
    };
    for (const auto& [text, base, isSigned, value, end, range] : cases) {
        const std::string bytes(text); // no terminator is read
        const char* stop = nullptr;
        // A successful parse need not reset errno, so an ERANGE left by one row would spoil the
        // next.
        errno = 0;
        // Widening to 64 bits lets one column hold both kinds of result: 0xFFFFFFFF stays
        // 4294967295 instead of turning into -1.
        const int64_t parsed = isSigned
                                   ? int64_t{bufftol(bytes.data(), bytes.size(), &stop, base)}
                                   : int64_t{bufftoul(bytes.data(), bytes.size(), &stop, base)};
        EXPECT_EQ(parsed, value) << text;
        EXPECT_EQ(stop - bytes.data(), static_cast<ptrdiff_t>(end)) << text;
        EXPECT_EQ(errno == ERANGE, range) << text;
    }
    EXPECT_EQ(bufftoul("123", 2, nullptr, 10), 12u);
}

TEST(Strings, NullEqualsNothing)
{
    EXPECT_FALSE(StrEqual(nullptr, nullptr));
    EXPECT_FALSE(StrEqual("a", nullptr));
    EXPECT_TRUE(StrEqual("a", "a"));
    EXPECT_TRUE(StrCaseEqual("Content-Type", "content-TYPE"));
    EXPECT_FALSE(StrCaseEqual("Content-Type", "content"));
    EXPECT_TRUE(StrNEqual("abcX", "abcY", 3));
    EXPECT_FALSE(StrNEqual("abcX", "abcY", 4));
    EXPECT_TRUE(StrNCaseEqual("ABCx", "abcy", 3));
    // The terminator of "ab" is compared with the "c", so a string that ends early is unequal.
    EXPECT_FALSE(StrNCaseEqual("ab", "abc", 3));
    EXPECT_TRUE(StrCaseEndsWith("name.TXT", ".txt"));
    EXPECT_FALSE(StrCaseEndsWith("txt", ".txt"));
    EXPECT_FALSE(StrCaseEndsWith(nullptr, ""));
    EXPECT_EQ(StrDup(nullptr), nullptr);
    EXPECT_STREQ(Malloced<char>(StrDup("copy")).get(), "copy");
}

TEST(Strings, Grow)
{
    char* text = nullptr;
    ASSERT_EQ(strappend(&text, "ab"), 0);
    ASSERT_EQ(strappendformatted(&text, "-%d-", 42), 0);
    ASSERT_EQ(strappendmem(&text, "xyz", 2), 0);
    // An append may move the block, so ownership is taken only after the last successful one.
    const Malloced<char> owner(text);
    EXPECT_STREQ(text, "ab-42-xy");
    EXPECT_EQ(strappend(nullptr, "a"), -12000);
    // The owner already holds this pointer, so the refused call must neither move nor free the
    // block.
    EXPECT_EQ(strappend(&text, nullptr), -12000);

    char* block = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(memappend(&block, &length, "ab", 2), 0);
    EXPECT_EQ(memappend(&block, &length, "c", 1), 0);
    EXPECT_EQ(memappend(&block, &length, nullptr, 0), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 3u);
    // The fourth byte is a terminator that memappend keeps but does not count in length.
    EXPECT_EQ(std::string(block, 4), std::string("abc\0", 4));
    EXPECT_EQ(memappendstr(&block, &length, "de"), 0);
    EXPECT_EQ(memappendformatted(&block, &length, "%s%c", "f", 'g'), 0);
    const Malloced<char> grown(block);
    EXPECT_EQ(length, 7u);
    EXPECT_STREQ(block, "abcdefg");

    const Malloced<char> copy(static_cast<char*>(buffdup("ab", 2)));
    EXPECT_EQ(std::string(copy.get(), 2), "ab");
    EXPECT_NE(Malloced<void>(buffdup(nullptr, 0)).get(), nullptr);
}

TEST(Strings, GrowingPast32BitsFails)
{
    char* block = static_cast<char*>(std::malloc(1));
    // The real block has one byte; the length is only claimed. One more byte makes UINT32_MAX, and
    // the terminator would need 2^32, which no longer fits, so the call must fail before it
    // touches the contents.
    uint32_t length = UINT32_MAX - 1;
    EXPECT_EQ(memappend(&block, &length, "x", 1), -11999);
    // A failed append leaves the caller a null pointer, so there is nothing to hand to an owner.
    EXPECT_EQ(block, nullptr);
}

TEST(Buffers, AreSplit)
{
    char text[] = "head:tail";
    uint32_t length = 9;
    char* tail = nullptr;
    uint32_t tailLength = 0;
    ASSERT_EQ(VYRMailSplitBuffer(text, &length, 5, &tail, &tailLength), 0);
    const Malloced<char> owner(tail);
    // The tail is a separate allocation with its own terminator. In text, the "t" at offset 5 is
    // overwritten with zero, which is why text has to be a writable array.
    EXPECT_STREQ(tail, "tail");
    EXPECT_EQ(tailLength, 4u);
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(text, "head:");
    // The first split reduced length to 5, so offset 6 now lies outside the buffer.
    EXPECT_EQ(VYRMailSplitBuffer(text, &length, 6, &tail, &tailLength), -12000);
}

TEST(Buffers, AreTrimmed)
{
    EXPECT_EQ(trimmed("  x  "), "x");
    // Text made only of blanks keeps one of them; only an empty input yields length 0.
    EXPECT_EQ(trimmed("   "), " ");
    EXPECT_EQ(trimmed("\r\na b\t"), "a b");
    EXPECT_EQ(trimmed("x"), "x");

    const char* empty = "";
    uint32_t length = 0;
    EXPECT_EQ(VYRMailTrimWhitespace(&empty, &length), 0);
    EXPECT_EQ(length, 0u);
}

TEST(ByteScan, CountsLinesAndClasses)
{
    // Only CR LF ends a line. A bare LF counts as an ordinary character, so "a\nbc" is one line of
    // 4, and line ends themselves add nothing.
    const struct {
        std::string text;
        uint32_t longestLine;
    } lines[] = {
        {"ab\r\ncde", 3}, {"abcd\r\n", 4}, {"a\nbc", 4}, {"\nab\r\n", 3}, {"", 0}, {"\r\n\r\n", 0},
    };
    for (const auto& [text, longest] : lines)
        EXPECT_EQ(scanned(text).longestLine, longest) << text;

    // The explicit size 7 keeps the bytes after the NUL. Five are below 0x80 and two above;
    // controlCount is 3 although four bytes lie below 0x20.
    const VYRMailBufferScan scan = scanned(std::string("a\0\t\xE9\x80\r\n", 7));
    EXPECT_EQ(scan.length, 7u);
    EXPECT_EQ(scan.nulCount, 1u);
    EXPECT_EQ(scan.sevenBitCount, 5u);
    EXPECT_EQ(scan.eightBitCount, 2u);
    EXPECT_EQ(scan.controlCount, 3u);
    EXPECT_EQ(VYRMailScanBuffer(nullptr, 1, nullptr), -12000);
}

TEST(ByteScan, TellsWhatMayTravelAs7BitOr8Bit)
{
    // A line may have 998 characters, or 72 when strict is set, and one more fails both tests. A
    // high byte rules out 7-bit only, while a NUL rules out both.
    const struct {
        std::string text;
        unsigned char strict;
        bool clean7, clean8;
    } cases[] = {
        {std::string(998, 'a'), 0, true, true},
        {std::string(999, 'a'), 0, false, false},
        {std::string(72, 'a'), 1, true, true},
        {std::string(73, 'a'), 1, false, false},
        {"caf\xE9", 0, false, true},
        {std::string("a\0b", 3), 0, false, false},
    };
    for (const auto& [text, strict, clean7, clean8] : cases) {
        const VYRMailBufferScan scan = scanned(text);
        EXPECT_EQ(VYRMailIsText7BitClean(&scan, strict), clean7) << text.size();
        EXPECT_EQ(VYRMailIsText8BitClean(&scan, strict), clean8) << text.size();
    }
}
