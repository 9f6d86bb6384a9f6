// Comparison, search and numbers over byte ranges that need no terminating NUL.

#include "common/ascii.h"

#include <vyr/mail/strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

using Bytes = std::basic_string_view<unsigned char>;

// A null pointer gives an empty range whatever the length says, so the comparisons built on it
// need no null checks.
Bytes sRange(const void* p, uint32_t len)
{
    return p ? Bytes(static_cast<const unsigned char*>(p), len) : Bytes();
}

unsigned char sSame(unsigned char c)
{
    return c;
}

// The result goes back to unsigned char so that bytes from 0x80 up compare as larger than ASCII,
// not as negative numbers.
unsigned char sUpper(unsigned char c)
{
    return static_cast<unsigned char>(VYR::ascii::toUpper(static_cast<char>(c)));
}

/// A length difference as a result, its sign kept.
int32_t sDifference(int64_t difference)
{
    // A plain cast would turn a difference of 4294967295 into -1 and reverse the order.
    return static_cast<int32_t>(std::clamp<int64_t>(difference, INT32_MIN, INT32_MAX));
}

/// The difference of the first unequal bytes of the common length, if there is one.
std::optional<int32_t> sFirstDifference(Bytes a, Bytes b, auto fold)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Both bytes are promoted to int, so the difference keeps its sign and lies between -255
        // and 255.
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) - fold(b[i]);
    }
    return std::nullopt;
}

// The first unequal byte decides, and the lengths only when the common part is equal: "abc"
// against "abd" gives -1, "abc" against "abcde" gives -2.
int32_t sCompare(Bytes a, Bytes b, auto fold)
{
    const int32_t lengths =
        sDifference(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
    if (a.empty() || b.empty())
        return lengths;
    return sFirstDifference(a, b, fold).value_or(lengths);
}

// Gives 0 when `a` starts with `b`, so an empty `b` matches everything. "Hello" against "He" is 0,
// while "H" against "He" is -1 because `a` ends too early.
int32_t sComparePrefix(Bytes a, Bytes b, auto fold)
{
    constexpr int32_t kShorter = -1;
    if (a.empty() || b.empty())
        return a.size() < b.size() ? kShorter : 0;
    return sFirstDifference(a, b, fold).value_or(a.size() >= b.size() ? 0 : kShorter);
}

bool sEqual(Bytes a, Bytes b, auto fold)
{
    // The sizes must be compared first, since sFirstDifference looks at the common length only.
    return a.size() == b.size() && !sFirstDifference(a, b, fold);
}

const char* sAt(const char* hay, size_t offset)
{
    return hay + offset;
}

/// The first position at which the needle matches, or nothing.
std::optional<size_t> sFindFirst(Bytes hay, Bytes needle, auto fold)
{
    // Keeps the unsigned subtraction in the loop bound from wrapping. The bound is inclusive, so a
    // needle at the very end is found.
    if (needle.size() > hay.size())
        return std::nullopt;
    for (size_t at = 0; at <= hay.size() - needle.size(); ++at) {
        if (sEqual(hay.substr(at, needle.size()), needle, fold))
            return at;
    }
    return std::nullopt;
}

const char* sFind(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen, auto fold)
{
    // An empty needle finds nothing here; the callers that want the start of the haystack for it
    // return before they call.
    if (!hay || !needle || nLen == 0)
        return nullptr;
    const auto at = sFindFirst(sRange(hay, hayLen), sRange(needle, nLen), fold);
    return at ? sAt(hay, *at) : nullptr;
}

const char* sFindLast(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen,
                      auto fold)
{
    if (!hay || nLen > hayLen)
        return nullptr;
    const Bytes range = sRange(hay, hayLen);
    const Bytes wanted = sRange(needle, nLen);
    // The test sees `at` before the decrement and the body after it, so offset 0 is still tried.
    // With lengths 5 and 2, `at` starts at 4 and the first offset compared is 3. With `nLen` 0 the
    // first offset is the end of the haystack, which matches.
    for (size_t at = hayLen - nLen + 1; at-- > 0;) {
        if (sComparePrefix(range.substr(at), wanted, fold) == 0)
            return sAt(hay, at);
    }
    return nullptr;
}

constexpr int kMinBase = 2;
constexpr int kMaxBase = 36;
constexpr int kHexadecimal = 16;
constexpr int kOctal = 8;
constexpr int kDecimal = 10;

int sDigit(char c)
{
    if (VYR::ascii::isDigit(c))
        return c - '0';
    // Letters give 10 to 35 in either case. INT_MAX is not below any base, so other characters end
    // a number without a test of their own.
    return VYR::ascii::isAlpha(c) ? VYR::ascii::toLower(c) - 'a' + 10 : INT_MAX;
}

/// A number read from a range: its magnitude, capped just beyond `limit`, and its sign.
struct Parsed {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
};

// Works like the strtol family on a bounded range, but takes no plus sign, and a minus only if
// `isSigned`. An empty range, a bad base or a lack of digits gives zero without touching errno.
Parsed sParse(const char* p, uint32_t len, const char** end, int base, bool isSigned,
              uint64_t limit)
{
    std::string_view text(p ? p : "", p ? len : 0);
    const size_t start = text.size() - VYR::ascii::trimmedLeft(text).size();
    // Set before any parsing, so if no number follows, `end` is left just past the leading white
    // space, also when a minus was read.
    if (end)
        *end = p + (start == text.size() ? text.size() : start);
    if (start == text.size() || (base != 0 && (base < kMinBase || base > kMaxBase)))
        return {};

    size_t at = start;
    Parsed parsed;
    if (isSigned && text[at] == '-') {
        parsed.negative = true;
        ++at;
    }
    // The prefix counts only with a hexadecimal digit after it. In "0xg" with base 0, the zero is
    // read as an octal number and `end` stops at the 'x'.
    const bool hexPrefix = text.size() - at > 2 && text[at] == '0' &&
                           VYR::ascii::toLower(text[at + 1]) == 'x' &&
                           sDigit(text[at + 2]) < kHexadecimal;
    if ((base == 0 || base == kHexadecimal) && hexPrefix) {
        base = kHexadecimal;
        at += 2;
    } else if (base == 0) {
        base = text[at] == '0' ? kOctal : kDecimal;
    }

    const size_t firstDigit = at;
    for (; at < text.size() && sDigit(text[at]) < base; ++at) {
        // Accumulation stops once the limit is passed, so the 64-bit magnitude cannot wrap: it is
        // at most UINT32_MAX before it is multiplied by at most 36. The loop still consumes the
        // remaining digits, so `end` lands behind the whole number.
        if (!parsed.overflow)
            parsed.magnitude = parsed.magnitude * base + sDigit(text[at]);
        parsed.overflow = parsed.overflow || parsed.magnitude > limit;
    }
    if (at == firstDigit)
        return {};
    if (end)
        *end = p + at;
    // errno is never cleared here, so a caller that relies on it must reset it before the call.
    if (parsed.overflow)
        errno = ERANGE;
    return parsed;
}

} // namespace

int32_t buffcmp(const void* a, uint32_t aLen, const void* b, uint32_t bLen)
{
    return sCompare(sRange(a, a ? aLen : 0), sRange(b, b ? bLen : 0), sSame);
}

int32_t buffcasecmp(const void* a, uint32_t aLen, const void* b, uint32_t bLen)
{
    return sCompare(sRange(a, aLen), sRange(b, bLen), sUpper);
}

int32_t buffcmpprefix(const void* a, uint32_t aLen, const void* b, uint32_t bLen)
{
    return sComparePrefix(sRange(a, aLen), sRange(b, bLen), sSame);
}

int32_t buffcasecmpprefix(const void* a, uint32_t aLen, const void* b, uint32_t bLen)
{
    return sComparePrefix(sRange(a, aLen), sRange(b, bLen), sUpper);
}

int32_t buffcasehassuffix(const void* a, uint32_t aLen, const void* b, uint32_t bLen)
{
    const Bytes range = sRange(a, aLen);
    const Bytes suffix = sRange(b, bLen);
    // The size test guards the subtraction after it. An empty or null suffix matches any range.
    return range.size() >= suffix.size() &&
           sEqual(range.substr(range.size() - suffix.size()), suffix, sUpper);
}

const char* buffbuff(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen)
{
    return sFind(hay, hayLen, needle, nLen, sSame);
}

const char* buffcasebuff(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen)
{
    return sFind(hay, hayLen, needle, nLen, sUpper);
}

const char* buffrbuff(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen)
{
    return sFindLast(hay, hayLen, needle, nLen, sSame);
}

const char* buffrcasebuff(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen)
{
    return sFindLast(hay, hayLen, needle, nLen, sUpper);
}

const char* VYRMailSearchMemoryForBuffer(const char* hay, uint32_t hayLen, const char* needle,
                                         uint32_t nLen)
{
    // Here an empty needle matches at the start, unlike in buffbuff, which returns null for it.
    if (nLen == 0)
        return hay;
    return sFind(hay, hayLen, needle, nLen, sSame);
}

const char* VYRMailSearchMemoryForString(const char* hay, uint32_t hayLen, const char* text,
                                         unsigned char caseSensitive)
{
    if (!text)
        return nullptr;
    // The search takes a 32-bit length, so a longer string is clamped instead of wrapping to a
    // small length.
    const auto length = static_cast<uint32_t>(std::min<size_t>(std::strlen(text), UINT32_MAX));
    if (length == 0)
        return hay;
    return caseSensitive ? sFind(hay, hayLen, text, length, sSame)
                         : sFind(hay, hayLen, text, length, sUpper);
}

int32_t bufftol(const char* p, uint32_t len, const char** end, int32_t base)
{
    constexpr uint64_t kLimit = INT32_MAX;
    const Parsed parsed = sParse(p, len, end, base, true, kLimit);
    if (parsed.overflow)
        return parsed.negative ? INT32_MIN : INT32_MAX;
    // Negated in 64 bits, where every magnitude up to the limit has its negative.
    const auto value = static_cast<int64_t>(parsed.magnitude);
    return static_cast<int32_t>(parsed.negative ? -value : value);
}

// A minus is no digit here, so "-1" gives 0 and not a wrapped value as with strtoul.
uint32_t bufftoul(const char* p, uint32_t len, const char** end, int32_t base)
{
    constexpr uint64_t kLimit = UINT32_MAX;
    const Parsed parsed = sParse(p, len, end, base, false, kLimit);
    return parsed.overflow ? UINT32_MAX : static_cast<uint32_t>(parsed.magnitude);
}
