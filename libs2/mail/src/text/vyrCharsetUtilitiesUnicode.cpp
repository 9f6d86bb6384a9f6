// Text between UTF-8, UTF-16 and UCS-2 in the caller's buffers, and single UTF-8 characters.

#include "support/vyrMailFailure.h"

#include <vyr/mail/unicode.h>

#include <algorithm>
#include <array>

using namespace VYRMail;

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kSurrogateBits = 0x3FF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kHighSurrogateBase = 0xD800;
constexpr char32_t kLowSurrogateBase = 0xDC00;
constexpr int kSurrogateShift = 10;
constexpr int kContinuationShift = 6;
constexpr unsigned char kContinuationBits = 0x3F;

/// The longest sequence that a converter accepts: four bytes reach U+10FFFF, three the BMP.
enum class Target : uint32_t { Utf16 = 4, Ucs2 = 3 };

/// The smallest value of a sequence of each length; anything less is in overlong form.
constexpr std::array<char32_t, 5> kShortestForm = {0, 0, 0x80, 0x800, 0x10000};

constexpr bool sIsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Covers both halves, high and low, so a true result alone does not tell which half of a pair a
// unit is.
constexpr bool sIsSurrogate(char32_t unit)
{
    return unit >= kFirstSurrogate && unit <= kLastSurrogate;
}

/// The length of the sequence that a lead byte announces by its structure, 2 to 6, or 0.
constexpr uint32_t sStructuralLength(unsigned char lead)
{
    // Dropping the top bit leaves 64 to 127 for a lead byte, and each threshold passed adds one
    // byte. For 0xE2, low is 98, so only the first test holds and the length is 3. 0xFE and 0xFF
    // give 126 and 127 and announce nothing.
    const unsigned low = lead & 0x7F;
    if ((lead & 0xC0) != 0xC0 || low >= 126)
        return 0;
    return 2 + (low >= 96) + (low >= 112) + (low >= 120) + (low >= 124);
}

const unsigned char* sBytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

/// The length of the whole structural sequence at `p`, 1 to 6, or 0; reads no byte past a zero.
uint32_t sSequenceAt(const unsigned char* p)
{
    if (p[0] < 0x80)
        return p[0] == 0 ? 0 : 1;
    const uint32_t length = sStructuralLength(p[0]);
    // The loop stops at the first byte that is no continuation, and a zero is none, so a sequence
    // cut by the terminator is never read beyond it. With length 0 the loop does not run and 0 is
    // returned.
    for (uint32_t i = 1; i < length; ++i) {
        if (!sIsContinuation(p[i]))
            return 0;
    }
    return length;
}

/// One character read from a UTF-8 text bounded by a length.
struct Decoded {
    char32_t value = 0;
    uint32_t size = 0;
    uint32_t goodBytes = 0; ///< bytes of the sequence that were sound before a fault
    bool malformed = false;
};

// Reads one character strictly, where sSequenceAt checks structure only. The caller guarantees
// that at least one byte is available. On a fault, `goodBytes` tells how far the sequence was
// sound: 0 for a bad or too long lead byte, and the full size for a well-built sequence with a
// forbidden value.
Decoded sDecode(const unsigned char* p, uint32_t available, Target target)
{
    if (p[0] < 0x80)
        return {.value = p[0], .size = 1, .goodBytes = 1};
    // Continuation bytes and leads from 0xF8 up give 0. The leads 0xC0 and 0xC1 pass as two-byte
    // leads here and fail later against kShortestForm.
    const uint32_t size = p[0] < 0xC0 ? 0 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : p[0] < 0xF8 ? 4 : 0;
    if (size == 0 || size > static_cast<uint32_t>(target))
        return {.malformed = true};

    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. E2 82 AC starts with 0x2, becomes 0x82 and ends as 0x20AC.
    char32_t value = p[0] & (0x7F >> size);
    for (uint32_t i = 1; i < size; ++i) {
        // The bound is tested first, so a sequence cut by the end of the input is malformed
        // without a read beyond it.
        if (i >= available || !sIsContinuation(p[i]))
            return {.size = size, .goodBytes = i, .malformed = true};
        value = value << kContinuationShift | (p[i] & kContinuationBits);
    }
    // A surrogate encoded on its own is no character: UTF-16 made from it would be ill-formed.
    if (value < kShortestForm[size] || value > kLastCodePoint || sIsSurrogate(value))
        return {.size = size, .goodBytes = size, .malformed = true};
    return {.value = value, .size = size, .goodBytes = size};
}

void sStore(uint32_t* to, uint32_t value)
{
    if (to)
        *to = value;
}

// Serves both UTF-8 to 16-bit directions; `target` decides whether four-byte sequences are
// allowed. Without `out` it only counts. Input ends at `inBytes` or at a zero byte, and a null
// `in` is empty text. On malformed input the length is reported as 0, while units already stored
// stay in `out` without a terminator.
int32_t sUtf8ToUnits(const char* in, uint32_t inBytes, uint16_t* out, uint32_t outUnits,
                     uint32_t* outLen, uint32_t* consumed, Target target)
{
    const auto* bytes = sBytes(in);
    // Counting needs no limit, so the same loop runs with a capacity that it cannot reach.
    const uint64_t capacity = out ? outUnits : UINT64_MAX;
    // `produced` counts the units that the text needs and `written` those stored. They part when a
    // pair meets a single free unit: `produced` then exceeds the capacity, which ends the loop and
    // reports the short buffer.
    uint64_t produced = 0;
    uint64_t written = 0;
    uint32_t taken = 0;
    while (produced < capacity && in && taken < inBytes && bytes[taken] != 0) {
        const Decoded next = sDecode(bytes + taken, inBytes - taken, target);
        if (next.malformed) {
            sStore(outLen, 0);
            // Points at the first unsound byte. For 'A', E2, 82, 'x' this is 1 + 2 = 3, the offset
            // of 'x'.
            sStore(consumed, taken + next.goodBytes);
            return kVYRError_BadUTF8;
        }
        taken += next.size;
        if (next.value < kFirstSupplementary) {
            if (out)
                out[written++] = static_cast<uint16_t>(next.value);
            produced += 1;
        } else {
            // U+1F600 has the offset 0xF600: its upper bits 0x3D give the unit 0xD83D and its
            // lower ten bits 0x200 give 0xDE00.
            const char32_t offset = next.value - kFirstSupplementary;
            // Both halves are stored or neither, so that the output never ends in half a pair.
            if (out && produced + 2 <= capacity) {
                out[written++] =
                    static_cast<uint16_t>(kHighSurrogateBase + (offset >> kSurrogateShift));
                out[written++] =
                    static_cast<uint16_t>(kLowSurrogateBase + (offset & kSurrogateBits));
            }
            produced += 2;
        }
    }
    sStore(consumed, taken);
    if (!out) {
        sStore(outLen, static_cast<uint32_t>(produced));
        return kVYRError_NoErr;
    }
    sStore(outLen, static_cast<uint32_t>(written));
    // A text that fills the buffer exactly also counts as too long, because the terminator below
    // needs a unit of its own. This also keeps a capacity of 0 from being written to.
    if (produced >= capacity)
        return kVYRError_BufferTooSmall;
    out[written] = 0;
    return kVYRError_NoErr;
}

/// How UTF-16 units become characters: paired surrogates joined, or every unit by itself.
enum class Pairs { Join, Separate };

uint32_t sEncodedSize(char32_t value)
{
    return value < 0x80 ? 1 : value < 0x800 ? 2 : value < kFirstSupplementary ? 3 : 4;
}

uint32_t sMeasuredSize(char32_t unit, Pairs pairs)
{
    constexpr uint32_t kHalfOfAPair = 2;
    // Each half of a pair counts as two bytes, so the two add up to the four of the joined
    // character without a look at the neighbouring unit. With Pairs::Separate a half counts as
    // three bytes.
    return pairs == Pairs::Join && sIsSurrogate(unit) ? kHalfOfAPair : sEncodedSize(unit);
}

// Writes exactly sEncodedSize(value) bytes and no terminator; the caller checks the room
// beforehand.
uint32_t sEncode(char32_t value, char* out)
{
    static constexpr std::array<unsigned char, 5> kLeadMarks = {0, 0, 0xC0, 0xE0, 0xF0};
    const uint32_t size = sEncodedSize(value);
    if (size == 1) {
        out[0] = static_cast<char>(value);
        return 1;
    }
    // Filled from the back, because the lowest six bits belong in the last byte. U+20AC gives AC,
    // then 82, and the remaining 0x2 joins the mark 0xE0 to form E2.
    for (uint32_t i = size - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (value & kContinuationBits));
        value >>= kContinuationShift;
    }
    out[0] = static_cast<char>(kLeadMarks[size] | value);
    return size;
}

int32_t sMeasureUnits(const uint16_t* in, uint32_t inUnits, uint32_t* outLen, Pairs pairs)
{
    // Summed in 64 bits: a unit can need three bytes, so a long input can exceed 32 bits before
    // length32 narrows the sum.
    uint64_t size = 0;
    for (uint32_t i = 0; in && i < inUnits && in[i] != 0; ++i)
        size += sMeasuredSize(in[i], pairs);
    sStore(outLen, length32(size));
    return kVYRError_NoErr;
}

int32_t sUnitsToUtf8(const uint16_t* in, uint32_t inUnits, char* out, uint32_t outBytes,
                     uint32_t* outLen, Pairs pairs)
{
    if (!out)
        return sMeasureUnits(in, inUnits, outLen, pairs);

    uint32_t used = 0;
    for (uint32_t i = 0; in && i < inUnits && in[i] != 0;) {
        char32_t value = in[i];
        uint32_t units = 1;
        if (pairs == Pairs::Join && sIsSurrogate(value)) {
            // The count is checked before the next unit is read. A half with no surrogate after it
            // ends the conversion, and the text before it is kept.
            if (inUnits - i < 2 || !sIsSurrogate(in[i + 1]))
                break;
            // The base must be added, not combined with a bitwise or: the high half 0xD840 already
            // gives 0x10000, and the sum has to carry to 0x20000.
            value = ((value & kSurrogateBits) << kSurrogateShift) + (in[i + 1] & kSurrogateBits) +
                    kFirstSupplementary;
            units = 2;
        }
        // Checked before the size test below, which relies on at least one free byte for its
        // terminator.
        if (used == outBytes) {
            sStore(outLen, used);
            return kVYRError_BufferTooSmall;
        }
        // A sequence is never split. If it does not fit in the room left, the zero takes the place
        // of its first byte.
        if (outBytes - used < sEncodedSize(value)) {
            out[used] = 0;
            sStore(outLen, used);
            return kVYRError_NoErr;
        }
        used += sEncode(value, out + used);
        i += units;
    }
    sStore(outLen, used);
    // All characters fitted, but no byte is left for the terminator.
    if (used == outBytes)
        return kVYRError_BufferTooSmall;
    out[used] = 0;
    return kVYRError_NoErr;
}

/// Runs a converter and then puts a zero into the last element of a given buffer.
template <class Unit>
int32_t sTerminated(Unit* out, uint32_t capacity, auto&& convert)
{
    // Has to come before the store below: with a capacity of 0 the index would wrap to UINT32_MAX.
    require(!out || capacity >= 1, "no room for the terminator");
    const int32_t result = convert();
    // Done whatever the result, so the buffer is bounded after malformed input too. If the
    // converter filled the buffer, the zero replaces its last element.
    if (out)
        out[capacity - 1] = 0;
    return result;
}

} // namespace

int32_t vyrUTF8StringToUTF16Ex(const char* in, uint32_t inBytes, uint16_t* out, uint32_t outUnits,
                               uint32_t* outLen, uint32_t* consumed)
{
    return sUtf8ToUnits(in, inBytes, out, outUnits, outLen, consumed, Target::Utf16);
}

int32_t vyrUTF8StringToUTF16(const char* in, uint32_t inBytes, uint16_t* out, uint32_t outUnits,
                             uint32_t* outLen)
{
    return sUtf8ToUnits(in, inBytes, out, outUnits, outLen, nullptr, Target::Utf16);
}

int32_t vyrUTF8StringToUTF16Z(const char* in, uint32_t inBytes, uint16_t* out, uint32_t outUnits,
                              uint32_t* outLen)
{
    return guarded([&] {
        return sTerminated(out, outUnits, [&] {
            return sUtf8ToUnits(in, inBytes, out, outUnits, outLen, nullptr, Target::Utf16);
        });
    });
}

int32_t vyrUTF8StringToUCS2(const char* in, uint32_t inBytes, uint16_t* out, uint32_t outUnits,
                            uint32_t* outLen)
{
    return sUtf8ToUnits(in, inBytes, out, outUnits, outLen, nullptr, Target::Ucs2);
}

int32_t vyrUTF8StringToUCS2Z(const char* in, uint32_t inBytes, uint16_t* out, uint32_t outUnits,
                             uint32_t* outLen)
{
    return guarded([&] {
        return sTerminated(out, outUnits, [&] {
            return sUtf8ToUnits(in, inBytes, out, outUnits, outLen, nullptr, Target::Ucs2);
        });
    });
}

int32_t vyrUTF16StringToUTF8(const uint16_t* in, uint32_t inUnits, char* out, uint32_t outBytes,
                             uint32_t* outLen)
{
    return guarded([&] { return sUnitsToUtf8(in, inUnits, out, outBytes, outLen, Pairs::Join); });
}

int32_t vyrUTF16StringToUTF8Z(const uint16_t* in, uint32_t inUnits, char* out, uint32_t outBytes,
                              uint32_t* outLen)
{
    return guarded([&] {
        return sTerminated(out, outBytes, [&] {
            return sUnitsToUtf8(in, inUnits, out, outBytes, outLen, Pairs::Join);
        });
    });
}

int32_t vyrUCS2StringToUTF8(const uint16_t* in, uint32_t inUnits, char* out, uint32_t outBytes,
                            uint32_t* outLen)
{
    return guarded(
        [&] { return sUnitsToUtf8(in, inUnits, out, outBytes, outLen, Pairs::Separate); });
}

// Joins surrogate pairs into four-byte sequences, whereas vyrUCS2StringToUTF8 writes each half as
// three bytes.
int32_t vyrUCS2StringToUTF8Z(const uint16_t* in, uint32_t inUnits, char* out, uint32_t outBytes,
                             uint32_t* outLen)
{
    return vyrUTF16StringToUTF8Z(in, inUnits, out, outBytes, outLen);
}

int32_t vyrIsntASCIIString(const char* text, uint32_t len)
{
    const auto* bytes = sBytes(text);
    for (uint32_t i = 0; text && i < len && bytes[i] != 0; ++i) {
        if (bytes[i] >= 0x80)
            return 1;
    }
    return 0;
}

// Checks structure only, so a result of 0 does not mean that the converters accept the text. ED A0
// 80, a lone surrogate, passes here and is malformed to sDecode, as are overlong forms and
// sequences of five or six bytes.
int32_t vyrIsntUTF8String(const char* text, uint32_t len)
{
    const auto* bytes = sBytes(text);
    for (uint32_t i = 0; text && i < len && bytes[i] != 0;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const uint32_t length = sStructuralLength(bytes[i]);
        // A sequence that runs past `len` fails here, before its continuation bytes are read.
        if (length == 0 || len - i < length)
            return 1;
        for (uint32_t k = 1; k < length; ++k) {
            if (!sIsContinuation(bytes[i + k]))
                return 1;
        }
        i += length;
    }
    return 0;
}

uint32_t vyrUTF8CharSize(const char* p)
{
    return sSequenceAt(sBytes(p));
}

const char* vyrIncrementUTF8StringPointer(const char* p)
{
    // At least one byte is skipped, so a loop gets past a broken sequence. This holds at the
    // terminator too, so the caller must test for it before advancing.
    return p + std::max<uint32_t>(sSequenceAt(sBytes(p)), 1);
}

// Returns 0 both at the terminator and for a broken sequence. Values are not checked: ED A0 80
// gives 0xD800.
uint32_t vyrUTF8ToUnicodePoint(const char* p)
{
    const auto* bytes = sBytes(p);
    const uint32_t length = sSequenceAt(bytes);
    if (length == 0)
        return 0;
    // One byte needs its own case, since the mask below would cut it: 0x41 & 0x3F is 1.
    if (length == 1)
        return bytes[0];
    uint32_t value = bytes[0] & (0x7F >> length);
    for (uint32_t i = 1; i < length; ++i)
        value = value << kContinuationShift | (bytes[i] & kContinuationBits);
    return value;
}

// `out` needs room for five bytes, four for the longest sequence and one for the zero. Zero and
// values above U+10FFFF give an empty string and the size 0; surrogates are encoded as three
// bytes.
uint32_t vyrUnicodePointToUTF8(uint32_t cp, char* out)
{
    const uint32_t size = cp == 0 || cp > kLastCodePoint ? 0 : sEncode(cp, out);
    out[size] = 0;
    return size;
}
