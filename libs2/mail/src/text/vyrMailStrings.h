// Results that leave the engine as `malloc` blocks, for the exported functions of every area.

#pragma once

#include "common/owned.h"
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

/// Hands a result to the caller's out-parameters without copying it: `write` fills a `malloc`
/// block of `bound` bytes and gives how many it wrote, and the block is cut to that, with a NUL
/// after. For the decoders of large bodies, which would otherwise write every byte twice.
template <class Write>
void handOverWritten(size_t bound, Write write, char** out, uint32_t* outLen = nullptr)
{
    VYR::Malloced<char> block(static_cast<char*>(std::malloc(bound + 1)));
    if (!block)
        fail(kVYRError_OutOfMemory, "no memory for a result");
    const size_t size = write(block.get());
    const uint32_t length = length32(size);
    block.get()[size] = '\0';
    char* result = block.release();
    // Shrinking keeps the bytes; should it fail, the larger block serves as well.
    if (auto* shrunk = static_cast<char*>(std::realloc(result, size + 1)))
        result = shrunk;
    *out = result;
    if (outLen)
        *outLen = length;
}

} // namespace VYRMail
