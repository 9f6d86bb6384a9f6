// Fixed-width unsigned integers read and written in a chosen byte order.

#include <vyr/mail/unicode.h>

#include <climits>
#include <cstddef>

namespace {

// Builds the value by shifting in single bytes, so neither the host's byte order nor the alignment
// of `bytes` matters; sWrite is the inverse for the same flag. The exported functions only choose
// a width and an order for these two templates. `bytes` must hold at least sizeof(Unsigned) bytes.
template <class Unsigned>
Unsigned sRead(bool little, const void* bytes)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    Unsigned value = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        // The most significant byte comes first: 34 12 read as little-endian visits index 1, then
        // 0, giving 0x12, then 0x1234.
        const size_t at = little ? sizeof(Unsigned) - 1 - i : i;
        value = static_cast<Unsigned>(value << CHAR_BIT | in[at]);
    }
    return value;
}

template <class Unsigned>
void sWrite(Unsigned value, bool little, void* bytes)
{
    auto* out = static_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        // Here the least significant byte comes first: 0x1234 written big-endian puts 0x34 at
        // index 1, then 0x12 at index 0.
        const size_t at = little ? i : sizeof(Unsigned) - 1 - i;
        out[at] = static_cast<unsigned char>(value >> (i * CHAR_BIT));
    }
}

// Shared by the storage writers and readers, which must agree; changing it would byte-reverse
// values stored earlier.
constexpr bool kStorageIsLittle = true;

} // namespace

// Any nonzero `little` selects little-endian.
uint16_t VYREndianToUInt16(int32_t little, const void* bytes)
{
    return sRead<uint16_t>(little != 0, bytes);
}

uint32_t VYREndianToUInt32(int32_t little, const void* bytes)
{
    return sRead<uint32_t>(little != 0, bytes);
}

uint64_t VYREndianToUInt64(int32_t little, const void* bytes)
{
    return sRead<uint64_t>(little != 0, bytes);
}

void VYRUInt16ToEndian(uint16_t value, int32_t little, void* bytes)
{
    sWrite(value, little != 0, bytes);
}

// Returns the start of the written bytes, not the position after them.
void* VYRUInt32ToEndian(uint32_t value, int32_t little, void* bytes)
{
    sWrite(value, little != 0, bytes);
    return bytes;
}

void VYRUInt64ToEndian(uint64_t value, int32_t little, void* bytes)
{
    sWrite(value, little != 0, bytes);
}

void VYRUInt16ToStorage(uint16_t value, void* bytes)
{
    sWrite(value, kStorageIsLittle, bytes);
}

void VYRUInt32ToStorage(uint32_t value, void* bytes)
{
    sWrite(value, kStorageIsLittle, bytes);
}

void VYRUInt64ToStorage(uint64_t value, void* bytes)
{
    sWrite(value, kStorageIsLittle, bytes);
}

uint16_t VYRStorageToUInt16(const void* bytes)
{
    return sRead<uint16_t>(kStorageIsLittle, bytes);
}

uint32_t VYRStorageToUInt32(const void* bytes)
{
    return sRead<uint32_t>(kStorageIsLittle, bytes);
}

uint64_t VYRStorageToUInt64(const void* bytes)
{
    return sRead<uint64_t>(kStorageIsLittle, bytes);
}
