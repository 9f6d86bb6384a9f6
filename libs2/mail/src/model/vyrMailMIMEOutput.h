// The text of the message model as references to the pieces it owns, and its caches.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace VYRMail {

void emitHeader(TextRefs& out, const VYRMailHeader& header);
void emitHeaders(TextRefs& out, const VYRMailHeaders* headers);
void emitParameters(TextRefs& out, const VYRMailHeaderParameters* parameters);

/// The serialisation of a message: a MIME-Version line when it lacks one but is MIME, its
/// headers and its top part.
void emitMessage(TextRefs& out, const VYRMailMessage* message);

/// The part's full text, built into its cache on first use; valid until the part changes.
const TextRefs& partFullText(VYRMailPart* part);

/// The part's full text as one block that the cache owns.
std::string_view joinedFullText(VYRMailPart* part);

/// The message's serialisation as one block that the message owns.
std::string_view messageText(VYRMailMessage* message);

/// The part's body in a form, built into its body cache; valid until the part changes.
std::string_view partBody(VYRMailPart* part, VYRMailPartDataForm form);

/// The bytes of one section of a leaf in a form.
std::string sectionInForm(const VYRMailPart* part, size_t index, VYRMailPartDataForm form);

/// A leaf's body without its transfer encoding, converted to UTF-8 with no byte lost; none when
/// a section holds bytes that its charset does not read, which the UTF-8 form leaves out.
std::optional<std::string> exactUTF8Body(const VYRMailPart* part);

} // namespace VYRMail
