// Text in and out of the C interface: UTF-8 as it stands, UTF-16 through the mail engine's
// converters.

#include "qel/capi/Frame.h"

#include <vyr/mail/unicode.h>
#include <vyr/sdk/memory.h>

#include <cstring>
#include <vector>

namespace VYR::qel::capi {

namespace {

/// The source length that lets a conversion run to the text's terminator.
constexpr uint32_t kToTerminator = 0xFFFFFFFF;

constexpr uint32_t kNoFlags = 0;

void sCheck(int32_t code)
{
    if (code < 0)
        fail(code);
}

/// A new block of the crypto layer, already in the caller's out-parameter.
template <class Unit>
Unit* sNewBlock(Unit** out, size_t units)
{
    auto* block =
        static_cast<Unit*>(VYRNewData(VYRGetDefaultMemoryMgr(), units * sizeof(Unit), kNoFlags));
    *out = block;
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

std::string textIn(const char* text)
{
    if (text == nullptr)
        throw internal::Exception("a text operand is missing");
    return text;
}

std::string textIn(const unsigned short* text)
{
    if (text == nullptr)
        return {};
    uint32_t length = 0;
    sCheck(vyrUTF16StringToUTF8Z(text, kToTerminator, nullptr, 0, &length));
    std::vector<char> converted(size_t{length} + 1, '\0');
    sCheck(vyrUTF16StringToUTF8Z(text, kToTerminator, converted.data(), length + 1, nullptr));
    return converted.data();
}

void textOut(const std::string& text, char** out)
{
    char* block = sNewBlock(given(out), text.size() + 1);
    std::strncpy(block, text.c_str(), text.size() + 1);
}

void textOut(const std::string& text, unsigned short** out)
{
    given(out);
    uint32_t length = 0;
    sCheck(vyrUTF8StringToUTF16Z(text.c_str(), kToTerminator, nullptr, 0, &length));
    unsigned short* block = sNewBlock(out, size_t{length} + 1);
    const int32_t code =
        vyrUTF8StringToUTF16Z(text.c_str(), kToTerminator, block, length + 1, nullptr);
    if (code != 0)
        fail(code);
}

} // namespace VYR::qel::capi
