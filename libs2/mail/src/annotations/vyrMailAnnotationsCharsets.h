// The charsets of text that takes notices or is scanned for imitations of them.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <optional>
#include <string>
#include <vector>

namespace VYRMail {

/// A section's text in UTF-8 as a reader is shown it, as far as it can be read; nothing for a
/// section whose bytes are that text already (US-ASCII, UTF-8) or in a charset that the converter
/// does not know. Throws kVYRError_OutOfMemory.
std::optional<std::string> sectionTextAsShown(const VYRMailPart* part, size_t index);

/// The section's text as every reader may be shown it: as sectionTextAsShown, and for two-byte
/// units without a byte order mark, which readers take in different orders, read in each order.
/// Throws kVYRError_OutOfMemory.
std::vector<std::string> sectionTextsAsShown(const VYRMailPart* part, size_t index);

/// Brings a part into UTF-8; text that the converter cannot read whole is kept as far as it can
/// be read. Throws the failures of decoding and of the header writer.
void bringToUTF8(VYRContext* context, VYRMailPart* part);

/// Brings a part whose text ASCII cannot be spliced into (a wide or shifting charset, whatever
/// its name) into UTF-8, so that it can take notices: a part in a charset that the converter
/// reads as wide, or that leaves its reader outside the charset's initial state where a notice
/// may be written (the end of a section, the start and end of an HTML body). Other parts stay as
/// they are.
void bringToASCIICompatibleCharset(VYRContext* context, VYRMailPart* part);

} // namespace VYRMail
