// Telling when a thread of the process is asleep in the kernel, as one blocked on a socket is.

#pragma once

#include <sys/types.h>

#include <functional>

namespace VYR::test {

/// The kernel's id of the calling thread, for waitUntilAsleep on another thread.
pid_t threadID();

/// Returns once the thread of the process with that id sleeps in the kernel, or has ended. A
/// thread that is cancelled there ends inside the blocking call, always at the same place, and not
/// wherever it happened to run when the cancellation came.
void waitUntilAsleep(pid_t thread);

/// Runs `call` on a thread of its own and cancels that thread once `underWay` says so and the
/// thread sleeps in the kernel; gives what the thread ended with after joining it, PTHREAD_CANCELED
/// when the cancellation ended it. `underWay` is asked again and again on the calling thread.
/// Throws std::system_error when no thread can be started.
void* cancelledAsleep(const std::function<void()>& call, const std::function<bool()>& underWay);

} // namespace VYR::test
