// Lets a test read what the mail engine writes to its journal.

#pragma once

#include "common/owned.h"
#include "tests/support/debug_library/recorder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <string_view>
#include <vector>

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

/// The handles of the nodes named `name` right under `parent`, in the order they were made.
inline std::vector<VYRDBG_Node> childrenNamed(const Recording& journal, VYRDBG_Node parent,
                                              const std::string& name)
{
    std::vector<VYRDBG_Node> found;
    for (VYRDBG_Node node = 0; node < journal.nodes.size(); ++node) {
        if (journal.nodes[node].parent == parent && journal.nodes[node].name == name)
            found.push_back(node);
    }
    return found;
}

/// Whether a node at or below `top` holds `bytes` in one of its values.
inline bool holdsBytes(const Recording& journal, VYRDBG_Node top, std::string_view bytes)
{
    for (VYRDBG_Node node = top; node != 0 && node < journal.nodes.size(); ++node) {
        VYRDBG_Node above = node;
        while (above != 0 && above != top)
            above = journal.nodes[above].parent;
        if (above != top)
            continue;
        for (const auto& [name, value] : journal.nodes[node].values) {
            if (value.find(bytes) != std::string::npos)
                return true;
        }
    }
    return false;
}

} // namespace VYR::test
