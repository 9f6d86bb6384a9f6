// Telling when a thread of the process is asleep in the kernel, as one blocked on a socket is.

#include "tests/support/sleeping.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

} // namespace VYR::test
