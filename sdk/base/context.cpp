// Contexts, and random bytes from OpenSSL's generator.

#include "sdk/base/context.h"

#include "sdk/base/failure.h"
#include "sdk/keys/key_store_cache.h"
#include "sdk/keys/on_demand_store_cache.h"

#include <openssl/rand.h>

using namespace VYR::sdk;

// Creates and frees contexts, each owning one cache for encodes and one for decodes, and serves
// random bytes from OpenSSL's generator; `guarded` turns exceptions in creating, freeing and
// drawing into error codes.
VYRContext::VYRContext()
    : keyStores(std::make_unique<KeyStoreCache>()),
      decodeStores(std::make_unique<OnDemandStoreCache>())
{}

// Defaulted here and not in the header, where the cache classes are only declared: unique_ptr
// needs the complete types to delete them.
VYRContext::~VYRContext() = default;

int32_t VYRNewContext(VYRContext** context)
{
    return guarded([&] {
        require(context);
        *context = new VYRContext;
    });
}

int32_t VYRFreeContext(VYRContext* context)
{
    return guarded([&] {
        require(context);
        delete context;
    });
}

VYRMemoryMgr* VYRPeekContextMemoryMgr(VYRContext* context)
{
    return context ? context->memory : nullptr;
}

int32_t VYRContextGetRandomBytes(VYRContext* context, void* buffer, size_t size)
{
    return guarded([&] {
        require(context && (buffer || size == 0));
        if (RAND_priv_bytes_ex(nullptr, static_cast<unsigned char*>(buffer), size, 0) != 1)
            fail(kVYRError_UnknownError);
    });
}

uint32_t VYRContextReserveRandomBytes(VYRContext* context, uint32_t count)
{
    // Nothing is set aside: the whole count is granted once the generator is seeded.
    return context && RAND_status() == 1 ? count : 0;
}

int32_t VYRGlobalRandomPoolAddSystemState()
{
    return RAND_poll() == 1 ? kVYRError_NoErr : kVYRError_UnknownError;
}
