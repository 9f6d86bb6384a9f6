// What a context holds.

#pragma once

#include <vyr/sdk/context.h>

#include <memory>

namespace VYR::sdk {
class KeyStoreCache;
}

struct VYRContext {
    VYRContext();
    ~VYRContext();

    VYRMemoryMgr* memory = VYRGetDefaultMemoryMgr();
    /// The key stores of earlier encodes, freed with the context.
    std::unique_ptr<VYR::sdk::KeyStoreCache> keyStores;
};
