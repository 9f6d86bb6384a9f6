// UTF-8 and UTF-16 forms of one text, through the mail engine's converters.

#include "qel/internal/String.h"

#include "qel/internal/Exception.h"

#include <vyr/mail/unicode.h>
#include <vyr/sdk/errors.h>

#include <limits>
#include <stdexcept>

namespace VYR::qel::internal {

namespace {

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

uint32_t sLength(size_t length)
{
    if (length >= std::numeric_limits<uint32_t>::max())
        throw VYRException(kVYRError_BadParams);
    return static_cast<uint32_t>(length);
}

size_t sUnitsBefore(const uint16_t* text)
{
    if (!text)
        throw std::logic_error("a null UTF-16 text");
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

} // namespace

String::String(const char* utf8) : hasUTF8_(true), utf8_(utf8) {}

String::String(const uint16_t* utf16)
    : hasUTF16_(true), utf16_(utf16, utf16 + sUnitsBefore(utf16) + 1)
{}

const char* String::getUTF8()
{
    if (hasUTF8_)
        return utf8_.c_str();

    const uint32_t units = sLength(utf16_.size() - 1);
    uint32_t count = 0;
    const int32_t counted = vyrUTF16StringToUTF8Z(utf16_.data(), units, nullptr, 0, &count);
    if (counted < 0)
        throw VYRException(counted);
    std::vector<char> converted(size_t(count) + 1, '\0');
    sCheck(vyrUTF16StringToUTF8Z(utf16_.data(), units, converted.data(), sLength(converted.size()),
                                 nullptr));
    utf8_ = converted.data();
    hasUTF8_ = true;
    return utf8_.c_str();
}

const uint16_t* String::getUTF16()
{
    if (hasUTF16_)
        return utf16_.data();

    const uint32_t bytes = sLength(utf8_.size());
    uint32_t count = 0;
    sCheck(vyrUTF8StringToUTF16Z(utf8_.data(), bytes, nullptr, 0, &count));
    std::vector<uint16_t> converted(size_t(count) + 1, 0);
    sCheck(vyrUTF8StringToUTF16Z(utf8_.data(), bytes, converted.data(), sLength(converted.size()),
                                 nullptr));
    converted.resize(sUnitsBefore(converted.data()) + 1);
    utf16_ = std::move(converted);
    hasUTF16_ = true;
    return utf16_.data();
}

} // namespace VYR::qel::internal
