// Whether notices in ASCII can stand in a charset's text: the converter decides, not the name.

#include "text/vyrCharsetASCII.h"

#include <gtest/gtest.h>

#include <optional>

TEST(ASCIICompatibility, TheConverterAnswersForEverySpellingOfAName)
{
    const struct {
        const char* charset;
        // Empty means that there is no answer, either because the converter does not know the name
        // or because the name carries an option such as //IGNORE. That differs from false, which
        // is given for known charsets where ASCII bytes do not stand for themselves: UTF-16 uses
        // two bytes for each such character, and UTF-7 gives the plus sign a meaning of its own.
        std::optional<bool> compatible;
    } cases[] = {
        {"US-ASCII", true},
        {"utf-8", true},
        {"UTF8", true},
        {"iso-8859-1", true},
        {"windows-1252", true},
        {"KOI8-R", true},
        {"iso-2022-jp", true},
        {"shift_jis", true},
        {"EUC-JP", true},
        {"gb2312", true},
        {"Big5", true},
        {"ks_c_5601-1987", true},
        {"utf-16", false},
        {"UTF-16LE", false},
        {"utf16", false},
        {"UTF16LE", false},
        {"UTF-16BE", false},
        {"utf32", false},
        {"UTF-32", false},
        {"ucs2", false},
        {"UCS-2", false},
        {"UCS4", false},
        {"csUnicode", false},
        {"UNICODE", false},
        {"utf-7", false},
        {"UTF7", false},
        {"unicode-1-1-utf-7", false},
        {"IBM037", false},
        {"x-no-such-charset", std::nullopt},
        {"utf-8//IGNORE", std::nullopt},
    };
    for (const auto& [charset, compatible] : cases)
        EXPECT_EQ(VYRMail::isASCIICompatible(charset), compatible) << charset;
}
