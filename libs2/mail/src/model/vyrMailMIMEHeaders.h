// Header and parameter lists of the message model, as the engine's areas change them.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace VYRMail {

/// Adds a header to a list: appended, or in place of the first of its name (later ones are
/// deleted). The list then owns it, also when telling the owning part fails with the code given.
int32_t addHeader(VYRMailHeaders* headers, std::unique_ptr<VYRMailHeader> header, bool append);

/// Takes the header at `index` out of its list and tells the owner; nullptr out of range.
std::unique_ptr<VYRMailHeader> removeHeaderAt(VYRMailHeaders* headers, size_t index);

/// Takes every header of a list that `doomed` picks out of it, in one pass, and tells the owner
/// once; the code of telling it.
int32_t removeHeadersIf(VYRMailHeaders* headers,
                        const std::function<bool(const VYRMailHeader&)>& doomed);

/// The parameter look-up: the name, else for file names their RFC 2231 forms.
std::optional<size_t> findParameter(const VYRMailHeaderParameters* parameters,
                                    std::string_view name, size_t start);

/// The charset that the first META tag of an HTML body declares, or nothing (also when the body
/// cannot be read, as while the part is being built).
std::optional<std::string> htmlBodyCharset(const VYRMailPart* part);

/// The charset of the RFC 2231 segment 0 of a parameter of the part's first header of that name.
std::optional<std::string> rfc2231Charset(const VYRMailPart* part, const char* header,
                                          const char* name);

} // namespace VYRMail
