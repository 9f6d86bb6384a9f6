// Byte order, the Unicode converters and the single-character functions.

#include <vyr/mail.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Units = std::u16string;

/// Converts a whole UTF-8 text with a buffer of exactly the measured size plus the terminator.
Units toUtf16(const std::string& text)
{
    // The first call has no buffer and only measures; the count it gives leaves out the
    // terminator.
    uint32_t units = 0;
    EXPECT_EQ(vyrUTF8StringToUTF16(text.data(), text.size(), nullptr, 0, &units), 0);
    // One more unit for the terminator: with exactly the measured size the converter reports
    // -11998. It also keeps the buffer non-empty for empty text, so data() cannot be null and turn
    // the second call into another measurement.
    std::vector<uint16_t> buffer(units + 1);
    EXPECT_EQ(vyrUTF8StringToUTF16(text.data(), text.size(), buffer.data(), buffer.size(), &units),
              0);
    EXPECT_EQ(buffer[units], 0);
    return Units(buffer.begin(), buffer.begin() + units);
}

std::string toUtf8(const Units& text)
{
    // The converters take uint16_t, which has the same width as char16_t, so the units are passed
    // without copying.
    const auto* in = reinterpret_cast<const uint16_t*>(text.data());
    uint32_t bytes = 0;
    // Status 0 is expected even for text with a lone surrogate; such input shows itself only by a
    // shorter result.
    EXPECT_EQ(vyrUTF16StringToUTF8Z(in, text.size(), nullptr, 0, &bytes), 0);
    std::vector<char> buffer(bytes + 1);
    EXPECT_EQ(vyrUTF16StringToUTF8Z(in, text.size(), buffer.data(), buffer.size(), &bytes), 0);
    return std::string(buffer.data(), bytes);
}

} // namespace

TEST(ByteOrder, ReadsAndWritesEachWidthInEitherOrder)
{
    // Ascending bytes make the order visible in the value: 0x0201 is little endian, 0x0102 big
    // endian.
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(VYREndianToUInt16(1, bytes), 0x0201u);
    EXPECT_EQ(VYREndianToUInt16(0, bytes), 0x0102u);
    EXPECT_EQ(VYREndianToUInt32(1, bytes), 0x04030201u);
    EXPECT_EQ(VYREndianToUInt32(0, bytes), 0x01020304u);
    // Any nonzero first argument selects little endian, not just 1.
    EXPECT_EQ(VYREndianToUInt64(7, bytes), 0x0807060504030201u);
    EXPECT_EQ(VYREndianToUInt64(0, bytes), 0x0102030405060708u);
    // The storage functions take no order argument and always use little endian.
    EXPECT_EQ(VYRStorageToUInt32(bytes), 0x04030201u);

    unsigned char written[8] = {};
    // The writer returns the output pointer it was given.
    EXPECT_EQ(VYRUInt32ToEndian(0x01020304, 0, written), written);
    EXPECT_EQ(std::vector<unsigned char>(written, written + 4),
              std::vector<unsigned char>(bytes, bytes + 4));
    VYRUInt64ToStorage(0x0807060504030201u, written);
    EXPECT_TRUE(std::equal(written, written + 8, bytes));
    // 0x0102 in big endian gives 01 02, and 0x0403 in storage order gives 03 04 right behind it.
    VYRUInt16ToEndian(0x0102, 0, written);
    VYRUInt16ToStorage(0x0403, written + 2);
    EXPECT_TRUE(std::equal(written, written + 4, bytes));
    VYRUInt64ToEndian(0x0102030405060708u, 0, written);
    VYRUInt32ToStorage(0x04030201, written);
    EXPECT_TRUE(std::equal(written, written + 8, bytes));
    EXPECT_EQ(VYRStorageToUInt16(bytes), 0x0201u);
    EXPECT_EQ(VYRStorageToUInt64(bytes), 0x0807060504030201u);
}

TEST(Utf8ToUtf16, ConvertsWholeCharactersAndPairs)
{
    EXPECT_EQ(toUtf16("a\xC3\xA9"), u"a\u00E9");
    // U+1F600 lies above 0xFFFF, so four bytes become two units, 0xD83D and 0xDE00.
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    const char embeddedNul[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    EXPECT_EQ(toUtf16(embeddedNul), u"ab");
    EXPECT_EQ(toUtf16(""), u"");
}

TEST(Utf8ToUtf16, NeedsRoomForTheTerminator)
{
    const char* text = "a\xC3\xA9";
    // The 0xFFFF marks show which units a call has written.
    uint16_t buffer[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint32_t units = 99;
    // The text needs two units and a terminator. Capacity 2 holds the characters but still fails,
    // and the unit beyond the capacity keeps its mark.
    EXPECT_EQ(vyrUTF8StringToUTF16(text, kVYRUnicode_ToTerminator, buffer, 2, &units), -11998);
    EXPECT_EQ(buffer[2], 0xFFFF);
    EXPECT_EQ(vyrUTF8StringToUTF16(text, kVYRUnicode_ToTerminator, buffer, 3, &units), 0);
    EXPECT_EQ(units, 2u);
    EXPECT_EQ(buffer[0], 0x61);
    EXPECT_EQ(buffer[1], 0xE9);
    EXPECT_EQ(buffer[2], 0);

    // A pair is written whole or not at all, even when it steps over the capacity.
    uint16_t pair[2] = {0xFFFF, 0xFFFF};
    // The "a" takes one unit and the pair needs two, so units ends at 1 and the free unit is left
    // as it was, without a terminator.
    EXPECT_EQ(vyrUTF8StringToUTF16("a\xF0\x9F\x98\x80", 5, pair, 2, &units), -11998);
    EXPECT_EQ(units, 1u);
    EXPECT_EQ(pair[1], 0xFFFF);
    // The Z form reports the same shortage but ends the output with a zero inside the capacity.
    EXPECT_EQ(vyrUTF8StringToUTF16Z("a\xF0\x9F\x98\x80", 5, pair, 2, &units), -11998);
    EXPECT_EQ(pair[1], 0);
    // With a buffer of capacity 0 there is no place for that zero, so this is a parameter error
    // rather than a shortage.
    EXPECT_EQ(vyrUTF8StringToUTF16Z("a", 1, pair, 0, &units), -12000);
}

TEST(Utf8ToUtf16, RefusesMalformedSequences)
{
    // The consumed count stops before a byte that cannot stand where it does: "a\xE3\x81Z" gives
    // 3, in front of the Z, and a lead of 0xF8 gives 0. A sequence that is complete in form but
    // has a forbidden value is counted in full, so "\xF4\x90\x80\x80" gives 4.
    const struct {
        std::string bytes;
        uint32_t consumed;
    } cases[] = {
        {"\xC0\x80", 2},         // overlong
        {"ab\x80", 2},           // stray continuation byte
        {"a\xE3\x81", 3},        // cut by the end of the input
        {"a\xE3\x81Z", 3},       // cut by another character
        {"\xF0\x9F\x98", 3},     // four-byte sequence without its last byte
        {"\xF0\x9F\x98\x41", 3}, // bad fourth byte
        {"\xF4\x90\x80\x80", 4}, // beyond U+10FFFF
        {"\xF8\x88\x80\x80", 0}, // not a four-byte lead
        {"\xE0\x80\x80", 3},     // overlong
        // Surrogates have no encoded form of their own: alone, and a pair encoded one by one.
        {"\xED\xA0\x80", 3},
        {"a\xED\xBF\xBF", 4},
        {"\xED\xA0\xBD\xED\xB8\x80", 3},
    };
    for (const auto& [bytes, consumed] : cases) {
        uint16_t buffer[8];
        uint32_t units = 99;
        uint32_t taken = 99;
        EXPECT_EQ(vyrUTF8StringToUTF16Ex(bytes.data(), bytes.size(), buffer, 8, &units, &taken),
                  -11952)
            << bytes;
        // Malformed input reports no units at all, even where a sound "a" came first; only the
        // consumed count tells how far the converter got.
        EXPECT_EQ(units, 0u);
        EXPECT_EQ(taken, consumed) << bytes;
        // Measuring finds the error too, so a caller learns of it before allocating.
        EXPECT_EQ(vyrUTF8StringToUTF16(bytes.data(), bytes.size(), nullptr, 0, &units), -11952);
    }
    uint32_t units = 0;
    // UCS-2 has no pairs, so a character that needs one is refused, while the euro sign fits into
    // a single unit.
    EXPECT_EQ(vyrUTF8StringToUCS2("\xF0\x9F\x98\x80", 4, nullptr, 0, &units), -11952);
    EXPECT_EQ(vyrUTF8StringToUCS2("\xE2\x82\xAC", 3, nullptr, 0, &units), 0);
    EXPECT_EQ(units, 1u);
    EXPECT_EQ(vyrUTF8StringToUCS2("\xED\xA0\x80", 3, nullptr, 0, &units), -11952);
    // The characters on either side of the surrogates are sound.
    EXPECT_EQ(toUtf16("\xED\x9F\xBF\xEE\x80\x80"), Units(u"\uD7FF\uE000"));
}

TEST(Utf16ToUtf8, JoinsPairsAndStopsAtLoneSurrogates)
{
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(u"x\u00E9\u20AC"), "x\xC3\xA9\xE2\x82\xAC");
    // Conversion ends in front of a lone surrogate and still succeeds: nothing is left here
    // because it comes first, and "a" is left in the next case.
    EXPECT_EQ(toUtf8(Units{0xD83D, u'A'}), "");
    EXPECT_EQ(toUtf8(Units{u'a', 0xD83D}), "a");

    const uint16_t pair[] = {0xD83D, 0xDE00};
    char bytes[8];
    uint32_t length = 0;
    // This form treats each unit as a character of its own, so the pair becomes two three-byte
    // sequences, six bytes that the UTF-8 to UTF-16 converter refuses. The Z form below joins the
    // pair into four bytes.
    EXPECT_EQ(vyrUCS2StringToUTF8(pair, 2, bytes, sizeof bytes, &length), 0);
    EXPECT_EQ(std::string(bytes, length), "\xED\xA0\xBD\xED\xB8\x80");
    EXPECT_EQ(vyrUCS2StringToUTF8(pair, 2, nullptr, 0, &length), 0);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(vyrUCS2StringToUTF8Z(pair, 2, bytes, sizeof bytes, &length), 0);
    EXPECT_EQ(std::string(bytes, length), "\xF0\x9F\x98\x80");
}

TEST(Utf16ToUtf8, EndsTheOutputWhereACharacterDoesNotFit)
{
    const uint16_t e[] = {0xE9};
    char bytes[3] = {'-', '-', '-'};
    uint32_t length = 99;
    // The character fills both bytes and leaves no room for the terminator: the output is
    // complete, yet the status is -11998.
    EXPECT_EQ(vyrUTF16StringToUTF8(e, 1, bytes, 2, &length), -11998);
    EXPECT_EQ(std::string(bytes, 3), "\xC3\xA9-");
    // With capacity 1 the two-byte character does not fit, so a zero takes its place and the
    // status is 0. Success therefore does not mean that all input was converted.
    EXPECT_EQ(vyrUTF16StringToUTF8(e, 1, bytes, 1, &length), 0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(length, 0u);

    // A full buffer takes nothing more, not even the zero in place of the next character.
    const uint16_t abc[] = {'a', 'b', 'c'};
    char two[3] = {'-', '-', '-'};
    EXPECT_EQ(vyrUTF16StringToUTF8(abc, 3, two, 2, &length), -11998);
    EXPECT_EQ(std::string(two, 3), "ab-");
    // The Z form gives up the last character for its terminator, so "ab" becomes "a" and a zero.
    EXPECT_EQ(vyrUTF16StringToUTF8Z(abc, 3, two, 2, &length), -11998);
    EXPECT_EQ(std::string(two, 3), std::string("a\0-", 3));
}

// Every cut of the input against every capacity, in buffers of exactly that size, so that the
// address sanitizer sees any byte read or written beyond them.
TEST(Converters, SurviveEveryCutAndEveryCapacity)
{
    // Characters of 1, 2, 3, 4 and 1 bytes, 11 in all, become 6 units. Cuts after 0, 1, 3, 6, 10
    // and 11 bytes fall between characters; the others split one.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const Units full = toUtf16(text);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const std::vector<char> in(text.begin(), text.begin() + cut);
        uint32_t needed = 0;
        const int32_t measured = vyrUTF8StringToUTF16(in.data(), cut, nullptr, 0, &needed);
        for (uint32_t capacity = 1; capacity <= full.size() + 1; ++capacity) {
            std::vector<uint16_t> out(capacity);
            uint32_t units = 0;
            const int32_t result =
                vyrUTF8StringToUTF16(in.data(), cut, out.data(), capacity, &units);
            if (measured != 0) {
                // A cut sequence is found unless the buffer fills before it.
                EXPECT_TRUE(result == measured || result == -11998) << cut << ' ' << capacity;
                continue;
            }
            // The comparison is strict because of the terminator: the whole text needs 6 units, so
            // capacity 6 fails and 7 succeeds.
            EXPECT_EQ(result, capacity > needed ? 0 : -11998) << cut << ' ' << capacity;
            // Output that was cut short must still be a true beginning of the full text.
            EXPECT_EQ(Units(out.begin(), out.begin() + units), full.substr(0, units));
        }
    }
    const std::string utf8 = toUtf8(full);
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        // Cut 4 ends between the two halves of the pair. The lone half stops the conversion
        // without an error, so 0 and -11998 are the only statuses expected.
        const std::vector<uint16_t> in(full.begin(), full.begin() + cut);
        for (uint32_t capacity = 1; capacity <= utf8.size() + 1; ++capacity) {
            std::vector<char> out(capacity);
            uint32_t bytes = 0;
            const int32_t result =
                vyrUTF16StringToUTF8(in.data(), cut, out.data(), capacity, &bytes);
            EXPECT_TRUE(result == 0 || result == -11998);
            EXPECT_EQ(std::string(out.data(), bytes), utf8.substr(0, bytes));
            // Only status 0 promises a terminator. With -11998 the buffer may be full, and
            // out[bytes] would lie behind its end.
            if (result == 0) {
                EXPECT_EQ(out[bytes], 0);
            }
        }
    }
}

// The unbounded length reads up to the terminator of a buffer that holds nothing after it.
TEST(Converters, ReadToTheTerminatorWithTheUnboundedLength)
{
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    // The copy ends with the terminator as its last byte, so reading one further leaves the
    // allocation.
    const std::vector<char> utf8(text.c_str(), text.c_str() + text.size() + 1);
    const uint32_t all = kVYRUnicode_ToTerminator;
    uint32_t length = 0;
    std::vector<uint16_t> units(8);
    EXPECT_EQ(vyrUTF8StringToUTF16(utf8.data(), all, units.data(), units.size(), &length), 0);
    // One unit each for the first two characters and two for the pair.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(vyrUTF8StringToUCS2Z(utf8.data(), all, nullptr, 0, &length), -11952);
    EXPECT_EQ(vyrIsntUTF8String(utf8.data(), all), 0);
    EXPECT_EQ(vyrIsntASCIIString(utf8.data(), all), 1);

    const std::vector<uint16_t> utf16 = {'a', 0xE9, 0xD83D, 0xDE00, 0};
    std::vector<char> bytes(16);
    EXPECT_EQ(vyrUTF16StringToUTF8(utf16.data(), all, bytes.data(), bytes.size(), &length), 0);
    EXPECT_EQ(std::string(bytes.data(), length), text);
    // The halves of the pair are encoded separately: 1 + 2 + 3 + 3 = 9 bytes, where the joined
    // form has 7.
    EXPECT_EQ(vyrUCS2StringToUTF8(utf16.data(), all, nullptr, 0, &length), 0);
    EXPECT_EQ(length, 9u);
}

TEST(Utf8Characters, CheckEveryContinuationByte)
{
    // These functions know forms of up to six bytes, unlike the converters: in the 0xFC row the
    // second byte supplies the value, 4 << 24 = 0x4000000. Size and value are both 0 for a
    // malformed sequence.
    const struct {
        const char* bytes;
        uint32_t size;
        uint32_t value;
    } cases[] = {
        {"", 0, 0},
        {"A", 1, 0x41},
        {"\xC3\xA9", 2, 0xE9},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\xF0\x9F", 0, 0}, // ends at the terminator
        {"\xF0\x9F\x41\x80", 0, 0},
        {"\x80", 0, 0},
        {"\xFE\x80", 0, 0},
    };
    for (const auto& [bytes, size, value] : cases) {
        EXPECT_EQ(vyrUTF8CharSize(bytes), size) << bytes;
        EXPECT_EQ(vyrUTF8ToUnicodePoint(bytes), value) << bytes;
        // The pointer moves by at least one byte, so a loop gets past malformed input. It also
        // steps over the terminator, so a loop has to test for the end before it advances.
        EXPECT_EQ(vyrIncrementUTF8StringPointer(bytes), bytes + std::max(size, 1u)) << bytes;
    }
}

TEST(Utf8Characters, EncodeCodePoints)
{
    const struct {
        uint32_t cp;
        const char* bytes;
    } cases[] = {
        {0x41, "A"}, {0xE9, "\xC3\xA9"}, {0xD800, "\xED\xA0\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0, ""},     {0x110000, ""},
    };
    for (const auto& [cp, bytes] : cases) {
        // Four bytes for the longest character and one for the terminator that the function
        // writes.
        char out[5] = {'-', '-', '-', '-', '-'};
        // Zero and values above 0x10FFFF give an empty string and length 0, whereas a lone
        // surrogate such as 0xD800 is encoded.
        EXPECT_EQ(vyrUnicodePointToUTF8(cp, out), std::string(bytes).size());
        EXPECT_STREQ(out, bytes);
    }
}

TEST(Utf8Texts, AreTestedForStructure)
{
    EXPECT_EQ(vyrIsntUTF8String("a\xC3", 2), 1);
    // Only lead and continuation bytes are checked, so this overlong form passes here although the
    // converter refuses it.
    EXPECT_EQ(vyrIsntUTF8String("\xC0\x80", 2), 0);
    EXPECT_EQ(vyrIsntUTF8String("\xC3\xA9\xFE", 3), 1);
    // The scan ends at a NUL even when the length goes on, so the 0xFF behind it is not seen.
    EXPECT_EQ(vyrIsntUTF8String("ok\0\xFF", 4), 0);
    EXPECT_EQ(vyrIsntUTF8String(nullptr, 4), 0);
    EXPECT_EQ(vyrIsntUTF8String("\xE2\x82\xAC", kVYRUnicode_ToTerminator), 0);
    EXPECT_EQ(vyrIsntASCIIString("abc\xE9", 3), 0);
    EXPECT_EQ(vyrIsntASCIIString("abc\xE9", 4), 1);
    EXPECT_EQ(vyrIsntASCIIString("ab\0\xE9", 4), 0);
}

TEST(CodePointProperties, ComeFromTheTables)
{
    EXPECT_EQ(vyrUnicodePointToUpper(0xFF), 0x178u);
    EXPECT_EQ(vyrUnicodePointToUpper(0x3C2), 0x3A3u);
    // A code point may come back unchanged, as here and for 0x10428, so the result is not proof of
    // an uppercase letter.
    EXPECT_EQ(vyrUnicodePointToUpper(0x2170), 0x2170u);
    EXPECT_EQ(vyrUnicodePointToUpper(0xFF5A), 0xFF3Au);
    EXPECT_EQ(vyrUnicodePointToUpper(0x10428), 0x10428u);
    EXPECT_TRUE(vyrUnicodePointIsWhitespace(0x3000));
    EXPECT_TRUE(vyrUnicodePointIsWhitespace(0x09));
    EXPECT_FALSE(vyrUnicodePointIsWhitespace(0x200C));
    EXPECT_TRUE(vyrUnicodePointIsPunctuation(0xFF65));
    EXPECT_TRUE(vyrUnicodePointIsPunctuation(0x21));
    EXPECT_FALSE(vyrUnicodePointIsPunctuation(0x24));
    // Its low 16 bits equal 0xFF65, which is punctuation, so the lookup must not shorten the code
    // point to 16 bits.
    EXPECT_FALSE(vyrUnicodePointIsPunctuation(0x1FF65));

    uint16_t text[] = {'a', 0xE9, 0x3B1, '1'};
    // Works in place on the given number of units; the "1" lies outside it.
    vyrUCS2StringToUpper(text, 3);
    EXPECT_EQ(Units(text, text + 4), u"A\u00C9\u0391"
                                     u"1");
}

TEST(CodePointProperties, CompareTextsIgnoringCase)
{
    // The literals are split because "c" and "C" are hex digits and would otherwise be read as
    // part of the escape before them.
    EXPECT_EQ(vyrUnicodeUTF8StrICmp("\xC3\xA9"
                                    "cole",
                                    "\xC3\x89"
                                    "COLE"),
              0);
    EXPECT_EQ(vyrUnicodeUTF8StrICmp("abc", "abd"), -1);
    EXPECT_EQ(vyrUnicodeUTF8StrICmp("abcd", "ABC"), 1);
    // The comparison ends at the malformed byte, so texts that differ only behind it count as
    // equal.
    EXPECT_EQ(vyrUnicodeUTF8StrICmp("a\x80x", "a\x80y"), 0);
}
