// Blocks that remember their size, so that they can be wiped when they are freed.

#include <vyr/sdk/errors.h>
#include <vyr/sdk/memory.h>

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdlib>
#include <new>

struct VYRMemoryMgr {};

namespace {

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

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
