// The charsets of text that takes notices or is scanned for imitations of them: a section's text
// as its charset shows it, and parts brought into UTF-8 where ASCII cannot stand in their text.

#include "annotations/vyrMailAnnotationsCharsets.h"

#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetASCII.h"
#include "text/vyrCharsetUtilities.h"

#include "common/ascii.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/message.h>

#include <algorithm>
#include <set>

namespace VYRMail {

namespace {

constexpr size_t kWidestCharacter = 4;

/// The charset that a section's bytes are read in, or nothing for ASCII.
std::optional<std::string> sSectionCharset(const VYRMailPart* part, size_t index)
{
    const auto& charset =
        part->sections[index]->charset ? part->sections[index]->charset : part->charset;
    return charset ? std::optional<std::string>(VYRMailGetOfficialCharsetName(charset->c_str()))
                   : std::nullopt;
}

} // namespace

std::optional<std::string> sectionTextAsShown(const VYRMailPart* part, size_t index)
{
    const std::optional<std::string> charset = sSectionCharset(part, index);
    if (!charset || VYR::ascii::iequals(*charset, "US-ASCII") ||
        VYR::ascii::iequals(*charset, "UTF-8"))
        return std::nullopt;
    // Text cut inside its last character is shown without it.
    const std::string bytes = sectionInForm(part, index, kVYRMailPartData_Decoded);
    for (size_t cut = 0; cut < kWidestCharacter && cut <= bytes.size(); ++cut) {
        try {
            return convertCharacters(*charset, "UTF-8",
                                     std::string_view(bytes).substr(0, bytes.size() - cut), true);
        } catch (const VYRException& failure) {
            if (failure.code() != kVYRError_CharsetConversionFailed)
                throw;
        }
    }
    return std::nullopt;
}

void bringToUTF8(VYRContext* context, VYRMailPart* part)
{
    unsigned char changed = 0;
    const int32_t code = VYRMailConvertPartCharset(context, part, "UTF-8", &changed);
    if (code != kVYRError_CharsetConversionFailed) {
        check(code, "the part cannot be brought into UTF-8");
        return;
    }
    check(VYRMailDecodeLeafPart(context, part));
    for (size_t index = 0; index < part->sections.size(); ++index) {
        if (std::optional<std::string> shown = sectionTextAsShown(part, index))
            part->sections[index]->data = RawText(Piece::copied(*shown));
        part->sections[index]->charset = "UTF-8";
    }
    check(VYRMailSetPartCharsetHeader(context, part, "UTF-8"));
    VYRMailInvalidatePartCache(part);
}

void bringToASCIICompatibleCharset(VYRContext* context, VYRMailPart* part)
{
    std::set<std::string, std::less<>> charsets;
    if (part->charset)
        charsets.insert(*part->charset);
    for (const auto& section : part->sections) {
        if (section->charset)
            charsets.insert(*section->charset);
    }
    // A charset that the converter does not know cannot be converted either, and its text is
    // taken as it is.
    if (std::ranges::all_of(charsets, [](const std::string& charset) {
            return isASCIICompatible(charset).value_or(true);
        }))
        return;
    bringToUTF8(context, part);
}

} // namespace VYRMail
