// Whether ASCII text can stand in text of a charset as the bytes it is.

#pragma once

#include <optional>
#include <string_view>

namespace VYRMail {

/// Whether the charset reads the characters of the engine's notices (letters, digits, blanks,
/// line ends and the punctuation of notices and their HTML boxes) from their ASCII bytes and
/// writes them as those bytes; the converter is asked, whatever the name. Nothing when the
/// converter does not know the charset. Throws the VYRException of kVYRError_OutOfMemory.
std::optional<bool> isASCIICompatible(std::string_view charset);

} // namespace VYRMail
