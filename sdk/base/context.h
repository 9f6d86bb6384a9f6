// What a context holds.

#pragma once

#include <vyr/sdk/context.h>

struct VYRContext {
    VYRMemoryMgr* memory = VYRGetDefaultMemoryMgr();
};
