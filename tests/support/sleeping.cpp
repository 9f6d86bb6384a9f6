// Telling when a thread of the process is asleep in the kernel, as one blocked on a socket is.

#include "tests/support/sleeping.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <system_error>

namespace VYR::test {

namespace {

/// The state letter of a thread as the kernel reports it, after the parenthesised name, which
/// may hold blanks and parentheses itself; 0 when it cannot be read, as once the thread ended.
char sStateOf(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t nameEnd = line.rfind(')');
    constexpr size_t kStateAfterName = 2;
    if (nameEnd == std::string::npos || nameEnd + kStateAfterName >= line.size())
        return 0;
    return line[nameEnd + kStateAfterName];
}

constexpr char kSleeping = 'S';

/// A call to run on a thread of its own, and that thread's kernel id once it runs.
struct Job {
    const std::function<void()>& call;
    std::atomic<pid_t> thread{0};
};

void* sRun(void* argument)
{
    auto& job = *static_cast<Job*>(argument);
    job.thread = threadID();
    job.call();
    return nullptr;
}

} // namespace

pid_t threadID()
{
    return gettid();
}

void waitUntilAsleep(pid_t thread)
{
    for (char state = sStateOf(thread); state != kSleeping && state != 0; state = sStateOf(thread))
        sched_yield();
}

void* cancelledAsleep(const std::function<void()>& call, const std::function<bool()>& underWay)
{
    Job job{call};
    pthread_t running;
    if (const int error = pthread_create(&running, nullptr, sRun, &job))
        throw std::system_error(error, std::generic_category(), "pthread_create");
    while (!underWay())
        sched_yield();
    waitUntilAsleep(job.thread);
    pthread_cancel(running);
    void* result = nullptr;
    pthread_join(running, &result);
    return result;
}

} // namespace VYR::test
