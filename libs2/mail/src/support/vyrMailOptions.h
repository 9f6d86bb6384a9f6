// The mail options as the engine reads them.

#pragma once

#include <vyr/mail/options.h>

#include <cstdint>

namespace VYRMail {

/// A signed option: kVYRMailEsotericOption_SpanAnnotations and the like.
inline int32_t mailOption(int index)
{
    return static_cast<int32_t>(gVYRMailEsotericOptions[index]);
}

/// The recursion depth of the header parser, or the decompression size.
inline uint32_t unsignedMailOption(int index)
{
    return static_cast<uint32_t>(gVYRMailEsotericOptions[index]);
}

/// The charset assumed for 8-bit text that claims to be US-ASCII, or null.
inline const char* defaultCharset()
{
    return reinterpret_cast<const char*>(
        gVYRMailEsotericOptions[kVYRMailEsotericOption_DefaultCharset]);
}

} // namespace VYRMail
