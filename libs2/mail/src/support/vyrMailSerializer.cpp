// The byte serializer and its reader.

#include "support/vyrMailSerializer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VYRMail {

namespace {

// Packs values into one growing block and reads them back in the same order. Nothing in the data
// names a value's type, so the reads must mirror the writes exactly. Integers and lengths are
// four-byte words, lowest byte first, whatever the machine's byte order; strings are a length
// followed by their bytes. Everything passes through Write and Read, which do the bounds checks.
constexpr int kWordSize = 4;
constexpr int kBitsPerByte = 8;
constexpr uint64_t kGrowthFactor = 2;

} // namespace

void* MallocAllocator::alloc(size_t n)
{
    // malloc(0) may return null; asking for at least one byte makes null mean exhausted memory.
    void* block = std::malloc(std::max<size_t>(n, 1));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void Serializer::Write(const unsigned char* bytes, unsigned long n)
{
    if (n == 0)
        return;
    require(bytes, "null bytes");
    // Added in 64 bits, so a total that does not fit the 32-bit size fails instead of wrapping.
    const uint32_t needed = length32(uint64_t{size_} + n, kVYRError_BadParams);
    if (needed > capacity_) {
        // Doubling keeps many small writes cheap, and adding n makes room for one large write:
        // capacity 10 and n 4 give 24. The cap cannot fall below needed, which already fits 32
        // bits.
        const auto capacity =
            static_cast<uint32_t>(std::min<uint64_t>(n + kGrowthFactor * capacity_, UINT32_MAX));
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // valid, and data_ must still hold it.
        auto* grown = static_cast<unsigned char*>(std::realloc(data_, capacity));
        if (!grown)
            fail(kVYRError_OutOfMemory, "no memory to grow");
        data_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(data_ + size_, bytes, n);
    size_ = needed;
}

void Serializer::writeWord(uint32_t word)
{
    unsigned char bytes[kWordSize];
    // 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < kWordSize; ++i)
        bytes[i] = static_cast<unsigned char>(word >> (i * kBitsPerByte));
    Write(bytes, kWordSize);
}

void Serializer::WriteVYRInt32(int value)
{
    writeWord(static_cast<uint32_t>(value));
}

void Serializer::WriteVYRUInt32(unsigned int value)
{
    writeWord(value);
}

void Serializer::WriteSize(unsigned long size)
{
    writeWord(length32(size, kVYRError_BadParams));
}

void Serializer::WriteBool(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    Write(&byte, 1);
}

void Serializer::WriteString(const std::string& text)
{
    WriteSize(text.size());
    Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void Serializer::WriteCString(const char* text)
{
    // The flag tells null from empty: null takes one byte, "" takes five.
    WriteBool(text != nullptr);
    if (!text)
        return;
    const size_t length = std::strlen(text);
    WriteSize(length);
    Write(reinterpret_cast<const unsigned char*>(text), length);
}

void Serializer::Finish(unsigned char*& data, unsigned long& size)
{
    // The caller takes over the block, which came from realloc, and the serializer is empty again.
    // If nothing was written, data is null.
    data = std::exchange(data_, nullptr);
    size = std::exchange(size_, 0);
    capacity_ = 0;
}

Deserializer::Deserializer(const unsigned char* data, unsigned long size)
    : data_(data), size_(length32(size, kVYRError_BadParams))
{
    require(data || size == 0, "null data");
}

void Deserializer::requireBytes(uint64_t n, Site site) const
{
    // Comparing with what remains avoids a sum that could wrap; position_ never passes size_,
    // since Read advances it only after this check.
    if (n > size_ - position_)
        fail(kVYRError_BufferTooSmall, "data ends early", site);
}

void Deserializer::Read(unsigned char* bytes, unsigned long n)
{
    if (n == 0)
        return;
    require(bytes, "null target");
    requireBytes(n);
    std::memcpy(bytes, data_ + position_, n);
    position_ += static_cast<uint32_t>(n);
}

uint32_t Deserializer::readWord()
{
    unsigned char bytes[kWordSize];
    Read(bytes, kWordSize);
    uint32_t word = 0;
    for (int i = 0; i < kWordSize; ++i)
        word |= uint32_t{bytes[i]} << (i * kBitsPerByte);
    return word;
}

int Deserializer::ReadVYRInt32()
{
    return static_cast<int32_t>(readWord());
}

unsigned int Deserializer::ReadVYRUInt32()
{
    return readWord();
}

unsigned long Deserializer::ReadSize()
{
    return readWord();
}

bool Deserializer::ReadBool()
{
    unsigned char byte = 0;
    Read(&byte, 1);
    return byte != 0;
}

std::string Deserializer::ReadString()
{
    const unsigned long length = ReadSize();
    // Damaged data may state any length: check it before making room for it.
    requireBytes(length);
    std::string text(length, '\0');
    Read(reinterpret_cast<unsigned char*>(text.data()), length);
    return text;
}

char* Deserializer::ReadCString()
{
    if (!ReadBool())
        return nullptr;
    const unsigned long length = ReadSize();
    requireBytes(length);
    Buffer<unsigned char, MallocAllocator> text(length + 1);
    Read(text.get(), length);
    // The terminator is not part of the data, hence the extra byte in the buffer.
    text.get()[length] = '\0';
    return reinterpret_cast<char*>(text.release());
}

} // namespace VYRMail
