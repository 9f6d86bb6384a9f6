// Escaping text for HTML, numeric references for what is not ASCII, and undoing the escape
// inside armored blocks.

#include <vyr/mail/html.h>
#include <vyr/mail/unicode.h>

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailStrings.h"

#include <array>
#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace VYRMail;
namespace ascii = VYR::ascii;

namespace {

// Replaces the bytes that are special in HTML with escapes, writes non-ASCII characters as decimal
// references, and turns escapes back into bytes inside PGP armor. One table serves both escaping
// and unescaping, so an entry added to it changes both directions. Each public function wraps a
// helper that clears the caller's results before converting, and then hands over the finished
// string.
struct Escape {
    char byte;
    std::string_view escaped;
};

// What the escape writes, and what unescaping turns back, ignoring case.
constexpr std::array<Escape, 5> kEscapes = {{
    {'"', "&quot;"},
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'\r', "<BR>\r"},
}};

constexpr std::string_view kArmorBegin = "-----BEGIN PGP ";
constexpr std::string_view kArmorEnd = "-----END ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char16_t kFirstNonASCII = 0x80;

std::string_view sText(const char* in, uint32_t len, Site site = Site::here())
{
    require(in || len == 0, "null text", site);
    return {in, len};
}

// Runs before the conversion, so a failure later on leaves the caller with null and 0 instead of
// stale values.
void sClear(char** out, uint32_t* outLen)
{
    *out = nullptr;
    if (outLen)
        *outLen = 0;
}

// Makes a single pass, so the '&' of an escape just written is not escaped again. A line break is
// added at '\r' alone: "a\r\nb" becomes "a<BR>\r\nb", and a lone '\n' passes unchanged.
std::string sEscaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char byte : text) {
        const auto escape =
            std::ranges::find(kEscapes, byte, [](const Escape& escape) { return escape.byte; });
        if (escape != kEscapes.end())
            escaped += escape->escaped;
        else
            escaped += byte;
    }
    return escaped;
}

void sEscapeForHTML(std::string_view text, char** out, uint32_t* outLen)
{
    require(out, "null result");
    sClear(out, outLen);
    // Empty text succeeds with a null result and a length of 0.
    if (!text.empty())
        handOver(sEscaped(text), out, outLen);
}

// Converts in two calls: the first, without a buffer, measures the units and the second fills the
// vector.
std::vector<uint16_t> sUTF16(std::string_view text)
{
    uint32_t units = 0;
    check(vyrUTF8StringToUTF16(text.data(), length32(text.size()), nullptr, 0, &units),
          "no UTF-8 text");
    // The extra unit keeps the buffer from being empty when the text is; the resize below cuts it
    // off again.
    std::vector<uint16_t> utf16(uint64_t{units} + 1);
    check(vyrUTF8StringToUTF16(text.data(), length32(text.size()), utf16.data(),
                               length32(utf16.size()), &units),
          "no UTF-8 text");
    utf16.resize(units);
    return utf16;
}

// Unlike the other two conversions, this one requires `outLen`. ASCII is copied as it is, so '<'
// and '&' are not escaped here.
void sEscapeNonASCII(std::string_view text, char** out, uint32_t* outLen)
{
    require(out && outLen, "null result");
    sClear(out, outLen);
    std::string escaped;
    for (const uint16_t unit : sUTF16(text)) {
        if (unit < kFirstNonASCII) {
            escaped += static_cast<char>(unit);
            continue;
        }
        // `digits10` is 4 for 16 bits, and one more makes room for 65535.
        char number[std::numeric_limits<uint16_t>::digits10 + 1];
        // `to_chars` writes no terminator, so its end pointer bounds the digits. The unit 0xE9
        // becomes "&#233;".
        const auto end = std::to_chars(std::begin(number), std::end(number), unit).ptr;
        escaped.append("&#").append(number, end).append(";");
    }
    handOver(escaped, out, outLen);
}

/// Copies an armored block, turning escapes back into their bytes; an escape that begins inside
/// the block may run past its end. Gives where copying stopped.
size_t sUnescapeBlock(std::string_view text, size_t from, size_t end, std::string& out)
{
    // `at` moves past the whole escape, so its result is not read again: "&amp;lt;" becomes
    // "&lt;", not "<".
    size_t at = from;
    while (at < end) {
        const auto escape = std::ranges::find_if(kEscapes, [&](const Escape& escape) {
            return ascii::istartsWith(text.substr(at), escape.escaped);
        });
        if (escape != kEscapes.end()) {
            out += escape->byte;
            at += escape->escaped.size();
        } else {
            out += text[at++];
        }
    }
    return at;
}

// Alternates between copying text outside the armor unchanged and unescaping a block. A block
// reaches from its BEGIN marker to the line end after the next END marker, so both marker lines
// are unescaped too.
std::string sUnescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        const size_t begin = text.find(kArmorBegin, at);
        // A search that finds nothing passes npos on to the next step, so the single test below
        // covers a missing beginning, end marker or line end.
        const size_t armorEnd = begin == std::string_view::npos
                                    ? begin
                                    : text.find(kArmorEnd, begin + kArmorBegin.size());
        const size_t lineEnd =
            armorEnd == std::string_view::npos ? armorEnd : text.find(kLineEnd, armorEnd);
        // Without an end here there is none after any later beginning either.
        if (lineEnd == std::string_view::npos)
            break;
        out.append(text.substr(at, begin - at));
        at = sUnescapeBlock(text, begin, lineEnd + kLineEnd.size(), out);
    }
    // Copies what follows the last complete block as it stands, including a block that was begun
    // but never finished.
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

void sUnescapeHTML(std::string_view text, char** out, uint32_t* outLen)
{
    require(out, "null result");
    sClear(out, outLen);
    handOver(sUnescaped(text), out, outLen);
}

} // namespace

int32_t VYRMailEscapeForHTML(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] { sEscapeForHTML(sText(in, len), out, outLen); });
}

int32_t VYRHTMLEscapeNonASCIICharacters(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] { sEscapeNonASCII(sText(in, len), out, outLen); });
}

int32_t VYRMailUnescapeHTML(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] {
        // Null is refused here even with length 0, which the other two functions accept.
        require(in, "null text");
        sUnescapeHTML({in, len}, out, outLen);
    });
}
