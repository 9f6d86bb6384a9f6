/* The blocks of memory that pass between the crypto layer and its callers. */

#ifndef VYR_SDK_MEMORY_H
#define VYR_SDK_MEMORY_H

#include <vyr/export.h>

#include <stddef.h>
#include <stdint.h>

VYR_BEGIN_DECLS

typedef struct VYRMemoryMgr VYRMemoryMgr;

enum {
    /** The block starts out filled with zeros. */
    kVYRMemoryFlag_Clear = 1
};

/** The process's memory manager. It needs no context and is never freed. */
VYR_API VYRMemoryMgr* VYRGetDefaultMemoryMgr(void);

/** A new block, also for size 0, which the caller frees with VYRFreeData. NULL on failure. */
VYR_API void* VYRNewData(VYRMemoryMgr* manager, size_t size, uint32_t flags);

/** Wipes and frees a block that came from the crypto layer. NULL gives kVYRError_BadParams. */
VYR_API int32_t VYRFreeData(void* data);

VYR_END_DECLS

#endif
