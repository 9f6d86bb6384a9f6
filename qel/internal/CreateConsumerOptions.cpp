// The options' own copy of an authentication key.

#include "qel/internal/CreateConsumerOptions.h"

#include "qel/internal/Exception.h"

#include <vyr/sdk/errors.h>

namespace VYR::qel::internal {

namespace {

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

} // namespace

void CreateConsumerOptions::setAuthKey(VYRKeyDBObj* key)
{
    if (!key)
        throw VYRException(kVYRError_BadParams);
    Owned<VYRKeyDB, VYRFreeKeyDB> database;
    sCheck(VYRNewKeyDB(VYRPeekKeyDBObjContext(key), out(database)));
    VYRKeyDBObj* copy = nullptr;
    sCheck(VYRCopyKeyDBObj(key, database.get(), &copy));
    // The old key may be the one copied: it goes only now.
    authKeyDB_ = std::move(database);
    authKey_ = copy;
}

} // namespace VYR::qel::internal
