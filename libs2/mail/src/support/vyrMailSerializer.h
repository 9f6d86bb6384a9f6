// Writes and reads the flat byte strings in which hosts store annotations and notifier logs.
//
// Values follow each other without header or alignment: 32-bit numbers, sizes and lengths are four
// bytes, least significant first, on every machine; a boolean is one byte; a text is its length
// and its bytes; an optional C string is a presence byte and, when present, a text.

#pragma once

#include "support/vyrMailFailure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace VYRMail {

/// `malloc` that throws std::bad_alloc instead of giving null.
struct MallocAllocator {
    static void* alloc(size_t n);
    static void release(void* block) { std::free(block); }
};

/// A block of `size` elements that `Allocator` made, freed with the object.
template <class T, class Allocator>
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(size_t size) { reallocate(size); }
    ~Buffer() { Allocator::release(pointer_); }

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    /// Replaces the block by a new one of `size` elements, whose content is undefined.
    void reallocate(size_t size)
    {
        T* block = static_cast<T*>(Allocator::alloc(size * sizeof(T)));
        Allocator::release(std::exchange(pointer_, block));
        size_ = size;
    }

    T* get() const { return pointer_; }
    size_t size() const { return size_; }

    /// Hands the block to the caller, who frees it as `Allocator` does.
    T* release()
    {
        size_ = 0;
        return std::exchange(pointer_, nullptr);
    }

private:
    T* pointer_ = nullptr;
    size_t size_ = 0;
};

/// Writes values into a growing malloc block. Every write throws a VYRException on failure:
/// kVYRError_OutOfMemory, or kVYRError_BadParams for data beyond 32 bits of length. What was
/// written before stays.
class Serializer {
public:
    Serializer() = default;
    ~Serializer() { std::free(data_); }

    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;

    void Write(const unsigned char* bytes, unsigned long n);
    void WriteVYRInt32(int value);
    void WriteVYRUInt32(unsigned int value);
    void WriteSize(unsigned long size);
    void WriteBool(bool value);
    void WriteString(const std::string& text);
    /// Writes an optional C string, null included.
    void WriteCString(const char* text);

    /// Hands the bytes written to the caller, who frees them, and starts empty again.
    void Finish(unsigned char*& data, unsigned long& size);

private:
    void writeWord(uint32_t word);

    unsigned char* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

/// Reads values from the caller's bytes, which must outlive it. A read that fails throws a
/// VYRException (kVYRError_BufferTooSmall when the bytes end first) and leaves the reader where
/// it was; values read before stay read.
class Deserializer {
public:
    Deserializer(const unsigned char* data, unsigned long size);

    void Read(unsigned char* bytes, unsigned long n);
    int ReadVYRInt32();
    unsigned int ReadVYRUInt32();
    unsigned long ReadSize();
    /// The number of bytes not read yet.
    unsigned long Remaining() const { return size_ - position_; }
    bool ReadBool();
    std::string ReadString();
    /// An optional C string: null, or a malloc block that the caller frees.
    char* ReadCString();

private:
    uint32_t readWord();
    /// Fails unless `n` more bytes are there to read; the failure names the caller.
    void requireBytes(uint64_t n, Site site = Site::here()) const;

    const unsigned char* data_;
    uint32_t position_ = 0;
    uint32_t size_;
};

} // namespace VYRMail
