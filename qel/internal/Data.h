// A block of bytes from the crypto layer's memory manager, which it owns and frees.

#pragma once

#include <cstddef>
#include <cstdint>

struct xsd__base64Binary;

namespace VYR::qel::internal {

class Data {
public:
    Data() = default;
    /// A copy of `size` bytes. Throws VYRException: kVYRError_BadParams beyond 32 bits,
    /// kVYRError_OutOfMemory.
    Data(const unsigned char* bytes, unsigned long size);
    /// A copy of a wire value's bytes. Throws as the constructor above.
    explicit Data(const xsd__base64Binary& value);
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data();

    /// Replaces the block with a copy of `size` bytes, which may be the block's own. Size 0 leaves
    /// no block. On failure (as the constructor) the old block stays.
    void setData(const unsigned char* bytes, unsigned long size);

    /// The block, borrowed; null when there is none.
    const unsigned char* peekData() const { return static_cast<const unsigned char*>(data_); }
    size_t getSize() const { return size_; }

    void freeData();

    /// Each frees the block, then gives the place that a crypto call with an allocated output
    /// fills: the Data owns what lands there. Ask for the size place first.
    void** getDataPointer();
    size_t* getSizePointer();

    /// Lends the block to a wire value, which must not outlive this Data or its next change.
    /// Throws VYRException(kVYRError_BadParams) for a block too long for the wire.
    void toxsd__base64Binary(xsd__base64Binary& value) const;

    void swap(Data& other) noexcept;

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

/// A byte count as the wire's 32-bit field carries it. Throws VYRException(kVYRError_BadParams)
/// for a larger one, which is refused, never cut.
int wireSize(size_t size);

/// Refuses a caller's byte operand that names a count without bytes: throws
/// VYRException(kVYRError_BadParams). No bytes and no count are an empty operand.
void requireBytes(const unsigned char* bytes, size_t size);

/// Lends bytes to a wire value for one call; throws as wireSize.
xsd__base64Binary lentToWire(const unsigned char* bytes, size_t size);

} // namespace VYR::qel::internal
