// What a context holds.

#pragma once

#include <vyr/sdk/context.h>

#include <memory>

namespace VYR::sdk {
class KeyStoreCache;
class OnDemandStoreCache;
} // namespace VYR::sdk

struct VYRContext {
    VYRContext();
    ~VYRContext();

    VYRMemoryMgr* memory = VYRGetDefaultMemoryMgr();
    /// The key stores of earlier encodes, freed with the context.
    std::unique_ptr<VYR::sdk::KeyStoreCache> keyStores;
    /// The key stores of earlier decodes, freed with the context.
    std::unique_ptr<VYR::sdk::OnDemandStoreCache> decodeStores;
};
