// A watch on the blocks that the process frees, for tests that no secret stays behind in freed
// memory.

#pragma once

#include <cstddef>

namespace VYR::test {

/// Called with each block as it is freed, on the thread that frees it; it must not allocate.
using FreedBlockHook = void (*)(const char* block, std::size_t size);

/// Calls `hook` for every block freed from now on, until it is called with null; whether the
/// watch is in place. Under a sanitizer the watch is its free hook; elsewhere it is this program's
/// own `free`, which reads each block before the C library releases it (and so sees every block
/// that `free` and `delete` release, though not one that `realloc` moves).
bool watchFreedBlocks(FreedBlockHook hook);

} // namespace VYR::test
