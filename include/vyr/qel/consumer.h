/* Consumers: each a user or device that the server knows. */

#ifndef VYR_QEL_CONSUMER_H
#define VYR_QEL_CONSUMER_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Frees a Consumer that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELConsumer(VYRqelConsumerRef consumer);

VYR_END_DECLS

#endif
