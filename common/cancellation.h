// Keeps the catch-all handlers at our boundaries from swallowing a thread's cancellation.

#pragma once

#include <exception>

namespace VYR {

/// Call first in `catch (...)`. A cancelled thread unwinds with `abi::__forced_unwind`, which is no
/// C++ exception, so `current_exception` cannot hold it; stopping it would abort the process.
inline void letCancellationThrough()
{
    if (!std::current_exception())
        throw;
}

} // namespace VYR
