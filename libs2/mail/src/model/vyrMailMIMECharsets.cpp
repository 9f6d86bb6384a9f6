// Charsets of the parts of a message: the charset that an HTML body declares.

#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/html.h>

namespace VYRMail {

std::optional<std::string> htmlBodyCharset(const VYRMailPart* part)
{
    std::string_view body;
    const int32_t result =
        guarded([&] { body = partBody(const_cast<VYRMailPart*>(part), kVYRMailPartData_Decoded); });
    if (result != kVYRError_NoErr)
        return std::nullopt;
    const char* value = nullptr;
    uint32_t length = 0;
    if (VYRMailPeekHTMLCharsetTag(body.data(), length32(body.size()), &value, &length) !=
            kVYRError_NoErr ||
        !value || length == 0)
        return std::nullopt;
    return std::string(value, length);
}

} // namespace VYRMail
