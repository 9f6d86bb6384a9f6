// Byte blocks of the crypto layer's memory manager.

#include "qel/internal/Data.h"

#include "qel/internal/Exception.h"
#include "qel/protocol/records.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/memory.h>

#include <cstring>
#include <limits>
#include <utility>

namespace VYR::qel::internal {

// Owns one block from the crypto layer's default memory manager, filled either by copying in
// setData or by a crypto call through the lent places. Data is replaced by building a new block
// and swapping, and the temporary's destructor frees the old one.
Data::Data(const unsigned char* bytes, unsigned long size)
{
    setData(bytes, size);
}

Data::Data(const xsd__base64Binary& value)
{
    // Checked before the cast, which would turn -1 into a huge unsigned size.
    if (value.__size < 0)
        throw VYRException(kVYRError_BadParams);
    setData(value.__ptr, static_cast<unsigned long>(value.__size));
}

Data::~Data()
{
    freeData();
}

void Data::setData(const unsigned char* bytes, unsigned long size)
{
    if (size > std::numeric_limits<uint32_t>::max() || (!bytes && size != 0))
        throw VYRException(kVYRError_BadParams);

    // The new block is made and filled first: `bytes` may lie in the old one.
    Data made;
    if (size != 0) {
        made.data_ = VYRNewData(VYRGetDefaultMemoryMgr(), size, 0);
        if (!made.data_)
            throw VYRException(kVYRError_OutOfMemory);
        std::memcpy(made.data_, bytes, size);
        made.size_ = size;
    }
    // Nothing below can fail, so a throw above leaves the old block whole.
    swap(made);
}

void Data::freeData()
{
    if (data_)
        VYRFreeData(data_);
    data_ = nullptr;
    size_ = 0;
}

void** Data::getDataPointer()
{
    freeData();
    return &data_;
}

size_t* Data::getSizePointer()
{
    // This resets the pointer as well as the size, so take both places before the crypto call
    // fills either.
    freeData();
    return &size_;
}

void Data::toxsd__base64Binary(xsd__base64Binary& value) const
{
    value = lentToWire(static_cast<const unsigned char*>(data_), size_);
}

void Data::swap(Data& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

int wireSize(size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw VYRException(kVYRError_BadParams);
    return static_cast<int>(size);
}

void requireBytes(const unsigned char* bytes, size_t size)
{
    if (!bytes && size != 0)
        throw VYRException(kVYRError_BadParams);
}

xsd__base64Binary lentToWire(const unsigned char* bytes, size_t size)
{
    xsd__base64Binary value;
    value.__size = wireSize(size);
    // The wire type has no const pointer; the bytes are still only lent for reading.
    value.__ptr = const_cast<unsigned char*>(bytes);
    return value;
}

} // namespace VYR::qel::internal
