// The HTML text functions: escaping, the walk, the META charset and the readable text.

#include "common/owned.h"

#include <vyr/mail/html.h>
#include <vyr/sdk/errors.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

using Function = int32_t (*)(const char*, uint32_t, char**, uint32_t*);

/// What a function that writes a new buffer gives for a text; "(null)" for no buffer.
std::string result(Function function, std::string_view in, int32_t expected = 0)
{
    char* out = reinterpret_cast<char*>(1);
    uint32_t length = 1;
    EXPECT_EQ(function(in.data(), static_cast<uint32_t>(in.size()), &out, &length), expected) << in;
    const VYR::Malloced<char> owned(out);
    return out ? std::string(out, length) : "(null)";
}

std::string extracted(std::string_view html, bool utf8 = false)
{
    char* out = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMailExtractTextFromHTML(html.data(), static_cast<uint32_t>(html.size()), utf8,
                                         &out, &length),
              0);
    const VYR::Malloced<char> owned(out);
    if (out) {
        EXPECT_EQ(out[length], '\0');
    }
    return out ? std::string(out, length) : "(null)";
}

/// The walk as a list of "text:..." and "tag:..." entries.
struct Trace {
    std::vector<std::string> events;
    std::string stopAt;
};

int32_t traceText(VYRMailHTMLParserProcContext* context, const char* text, uint32_t length)
{
    auto& trace = *static_cast<Trace*>(context->userData);
    trace.events.push_back("text:" + std::string(text, length));
    return 0;
}

int32_t traceTag(VYRMailHTMLParserProcContext* context, const char* tag, uint32_t tagLength,
                 const char* name, uint32_t nameLength, unsigned char isEnd)
{
    auto& trace = *static_cast<Trace*>(context->userData);
    const std::string nameText(name, nameLength);
    trace.events.push_back(std::string(isEnd ? "end:" : "tag:") + nameText + "|" +
                           std::string(tag, tagLength) + (context->inHead ? "|head" : ""));
    if (nameText == trace.stopAt)
        context->stop = 1;
    return nameText == "fail" ? -5 : 0;
}

std::vector<std::string> walked(std::string_view html, std::string stopAt = {})
{
    Trace trace{.events = {}, .stopAt = std::move(stopAt)};
    EXPECT_EQ(VYRMailParseHTML(html.data(), static_cast<uint32_t>(html.size()), traceText, traceTag,
                               &trace),
              0);
    return trace.events;
}

const char kMeta[] = "<html><head><meta http-equiv=\"Content-Type\" "
                     "content=\"text/html; charset=iso-8859-1\"></head><body>x</body></html>";

/// A malloc copy of a document, as the charset setter wants it.
VYR::Malloced<char> mallocCopy(std::string_view text)
{
    VYR::Malloced<char> copy(static_cast<char*>(std::malloc(text.size() + 1)));
    std::memcpy(copy.get(), text.data(), text.size());
    copy.get()[text.size()] = '\0';
    return copy;
}

} // namespace

TEST(HTMLEscape, EscapesMarkupAndLineEnds)
{
    EXPECT_EQ(result(VYRMailEscapeForHTML, "a<b\r\n"), "a&lt;b<BR>\r\n");
    EXPECT_EQ(result(VYRMailEscapeForHTML, "\"&>\xE9"), "&quot;&amp;&gt;\xE9");
    EXPECT_EQ(result(VYRMailEscapeForHTML, ""), "(null)");
}

TEST(HTMLEscape, WritesEachUTF16UnitBeyondASCIIAsAReference)
{
    EXPECT_EQ(result(VYRHTMLEscapeNonASCIICharacters, "caf\xC3\xA9"), "caf&#233;");
    EXPECT_EQ(result(VYRHTMLEscapeNonASCIICharacters, "\xF0\x9F\x98\x80"), "&#55357;&#56832;");

    // References longer than the units they stand for, and then plain letters.
    std::string text;
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        text += "\xE4\xB8\x80";
        expected += "&#19968;";
    }
    text += "abcdefghijk";
    expected += "abcdefghijk";
    EXPECT_EQ(result(VYRHTMLEscapeNonASCIICharacters, text), expected);

    EXPECT_EQ(result(VYRHTMLEscapeNonASCIICharacters, "a\xC3", kVYRError_BadUTF8), "(null)");
}

TEST(HTMLEscape, IsUndoneInsideArmoredBlocksOnly)
{
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"a &lt;b&gt;", "a &lt;b&gt;"},
        {"x&amp;<BR>\r\n-----BEGIN PGP MESSAGE-----<BR>\r\n\r\nq&lt;&Gt;&AMP;&quot;&x;<br>\r\n"
         "-----END PGP MESSAGE-----<BR>\r\ny&amp;",
         "x&amp;<BR>\r\n-----BEGIN PGP MESSAGE-----\r\n\r\nq<>&\"&x;\r\n"
         "-----END PGP MESSAGE-----\r\ny&amp;"},
        {"-----BEGIN PGP SIGNATURE-----<BR>\r\n&lt;", "-----BEGIN PGP SIGNATURE-----<BR>\r\n&lt;"},
        {"-----BEGIN PGP -----BEGIN PGP M&lt;-----END M&gt;\r\n",
         "-----BEGIN PGP -----BEGIN PGP M<-----END M>\r\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(result(VYRMailUnescapeHTML, in), out) << in;

    // Beginnings without an end cost one pass.
    std::string unended;
    for (int i = 0; i < 20000; ++i)
        unended += "-----BEGIN PGP &lt;";
    EXPECT_EQ(result(VYRMailUnescapeHTML, unended), unended);

    char* out = nullptr;
    EXPECT_EQ(VYRMailUnescapeHTML(nullptr, 0, &out, nullptr), kVYRError_BadParams);
}

TEST(HTMLBody, LiesBetweenTheBodyTags)
{
    const struct {
        std::string_view html, body;
    } cases[] = {
        {"<p>no body</p>", "<p>no body</p>"},
        {"<html><BODY class=x>Hi</Body></html>", "Hi"},
        {"<body>a</body>b</body>c", "a</body>b"},
        {"<body>open", "open"},
        {"<body", "<body"},
    };
    for (const auto& [html, body] : cases) {
        const char* start = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(VYRMailFindHTMLBody(html.data(), html.size(), &start, &length), body.size());
        EXPECT_EQ(std::string_view(start, length), body) << html;
        EXPECT_EQ(VYRMailFindHTMLBody(html.data(), html.size(), nullptr, nullptr),
                  reinterpret_cast<uintptr_t>(start + length));
    }
}

TEST(HTMLWalk, GivesTextRunsAndTags)
{
    EXPECT_THAT(walked("<b>x</b>y"), ElementsAre("tag:b|b", "text:x", "end:b|/b", "text:y"));
    EXPECT_THAT(walked("a<!-- <b> -->c<!-->d"), ElementsAre("text:a", "text:c", "text:d"));
    EXPECT_THAT(walked("<a title=\"x>y\">z< / p>"),
                ElementsAre("tag:a|a title=\"x>y\"", "text:z", "end:p| / p"));
    EXPECT_THAT(walked("<head><title>T</title></head>B<>"),
                ElementsAre("tag:head|head|head", "tag:title|title|head", "end:title|/title|head",
                            "end:head|/head", "text:B"));
    EXPECT_THAT(walked("x<b>y<i>z", "b"), ElementsAre("text:x", "tag:b|b"));

    Trace trace;
    const std::string_view html = "<fail>a<b>";
    EXPECT_EQ(VYRMailParseHTML(html.data(), html.size(), traceText, traceTag, &trace), -5);
    EXPECT_THAT(trace.events, ElementsAre("tag:fail|fail"));
}

TEST(HTMLCharset, IsFoundInTheMetaTag)
{
    const char* value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VYRMailPeekHTMLCharsetTag(kMeta, std::strlen(kMeta), &value, &length), 0);
    EXPECT_EQ(std::string_view(value, length), "iso-8859-1");

    const std::string_view quoted =
        "<META HTTP-EQUIV=content-type content='text/html; charset=\"x\"'>";
    ASSERT_EQ(VYRMailPeekHTMLCharsetTag(quoted.data(), quoted.size(), &value, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(*value, '"');

    const std::string_view none = "<meta charset=utf-8><p>charset=x</p>";
    ASSERT_EQ(VYRMailPeekHTMLCharsetTag(none.data(), none.size(), &value, &length), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(HTMLCharset, IsReplaced)
{
    const std::string original = kMeta;
    const struct {
        const char* charset;
        std::string_view expected;
    } cases[] = {
        {"utf-8", "utf-8"}, {"ISO-8859-1", "iso-8859-1"}, {"windows-1252", "windows-1252"}};
    for (const auto& [charset, expected] : cases) {
        auto copy = mallocCopy(original);
        char* html = copy.release();
        uint32_t length = original.size();
        ASSERT_EQ(VYRMailSetHTMLCharsetTag(&html, &length, charset), 0);
        copy.reset(html);
        std::string want = original;
        want.replace(want.find("iso-8859-1"), 10, expected);
        EXPECT_EQ(std::string(html, length), want);
        EXPECT_EQ(html[length], '\0');
    }

    auto copy = mallocCopy("<p>no meta</p>");
    char* html = copy.get();
    uint32_t length = 14;
    ASSERT_EQ(VYRMailSetHTMLCharsetTag(&html, &length, "utf-8"), 0);
    EXPECT_EQ(length, 14u);
    EXPECT_EQ(VYRMailSetHTMLCharsetTag(&html, &length, nullptr), kVYRError_BadParams);
}

TEST(HTMLCharset, IsRewrittenToUTF8InPlace)
{
    std::string html = kMeta;
    ASSERT_EQ(VYRMailSetHTMLCharsetTagUTF8(html.data(), html.size()), 0);
    EXPECT_NE(html.find("charset=UTF-8     \">"), std::string::npos) << html;
    EXPECT_EQ(html.size(), std::strlen(kMeta));

    std::string shortName = "<meta http-equiv=Content-Type content=\"text/html;charset=big5\">";
    ASSERT_EQ(VYRMailSetHTMLCharsetTagUTF8(shortName.data(), shortName.size()), 0);
    EXPECT_NE(shortName.find("charset=    \">"), std::string::npos) << shortName;
}

TEST(HTMLText, IsExtractedWithTagsAsBlanksAndBreaks)
{
    const struct {
        std::string_view html, text;
    } cases[] = {
        {"Hello", "Hello"},
        {"<p>Hi", "\r\n\r\nHi"},
        {"<P>\r\nHi", "\r\nHi"},
        {"a<br>b<br>\nc<br>", "a\r\nb\nc"},
        {"<b>Hi</b>", "Hi"},
        {"<b class=x>Hi</b>", " Hi"},
        {"<img src=x>", " "},
        {"<head><title>T</title></head>B", "  B"},
        {"&amp;lt;", "&lt;"},
        {"&#65;&#x41;&#X42;", "AAB"},
        {"&#7;&foo;&#x;&#6a;&toolongname;&amp", "&#7;&foo;&#x;&#6a;&toolongname;&amp"},
        {"a&nbsp;b &QUOT;", "a b \""},
        {"&copy;&#233;", "\xA9\xE9"},
        {"<!-- note -->", "(null)"},
        {"", "(null)"},
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(extracted(html), text) << html;

    EXPECT_EQ(extracted("&copy;&#233;&pound;", true), "\xC2\xA9\xC3\xA9\xC2\xA3");
}
