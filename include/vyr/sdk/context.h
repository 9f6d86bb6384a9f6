/* The context that all work of the crypto layer runs in, and its random bytes. */

#ifndef VYR_SDK_CONTEXT_H
#define VYR_SDK_CONTEXT_H

#include <vyr/sdk/memory.h>

VYR_BEGIN_DECLS

typedef struct VYRContext VYRContext;

/** Makes a context, which the caller frees with VYRFreeContext. */
VYR_API int32_t VYRNewContext(VYRContext** context);

/** Frees a context. Everything that was made with it must have been freed before. */
VYR_API int32_t VYRFreeContext(VYRContext* context);

/** The context's memory manager; NULL for a NULL context. */
VYR_API VYRMemoryMgr* VYRPeekContextMemoryMgr(VYRContext* context);

/** Fills `buffer` with unpredictable bytes, fit for keys. */
VYR_API int32_t VYRContextGetRandomBytes(VYRContext* context, void* buffer, size_t size);

/** How many of `count` random bytes can be had now: all, or 0 while the generator is unseeded. */
VYR_API uint32_t VYRContextReserveRandomBytes(VYRContext* context, uint32_t count);

/** Mixes fresh entropy from the operating system into the random generator. */
VYR_API int32_t VYRGlobalRandomPoolAddSystemState(void);

VYR_END_DECLS

#endif
