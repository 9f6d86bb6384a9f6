// Charset conversion for the other areas of the engine.

#pragma once

#include <string>
#include <string_view>

namespace VYRMail {

/// The text of `in`, converted between two charsets as VYRMailConvertCharacters does. Throws the
/// VYRException of kVYRError_CharsetConversionFailed or kVYRError_OutOfMemory.
std::string convertCharacters(std::string_view fromCharset, std::string_view toCharset,
                              std::string_view in, bool lossy);

} // namespace VYRMail
