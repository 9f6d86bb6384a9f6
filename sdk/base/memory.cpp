// Blocks that remember their size, so that they can be wiped when they are freed.

#include <vyr/sdk/errors.h>
#include <vyr/sdk/memory.h>

#include <openssl/crypto.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

struct VYRMemoryMgr {};

namespace {

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

/// Blocks this large are asked to be backed by huge pages, so that filling one takes a fault for
/// every two megabytes rather than for every page.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBlock = 4 * kHugePage;

void sPreferHugePages(void* block, size_t size)
{
    const auto begin = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
    // Only a hint: without it the block is as good, if slower to fill.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

VYRMemoryMgr* VYRGetDefaultMemoryMgr()
{
    static VYRMemoryMgr manager;
    return &manager;
}

void* VYRNewData(VYRMemoryMgr* manager, size_t size, uint32_t flags)
{
    if (!manager || size > PTRDIFF_MAX - sizeof(BlockHeader))
        return nullptr;

    const size_t total = sizeof(BlockHeader) + size;
    void* block = (flags & kVYRMemoryFlag_Clear) ? std::calloc(1, total) : std::malloc(total);
    if (block && total >= kLargeBlock)
        sPreferHugePages(block, total);
    return block ? new (block) BlockHeader{size} + 1 : nullptr;
}

int32_t VYRFreeData(void* data)
{
    if (!data)
        return kVYRError_BadParams;

    auto* header = static_cast<BlockHeader*>(data) - 1;
    OPENSSL_cleanse(data, header->size);
    std::free(header);
    return kVYRError_NoErr;
}
