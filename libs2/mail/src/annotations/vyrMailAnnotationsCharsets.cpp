// The charsets of text that takes notices or is scanned for imitations of them: a section's text
// as its charset shows it, and parts brought into UTF-8 where ASCII cannot stand in their text.

#include "annotations/vyrMailAnnotationsCharsets.h"

#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetASCII.h"
#include "text/vyrCharsetUtilities.h"

#include "common/ascii.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/html.h>
#include <vyr/mail/message.h>

#include <algorithm>
#include <map>
#include <set>

namespace VYRMail {

namespace {

constexpr size_t kWidestCharacter = 4;

/// The charset that a META tag names (`charset=` as an attribute or inside the content of
/// http-equiv Content-Type), or nothing.
std::optional<std::string_view> sTagCharset(std::string_view tag)
{
    constexpr std::string_view kCharset = "charset";
    for (size_t at = VYR::ascii::ifind(tag, kCharset); at != std::string_view::npos;
         at = VYR::ascii::ifind(tag, kCharset, at + kCharset.size())) {
        size_t value = tag.find_first_not_of(" \t\r\n", at + kCharset.size());
        if (value == std::string_view::npos || tag[value] != '=')
            continue;
        value = tag.find_first_not_of(" \t\r\n\"'", value + 1);
        if (value == std::string_view::npos)
            continue;
        const size_t end = tag.find_first_of(" \t\r\n\"';>/", value);
        const std::string_view name = tag.substr(value, end - value);
        if (!name.empty())
            return name;
    }
    return std::nullopt;
}

/// The first charset that the converter knows which a META tag of an HTML text declares, as a
/// reader looks for it: comments are passed over, and so are the charsets it does not know.
std::optional<std::string> sMetaCharset(std::string_view html)
{
    constexpr std::string_view kCommentOpen = "<!--", kCommentClose = "-->", kMeta = "<meta";
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (html.substr(at).starts_with(kCommentOpen)) {
            at = html.find(kCommentClose, at + kCommentOpen.size());
            if (at == std::string_view::npos)
                return std::nullopt;
            continue;
        }
        if (!VYR::ascii::iequals(html.substr(at, kMeta.size()), kMeta))
            continue;
        const size_t close = html.find('>', at);
        const std::string_view tag =
            html.substr(at, close == std::string_view::npos ? close : close - at);
        if (const std::optional<std::string_view> name = sTagCharset(tag)) {
            const std::string known(*name);
            if (isASCIICompatible(known).has_value())
                return known;
        }
    }
    return std::nullopt;
}

/// The charset that a reader shows an HTML part in whose type names none: the one that a META tag
/// in the bytes it looks at first declares, when that reads ASCII as ASCII (as readers take no
/// other from a META tag); else nothing.
std::optional<std::string> sDeclaredHTMLCharset(const VYRMailPart* part)
{
    constexpr size_t kPrescanBytes = 1024;
    if (!VYRMailIsPartTextHTML(part, nullptr) || part->sections.empty() ||
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "charset"))
        return std::nullopt;
    std::string_view body;
    if (guarded([&] {
            body = partBody(const_cast<VYRMailPart*>(part), kVYRMailPartData_Decoded);
        }) != kVYRError_NoErr)
        return std::nullopt;
    std::optional<std::string> declared = sMetaCharset(body.substr(0, kPrescanBytes));
    if (!declared || !isASCIICompatible(*declared).value_or(false))
        return std::nullopt;
    return VYRMailGetOfficialCharsetName(declared->c_str());
}

/// The charset that a section's bytes are read in, or nothing for ASCII.
std::optional<std::string> sSectionCharset(const VYRMailPart* part, size_t index)
{
    const auto& charset =
        part->sections[index]->charset ? part->sections[index]->charset : part->charset;
    // A section in the part's own charset is read as its reader reads the part.
    if (charset == part->charset) {
        if (std::optional<std::string> declared = sDeclaredHTMLCharset(part))
            return declared;
    }
    return charset ? std::optional<std::string>(VYRMailGetOfficialCharsetName(charset->c_str()))
                   : std::nullopt;
}

/// What notices, their boxes and trailers begin with.
constexpr std::string_view kNoticeStart = "\r\n* VYR Signed <DiV style='a: #1;'>&nbsp;";

/// Whether a reader of text in a charset reads what follows it as from the charset's initial
/// state, so that a notice written there reads as written: the converter reads the text with a
/// notice after it, and the notice must come out as it went in. Text that leaves the reader inside
/// a character, or in a state that reads ASCII as something else, fails.
bool sEndsInInitialState(const std::string& charset, std::string_view bytes)
{
    try {
        return convertCharacters(charset, "UTF-8", std::string(bytes) + std::string(kNoticeStart),
                                 true)
            .ends_with(kNoticeStart);
    } catch (const VYRException& failure) {
        if (failure.code() != kVYRError_CharsetConversionFailed)
            throw;
        return false;
    }
}

/// The places in a section where a notice may be written: its end, and in HTML the start and
/// the end of the document's body.
std::vector<size_t> sNoticePlaces(const VYRMailPart* part, std::string_view bytes)
{
    std::vector<size_t> places = {bytes.size()};
    if (!VYRMailIsPartTextHTML(part, nullptr))
        return places;
    const char* start = nullptr;
    uint32_t length = 0;
    VYRMailFindHTMLBody(bytes.data(), length32(bytes.size()), &start, &length);
    if (start) {
        const auto at = static_cast<size_t>(start - bytes.data());
        places.push_back(at);
        places.push_back(at + length);
    }
    return places;
}

/// Whether every notice written into the part starts in the initial state of its charset,
/// wherever the text before it ends. Sections in ASCII, in UTF-8 or in a charset that the
/// converter does not know have no state to leave.
bool sNoticesStartInInitialState(const VYRMailPart* part)
{
    std::map<std::string, bool, std::less<>> known;
    for (size_t index = 0; index < part->sections.size(); ++index) {
        const std::optional<std::string> charset = sSectionCharset(part, index);
        if (!charset || VYR::ascii::iequals(*charset, "US-ASCII") ||
            VYR::ascii::iequals(*charset, "UTF-8"))
            continue;
        auto found = known.find(*charset);
        if (found == known.end())
            found = known.emplace(*charset, isASCIICompatible(*charset).has_value()).first;
        if (!found->second)
            continue;
        const std::string bytes = sectionInForm(part, index, kVYRMailPartData_Decoded);
        for (const size_t place : sNoticePlaces(part, bytes)) {
            if (!sEndsInInitialState(*charset, std::string_view(bytes).substr(0, place)))
                return false;
        }
    }
    return true;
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

std::vector<std::string> sectionTextsAsShown(const VYRMailPart* part, size_t index)
{
    std::vector<std::string> texts;
    if (std::optional<std::string> shown = sectionTextAsShown(part, index))
        texts.push_back(std::move(*shown));
    const std::optional<std::string> charset = sSectionCharset(part, index);
    constexpr std::string_view kTwoByteForms[] = {"UTF-16", "UTF16", "UCS-2", "UCS2"};
    const bool twoBytes = charset && std::ranges::any_of(kTwoByteForms, [&](std::string_view form) {
                              return VYR::ascii::iequals(*charset, form);
                          });
    if (!twoBytes)
        return texts;
    const std::string bytes = sectionInForm(part, index, kVYRMailPartData_Decoded);
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE"))
        return texts;
    for (const char* order : {"UTF-16BE", "UTF-16LE"}) {
        try {
            texts.push_back(convertCharacters(order, "UTF-8", bytes, true));
        } catch (const VYRException& failure) {
            if (failure.code() != kVYRError_CharsetConversionFailed)
                throw;
        }
    }
    return texts;
}

void bringToUTF8(VYRContext* context, VYRMailPart* part)
{
    // A part is converted from the charset that its reader shows it in.
    if (std::optional<std::string> declared = sDeclaredHTMLCharset(part)) {
        for (const auto& section : part->sections) {
            if (!section->charset || section->charset == part->charset)
                section->charset = *declared;
        }
        check(VYRMailSetPartCharsetHeader(context, part, declared->c_str()));
    }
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
    if (std::optional<std::string> declared = sDeclaredHTMLCharset(part))
        charsets.insert(*declared);
    else if (part->charset)
        charsets.insert(*part->charset);
    for (const auto& section : part->sections) {
        if (section->charset)
            charsets.insert(*section->charset);
    }
    // A charset that the converter does not know cannot be converted either, and its text is
    // taken as it is.
    const bool compatible = std::ranges::all_of(charsets, [](const std::string& charset) {
        return isASCIICompatible(charset).value_or(true);
    });
    // Text that a shifting charset leaves shifted would swallow the notice after it.
    if (compatible && sNoticesStartInInitialState(part))
        return;
    bringToUTF8(context, part);
}

} // namespace VYRMail
