// The check of keys' self-signatures, which the key material read when the keys came in.

#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"

using namespace VYR::sdk;

int32_t VYRCheckKeyRingSigs(VYRKeySet* keys, VYRKeySet* signers, unsigned char all, void* handler,
                            void* userValue)
{
    (void)all;
    return guarded([&] {
        require(keys && !signers && !handler && !userValue);
        for (const VYRKeyDBObj* object : membersOf(*keys)) {
            const KeyInfo* info = object->key ? object->key->info() : nullptr;
            // An expired or revoked key has been self-signed all the same.
            if (info && !info->valid && !info->expired && !info->revoked)
                fail(kVYRError_CorruptData);
        }
    });
}
