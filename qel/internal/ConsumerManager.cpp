// Making a consumer, with the public part of its authentication key.

#include "qel/internal/ConsumerManager.h"

#include "common/owned.h"
#include "qel/internal/Connection.h"
#include "qel/internal/Data.h"
#include "qel/internal/Exception.h"
#include "qel/internal/SoapCall.h"
#include "qel/protocol/stubs.h"

#include <vyr/sdk/jobs.h>
#include <vyr/sdk/options.h>

#include <cstdint>

namespace VYR::qel::internal {

namespace {

// Creates a consumer on the server in one request, after turning its key into armored text. The
// export runs first, so a key that cannot be exported throws before anything is sent. The crypto
// layer allocates the text into a Data, which frees it on return and on a throw alike. This
// constant is the size limit given for that allocation.
constexpr size_t kNoLimit = SIZE_MAX;

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

/// The key's public parts, subkeys and certifications, armored; never its secrets.
std::string sPublicKeyText(VYRKeyDBObj* key)
{
    if (!key)
        return {};
    VYRContext* context = VYRPeekKeyDBObjContext(key);
    Data exported;
    size_t* size = exported.getSizePointer();
    void** bytes = exported.getDataPointer();
    sCheck(VYRExport(context, VYROExportKeyDBObj(context, VYRPeekKeyDBObjKey(key)),
                     VYROOutputFormat(context, kVYRFormat_Keys), VYROExportPrivateKeys(context, 0),
                     VYROArmorOutput(context, 1),
                     VYROAllocatedOutputBuffer(context, bytes, kNoLimit, size),
                     VYROLastOption(context)));
    // The string is built from the stated length and does not rely on a terminating zero.
    return std::string(reinterpret_cast<const char*>(exported.peekData()), exported.getSize());
}

} // namespace

Consumer* ConsumerManager::createConsumer(const std::string& name, int32_t type,
                                          const CreateConsumerOptions& options)
{
    const std::string key = sPublicKeyText(options.getAuthKey());
    // The options hand out new lists, so these pointers delete them, also when the call throws.
    const std::unique_ptr<StringList> usernames(options.getUsernames());
    const std::unique_ptr<StringList> emails(options.getEmails());
    qel__CreateConsumerResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__CreateConsumer, name, type, usernames->getStrings(), emails->getStrings(),
         key, answer);
    // Built from the server's record, not from the arguments, so it holds what the server stored
    // or assigned.
    return new Consumer(connection_, answer.consumer);
}

} // namespace VYR::qel::internal
