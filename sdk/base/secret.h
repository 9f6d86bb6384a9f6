// Bytes that are wiped when they are freed: passphrases, session keys, secret key packets.

#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace VYR::sdk {

// Lets a standard container wipe its memory with OPENSSL_cleanse whenever it gives a block back,
// both on destruction and when a growing vector moves to a larger block.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept
    {}

    T* allocate(size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* data, size_t count) noexcept
    {
        // `count` is the block's capacity, so bytes left beyond the current size are wiped too; a
        // plain memset before a free might be optimised away.
        OPENSSL_cleanse(data, count * sizeof(T));
        std::allocator<T>{}.deallocate(data, count);
    }

    friend bool operator==(const WipingAllocator&, const WipingAllocator&) = default;
};

using Secret = std::vector<uint8_t, WipingAllocator<uint8_t>>;

inline Secret secretOf(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return Secret(bytes, bytes + size);
}

inline Secret secretOf(std::string_view text)
{
    return secretOf(text.data(), text.size());
}

} // namespace VYR::sdk
