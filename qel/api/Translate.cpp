// Text in from the public members, in UTF-8 or UTF-16.

#include "qel/api/Translate.h"

#include <vyr/mail/unicode.h>
#include <vyr/sdk/errors.h>

#include <stdexcept>
#include <vector>

namespace VYR::qel::api {

namespace {

/// The converter reads up to the terminator, however long the text.
constexpr uint32_t kUnboundedUnits = 0xFFFFFFFF;

void sCheck(int32_t code)
{
    if (code < 0)
        throw internal::VYRException(code);
}

} // namespace

std::string textIn(const char* utf8)
{
    if (!utf8)
        throw std::logic_error("a null UTF-8 text");
    return utf8;
}

std::string textIn(const unsigned short* utf16)
{
    if (!utf16)
        return {};
    uint32_t length = 0;
    sCheck(vyrUTF16StringToUTF8Z(utf16, kUnboundedUnits, nullptr, 0, &length));
    std::vector<char> converted(size_t(length) + 1, '\0');
    sCheck(vyrUTF16StringToUTF8Z(utf16, kUnboundedUnits, converted.data(), length + 1, nullptr));
    return converted.data();
}

} // namespace VYR::qel::api
