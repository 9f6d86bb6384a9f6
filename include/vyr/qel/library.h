/* Start-up, shut-down and the byte buffers of the key service's C interface. */

#ifndef VYR_QEL_LIBRARY_H
#define VYR_QEL_LIBRARY_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Prepares the library; nothing needs it, and it may be called any number of times. Returns 0. */
VYR_API int32_t VYRqelInit(void);
/** Ends the library's use; it may be called any number of times, in any order. Returns 0. */
VYR_API int32_t VYRqelCleanup(void);

/** Gives the byte count of a buffer. */
VYR_API int32_t VYRqelDataGetSize(VYRqelDataRef data, uint32_t* size);
/** Lends the buffer's bytes (NULL when it is empty), valid while the buffer lives. */
VYR_API int32_t VYRqelDataPeekData(VYRqelDataRef data, const unsigned char** bytes);
/** Frees a buffer that the caller owns, with its bytes. Returns 0. */
VYR_API int32_t VYRFreeQELData(VYRqelDataRef data);

VYR_END_DECLS

#endif
