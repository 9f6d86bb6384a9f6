// Start-up, shut-down and the byte buffers of the C interface.

#include "qel/capi/Handles.h"

#include "qel/internal/Library.h"

#include <vyr/qel/library.h>

using namespace VYR::qel;
using namespace VYR::qel::capi;

int32_t VYRqelInit(void)
{
    return guarded([] { internal::Library::init(); });
}

int32_t VYRqelCleanup(void)
{
    return guarded([] { internal::Library::cleanup(); });
}

int32_t VYRqelDataGetSize(VYRqelDataRef data, uint32_t* size)
{
    return guarded([&] { *given(size) = static_cast<uint32_t>(core(data).getSize()); });
}

int32_t VYRqelDataPeekData(VYRqelDataRef data, const unsigned char** bytes)
{
    return guarded([&] { *given(bytes) = core(data).peekData(); });
}

int32_t VYRFreeQELData(VYRqelDataRef data)
{
    return release(data);
}
