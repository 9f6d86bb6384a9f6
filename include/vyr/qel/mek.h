/* MEKs: each a symmetric key of a MEK series. */

#ifndef VYR_QEL_MEK_H
#define VYR_QEL_MEK_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Frees a MEK that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMEK(VYRqelMEKRef mek);

VYR_END_DECLS

#endif
