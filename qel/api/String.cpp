// The public text value over the core's String.

#include "qel/internal/String.h"
#include "qel/api/Translate.h"

namespace VYR::qel {

String::String() : impl(new internal::String("")) {}

String::String(const char* utf8) : impl(new internal::String(utf8)) {}

String::String(const unsigned short* utf16) : impl(new internal::String(utf16)) {}

String::String(const String& other) : impl(new internal::String(*other.impl)) {}

String& String::operator=(const String& other)
{
    if (this != &other) {
        auto* copy = new internal::String(*other.impl);
        delete impl;
        impl = copy;
    }
    return *this;
}

String::~String()
{
    delete impl;
}

const char* String::getUTF8() const
{
    return api::translated([&] { return impl->getUTF8(); });
}

const unsigned short* String::getUTF16() const
{
    return api::translated([&] { return impl->getUTF16(); });
}

} // namespace VYR::qel
