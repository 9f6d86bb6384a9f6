// The charset functions and mail options as the message model uses them.

#include "model/vyrMailMIMECodecs.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/unicode.h>

#include "common/owned.h"

namespace VYRMail::codecs {

std::string officialCharsetName(std::string_view charset)
{
    const std::string name(charset);
    return VYRMailGetOfficialCharsetName(name.c_str());
}

std::string convert(std::string_view from, std::string_view to, std::string_view bytes, bool lossy)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(VYRMailConvertCharacters(std::string(from).c_str(), std::string(to).c_str(), bytes.data(),
                                   length32(bytes.size()), &out, &length, lossy),
          "text not converted");
    const VYR::Malloced<char> owner(out);
    return std::string(out, length);
}

bool isUTF8(std::string_view bytes)
{
    return vyrIsntUTF8String(bytes.data(), length32(bytes.size())) == 0;
}

} // namespace VYRMail::codecs

namespace VYRMail::options {

bool deleteMalformedHeaders()
{
    return mailOption(kVYRMailOption_DeleteMalformedHeaders) != 0;
}

std::optional<std::string> defaultCharset()
{
    const char* charset = VYRMail::defaultCharset();
    return charset ? std::optional<std::string>(charset) : std::nullopt;
}

bool preservePartNames()
{
    return mailOption(kVYRMailOption_PreservePartNames) != 0;
}

} // namespace VYRMail::options
