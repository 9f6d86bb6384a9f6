// Catching what a call writes to the process's standard output and standard error.

#pragma once

#include <functional>
#include <string>

namespace VYR::test {

/// Runs `call` with file descriptors 1 and 2 sent to a temporary file, and gives what was written
/// to either, in order. The descriptors are restored also when `call` throws.
std::string printedBy(const std::function<void()>& call);

} // namespace VYR::test
