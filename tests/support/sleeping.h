// Telling when a thread of the process is asleep in the kernel, as one blocked on a socket is.

#pragma once

#include <sys/types.h>

namespace VYR::test {

/// The kernel's id of the calling thread, for waitUntilAsleep on another thread.
pid_t threadID();

/// Returns once the thread of the process with that id sleeps in the kernel, or has ended. A
/// thread that is cancelled there ends inside the blocking call, always at the same place, and not
/// wherever it happened to run when the cancellation came.
void waitUntilAsleep(pid_t thread);

} // namespace VYR::test
