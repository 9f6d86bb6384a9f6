// Hands arbitrary bytes, as a stranger's mail may hold them, to the HTML text functions.

#include "common/owned.h"

#include <vyr/mail/html.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Function = int32_t (*)(const char*, uint32_t, char**, uint32_t*);

// Takes any function that shares this signature. The output pointer starts as null, so the free
// does nothing when the function returns without setting it.
void sRun(Function function, const char* html, uint32_t len)
{
    char* out = nullptr;
    uint32_t outLen = 0;
    function(html, len, &out, &outLen);
    std::free(out);
}

// Works on a private copy because the setter may change the document, while the fuzzer's input
// must stay as it is.
void sRewriteCharset(const char* html, uint32_t len)
{
    VYR::Malloced<char> copy(static_cast<char*>(std::malloc(len + 1)));
    std::memcpy(copy.get(), html, len);
    // The setter gets the addresses of the pointer and the length, so it can put another buffer in
    // place of this one. Ownership therefore leaves the holder first, and whatever the pointer
    // holds at the end is freed by hand.
    char* document = copy.release();
    uint32_t length = len;
    VYRMailSetHTMLCharsetTag(&document, &length, "windows-1252");
    // Runs on the document and length that the previous call left, not on the original input.
    VYRMailSetHTMLCharsetTagUTF8(document, length);
    std::free(document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* html = reinterpret_cast<const char*>(data);
    const auto len = static_cast<uint32_t>(size);
    sRun(VYRMailEscapeForHTML, html, len);
    sRun(VYRHTMLEscapeNonASCIICharacters, html, len);
    sRun(VYRMailUnescapeHTML, html, len);
    char* text = nullptr;
    VYRMailExtractTextFromHTML(html, len, 1, &text, nullptr);
    std::free(text);
    VYRMailFindHTMLBody(html, len, nullptr, nullptr);
    sRewriteCharset(html, len);
    return 0;
}
