// The charset that a document's META tag declares: finding it, replacing it, and making it UTF-8.

#include <vyr/mail/html.h>

#include "common/ascii.h"
#include "support/vyrMailFailure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

using namespace VYRMail;
namespace ascii = VYR::ascii;

namespace {

// Finds the charset value in the first suitable META tag of a document and reports, replaces or
// overwrites it. The HTML walk supplies the tags, with a callback that parses each META tag and
// stops the walk at the first match. Positions are kept as offsets into the document rather than
// pointers, so that they survive a reallocation. Replacing may resize the caller's buffer, while
// the UTF-8 variant keeps the length and writes during the walk itself.
constexpr uint32_t kMetaTagLimit = 512;
constexpr std::string_view kMetaName = "meta";
constexpr std::string_view kRequiredWords[] = {"http-equiv", "content-type", "charset"};
constexpr std::string_view kCharsetWord = "charset";
constexpr std::string_view kUTF8 = "UTF-8";

/// Where the value lies within the document.
struct Value {
    uint32_t offset;
    uint32_t length;
};

constexpr bool sIsCharsetByte(char c)
{
    return ascii::isAlnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
}

/// The charset value of a META tag's text, as an offset into it and a length.
std::optional<Value> sParseHTMLMetaTag(std::string_view tag)
{
    const std::string lowered = ascii::lowered(tag);
    // All three words must occur, in whatever order. "meta charset=utf-8" therefore yields
    // nothing, as it lacks the other two.
    for (const auto word : kRequiredWords) {
        if (lowered.find(word) == std::string::npos)
            return std::nullopt;
    }
    // The loop above has proved that the word is there, so `find` cannot give npos. The offset
    // comes from the lowered copy and is used on the original, which relies on lowering to keep
    // the length.
    size_t at = lowered.find(kCharsetWord) + kCharsetWord.size();
    while (at < tag.size() && ascii::isSpace(tag[at]))
        ++at;
    // White space may stand before the '=' but is not skipped after it.
    if (at == tag.size() || tag[at] != '=')
        return std::nullopt;
    const size_t start = at + 1;
    size_t end = start;
    // The value ends at the first byte that cannot belong to a charset name, such as the closing
    // quote in content="text/html; charset=utf-8". It may be empty, with length 0.
    while (end < tag.size() && sIsCharsetByte(tag[end]))
        ++end;
    return Value{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
}

struct Search {
    std::optional<Value> found;
};

int32_t sGetHTMLCharset(VYRMailHTMLParserProcContext* context, const char* tag, uint32_t tagLength,
                        const char* name, uint32_t nameLength, unsigned char)
{
    // Tags of 512 bytes or more are passed over, and the walk goes on to the next one.
    if (!ascii::iequals({name, nameLength}, kMetaName) || tagLength >= kMetaTagLimit)
        return 0;
    if (const auto value = sParseHTMLMetaTag({tag, tagLength})) {
        // The walk hands out tags as pointers into the document, so the difference is the tag's
        // offset. Adding the value's offset within the tag makes it relative to the document.
        const auto offset = static_cast<uint32_t>(tag - context->html) + value->offset;
        static_cast<Search*>(context->userData)->found = Value{offset, value->length};
        context->stop = 1;
    }
    return 0;
}

std::optional<Value> sFindCharset(const char* html, uint32_t len)
{
    Search search;
    // Stopping leaves the walk's result at 0, so a match is not mistaken for a failure here.
    check(VYRMailParseHTML(html, len, nullptr, sGetHTMLCharset, &search), "walk failed");
    return search.found;
}

// The pointer handed out lies inside the caller's document and is not terminated; the length
// bounds it. Without a declaration the results are null and 0, and the call still succeeds.
void sPeek(const char* html, uint32_t len, const char** value, uint32_t* valueLen)
{
    require(html || len == 0, "null document");
    require(value && valueLen, "null result");
    const auto found = sFindCharset(html, len);
    *value = found ? html + found->offset : nullptr;
    *valueLen = found ? found->length : 0;
}

// The document must come from the malloc family, as growing passes it to realloc. Without a
// declaration it is left untouched.
void sSet(char** html, uint32_t* len, const char* charset)
{
    require(html && *html && len && charset, "null argument");
    const auto found = sFindCharset(*html, *len);
    if (!found)
        return;

    const std::string_view replacement = charset;
    const std::string_view old(*html + found->offset, found->length);
    if (replacement.size() == old.size()) {
        // A name that differs only in case is left as the document spells it.
        if (!ascii::iequals(replacement, old))
            std::memcpy(*html + found->offset, replacement.data(), replacement.size());
        return;
    }

    // Computed in 64 bits, so a long replacement cannot wrap the sum before it is narrowed.
    const uint32_t length = length32(uint64_t{*len} - old.size() + replacement.size());
    if (length > *len) {
        // One byte beyond the length is for the terminator. A shorter result keeps the old buffer,
        // where the terminator falls inside the old text.
        auto* grown = static_cast<char*>(std::realloc(*html, uint64_t{length} + 1));
        if (!grown)
            fail(kVYRError_OutOfMemory, "no memory to grow the document");
        *html = grown;
    }
    // Taken only now because realloc may have moved the buffer. `old` may point into freed memory
    // from here on; just its size may be used.
    char* value = *html + found->offset;
    // The tail must move before the value is written, or a longer name would overwrite its first
    // bytes. With 100 bytes and "utf-8" at 60, "iso-8859-1" makes the length 105 and moves the 35
    // bytes at 65 to 70.
    std::memmove(value + replacement.size(), value + old.size(), *len - found->offset - old.size());
    std::memcpy(value, replacement.data(), replacement.size());
    (*html)[length] = '\0';
    *len = length;
}

// Carries the writable pointer to the document, since the walk's context exposes it as const.
struct Rewrite {
    char* html;
};

int32_t sSetHTMLCharsetToUTF8InPlace(VYRMailHTMLParserProcContext* context, const char* tag,
                                     uint32_t tagLength, const char* name, uint32_t nameLength,
                                     unsigned char)
{
    if (!ascii::iequals({name, nameLength}, kMetaName) || tagLength >= kMetaTagLimit)
        return 0;
    if (const auto value = sParseHTMLMetaTag({tag, tagLength})) {
        char* start =
            static_cast<Rewrite*>(context->userData)->html + (tag - context->html) + value->offset;
        // A value too short for the new name is blanked out whole.
        const size_t kept = value->length > kUTF8.size() - 1 ? kUTF8.size() : 0;
        std::memcpy(start, kUTF8.data(), kept);
        std::fill(start + kept, start + value->length, ' ');
        context->stop = 1;
    }
    return 0;
}

void sSetUTF8(char* html, uint32_t len)
{
    require(html || len == 0, "null document");
    Rewrite rewrite{html};
    check(VYRMailParseHTML(html, len, nullptr, sSetHTMLCharsetToUTF8InPlace, &rewrite),
          "walk failed");
}

} // namespace

int32_t VYRMailPeekHTMLCharsetTag(const char* html, uint32_t len, const char** value,
                                  uint32_t* valueLen)
{
    return guarded([&] { sPeek(html, len, value, valueLen); });
}

int32_t VYRMailSetHTMLCharsetTag(char** html, uint32_t* len, const char* charset)
{
    return guarded([&] { sSet(html, len, charset); });
}

int32_t VYRMailSetHTMLCharsetTagUTF8(char* html, uint32_t len)
{
    return guarded([&] { sSetUTF8(html, len); });
}
