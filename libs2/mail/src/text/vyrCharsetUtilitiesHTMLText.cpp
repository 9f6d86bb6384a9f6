// The readable text of an HTML document.

#include <vyr/mail/html.h>
#include <vyr/mail/unicode.h>

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailStrings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

using namespace VYRMail;
namespace ascii = VYR::ascii;

namespace {

// Turns an HTML document into plain text by collecting what the HTML walk reports. One callback
// appends text runs and decodes character references, and the other turns start tags into spaces
// or line breaks. Both write to one accumulator, reached through the walk's user data, which also
// says whether decoded characters are written as UTF-8 or as single bytes.
struct Entity {
    std::string_view name;
    uint32_t value;
};

// Names are matched ignoring case. No value exceeds 255, which writing a character as a single
// byte relies on. "nbsp" gives an ordinary space, while the numeric "#160" gives the character
// 160.
constexpr Entity kEntities[] = {
    {"quot", '"'},   {"amp", '&'},  {"lt", '<'},    {"gt", '>'},     {"nbsp", ' '},
    {"iexcl", 161},  {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168},   {"copy", 169},   {"reg", 174},
};

// Start tags that stand for nothing in the text.
constexpr std::string_view kSilentTags[] = {
    "a", "b",   "big", "div",   "em",   "font",   "h1",     "h2",    "h3",  "h4",  "h5", "h6",
    "i", "pre", "s",   "small", "span", "strike", "strong", "style", "sub", "sup", "u",
};

constexpr std::string_view kLineBreakTag = "br";
constexpr std::string_view kParagraphTag = "p";
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kParagraphBreak = "\r\n\r\n";

// The bounds count the '#' of a numeric reference: "lt" has 2 characters, "brvbar" and "#x0041"
// have 6, and "#000065" with 7 is left as text. A longer name in the table needs a higher limit.
constexpr size_t kShortestName = 2;
constexpr size_t kLongestName = 6;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

struct Accumulator {
    std::string text;
    bool utf8;
};

// Applies to numeric references: printable ASCII and the upper part of Latin-1. Control characters
// such as "&#9;" stay in the text as written.
bool sIsDecodable(uint32_t value)
{
    return (value >= 32 && value <= 126) || (value >= 160 && value <= 255);
}

/// The value of a numeric reference's name ("#65", "#x41"), when it is one that is decoded.
std::optional<uint32_t> sNumericValue(std::string_view name)
{
    // The caller has checked that the name starts with '#', so there is a character to remove.
    name.remove_prefix(1);
    int base = kDecimal;
    if (!name.empty() && ascii::toLower(name[0]) == 'x') {
        base = kHexadecimal;
        name.remove_prefix(1);
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value, base);
    // The digits must fill the whole name. "#x41" gives 65, while "#6a" stops at the 'a' and
    // "#8364" is out of range, so both are refused.
    if (name.empty() || error != std::errc() || end != name.data() + name.size() ||
        !sIsDecodable(value))
        return std::nullopt;
    return value;
}

std::optional<uint32_t> sEntityValue(std::string_view name)
{
    if (name.starts_with('#'))
        return sNumericValue(name);
    const auto entity = std::ranges::find_if(
        kEntities, [name](const Entity& entity) { return ascii::iequals(name, entity.name); });
    if (entity == std::end(kEntities))
        return std::nullopt;
    return entity->value;
}

void sAppend(Accumulator& accumulator, uint32_t value)
{
    // The cast keeps the whole value, as what can be decoded ends at 255. For 233, UTF-8 output
    // gets the bytes C3 A9 and the other form the single byte E9.
    if (value < 0x80 || !accumulator.utf8) {
        accumulator.text += static_cast<char>(value);
        return;
    }
    char encoded[5];
    accumulator.text.append(encoded, vyrUnicodePointToUTF8(value, encoded));
}

/// The reference at the start of `text` ("&amp;"): its length and value, when it is one.
std::optional<std::pair<size_t, uint32_t>> sReference(std::string_view text)
{
    size_t length = 1;
    while (length < text.size() && (ascii::isAlnum(text[length]) || text[length] == '#'))
        ++length;
    const std::string_view name = text.substr(1, length - 1);
    // The semicolon is required and must lie in the same run, since each run is read by itself.
    if (name.size() < kShortestName || name.size() > kLongestName || length == text.size() ||
        text[length] != ';')
        return std::nullopt;
    const auto value = sEntityValue(name);
    if (!value)
        return std::nullopt;
    return std::pair{length + 1, *value};
}

int32_t sAccumulateTextProc(VYRMailHTMLParserProcContext* context, const char* run, uint32_t length)
{
    auto& accumulator = *static_cast<Accumulator*>(context->userData);
    std::string_view text(run, length);
    // Consumes a whole reference or one byte per round, so an '&' that starts no reference is kept
    // as text.
    while (!text.empty()) {
        const auto reference = text[0] == '&' ? sReference(text) : std::nullopt;
        if (reference) {
            sAppend(accumulator, reference->second);
            text.remove_prefix(reference->first);
        } else {
            accumulator.text += text[0];
            text.remove_prefix(1);
        }
    }
    return 0;
}

// Runs for start tags inside the head too, so these can add spaces even though the head's text is
// dropped.
int32_t sAccumulateTextTagProc(VYRMailHTMLParserProcContext* context, const char* tag,
                               uint32_t tagLength, const char*, uint32_t, unsigned char isEnd)
{
    if (isEnd)
        return 0;
    auto& accumulator = *static_cast<Accumulator*>(context->userData);
    const std::string_view text(tag, tagLength);
    // Compares the whole tag text, attributes included, and not just the name: "font" adds
    // nothing, while "font size=2" adds a space.
    if (std::ranges::any_of(
            kSilentTags, [text](std::string_view silent) { return ascii::iequals(text, silent); }))
        return 0;

    const bool breakable =
        ascii::iequals(text, kLineBreakTag) || ascii::iequals(text, kParagraphTag);
    if (!breakable) {
        accumulator.text += ' ';
        return 0;
    }
    // A break that the document already has is not doubled.
    const uint32_t next = context->position + 1;
    if (next < context->length && context->html[next] != '\r' && context->html[next] != '\n')
        accumulator.text += ascii::iequals(text, kLineBreakTag) ? kLineBreak : kParagraphBreak;
    return 0;
}

void sExtract(const char* html, uint32_t len, bool utf8, char** out, uint32_t* outLen)
{
    require(html || len == 0, "null document");
    require(out, "null result");
    *out = nullptr;
    if (outLen)
        *outLen = 0;
    Accumulator accumulator{.text = {}, .utf8 = utf8};
    check(VYRMailParseHTML(html, len, sAccumulateTextProc, sAccumulateTextTagProc, &accumulator),
          "walk failed");
    // A document without text succeeds with a null result and a length of 0.
    if (!accumulator.text.empty())
        handOver(accumulator.text, out, outLen);
}

} // namespace

int32_t VYRMailExtractTextFromHTML(const char* html, uint32_t len, unsigned char utf8, char** out,
                                   uint32_t* outLen)
{
    return guarded([&] { sExtract(html, len, utf8, out, outLen); });
}
