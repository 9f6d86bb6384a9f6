// Consumers in the C interface.

#include "qel/capi/Handles.h"

#include <vyr/qel/consumer.h>

using namespace VYR::qel::capi;

int32_t VYRFreeQELConsumer(VYRqelConsumerRef consumer)
{
    return release(consumer);
}
