// Runs the independent programs that tests compare the library with.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VYR::test {

struct Outcome {
    int status;
    std::string output;
    std::string errors;
};

/// Runs a program found on PATH, without a shell, and waits for it.
Outcome run(const std::vector<std::string>& command, std::string_view input = {});

/// The output of a program that must succeed; throws with its error output when it does not.
std::string outputOf(const std::vector<std::string>& command, std::string_view input = {});

} // namespace VYR::test
