// The watch on freed blocks: a sanitizer's free hook where the runtime has one, and otherwise a
// `free` of the program's own in front of the C library's.

#include "tests/support/freed_blocks.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VYR_SANITIZER_FREE_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define VYR_SANITIZER_FREE_HOOKS 1
#endif
#endif

#ifndef VYR_SANITIZER_FREE_HOOKS
#include <malloc.h>
#endif

namespace {

std::atomic<VYR::test::FreedBlockHook> gHook{nullptr};

void sTell(const void* block, std::size_t size)
{
    if (const VYR::test::FreedBlockHook hook = gHook.load(std::memory_order_acquire); hook && block)
        hook(static_cast<const char*>(block), size);
}

} // namespace

#ifdef VYR_SANITIZER_FREE_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);

namespace {

void sOnMalloc(const volatile void*, size_t) {}

void sOnFree(const volatile void* block)
{
    if (block)
        sTell(const_cast<const void*>(block), __sanitizer_get_allocated_size(block));
}

bool sInstalled()
{
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(sOnMalloc, sOnFree) != 0;
    return installed;
}

} // namespace

#else

extern "C" void __libc_free(void* block) noexcept;

/// Every block that the program, and the libraries it loads, free passes here first.
extern "C" void free(void* block) noexcept
{
    if (block)
        sTell(block, malloc_usable_size(block));
    __libc_free(block);
}

namespace {

bool sInstalled()
{
    return true;
}

} // namespace

#endif

bool VYR::test::watchFreedBlocks(FreedBlockHook hook)
{
    const bool installed = sInstalled();
    gHook.store(hook, std::memory_order_release);
    return installed;
}
