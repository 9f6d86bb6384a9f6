// The brackets around a program's use of the core, which hold no state.

#pragma once

namespace VYR::qel::internal {

class Library {
public:
    /// Nothing needs setting up or tearing down; the calls exist for the interfaces.
    static void init() {}
    static void cleanup() {}
};

} // namespace VYR::qel::internal
