// The mail options that the parse tree reads.

#pragma once

#include <cstdint>

namespace VYRMail {

/// How many productions of the header grammar may be active at once.
inline uint32_t mimeParserRecursionLimit()
{
    constexpr uint32_t kDefaultRecursionLimit = 100;
    return kDefaultRecursionLimit;
}

} // namespace VYRMail
