// gpg in a scratch home of its own, for the tests that make mail with it.

#pragma once

#include "tests/support/files.h"

#include <string>
#include <string_view>
#include <vector>

namespace VYR::test {

class GpgHome {
public:
    GpgHome() = default;
    /// Stops the agent that gpg started for the home, which would outlive it.
    ~GpgHome();
    GpgHome(const GpgHome&) = delete;
    GpgHome& operator=(const GpgHome&) = delete;

    /// Runs gpg in batch mode, trusting every key, and gives what it wrote; throws with gpg's
    /// errors when it fails.
    std::string operator()(std::vector<std::string> arguments, std::string_view input = {}) const;

    /// Makes a key without a passphrase for a user ID.
    void generate(const std::string& userID) const;

private:
    ScratchFolder home_;
};

} // namespace VYR::test
