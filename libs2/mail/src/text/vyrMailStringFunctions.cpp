// NUL-terminated strings that never equal null, and texts grown in `malloc` blocks.

#include "common/ascii.h"
#include "common/owned.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailStrings.h"

#include <vyr/mail/strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

using namespace VYRMail;
using VYR::Malloced;

namespace {

/// The size of a block of `used` bytes grown by `more` and a NUL, refused beyond 32 bits.
size_t sGrownSize(uint64_t used, uint64_t more)
{
    return length32(used + more + 1);
}

/// A `vasprintf` text, owned.
Malloced<char> sFormatted(const char* format, va_list arguments)
{
    char* text = nullptr;
    if (vasprintf(&text, format, arguments) < 0)
        fail(kVYRError_OutOfMemory, "formatting failed");
    return Malloced<char>(text);
}

int32_t sAppend(char** strp, const char* s)
{
    return guarded([&] {
        require(strp && s);
        // The old string goes whatever happens; on failure the caller's pointer is null.
        const Malloced<char> old(std::exchange(*strp, nullptr));
        *strp = mallocText(std::string(old ? old.get() : "") + s);
    });
}

int32_t sAppendToBlock(char** buf, uint32_t* len, const void* data, uint32_t n)
{
    return guarded([&] {
        require(buf && len && (data || n == 0));
        const uint32_t used = *buf ? *len : 0;
        const auto release = [&] { std::free(std::exchange(*buf, nullptr)); };
        if (uint64_t{used} + n + 1 > UINT32_MAX) {
            release();
            fail(kVYRError_OutOfMemory, "block beyond 32 bits");
        }
        auto* grown = static_cast<char*>(std::realloc(*buf, used + n + 1));
        if (!grown) {
            release();
            fail(kVYRError_OutOfMemory, "no memory to grow a block");
        }
        if (n != 0)
            std::memcpy(grown + used, data, n);
        grown[used + n] = '\0';
        *buf = grown;
        *len = used + n;
    });
}

void sSplit(char* buf, uint32_t* len, uint32_t at, char** tail, uint32_t* tailLen)
{
    require(buf && len && tail && tailLen && at <= *len);
    *tail = mallocText({buf + at, *len - at});
    *tailLen = *len - at;
    *len = at;
    buf[at] = '\0';
}

/// Trims white space from both ends but keeps one byte: callers hand it texts that must not
/// vanish, and empty bodies, which stay empty.
void sTrim(const char** p, uint32_t* len)
{
    require(p && len && (*p || *len == 0));
    if (*len == 0)
        return;
    std::string_view text(*p, *len);
    while (text.size() > 1 && VYR::ascii::isSpace(text.front()))
        text.remove_prefix(1);
    while (text.size() > 1 && VYR::ascii::isSpace(text.back()))
        text.remove_suffix(1);
    *p = text.data();
    *len = static_cast<uint32_t>(text.size());
}

} // namespace

char* StrDup(const char* s)
{
    return s ? strdup(s) : nullptr;
}

int32_t StrEqual(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

int32_t StrCaseEqual(const char* a, const char* b)
{
    return a && b && VYR::ascii::iequals(a, b);
}

int32_t StrNEqual(const char* a, const char* b, uint32_t n)
{
    return a && b && std::strncmp(a, b, n) == 0;
}

int32_t StrNCaseEqual(const char* a, const char* b, uint32_t n)
{
    return a && b &&
           VYR::ascii::iequals(std::string_view(a, strnlen(a, n)),
                               std::string_view(b, strnlen(b, n)));
}

int32_t StrCaseEndsWith(const char* s, const char* suffix)
{
    return s && suffix && VYR::ascii::iendsWith(s, suffix);
}

void* buffdup(const void* p, uint32_t len)
{
    if (!p && len != 0)
        return nullptr;
    void* copy = std::malloc(len == 0 ? 1 : len);
    if (copy && len != 0)
        std::memcpy(copy, p, len);
    return copy;
}

int32_t strappend(char** strp, const char* s)
{
    return sAppend(strp, s);
}

int32_t strappendformatted(char** strp, const char* format, ...)
{
    if (!strp || !format)
        return kVYRError_BadParams;
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = guarded([&] {
        const Malloced<char> text = sFormatted(format, arguments);
        check(sAppend(strp, text.get()));
    });
    va_end(arguments);
    return result;
}

int32_t strappendmem(char** strp, const void* data, uint32_t n)
{
    return guarded([&] {
        require(strp && (data || n == 0));
        const size_t used = *strp ? std::strlen(*strp) : 0;
        const size_t size = sGrownSize(used, n);
        auto* grown = static_cast<char*>(std::realloc(*strp, size));
        if (!grown)
            fail(kVYRError_OutOfMemory, "no memory to grow a string");
        if (n != 0)
            std::memcpy(grown + used, data, n);
        grown[used + n] = '\0';
        *strp = grown;
    });
}

int32_t memappend(char** buf, uint32_t* len, const void* data, uint32_t n)
{
    return sAppendToBlock(buf, len, data, n);
}

int32_t memappendstr(char** buf, uint32_t* len, const char* s)
{
    return guarded([&] {
        require(s);
        check(sAppendToBlock(buf, len, s, length32(std::strlen(s))));
    });
}

int32_t memappendformatted(char** buf, uint32_t* len, const char* format, ...)
{
    if (!buf || !len || !format)
        return kVYRError_BadParams;
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = guarded([&] {
        const Malloced<char> text = sFormatted(format, arguments);
        check(sAppendToBlock(buf, len, text.get(), length32(std::strlen(text.get()))));
    });
    va_end(arguments);
    return result;
}

int32_t VYRMailSplitBuffer(char* buf, uint32_t* len, uint32_t at, char** tail, uint32_t* tailLen)
{
    return guarded([&] { sSplit(buf, len, at, tail, tailLen); });
}

int32_t VYRMailTrimWhitespace(const char** p, uint32_t* len)
{
    return guarded([&] { sTrim(p, len); });
}
