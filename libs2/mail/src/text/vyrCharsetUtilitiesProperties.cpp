// White space, punctuation and case of code points of the Basic Multilingual Plane, from fixed
// tables that are built at compile time from runs of code points.

#include <vyr/mail/unicode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace {

/// Every `step`-th code point from `first` to `last`; a case run adds `delta` for the uppercase.
struct Run {
    // Both ends are included, and 16 bits limit the tables to the Basic Multilingual Plane.
    char16_t first;
    char16_t last;
    int step = 1;
    int delta = 0;
};

// Includes the no-break space 0x00A0 and the zero-width space 0x200B. The runs must stay in
// ascending order, as the lookup is a binary search.
constexpr Run kWhitespaceRuns[] = {
    {0x0009, 0x000D}, {0x001C, 0x001F}, {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200B}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x3000, 0x3000},
};

// Symbols are left out: the ASCII gaps are '$', '+', '<', '=', '>', '^', '`', '|' and '~'.
constexpr Run kPunctuationRuns[] = {
    {0x0021, 0x0023}, {0x0025, 0x002A}, {0x002C, 0x002F}, {0x003A, 0x003B}, {0x003F, 0x0040},
    {0x005B, 0x005D}, {0x005F, 0x005F}, {0x007B, 0x007B}, {0x007D, 0x007D}, {0x00A1, 0x00A1},
    {0x00AB, 0x00AB}, {0x00AD, 0x00AD}, {0x00B7, 0x00B7}, {0x00BB, 0x00BB}, {0x00BF, 0x00BF},
    {0x037E, 0x037E}, {0x0387, 0x0387}, {0x055A, 0x055F}, {0x0589, 0x058A}, {0x05BE, 0x05BE},
    {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05F3, 0x05F4}, {0x060C, 0x060C}, {0x061B, 0x061B},
    {0x061F, 0x061F}, {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x0700, 0x070D}, {0x0964, 0x0965},
    {0x0970, 0x0970}, {0x0DF4, 0x0DF4}, {0x0E4F, 0x0E4F}, {0x0E5A, 0x0E5B}, {0x0F04, 0x0F12},
    {0x0F3A, 0x0F3D}, {0x0F85, 0x0F85}, {0x104A, 0x104F}, {0x10FB, 0x10FB}, {0x1361, 0x1368},
    {0x166D, 0x166E}, {0x169B, 0x169C}, {0x16EB, 0x16ED}, {0x17D4, 0x17DA}, {0x17DC, 0x17DC},
    {0x1800, 0x180A}, {0x2010, 0x2027}, {0x2030, 0x2043}, {0x2045, 0x2046}, {0x2048, 0x204D},
    {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2329, 0x232A}, {0x3001, 0x3003}, {0x3008, 0x3011},
    {0x3014, 0x301F}, {0x3030, 0x3030}, {0x30FB, 0x30FB}, {0xFD3E, 0xFD3F}, {0xFE30, 0xFE44},
    {0xFE49, 0xFE52}, {0xFE54, 0xFE61}, {0xFE63, 0xFE63}, {0xFE68, 0xFE68}, {0xFE6A, 0xFE6B},
    {0xFF01, 0xFF03}, {0xFF05, 0xFF0A}, {0xFF0C, 0xFF0F}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF20},
    {0xFF3B, 0xFF3D}, {0xFF3F, 0xFF3F}, {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0xFF61, 0xFF65},
};

/// Lowercase letters and the difference to their uppercase.
constexpr Run kCaseRuns[] = {
    {0x0061, 0x007A, 1, -32},  {0x00B5, 0x00B5, 1, 743},   {0x00E0, 0x00F6, 1, -32},
    {0x00F8, 0x00FE, 1, -32},  {0x00FF, 0x00FF, 1, 121},   {0x0101, 0x012F, 2, -1},
    {0x0131, 0x0131, 1, -232}, {0x0133, 0x0137, 2, -1},    {0x013A, 0x0148, 2, -1},
    {0x014B, 0x0177, 2, -1},   {0x017A, 0x017E, 2, -1},    {0x017F, 0x017F, 1, -300},
    {0x0183, 0x0185, 2, -1},   {0x0188, 0x018C, 4, -1},    {0x0192, 0x0192, 1, -1},
    {0x0195, 0x0195, 1, 97},   {0x0199, 0x01A1, 8, -1},    {0x01A3, 0x01A5, 2, -1},
    {0x01A8, 0x01AD, 5, -1},   {0x01B0, 0x01B4, 4, -1},    {0x01B6, 0x01B9, 3, -1},
    {0x01BD, 0x01BD, 1, -1},   {0x01BF, 0x01BF, 1, 56},    {0x01C6, 0x01CC, 3, -2},
    {0x01CE, 0x01DC, 2, -1},   {0x01DD, 0x01DD, 1, -79},   {0x01DF, 0x01EF, 2, -1},
    {0x01F3, 0x01F3, 1, -2},   {0x01F5, 0x01F9, 4, -1},    {0x01FB, 0x021F, 2, -1},
    {0x0223, 0x0233, 2, -1},   {0x0253, 0x0253, 1, -210},  {0x0254, 0x0254, 1, -206},
    {0x0256, 0x0257, 1, -205}, {0x0259, 0x0259, 1, -202},  {0x025B, 0x025B, 1, -203},
    {0x0260, 0x0260, 1, -205}, {0x0263, 0x0263, 1, -207},  {0x0268, 0x0268, 1, -209},
    {0x0269, 0x026F, 6, -211}, {0x0272, 0x0272, 1, -213},  {0x0275, 0x0275, 1, -214},
    {0x0280, 0x0283, 3, -218}, {0x0288, 0x0288, 1, -218},  {0x028A, 0x028B, 1, -217},
    {0x0292, 0x0292, 1, -219}, {0x03AC, 0x03AC, 1, -38},   {0x03AD, 0x03AF, 1, -37},
    {0x03B1, 0x03C1, 1, -32},  {0x03C2, 0x03C2, 1, -31},   {0x03C3, 0x03CB, 1, -32},
    {0x03CC, 0x03CC, 1, -64},  {0x03CD, 0x03CE, 1, -63},   {0x03D0, 0x03D0, 1, -62},
    {0x03D1, 0x03D1, 1, -57},  {0x03D5, 0x03D5, 1, -47},   {0x03D6, 0x03D6, 1, -54},
    {0x03DB, 0x03EF, 2, -1},   {0x03F0, 0x03F0, 1, -86},   {0x03F1, 0x03F1, 1, -80},
    {0x03F2, 0x03F2, 1, -79},  {0x0430, 0x044F, 1, -32},   {0x0450, 0x045F, 1, -80},
    {0x0461, 0x0481, 2, -1},   {0x048D, 0x04BF, 2, -1},    {0x04C2, 0x04C4, 2, -1},
    {0x04C8, 0x04CC, 4, -1},   {0x04D1, 0x04F5, 2, -1},    {0x04F9, 0x04F9, 1, -1},
    {0x0561, 0x0586, 1, -48},  {0x1E01, 0x1E95, 2, -1},    {0x1E9B, 0x1E9B, 1, -59},
    {0x1EA1, 0x1EF9, 2, -1},   {0x1F00, 0x1F07, 1, 8},     {0x1F10, 0x1F15, 1, 8},
    {0x1F20, 0x1F27, 1, 8},    {0x1F30, 0x1F37, 1, 8},     {0x1F40, 0x1F45, 1, 8},
    {0x1F51, 0x1F57, 2, 8},    {0x1F60, 0x1F67, 1, 8},     {0x1F70, 0x1F71, 1, 74},
    {0x1F72, 0x1F75, 1, 86},   {0x1F76, 0x1F77, 1, 100},   {0x1F78, 0x1F79, 1, 128},
    {0x1F7A, 0x1F7B, 1, 112},  {0x1F7C, 0x1F7D, 1, 126},   {0x1F80, 0x1F87, 1, 8},
    {0x1F90, 0x1F97, 1, 8},    {0x1FA0, 0x1FA7, 1, 8},     {0x1FB0, 0x1FB1, 1, 8},
    {0x1FB3, 0x1FB3, 1, 9},    {0x1FBE, 0x1FBE, 1, -7205}, {0x1FC3, 0x1FC3, 1, 9},
    {0x1FD0, 0x1FD1, 1, 8},    {0x1FE0, 0x1FE1, 1, 8},     {0x1FE5, 0x1FE5, 1, 7},
    {0x1FF3, 0x1FF3, 1, 9},    {0xFF41, 0xFF5A, 1, -32},
};

// Gives the array size for the expansion and must count just as that loop does. The run from
// 0x0101 to 0x012F with step 2 has 46 / 2 + 1 = 24 entries.
constexpr size_t sCount(std::span<const Run> runs)
{
    size_t count = 0;
    for (const Run& run : runs)
        count += (run.last - run.first) / run.step + 1;
    return count;
}

/// The code points of the runs, and with `delta` set the code points that they map to.
template <size_t count>
constexpr std::array<uint16_t, count> sExpand(std::span<const Run> runs, bool delta = false)
{
    std::array<uint16_t, count> table{};
    size_t at = 0;
    for (const Run& run : runs) {
        // Counts in `int`, so a run that ended at 0xFFFF would still finish; a 16-bit counter
        // would wrap to 0. The sum with a negative `delta` is also formed before it is narrowed:
        // 0x1FBE - 7205 = 0x0399.
        for (int cp = run.first; cp <= run.last; cp += run.step)
            table[at++] = static_cast<uint16_t>(delta ? cp + run.delta : cp);
    }
    return table;
}

constexpr auto sWhitespaceChars = sExpand<sCount(kWhitespaceRuns)>(kWhitespaceRuns);
constexpr auto sPunctuationChars = sExpand<sCount(kPunctuationRuns)>(kPunctuationRuns);
// This table and the next come from the same runs in the same order, so an index found in one is
// valid in the other. The uppercase table need not be sorted, because it is only indexed.
constexpr auto ucs2lowerCodes = sExpand<sCount(kCaseRuns)>(kCaseRuns);
constexpr auto ucs2upperCodes = sExpand<sCount(kCaseRuns)>(kCaseRuns, true);

// Stops the build when an edit changes the number of entries or breaks the order that the binary
// search needs. Here the runs add up to 5 + 4 + 1 + 1 + 1 + 12 + 2 + 1 + 1 = 28. A deliberate
// change to a table must update its number too.
static_assert(sWhitespaceChars.size() == 28 && std::ranges::is_sorted(sWhitespaceChars));
static_assert(sPunctuationChars.size() == 298 && std::ranges::is_sorted(sPunctuationChars));
static_assert(ucs2lowerCodes.size() == 659 && std::ranges::is_sorted(ucs2lowerCodes));

/// The index of a code point in a sorted table, or -1.
ptrdiff_t sFind(std::span<const uint16_t> table, uint32_t cp)
{
    // Compares at the full width of `cp`, so a code point above 0xFFFF is larger than every entry
    // and is not found; it is never cut down to a wrong 16-bit match.
    const auto found = std::ranges::lower_bound(table, cp);
    return found != table.end() && *found == cp ? found - table.begin() : -1;
}

} // namespace

int32_t vyrUnicodePointIsWhitespace(uint32_t cp)
{
    return sFind(sWhitespaceChars, cp) >= 0;
}

int32_t vyrUnicodePointIsPunctuation(uint32_t cp)
{
    return sFind(sPunctuationChars, cp) >= 0;
}

// Maps one code point to one code point and returns anything without an entry unchanged, uppercase
// letters included. Different letters can share an uppercase: 's' (115 - 32) and 0x017F (383 -
// 300) both give 83, the 'S'.
uint32_t vyrUnicodePointToUpper(uint32_t cp)
{
    const ptrdiff_t at = sFind(ucs2lowerCodes, cp);
    return at >= 0 ? ucs2upperCodes[at] : cp;
}

// Works in place and keeps the length, as each unit maps to one unit. Surrogates are not in the
// table and stay as they are, so characters outside the plane are not changed. A null string is
// ignored.
void vyrUCS2StringToUpper(uint16_t* str, uint32_t units)
{
    for (uint32_t i = 0; str && i < units; ++i)
        str[i] = static_cast<uint16_t>(vyrUnicodePointToUpper(str[i]));
}

// Compares by uppercase code point, not by the rules of a language. Since letters are raised
// before comparing, '_' (0x5F) sorts after 'a', which counts as 0x41.
int32_t vyrUnicodeUTF8StrICmp(const char* a, const char* b)
{
    // A null string compares like an empty one, so two nulls are equal.
    a = a ? a : "";
    b = b ? b : "";
    for (;;) {
        const uint32_t left = vyrUnicodePointToUpper(vyrUTF8ToUnicodePoint(a));
        const uint32_t right = vyrUnicodePointToUpper(vyrUTF8ToUnicodePoint(b));
        // A code point of 0 is taken as the end of a string. If both end together the result is 0;
        // if one ends first, its 0 is the smaller value, so "ab" sorts before "ABC".
        if (left == 0 || right == 0 || left != right)
            return left > right ? 1 : left < right ? -1 : 0;
        // Reached only when both code points are equal and not 0, so neither pointer is moved past
        // the end of its string. They advance separately, because equal uppercase forms may come
        // from sequences of different lengths, such as 's' and 0x017F.
        a = vyrIncrementUTF8StringPointer(a);
        b = vyrIncrementUTF8StringPointer(b);
    }
}
