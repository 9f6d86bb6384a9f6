// Charset conversion, its Japanese rules, and the charset guesses.

#include "common/owned.h"
#include "tests/support/heap/heap_count.h"
#include "tests/support/journal.h"
#include "tests/support/process.h"

#include <vyr/mail.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <iconv.h>

using namespace VYR;

namespace {

struct Converted {
    int32_t result;
    std::optional<std::string> text;
};

Converted convert(const char* from, const char* to, std::string_view in, bool lossy = false)
{
    const std::vector<char> bytes(in.begin(), in.end()); // exactly the input, for the sanitizer
    char* out = nullptr;
    uint32_t length = 0;
    const int32_t result =
        VYRMailConvertCharacters(from, to, bytes.data(), bytes.size(), &out, &length, lossy);
    const Malloced<char> owner(out);
    if (!out)
        return {result, std::nullopt};
    EXPECT_EQ(out[length], '\0');
    return {result, std::string(out, length)};
}

std::string converted(const char* from, const char* to, std::string_view in, bool lossy = false)
{
    const Converted outcome = convert(from, to, in, lossy);
    EXPECT_EQ(outcome.result, 0) << from << " to " << to;
    return outcome.text.value_or("(failed)");
}

void expectRefused(const char* from, const char* to, std::string_view in, bool lossy = false)
{
    const Converted outcome = convert(from, to, in, lossy);
    EXPECT_EQ(outcome.result, kVYRError_CharsetConversionFailed) << from << " to " << to;
    EXPECT_FALSE(outcome.text);
}

/// The system's own converter, by itself: what readers of a charset take.
class SystemConverter {
public:
    SystemConverter(const char* to, const char* from) : handle_(iconv_open(to, from))
    {
        EXPECT_NE(handle_, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    }
    SystemConverter(const SystemConverter&) = delete;
    SystemConverter& operator=(const SystemConverter&) = delete;
    ~SystemConverter() { iconv_close(handle_); }

    /// The text converted and the shift state closed, or nothing when the converter refuses it.
    std::optional<std::string> operator()(std::string_view text)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string output(text.size() * 8 + 16, '\0');
        auto* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* out = output.data();
        size_t outLeft = output.size();
        const auto failed = static_cast<size_t>(-1);
        if (iconv(handle_, &in, &inLeft, &out, &outLeft) == failed || inLeft != 0 ||
            iconv(handle_, nullptr, nullptr, &out, &outLeft) == failed)
            return std::nullopt;
        output.resize(out - output.data());
        return output;
    }

private:
    iconv_t handle_;
};

std::string utf8Of(char32_t character)
{
    char bytes[8] = {};
    const uint32_t length = vyrUnicodePointToUTF8(character, bytes);
    return std::string(bytes, length);
}

} // namespace

TEST(CharsetConversion, ConvertsBetweenCharsetsOfMail)
{
    EXPECT_EQ(converted("iso-8859-1", "utf-8", "caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(converted("UTF8", "ISO-8859-15", "\xE2\x82\xAC"), "\xA4");
    EXPECT_EQ(converted("", "utf-8", "plain"), "plain");
    EXPECT_EQ(converted("utf-8", "utf-8", ""), "");
    // Names that mail uses for what are supersets in practice.
    EXPECT_EQ(converted("gb2312", "utf-8", "\x81\x30\x81\x30"), "\xC2\x80");
    EXPECT_EQ(converted("ks_c_5601-1987", "utf-8", "\x81\x41"), "\xEA\xB0\x82");
    EXPECT_EQ(converted("iso-8859-8-i", "utf-8", "\xE0"), "\xD7\x90");
    EXPECT_EQ(converted("iso-2022-jp-1", "utf-8", "\x1B$(D\x22\x2F\x1B(B"), "\xCB\x98");
    EXPECT_EQ(converted("unicode-1-1-utf-7", "utf-8", "+AOk-"), "\xC3\xA9");
    EXPECT_EQ(converted("ascii", "utf-8", "abc"), "abc");
}

TEST(CharsetConversion, GrowsItsOutput)
{
    std::string hiragana;
    for (int i = 0; i < 5000; ++i)
        hiragana += "\xE3\x81\x82";
    const std::string wide = converted("utf-8", "utf-32be", hiragana);
    ASSERT_EQ(wide.size(), 20000u);
    EXPECT_EQ(wide.substr(19996), std::string("\0\0\x30\x42", 4));
}

TEST(CharsetConversion, ReadsUnmarkedUnicodeFormsAsBigEndian)
{
    EXPECT_EQ(converted("utf-16", "utf-8", std::string("\0a\0b", 4)), "ab");
    EXPECT_EQ(converted("UTF-16", "utf-8",
                        std::string("\xFF\xFE"
                                    "a\0b\0",
                                    6)),
              "ab");
    EXPECT_EQ(converted("utf-16", "utf-8", std::string("\xFE\xFF\0a", 4)), "a");
    EXPECT_EQ(converted("ucs-2", "utf-8", std::string("\0a\x00\xE9", 4)), "a\xC3\xA9");
    EXPECT_EQ(converted("utf-32", "utf-8", std::string("\0\0\0a", 4)), "a");
    EXPECT_EQ(converted("UTF16", "utf-8", std::string("\0a", 2)), "a");
    EXPECT_EQ(converted("ucs2", "utf-8", std::string("\0a", 2)), "a");
    EXPECT_EQ(converted("utf-32", "utf-8",
                        std::string("\xFF\xFE\0\0"
                                    "a\0\0\0",
                                    8)),
              "a");
}

TEST(CharsetConversion, WritesUnmarkedUnicodeFormsInTheOrderThatItReadsThem)
{
    // a, e acute, and a character beyond U+FFFF
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    const std::string utf16("\0a\0\xE9\xD8\x3D\xDE\0", 8);
    const std::string utf32("\0\0\0a\0\0\0\xE9\0\x01\xF6\0", 12);
    const struct {
        const char* charset;
        std::string text, bytes;
    } cases[] = {
        {"ucs-2", "a\xC3\xA9", std::string("\0a\0\xE9", 4)},
        {"UCS2", "a\xC3\xA9", std::string("\0a\0\xE9", 4)},
        {"utf-16", text, utf16},
        {"UTF16", text, utf16},
        {"UTF-32", text, utf32},
        {"utf32", text, utf32},
    };
    for (const auto& [charset, text, bytes] : cases) {
        EXPECT_EQ(converted("utf-8", charset, text), bytes) << charset;
        EXPECT_EQ(converted(charset, "utf-8", converted("utf-8", charset, text)), text) << charset;
    }
    // A name that gives the order is written in that order.
    EXPECT_EQ(converted("utf-8", "utf-16le", "a"), std::string("a\0", 2));
}

TEST(CharsetConversion, RefusesWhatItCannotConvert)
{
    expectRefused("utf-8", "us-ascii", "caf\xC3\xA9");
    expectRefused("utf-8", "utf-16", "\xC3\x28");
    expectRefused("utf-8", "utf-16", "ab\xE3\x81"); // cut off
    expectRefused("x-no-such-charset", "utf-8", "a");
    expectRefused("utf-8", "x-no-such-charset", "a");

    // The out-parameters stay as they were.
    char* out = reinterpret_cast<char*>(1);
    uint32_t length = 7;
    EXPECT_EQ(VYRMailConvertCharacters("utf-8", "us-ascii", "\xC3\xA9", 2, &out, &length, 0),
              kVYRError_CharsetConversionFailed);
    EXPECT_EQ(out, reinterpret_cast<char*>(1));
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(VYRMailConvertCharacters(nullptr, "utf-8", "a", 1, &out, &length, 0), -12000);
    EXPECT_EQ(VYRMailConvertCharacters("utf-8", "utf-8", nullptr, 1, &out, &length, 0), -12000);
}

TEST(CharsetConversion, RefusesNamesThatAreNotPlainCharsetNames)
{
    // An option would make a conversion lossy; a line break could end up in a header.
    for (const char* name :
         {"us-ascii//IGNORE", "utf-8//TRANSLIT", "utf-8\r\nBcc: x", "utf 8", "utf-8/", "utf-8'"}) {
        expectRefused(name, "utf-8", "a");
        expectRefused("utf-8", name, "a");
    }
    EXPECT_EQ(converted("ISO_8859-1:1987", "utf-8", "\xE9"), "\xC3\xA9");
}

TEST(CharsetConversion, DropsWhatItCannotConvertWhenLossy)
{
    EXPECT_EQ(converted("utf-8", "us-ascii", "caf\xC3\xA9!", true), "caf!");
    EXPECT_EQ(converted("utf-8", "iso-8859-1",
                        "a\xFF\xFE"
                        "b",
                        true),
              "ab");
    EXPECT_EQ(converted("CP949", "utf-8", "x\xA2\xE8y", true), "xy");
    EXPECT_EQ(converted("utf-16", "utf-8", std::string("\0a\xDC\0\0b", 6), true), "ab");

    // A character that the target cannot hold goes whole: no byte of it, and no byte of the escape
    // sequence before it, is read as text of its own.
    const struct {
        const char* from;
        std::string text;
    } unheld[] = {
        {"shift_jis", "x \x83\x41 y"},
        {"iso-2022-jp", "x \x1B$B\x25\x22\x1B(B y"},
        {"iso-2022-jp", "x \x1B$(D\x22\x2F\x1B(B y"},
        {"euc-jp", "x \x8F\xA2\xAF y"},
        {"gb18030", "x \x95\x32\x82\x36 y"},
        {"utf-8", "x \xF0\x9F\x98\x80 y"},
        {"utf-16", std::string("\0x\0 \xD8\x3D\xDE\0\0 \0y", 12)},
        {"utf-32", std::string("\0\0\0x\0\0\0 \0\x01\xF6\0\0\0\0 \0\0\0y", 20)},
    };
    for (const auto& [from, text] : unheld)
        EXPECT_EQ(converted(from, "iso-8859-1", text, true), "x  y") << from;
    expectRefused("utf-8", "utf-16", "ab\xE3\x81", true); // still cut off
}

TEST(CharsetConversion, WritesIso2022JpInJisX0208)
{
    EXPECT_EQ(converted("utf-8", "iso-2022-jp", "\xE3\x81\x82"), "\x1B$B\x24\x22\x1B(B");
    EXPECT_EQ(converted("utf-8", "iso-2022-jp", "a\xC2\xA5"), "a\x1B(J\\\x1B(B");
    // Row 14 of JIS X 0213 plane 1, and a character of plane 2.
    expectRefused("utf-8", "iso-2022-jp", "\xE4\xB8\xA8");
    expectRefused("utf-8", "iso-2022-jp", "\xE4\xB8\x82");
}

TEST(CharsetConversion, RefusesInJapaneseCharsetsWhatTheirReadersRefuseOrMisread)
{
    // Cells that JIS X 0208 leaves empty in the rows that it uses, the vendor characters of row
    // 13, a dash that readers take for another, and an escape byte of the text itself.
    const char* const texts[] = {
        "\xE2\x80\x93",                         // en dash
        "\xE2\x80\xA2",                         // bullet
        "\xEF\xBC\x87",                         // fullwidth apostrophe
        "\xE3\x82\x94",                         // hiragana vu
        "\xE3\x81\x82\xE2\x80\x93\xE3\x81\x84", // the en dash between two letters
        "\xE2\x91\xA0",                         // circled digit one, of row 13
        "\xE2\x80\x94",                         // em dash, which readers take for a horizontal bar
    };
    for (const char* text : texts) {
        expectRefused("utf-8", "iso-2022-jp", text);
        expectRefused("utf-8", "shift_jis", text);
    }
    expectRefused("utf-8", "iso-2022-jp", "a\x1B$B\x24\x22");
    expectRefused("utf-8", "iso-2022-jp", "\xEF\xBD\xB1"); // halfwidth katakana
    // Readers of Shift-JIS take these two for the yen sign and the overline, or the other way.
    for (const char* apart : {"\\", "~", "\xC2\xA5", "\xE2\x80\xBE"}) {
        expectRefused("utf-8", "shift_jis", apart);
        EXPECT_EQ(converted("utf-8", "shift_jis", std::string("a") + apart, true), "a") << apart;
    }
}

TEST(CharsetConversion, WritesInJapaneseCharsetsOnlyWhatTheirReadersTake)
{
    // Every character of the Basic Multilingual Plane that the engine writes in a Japanese
    // charset is one that the system's encoder of that charset writes alike and that its decoder
    // reads back; the rest is refused, so that the caller falls back to UTF-8.
    const struct {
        const char *charset, *systemName;
        size_t written;
    } targets[] = {
        {"iso-2022-jp", "ISO-2022-JP", 0},
        {"shift_jis", "SHIFT_JIS", 0},
    };
    for (auto [charset, systemName, written] : targets) {
        SystemConverter encoder(systemName, "UTF-8");
        SystemConverter decoder("UTF-8", systemName);
        for (char32_t character = 1; character <= 0xFFFF; ++character) {
            if (character >= 0xD800 && character <= 0xDFFF)
                continue;
            const std::string text = utf8Of(character);
            const Converted ours = convert("utf-8", charset, text);
            if (ours.result != 0)
                continue;
            ++written;
            ASSERT_TRUE(ours.text);
            EXPECT_EQ(encoder(text), ours.text)
                << charset << " U+" << std::hex << uint32_t(character);
            EXPECT_EQ(decoder(*ours.text), text)
                << charset << " U+" << std::hex << uint32_t(character);
        }
        // ASCII, the kana and the kanji of the standard repertoire.
        EXPECT_GT(written, 6800u) << charset;
    }
}

/// What python's codec of a charset reads from bytes, as UTF-8; nothing when it refuses them.
std::optional<std::string> pythonReads(const char* codec, const std::string& bytes)
{
    constexpr char kDecode[] = R"(
import sys
sys.stdout.buffer.write(sys.stdin.buffer.read().decode(sys.argv[1]).encode('utf-8'))
)";
    const test::Outcome outcome = test::run({"python3", "-c", kDecode, codec}, bytes);
    return outcome.status == 0 ? std::optional(outcome.output) : std::nullopt;
}

/// Where two texts first differ, as the few characters from there on of each.
std::string firstDifference(const std::string& ours, const std::string& expected)
{
    const auto [at, other] = std::ranges::mismatch(ours, expected);
    const auto from = at - ours.begin();
    return "at byte " + std::to_string(from) + ": \"" + ours.substr(from, 12) + "\" beside \"" +
           expected.substr(from, 12) + "\"";
}

/// Every character of the Basic Multilingual Plane but the surrogates and the escape byte.
std::string everyCharacter()
{
    std::string text;
    for (char32_t character = 1; character <= 0xFFFF; ++character) {
        if ((character < 0xD800 || character > 0xDFFF) && character != 0x1B)
            text += utf8Of(character);
    }
    return text;
}

TEST(CharsetConversion, WritesGb2312OnlyInWhatItsReadersReadBack)
{
    // Each character that the engine writes in GB 2312, python's codec reads back as that
    // character; the rest is refused, so that a caller falls back to UTF-8.
    std::string written, text;
    for (char32_t character = 1; character <= 0xFFFF; ++character) {
        if ((character >= 0xD800 && character <= 0xDFFF) || character == 0x1B)
            continue;
        const std::string one = utf8Of(character);
        const Converted ours = convert("utf-8", "gb2312", one);
        if (ours.result != 0) {
            EXPECT_EQ(ours.result, kVYRError_CharsetConversionFailed);
            continue;
        }
        written += ours.text.value_or("");
        text += one;
    }
    EXPECT_GT(text.size(), 7000u * 3);
    const auto read = pythonReads("gb2312", written);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == text) << firstDifference(*read, text);

    // The characters that GB 2312 lacks, which the superset's converter used to write.
    for (const char* lacking : {"\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\xE5\x80\x91"}) {
        expectRefused("utf-8", "gb2312", lacking);
        EXPECT_EQ(converted("utf-8", "gb2312", std::string("a") + lacking + "z", true), "az");
        EXPECT_EQ(converted("utf-8", "gb18030", lacking),
                  SystemConverter("GB18030", "UTF-8")(lacking));
    }
    EXPECT_EQ(converted("utf-8", "gb2312", "\xE4\xB8\xAD\xE6\x96\x87"), "\xD6\xD0\xCE\xC4");
}

TEST(CharsetConversion, WritesWhenLossyOnlyWhatTheReadersOfTheTargetReadBack)
{
    // Lossy, every character of the plane at once: python's codec of the target reads the output,
    // and what it reads is the text with the characters that the target lacks left out.
    const std::string text = everyCharacter();
    const struct {
        const char *charset, *codec;
        size_t least; // characters that the charset surely holds
    } targets[] = {
        {"gb2312", "gb2312", 7000},
        {"shift_jis", "shift_jis", 6800},
        {"iso-2022-jp", "iso2022_jp", 6800},
        {"iso-2022-jp-1", "iso2022_jp_1", 12000},
    };
    for (const auto& [charset, codec, least] : targets) {
        const auto read = pythonReads(codec, converted("utf-8", charset, text, true));
        ASSERT_TRUE(read) << charset;
        // What python reads is the text with characters left out, in order.
        std::string_view rest = text;
        size_t count = 0;
        for (const char* at = read->c_str(); *at; ++count) {
            const std::string one(at, vyrUTF8CharSize(at));
            const size_t found = rest.find(one);
            if (found == std::string_view::npos) {
                ADD_FAILURE() << charset << " misreads " << one;
                break;
            }
            rest.remove_prefix(found + one.size());
            at += one.size();
        }
        EXPECT_GT(count, least) << charset;
    }
}

TEST(CharsetConversion, WritesIso2022Jp1OnlyInTheSetsThatItsReadersKnow)
{
    // The converter of ISO-2022-JP-2 also designates the sets of Chinese, Korean and Greek.
    const std::string cafe = converted("utf-8", "iso-2022-jp-1", "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_EQ(pythonReads("iso2022_jp_1", cafe), "caf\xC3\xA9 \xE4\xB8\xAD");
    // Hangul, a letter of GB 2312 alone, halfwidth katakana, and a tilde that readers misread.
    for (const char* lacking : {"\xEA\xB0\x80", "\xE4\xBB\xAC", "\xEF\xBD\xB1", "\xEF\xBD\x9E"}) {
        expectRefused("utf-8", "iso-2022-jp-1", lacking);
        const std::string lossy =
            converted("utf-8", "iso-2022-jp-1", std::string("a") + lacking + "\xE4\xB8\xAD", true);
        EXPECT_EQ(pythonReads("iso2022_jp_1", lossy), "a\xE4\xB8\xAD") << lacking;
    }
}

TEST(CharsetConversion, DropsOneUnitOfAWideSourceWhateverItsName)
{
    // "a", a lone low surrogate, "b": only the surrogate goes, however the form is named.
    const std::string ucs2("\0a\xDC\0\0b", 6);
    const std::string ucs4("\0\0\0a\0\0\xDC\0\0\0\0b", 12);
    const struct {
        const char* charset;
        std::string text;
    } sources[] = {
        {"UCS-2", ucs2},   {"UNICODEBIG", ucs2}, {"CSUNICODE", "\xFE\xFF" + ucs2},
        {"UCS-2BE", ucs2}, {"UCS-4", ucs4},      {"CSUCS4", ucs4},
        {"UCS-4BE", ucs4}, {"UTF-32BE", ucs4},
    };
    for (const auto& [charset, text] : sources)
        EXPECT_EQ(converted(charset, "utf-8", text, true), "ab") << charset;
}

TEST(CharsetConversion, HoldsNoMoreWhenLossyThanWhenPlain)
{
    std::string text;
    while (text.size() < (8u << 20))
        text += "Gr\xC3\xBC\xC3\x9F"
                "e, caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 and plain words. ";
    const auto peak = [&](bool lossy) {
        test::HeapWatch watch;
        EXPECT_EQ(convert("utf-8", lossy ? "iso-8859-1" : "utf-16", text, lossy).result, 0);
        return watch.grown();
    };
    const size_t plain = peak(false);
    const size_t lossy = peak(true);
    // The plain conversion writes twice as many bytes as the lossy one, which also reads the
    // text into characters of four bytes: it may hold at most what the plain one holds.
    EXPECT_LE(lossy, plain) << "lossy " << lossy << ", plain " << plain;
}

TEST(CharsetConversion, ReadsIso2022JpWithTheDecoderThatItsDesignationsNeed)
{
    EXPECT_EQ(converted("iso-2022-jp", "utf-8", "\x1B$B\x24\x22\x1B(B"), "\xE3\x81\x82");
    EXPECT_EQ(converted("iso-2022-jp", "utf-8", "\x1B$(B\x2D\x21\x1B(B"), "\xE2\x91\xA0");
    // JIS X 0212, which only the ISO-2022-JP-2 decoder has.
    EXPECT_EQ(converted("iso-2022-jp", "utf-8", "\x1B$(D\x22\x2F\x1B(B"), "\xCB\x98");
}

TEST(CharsetConversion, WritesShiftJisInJisX0208)
{
    EXPECT_EQ(converted("utf-8", "shift_jis", "\xE3\x81\x82\xEF\xBD\xB1"), "\x82\xA0\xB1");
    expectRefused("utf-8", "shift_jis", "\xE4\xB8\x82");
    expectRefused("utf-8", "Shift-JIS", "\xE4\xB8\xA8");
    // Lossy, a character that readers do not know is dropped, not written in a cell of JIS X 0213.
    EXPECT_EQ(converted("utf-8", "shift_jis", "a\xE4\xB8\x82z", true), "az");
}

TEST(CharsetConversion, SurvivesEveryCutOfTheInput)
{
    const struct {
        const char *from, *to;
        std::string text;
    } cases[] = {
        {"utf-8", "iso-2022-jp", "a\xE3\x81\x82\xE2\x91\xA0z"},
        {"iso-2022-jp", "utf-8", "a\x1B$B\x24\x22\x2D\x21\x1B(Bz"},
        {"shift_jis", "utf-8", "a\x82\xA0\xB1\xF0\x41z"},
        {"utf-16", "utf-8",
         std::string("\xFF\xFE"
                     "a\0=\xD8\0\xDE",
                     8)},
        {"CP949", "utf-8", "\xA2\xE8\xB0\xA1"},
    };
    for (const auto& [from, to, text] : cases) {
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            for (const bool lossy : {false, true}) {
                const int32_t result = convert(from, to, text.substr(0, cut), lossy).result;
                EXPECT_TRUE(result == 0 || result == kVYRError_CharsetConversionFailed)
                    << from << ' ' << cut;
            }
        }
    }
}

TEST(CharsetConversion, WritesItsJournal)
{
    const test::Journal journal;
    convert("shift_jis", "utf-8", "\x82\xA0");
    const auto entries = journal.named("iconv");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].values.at("from-charset"), "shift_jisx0213");
    EXPECT_EQ(entries[0].values.at("to-charset"), "utf-8");
    EXPECT_EQ(entries[0].values.at("read"), "2");
    EXPECT_EQ(entries[0].values.at("write"), "3");

    convert("utf-8", "us-ascii", "\xC3\xA9");
    const auto failed = journal.named("iconv");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].values.at("write"), "0");
    EXPECT_TRUE(failed[1].closed);
}

TEST(CharsetNames, HaveOfficialSpellings)
{
    const struct {
        const char *name, *official;
    } cases[] = {
        {"ASCII", "US-ASCII"},
        {"utf8", "UTF-8"},
        {"Unicode-1-1-UTF-7", "UTF-7"},
        {"shift_JIS", "SHIFT-JIS"},
    };
    for (const auto& [name, official] : cases)
        EXPECT_STREQ(VYRMailGetOfficialCharsetName(name), official);
    const char* other = "koi8-r";
    EXPECT_EQ(VYRMailGetOfficialCharsetName(other), other);
    EXPECT_EQ(VYRMailGetOfficialCharsetName(nullptr), nullptr);
}

TEST(CharsetGuess, TakesHighBytesInIso2022JpForShiftJis)
{
    const std::string one(99, 'a');
    const struct {
        const char* declared;
        std::string data;
        const char* guessed;
    } cases[] = {
        {nullptr, "0123456789", "US-ASCII"},
        {"ISO-2022-JP", one + "\x82", "SHIFT-JIS"},
        {"iso-2022-jp", one + "a\x82", "iso-2022-jp"},
        {"utf-8", one + "\x82", "utf-8"},
        {"iso-2022-jp", "", "iso-2022-jp"},
    };
    for (const auto& [declared, data, guessed] : cases) {
        const char* out = nullptr;
        EXPECT_EQ(VYRMailGuessCharset(declared, &out, data.data(), data.size()), 0);
        EXPECT_STREQ(out, guessed) << data.size();
    }
}

TEST(CharsetGuess, ReadsTextThatIsNotUtf8AsShiftJis)
{
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(VYRMailConvertStringToUTF8("plain", &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(VYRMailConvertStringToUTF8("caf\xC3\xA9", &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(VYRMailConvertStringToUTF8("\x82\xA0", &out), 0);
    EXPECT_STREQ(Malloced<char>(out).get(), "\xE3\x81\x82");
    EXPECT_EQ(VYRMailConvertStringToUTF8("\x82", &out), 0);
    EXPECT_EQ(out, nullptr);
}
