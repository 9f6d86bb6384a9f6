// Whether ASCII text can stand in text of a charset as the bytes it is: the converter reads and
// writes a probe of the characters that notices are made of, so that every spelling of a wide or
// shifting charset's name gives the same answer.

#include "text/vyrCharsetASCII.h"

#include "support/vyrMailFailure.h"
#include "text/vyrCharsetUtilities.h"

using namespace VYRMail;

namespace {

/// The characters that national variants of ASCII replace ($ @ [ \ ] ^ ` { | } ~) are left out:
/// notices do not use them, and text in those variants takes notices as it is.
constexpr std::string_view kProbe = "\t\n\r !\"#%&'()*+,-./0123456789:;<=>?"
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

/// The probe converted, or nothing when the converter cannot.
std::optional<std::string> sConverted(std::string_view from, std::string_view to,
                                      std::string_view text)
{
    try {
        return convertCharacters(from, to, text, false);
    } catch (const VYRException& failure) {
        if (failure.code() != kVYRError_CharsetConversionFailed)
            throw;
        return std::nullopt;
    }
}

} // namespace

std::optional<bool> VYRMail::isASCIICompatible(std::string_view charset)
{
    if (!sConverted(charset, "UTF-8", {}))
        return std::nullopt;
    return sConverted(charset, "UTF-8", kProbe) == kProbe &&
           sConverted("UTF-8", charset, kProbe) == kProbe;
}
