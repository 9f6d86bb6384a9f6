// MSDs in the C interface.

#include "qel/capi/Handles.h"

#include <vyr/qel/msd.h>

using namespace VYR::qel::capi;

int32_t VYRFreeQELMSD(VYRqelMSDRef msd)
{
    return release(msd);
}
