// The program's operator new and delete, counting the bytes held and the most held since a test
// last asked. Blocks come from malloc, which also says how large each one is when it goes.

#include "tests/support/heap/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global new and delete operators so that their blocks pass through sAllocate and
// sFree, which keep a running total and its highest value. HeapWatch notes the total as its base
// and later reports how far the peak rose above it. Memory taken straight from malloc is not
// counted. The peak is shared, so restarting one watch also resets it for the others.
std::atomic<size_t> gHeld{0};
std::atomic<size_t> gPeak{0};

void* sCounted(void* block)
{
    if (!block)
        return nullptr;
    // fetch_add gives the total before the addition, so the size is added once more. It is the
    // usable size, which may exceed the request, and sFree subtracts the same measure.
    const size_t held = gHeld.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    size_t peak = gPeak.load();
    // A failed exchange reloads peak. With held at 150 and peak at 100, another thread storing 120
    // makes this try again, while one storing 180 ends the loop.
    while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
    }
    return block;
}

void* sAllocate(size_t size, size_t alignment)
{
    // operator new must give a real block even for zero bytes, but malloc(0) may return null,
    // which would look like a failure.
    size = size ? size : 1;
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
    // 128.
    void* block =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(size)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return sCounted(block);
}

// Serves the throwing operators; the nothrow ones call sAllocate and pass its null on.
void* sAllocateOrThrow(size_t size, size_t alignment)
{
    void* block = sAllocate(size, alignment);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void sFree(void* block) noexcept
{
    if (!block)
        return;
    // The size has to be read before the block is freed.
    gHeld.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

constexpr size_t kPlain = alignof(std::max_align_t);

} // namespace

namespace VYR::test {

void HeapWatch::restart()
{
    start_ = gHeld.load();
    // The old peak is forgotten: with 1000 bytes held, a later peak of 1600 gives a growth of 600.
    gPeak.store(start_);
}

size_t HeapWatch::grown() const
{
    const size_t peak = gPeak.load();
    // Another watch that restarts at a lower total can pull the peak below this base, and the
    // unsigned difference would then wrap round.
    return peak > start_ ? peak - start_ : 0;
}

} // namespace VYR::test

void* operator new(size_t size)
{
    return sAllocateOrThrow(size, kPlain);
}
void* operator new[](size_t size)
{
    return sAllocateOrThrow(size, kPlain);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return sAllocate(size, kPlain);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return sAllocate(size, kPlain);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return sAllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return sAllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return sAllocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return sAllocate(size, static_cast<size_t>(alignment));
}

// The delete operators can all ignore size and alignment, because free takes blocks from malloc
// and aligned_alloc alike.
void operator delete(void* block) noexcept
{
    sFree(block);
}
void operator delete[](void* block) noexcept
{
    sFree(block);
}
void operator delete(void* block, size_t) noexcept
{
    sFree(block);
}
void operator delete[](void* block, size_t) noexcept
{
    sFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    sFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    sFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    sFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    sFree(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    sFree(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    sFree(block);
}
// The language calls the nothrow forms when a constructor throws after a nothrow new.
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    sFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    sFree(block);
}
