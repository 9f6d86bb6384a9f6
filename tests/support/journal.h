// Lets a test read what the mail engine writes to its journal.

#pragma once

#include "common/owned.h"
#include "tests/support/debug_library/recorder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace VYR::test {

/// While this lives, the engine finds the recording debug library under its bare name.
inline Owned<void, dlclose> provideDebugLibrary()
{
    return Owned<void, dlclose>(dlopen(VYR_DEBUG_LIBRARY, RTLD_NOW));
}

/// The journal, recorded for as long as the object lives.
class Journal : public Recording {
public:
    Journal() { EXPECT_EQ(VYRDBG_Init(static_cast<Recording*>(this)), 0); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal() { VYRDBG_Cleanup(); }

private:
    Owned<void, dlclose> library_ = provideDebugLibrary();
};

} // namespace VYR::test
