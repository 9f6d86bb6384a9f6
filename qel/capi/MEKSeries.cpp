// MEKSeriess in the C interface.

#include "qel/capi/Handles.h"

#include <vyr/qel/mekseries.h>

using namespace VYR::qel::capi;

int32_t VYRFreeQELMEKSeries(VYRqelMEKSeriesRef series)
{
    return release(series);
}
