/* MEKSeriess: each a series of MEKs under a MAK. */

#ifndef VYR_QEL_MEKSERIES_H
#define VYR_QEL_MEKSERIES_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Frees a MEKSeries that the caller owns, with everything it lent. NULL does nothing. Returns 0.
 */
VYR_API int32_t VYRFreeQELMEKSeries(VYRqelMEKSeriesRef series);

VYR_END_DECLS

#endif
