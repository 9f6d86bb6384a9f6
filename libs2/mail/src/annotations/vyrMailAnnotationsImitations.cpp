// Imitations of the engine's notices in received text, found as a reader sees the text: in UTF-8,
// with whatever the reader draws as blank or as nothing standing in them.

#include "annotations/vyrMailAnnotationsImitations.h"
#include "annotations/vyrMailAnnotationsSummary.h"

#include <array>
#include <optional>
#include <utility>

using namespace VYRMail;

namespace {

constexpr std::string_view kNoticeMark = "VYR";

/// What a reader sees of a text at a place: a character, or a byte that is none.
struct ShownUnit {
    size_t length = 1;
    std::optional<uint32_t> code;
};

ShownUnit sShownAt(std::string_view text, size_t at)
{
    const Utf8Character character = utf8CharacterAt(text.substr(at));
    if (character.length == 0)
        return {};
    return {.length = character.length, .code = character.code};
}

bool sBlank(const ShownUnit& unit)
{
    return unit.code && drawnAsBlankOrNothing(*unit.code);
}

/// White space that parts the letters of a word as a reader sees them, and, in text whose charset
/// they shift, the controls after which the letters are other characters.
constexpr bool sPartsLetters(uint32_t code, bool controlsShift)
{
    constexpr uint32_t kShiftOut = 0x0E, kShiftIn = 0x0F, kEscape = 0x1B;
    const bool shift = code == kShiftOut || code == kShiftIn || code == kEscape;
    return code == ' ' || (code >= '\t' && code <= '\r') || (controlsShift && shift);
}

/// Whether a reader passes over a character between the letters of a word: one drawn as blank or
/// as nothing that does not part them (another control character, or one beyond ASCII).
bool sPassedOver(const ShownUnit& unit, bool controlsShift)
{
    return sBlank(unit) && !sPartsLetters(*unit.code, controlsShift);
}

/// Where the letters of the notice mark stand that a reader sees after a star that ends at `at`,
/// with something drawn as blank between: the place and length of each, or none.
using MarkLetters = std::array<std::pair<size_t, size_t>, kNoticeMark.size()>;
std::optional<MarkLetters> sMarkAfterStar(std::string_view text, size_t at, bool controlsShift)
{
    const size_t afterStar = at;
    while (at < text.size()) {
        const ShownUnit unit = sShownAt(text, at);
        if (!sBlank(unit))
            break;
        at += unit.length;
    }
    if (at == afterStar)
        return std::nullopt;
    MarkLetters letters;
    for (size_t i = 0; i < letters.size(); ++i) {
        ShownUnit unit;
        for (; at < text.size(); at += unit.length) {
            unit = sShownAt(text, at);
            if (i == 0 || !sPassedOver(unit, controlsShift))
                break;
        }
        if (at >= text.size() || unit.code != static_cast<uint32_t>(kNoticeMark[i]))
            return std::nullopt;
        letters[i] = {at, unit.length};
        at += unit.length;
    }
    return letters;
}

} // namespace

bool VYRMail::defangNotices(std::string& text, bool controlsShift)
{
    std::string defanged;
    size_t copied = 0;
    const auto replace = [&](size_t at, size_t length, std::string_view with) {
        defanged.append(text, copied, at - copied);
        defanged.append(with);
        copied = at + length;
    };
    for (size_t at = text.find('*'); at != std::string::npos; at = text.find('*', at)) {
        const auto letters = sMarkAfterStar(text, at + 1, controlsShift);
        if (!letters) {
            ++at;
            continue;
        }
        replace(at, 1, ">");
        constexpr std::string_view kOld = "Old";
        for (size_t i = 0; i < letters->size(); ++i)
            replace((*letters)[i].first, (*letters)[i].second, kOld.substr(i, 1));
        at = copied;
    }
    if (copied == 0)
        return false;
    defanged.append(text, copied);
    text = std::move(defanged);
    return true;
}
