// CMS encoding and decoding, which are not built yet.

#include "sdk/base/failure.h"
#include "sdk/jobs/decode.h"
#include "sdk/jobs/encode.h"

void VYR::sdk::encodeCMS(VYRJob&, const OptionArguments&)
{
    fail(kVYRError_FeatureNotAvailable);
}

int32_t VYR::sdk::decodeCMS(VYRJob&, std::span<const uint8_t>, const CMSCallbacks&)
{
    fail(kVYRError_FeatureNotAvailable);
}
