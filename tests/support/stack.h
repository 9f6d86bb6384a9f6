// Runs work on a thread of a given stack size, as an application's worker thread may have it, so
// that a test sees what a bounded stack can hold.

#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace VYR::test {

/// A stack that ordinary worker threads get: 512 KiB.
constexpr std::size_t kWorkerStack = 512 * 1024;

/// Runs `work` to its end on a new thread with a stack of `bytes`. Throws std::runtime_error when
/// the thread cannot be made; `work` must not throw.
inline void onStackOf(std::size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const bool sized = pthread_attr_setstacksize(&attributes, bytes) == 0;
    pthread_t thread{};
    const auto run = [](void* given) -> void* {
        (*static_cast<const std::function<void()>*>(given))();
        return nullptr;
    };
    const bool started = sized && pthread_create(&thread, &attributes, run,
                                                 const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        throw std::runtime_error("no thread with the stack asked for");
    pthread_join(thread, nullptr);
}

} // namespace VYR::test
