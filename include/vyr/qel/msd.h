/* MSDs: each a data item that the server keeps under a MAK. */

#ifndef VYR_QEL_MSD_H
#define VYR_QEL_MSD_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Frees a MSD that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELMSD(VYRqelMSDRef msd);

VYR_END_DECLS

#endif
