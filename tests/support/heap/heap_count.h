// How much the program holds through operator new, for the tests that show what a call holds at
// most. Only the test programs built with heap_count.cpp have it.

#pragma once

#include <cstddef>

namespace VYR::test {

/// The most that was held beyond what was held when it started or last restarted.
class HeapWatch {
public:
    HeapWatch() { restart(); }

    void restart();
    size_t grown() const;

private:
    size_t start_ = 0;
};

} // namespace VYR::test
