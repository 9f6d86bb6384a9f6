// The header writers' shared pieces: quoted strings, the check of header text, and the headers
// that are made from a part's fields when missing.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <string>
#include <string_view>

namespace VYRMail {

/// A quoted string: the text in double quotes, with '"', '\' and CR escaped.
std::string quotedString(std::string_view text);

/// Fails with kVYRError_BadParams when the text holds a CR or LF that is not part of a fold
/// (CR LF and a blank), or any at all without `foldsAllowed`: such text could add header lines.
void requireHeaderText(std::string_view text, bool foldsAllowed);

/// The part's first Content-Type header, made from its fields when missing.
VYRMailHeader* contentTypeHeader(VYRContext* context, VYRMailPart* part);

/// The part's first Content-Disposition header; made from its fields when missing and `create`.
VYRMailHeader* contentDispositionHeader(VYRContext* context, VYRMailPart* part, bool create);

/// Sets a parameter as VYRMailSetHeaderParameter does, without telling the header's part: a
/// caller that sets many tells it once with headerParametersChanged. Throws kVYRError_BadParams.
void setHeaderParameterUntold(VYRMailHeader* header, const char* name, const char* value,
                              bool append, bool escape);

/// Tells the part (or message) of a header that its parameters changed; gives the code of that.
int32_t headerParametersChanged(VYRMailHeader* header);

} // namespace VYRMail
