// ISO-2022-JP and Shift-JIS text checked against the repertoire of JIS X 0208, which is what
// readers of those charsets expect, though the converter writes JIS X 0213.

#include "text/vyrCharsetUtilitiesJapanese.h"

#include "support/vyrMailFailure.h"

#include <algorithm>
#include <span>
#include <utility>

namespace VYRMail::japanese {

namespace {

// Checks and rewrites Japanese text in its encoded form, without converting it to Unicode. Escape
// sequences are swapped so that a decoder or reader meets the designations that it knows. The
// double-byte walks then keep to character boundaries and test each pair against a linear index of
// rows and cells. Text that a reader might not show correctly is reported by failing with a
// conversion error.
constexpr char kEscape = '\x1B';
constexpr std::string_view kJisX0208 = "\x1B$B";
constexpr std::string_view kJisX0208Long = "\x1B$(B";
constexpr std::string_view kJisX0213Plane1 = "\x1B$(O";
constexpr std::string_view kJisX0213Plane1Of2004 = "\x1B$(Q";
constexpr std::string_view kIso2022Jp2Markers[] = {"\x1B$(D", "\x1B$A", "\x1B$(C", "\x1B.A",
                                                   "\x1B.F"};

/// Positions of the linear JIS index (row * 94 + column) that JIS X 0213 assigns and JIS X 0208
/// leaves empty.
struct IndexRange {
    int first;
    int last;
};
// Both ends belong to a range. 785 = 8 * 94 + 33 is row 8, cell 33, and 1222 = 12 * 94 + 94 is the
// end of row 12. The next range begins at 1317 = 14 * 94 + 1, so row 13 stays allowed.
constexpr IndexRange sISO2022JP3MojibakeRanges[] = {{785, 1222}, {1317, 1504}, {7903, 8930}};

constexpr int kCellsInARow = 94;
constexpr unsigned char kFirstCell = 0x21;
constexpr unsigned char kLastCell = 0x7E;

using Replacement = std::pair<std::string_view, std::string_view>;

/// The text with every occurrence of the first text of a pair replaced by the second.
std::string sReplace(std::string_view text, std::span<const Replacement> pairs)
{
    std::string result;
    // The reserve leaves room for growth, as a three-byte designation may become a four-byte one.
    result.reserve(text.size() + text.size() / 4);
    size_t copied = 0;
    // Looks for matches only at escape bytes, so the first text of each pair must begin with one.
    for (size_t at = text.find(kEscape); at != std::string_view::npos;
         at = text.find(kEscape, at)) {
        const auto match = std::ranges::find_if(pairs, [&](const Replacement& pair) {
            return text.substr(at).starts_with(pair.first);
        });
        if (match == pairs.end()) {
            // An escape sequence that no pair matches is stepped over and copied later with the
            // text around it.
            ++at;
            continue;
        }
        result.append(text.substr(copied, at - copied)).append(match->second);
        at += match->first.size();
        // Marks the end of what the result already covers; the text up to the next match is
        // appended in one piece.
        copied = at;
    }
    return result.append(text.substr(copied));
}

bool sIsCell(int byte)
{
    return byte >= kFirstCell && byte <= kLastCell;
}

// Takes the two bytes in their 7-bit form, each from 0x21 to 0x7E. 0x30 0x21 gives (0x30 - 0x20) *
// 94 + 1 = 1505, one past the second range, and passes.
void sCheckCell(int row, int column)
{
    if (!sIsCell(row) || !sIsCell(column))
        fail(kVYRError_CharsetConversionFailed, "not a JIS character");
    const int index = (row - 0x20) * kCellsInARow + (column - 0x20);
    for (const auto& [first, last] : sISO2022JP3MojibakeRanges) {
        if (index >= first && index <= last)
            fail(kVYRError_CharsetConversionFailed, "character outside JIS X 0208");
    }
}

} // namespace

bool hasIso2022Jp2Designations(std::string_view text)
{
    // A plain search is enough: the escape byte is no cell byte, so a marker cannot appear inside
    // a double-byte character.
    return std::ranges::any_of(kIso2022Jp2Markers, [&](std::string_view marker) {
        return text.find(marker) != std::string_view::npos;
    });
}

std::string asJisX0213(std::string_view text)
{
    // The short and the long designation both become the same plane 1 form. Other sets keep
    // theirs.
    static constexpr Replacement kPairs[] = {{kJisX0208, kJisX0213Plane1},
                                             {kJisX0208Long, kJisX0213Plane1}};
    return sReplace(text, kPairs);
}

std::string asJisX0208(std::string_view text)
{
    static constexpr Replacement kPairs[] = {{kJisX0213Plane1, kJisX0208},
                                             {kJisX0213Plane1Of2004, kJisX0208}};
    // Replacing comes first, so that a double-byte designation still unlike the JIS X 0208 one is
    // known to be foreign in the walk below.
    std::string result = sReplace(text, kPairs);

    const auto* bytes = reinterpret_cast<const unsigned char*>(result.data());
    bool doubleByte = false;
    // Needs two bytes left, so `bytes[at + 1]` is valid throughout the loop. `at` cannot pass the
    // size, which keeps the unsigned subtraction from wrapping.
    for (size_t at = 0; result.size() - at >= 2;) {
        if (bytes[at] == kEscape) {
            doubleByte = std::string_view(result).substr(at).starts_with(kJisX0208);
            if (!doubleByte && bytes[at + 1] == '$')
                fail(kVYRError_CharsetConversionFailed, "double-byte set outside JIS X 0208");
            // For a single-byte set only the escape byte is skipped; the rest of its sequence
            // passes as single bytes.
            at += doubleByte ? kJisX0208.size() : 1;
        } else if (doubleByte) {
            sCheckCell(bytes[at], bytes[at + 1]);
            at += 2;
        } else {
            ++at;
        }
    }
    return result;
}

void checkShiftJis(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const int lead = bytes[at];
        // Readers take these two for the yen sign and the overline, or for the backslash and
        // the tilde, so that either character reads as the other somewhere.
        if (lead == '\\' || lead == '~')
            fail(kVYRError_CharsetConversionFailed, "a Shift-JIS byte that readers read apart");
        // Single-byte characters: ASCII and the half-width katakana.
        if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF)) {
            ++at;
            continue;
        }
        const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
        if (!isLead || text.size() - at < 2)
            fail(kVYRError_CharsetConversionFailed, "not a Shift-JIS character");
        const int trail = bytes[at + 1];
        if (trail < 0x40 || trail > 0xFC || trail == 0x7F)
            fail(kVYRError_CharsetConversionFailed, "not a Shift-JIS character");
        // Each lead byte covers two rows, and a trail byte below 0x9F selects the first. For 0x88
        // 0x9F the row is (0x88 - 0x70) * 2 = 0x30 and the column 0x9F - 0x7E = 0x21.
        const int row = (lead - (lead >= 0xA0 ? 0xB0 : 0x70)) * 2 - (trail < 0x9F ? 1 : 0);
        // Trail bytes leave out 0x7F, so the offset changes there: 0x7E gives 0x5F and 0x80 gives
        // 0x60.
        const int column = trail < 0x80 ? trail - 0x1F : trail < 0x9F ? trail - 0x20 : trail - 0x7E;
        sCheckCell(row, column);
        at += 2;
    }
}

void checkIso2022Jp1(std::string_view text)
{
    using namespace std::string_view_literals;
    constexpr std::string_view kDesignations[] = {"\x1B(B"sv, "\x1B(J"sv, "\x1B$@"sv, "\x1B$B"sv,
                                                  "\x1B$(D"sv};
    constexpr std::string_view kJisX0212 = "\x1B$(D";
    // Readers take this cell of JIS X 0212 for the tilde or for the fullwidth tilde.
    constexpr std::string_view kTilde = "\x22\x37";
    bool inJisX0212 = false;
    for (size_t at = 0; at < text.size();) {
        const std::string_view rest = text.substr(at);
        if (rest.front() == '\x1B') {
            const auto known =
                std::ranges::find_if(kDesignations, [&](std::string_view designation) {
                    return rest.starts_with(designation);
                });
            if (known == std::end(kDesignations))
                fail(kVYRError_CharsetConversionFailed, "a set that ISO-2022-JP-1 lacks");
            // Each designation replaces the one before, so leaving JIS X 0212 for another set
            // clears the flag.
            inJisX0212 = *known == kJisX0212;
            at += known->size();
        } else if (inJisX0212) {
            if (rest.starts_with(kTilde))
                fail(kVYRError_CharsetConversionFailed, "a cell that readers read apart");
            // Steps by whole characters, so that the two bytes looked for are not found across the
            // boundary of two neighbours. Other sets need no such care, as nothing but escapes is
            // looked for in them.
            at += 2;
        } else {
            ++at;
        }
    }
}

} // namespace VYRMail::japanese
