// MEKs in the C interface.

#include "qel/capi/Handles.h"

#include <vyr/qel/mek.h>

using namespace VYR::qel::capi;

int32_t VYRFreeQELMEK(VYRqelMEKRef mek)
{
    return release(mek);
}
