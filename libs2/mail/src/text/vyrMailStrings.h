// Results that leave the engine as `malloc` blocks, for the exported functions of every area.

#pragma once

#include "support/vyrMailFailure.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace VYRMail {

/// A `malloc` copy of `text` with a NUL after it, which the caller frees; fails with
/// kVYRError_OutOfMemory.
inline char* mallocText(std::string_view text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        fail(kVYRError_OutOfMemory, "no memory for a result");
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

/// Hands a result to the caller's out-parameters: a `malloc` copy, and its length when asked for.
inline void handOver(std::string_view text, char** out, uint32_t* outLen = nullptr)
{
    const uint32_t length = length32(text.size());
    *out = mallocText(text);
    if (outLen)
        *outLen = length;
}

} // namespace VYRMail
