// The mail options text and the host type.

#include "support/vyrMailOptions.h"
#include "tests/support/journal.h"

#include <vyr/sdk/errors.h>

#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

using namespace VYRMail;

namespace {

// The values stand in the order of the option indices, so a new option needs its default at the
// matching place. A value left out at the end would count as 0.
constexpr std::array<intptr_t, kVYRMailEsotericOptionCount> kDefaults = {1, 0, 0,   0,   0,  1, 0,
                                                                         0, 0, 100, 100, 50, 0};

// Copies the global table into an array, so that one comparison covers every entry, including
// those that a text should have left alone.
std::array<intptr_t, kVYRMailEsotericOptionCount> table()
{
    std::array<intptr_t, kVYRMailEsotericOptionCount> entries;
    std::copy_n(gVYRMailEsotericOptions, kVYRMailEsotericOptionCount, entries.begin());
    return entries;
}

} // namespace

// The table and the charset are global to the process and the tests below change them, so this
// test has to run before those.
TEST(MailOptions, StartAtTheirDefaults)
{
    EXPECT_EQ(table(), kDefaults);
    EXPECT_EQ(defaultCharset(), nullptr);
}

TEST(MailOptions, SetOnlyTheEntriesThatTheTextNames)
{
    using Changes = std::vector<std::pair<int, intptr_t>>;
    // Names match in any case, and blanks before a name are skipped, but a blank before the equals
    // sign makes the name unknown. A number ends at its first other character, and text without
    // digits gives 0. Values are clamped: to the signed 32-bit range for infinite-loop-guard,
    // while the recursion depth is unsigned, so both 4294967296 and -1 give UINT32_MAX.
    const struct {
        const char* text;
        Changes changes;
    } cases[] = {
        {"preserve-encoded=1;Span-Annotations=0",
         {{kVYRMailEsotericOption_PreserveEncoded, 1},
          {kVYRMailEsotericOption_SpanAnnotations, 0}}},
        {"infinite-loop-guard=250 ; x=1", {{kVYRMailEsotericOption_InfiniteLoopGuard, 250}}},
        {"decryption-recursion-guard=abc", {{kVYRMailEsotericOption_DecryptionRecursionGuard, 0}}},
        {"x=1;  \tpreserve-smime=7", {{kVYRMailEsotericOption_PreserveSMIME, 7}}},
        {"preserve-winmail =1", {}},
        {"preserve-winmail", {}},
        {"span-html-annotations=  +12px;", {{kVYRMailEsotericOption_SpanHTMLAnnotations, 12}}},
        {"span-html-annotations=-3", {{kVYRMailEsotericOption_SpanHTMLAnnotations, -3}}},
        {"infinite-loop-guard=99999999999999999999",
         {{kVYRMailEsotericOption_InfiniteLoopGuard, INT32_MAX}}},
        {"infinite-loop-guard=-99999999999",
         {{kVYRMailEsotericOption_InfiniteLoopGuard, INT32_MIN}}},
        {"mime-parser-max-recursion-depth=4294967296",
         {{kVYRMailEsotericOption_MIMEParserMaxRecursionDepth, UINT32_MAX}}},
        {"mime-parser-max-recursion-depth=-1",
         {{kVYRMailEsotericOption_MIMEParserMaxRecursionDepth, UINT32_MAX}}},
        {"max-decompression-size=1048576",
         {{kVYRMailEsotericOption_MaxDecompressionSize, 1048576}}},
    };
    for (const auto& [text, changes] : cases) {
        // A call changes only the entries that its text names, so without this reset the changes
        // of one case would show up in the next.
        std::copy(kDefaults.begin(), kDefaults.end(), gVYRMailEsotericOptions);
        ASSERT_EQ(VYRMailSetEsotericOptions(text), 0) << text;
        auto expected = kDefaults;
        for (const auto& [index, value] : changes)
            expected[index] = value;
        EXPECT_EQ(table(), expected) << text;
    }
    EXPECT_EQ(VYRMailSetEsotericOptions(nullptr), 0);
}

TEST(MailOptions, TakeTheDefaultCharsetBetweenApostrophes)
{
    ASSERT_EQ(VYRMailSetEsotericOptions("default-charset='iso-8859-2'"), 0);
    EXPECT_STREQ(defaultCharset(), "iso-8859-2");
    // A name without a value leaves the earlier charset in place.
    ASSERT_EQ(VYRMailSetEsotericOptions("default-charset"), 0);
    EXPECT_STREQ(defaultCharset(), "iso-8859-2");
    // Without a closing apostrophe the value runs to the end of the text.
    ASSERT_EQ(VYRMailSetEsotericOptions("Default-Charset='koi8-r"), 0);
    EXPECT_STREQ(defaultCharset(), "koi8-r");
    // A value that does not open with an apostrophe clears the charset instead of being ignored.
    ASSERT_EQ(VYRMailSetEsotericOptions("default-charset=utf-8"), 0);
    EXPECT_EQ(defaultCharset(), nullptr);
}

TEST(MailOptions, AreWrittenToTheJournal)
{
    const VYR::test::Journal journal;
    ASSERT_EQ(VYRMailSetEsotericOptions("preserve-smime=1"), 0);
    const auto nodes = journal.named("mail-options");
    ASSERT_EQ(nodes.size(), 1u);
    using testing::Pair;
    EXPECT_THAT(nodes[0].values,
                testing::ElementsAre(Pair("preserve-encoded", "0"),
                                     Pair("preserve-part-names", "0"), Pair("preserve-smime", "1"),
                                     Pair("span-annotations", "1")));
}

TEST(HostType, IsZeroOrOne)
{
    EXPECT_EQ(VYRMailGetHostType(), 0);
    // Refused values must not reach the setting, which is why it is read again afterwards.
    EXPECT_EQ(VYRMailSetHostType(2), kVYRError_BadParams);
    EXPECT_EQ(VYRMailSetHostType(-1), kVYRError_BadParams);
    EXPECT_EQ(VYRMailGetHostType(), 0);
    ASSERT_EQ(VYRMailSetHostType(1), 0);
    EXPECT_EQ(VYRMailGetHostType(), 1);
}
