// Mail text from strangers through the text library: encoded words, transfer encodings, charset
// conversion and the Unicode converters. The first byte chooses a charset and a buffer size.

#include <vyr/mail.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The order matters: the first input byte selects an entry by its remainder, so adding, removing
// or moving entries changes what the saved corpus inputs test.
constexpr const char* kCharsets[] = {
    "utf-8",       "iso-2022-jp", "shift_jis",  "ks_c_5601-1987", "gb2312",       "utf-16",
    "ucs-2",       "utf-32",      "iso-8859-1", "euc-jp",         "big5",         "utf-7",
    "iso-2022-kr", "koi8-r",      "",           "iso-2022-jp-1",  "windows-1252",
};

// Buffers handed out by the mail library go back through its own free function, not std::free.
void sRelease(char* buffer)
{
    VYRMailFree(buffer);
}

/// A coder of the engine over (bytes, length), its result released.
void sCode(int32_t (*coder)(const char*, uint32_t, char**, uint32_t*), std::string_view in)
{
    char* out = nullptr;
    uint32_t length = 0;
    coder(in.data(), static_cast<uint32_t>(in.size()), &out, &length);
    sRelease(out);
}

// Encodes and then decodes, without looking at either status. A failed step leaves a null pointer
// and gives an empty result, which the caller sees as a mismatch for any input that is not empty.
std::string sRoundTrip(std::string_view bytes, bool base64)
{
    char* text = nullptr;
    uint32_t length = 0;
    if (base64)
        VYRMailBase64Encode(bytes.data(), bytes.size(), 1, &text, &length);
    else
        VYRMailQuotedPrintableEncode(bytes.data(), bytes.size(), &text, &length);
    char* back = nullptr;
    uint32_t backLength = 0;
    if (base64)
        VYRMailBase64Decode(text, length, &back, &backLength);
    else
        VYRMailQuotedPrintableDecode(text, length, &back, &backLength);
    std::string result(back ? back : "", back ? backLength : 0);
    sRelease(text);
    sRelease(back);
    return result;
}

// The calls take a C string, so they read only up to the first zero byte: from "ab", a zero byte
// and "cd" they see "ab".
void sEncodedWords(const std::string& header)
{
    char* decoded = nullptr;
    VYRMailRFC2047Decode(header.c_str(), &decoded);
    sRelease(decoded);
    char* charset = nullptr;
    unsigned char mixed = 0;
    VYRMailRFC2047GetCharset(header.c_str(), &charset, &mixed);
    sRelease(charset);

    VYRMailRFC2047Iter* iter = nullptr;
    if (VYRMailNewRFC2047Iter(header.c_str(), &iter) != 0)
        return;
    const char *word, *language, *encoding, *text;
    // The body is empty because stepping the iterator does the parsing. The loop ends at the first
    // nonzero result.
    while (VYRMailRFC2047IterNext(iter, &word, &language, &encoding, &text) == 0) {
    }
    VYRMailFreeRFC2047Iter(iter);
}

void sConversions(const char* charset, std::string_view in)
{
    for (const unsigned char lossy : {0, 1}) {
        char* out = nullptr;
        uint32_t length = 0;
        VYRMailConvertCharacters(charset, "utf-8", in.data(), in.size(), &out, &length, lossy);
        sRelease(out);
        // The pointer still holds the buffer just released. Without the reset, a second conversion
        // that failed before setting it would lead to a double free.
        out = nullptr;
        VYRMailConvertCharacters("utf-8", charset, in.data(), in.size(), &out, &length, lossy);
        sRelease(out);
    }
}

// Tries the converters with output buffers of 1 to 16 units, so that longer texts reach the
// handling of a full buffer.
void sUnicode(std::string_view in, uint32_t capacity)
{
    std::vector<uint16_t> units(capacity);
    uint32_t length = 0;
    vyrUTF8StringToUTF16(in.data(), in.size(), units.data(), capacity, &length);
    vyrUTF8StringToUCS2Z(in.data(), in.size(), units.data(), capacity, &length);
    // Halving drops an odd last byte, so 5 bytes give 2 units. The bytes are copied because the
    // input view has no guaranteed alignment for 16-bit reads.
    std::vector<uint16_t> wide(in.size() / 2);
    if (!wide.empty())
        std::memcpy(wide.data(), in.data(), wide.size() * sizeof(uint16_t));
    std::vector<char> bytes(capacity);
    vyrUTF16StringToUTF8(wide.data(), wide.size(), bytes.data(), capacity, &length);
    vyrUCS2StringToUTF8Z(wide.data(), wide.size(), bytes.data(), capacity, &length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The test above guarantees that the first byte exists and that size - 1 cannot wrap.
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    // One byte carries both choices, as remainder and quotient by the 17 charsets. Byte 40 gives
    // index 6, "ucs-2", and capacity 1 + 2 = 3; byte 255 gives index 0 and the largest capacity,
    // 16.
    const char* charset = kCharsets[data[0] % std::size(kCharsets)];
    const uint32_t capacity = 1 + data[0] / std::size(kCharsets);

    // Copied into a string because the header functions need a terminator, which the view does not
    // have.
    sEncodedWords(std::string(in));
    sCode(VYRMailBase64Decode, in);
    sCode(VYRMailBase64DecodePartial, in);
    sCode(VYRMailQuotedPrintableDecode, in);
    sCode(VYRMailQuotedPrintableDecodeForUTF8, in);
    sConversions(charset, in);
    sUnicode(in, capacity);

    // Both encodings must give back the exact bytes, whatever they are, so any difference is
    // reported as a crash.
    if (sRoundTrip(in, true) != in || sRoundTrip(in, false) != in)
        std::abort();
    return 0;
}
