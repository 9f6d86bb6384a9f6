// The crypto layer's context for tests that need only one.

#pragma once

#include "common/owned.h"

#include <vyr/sdk/context.h>

namespace VYR::test {

inline VYRContext* sharedContext()
{
    static const auto context = [] {
        Owned<VYRContext, VYRFreeContext> made;
        VYRNewContext(out(made));
        return made;
    }();
    return context.get();
}

} // namespace VYR::test
