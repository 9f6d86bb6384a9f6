// gpg in a scratch home of its own.

#include "tests/support/gpg_home.h"

#include "tests/support/process.h"

namespace VYR::test {

// Runs gpg against a scratch home, with generate going through the call operator like any other
// command. The destructor stops the home's daemons in its body, before the home_ member is
// destroyed and the folder goes, so gpgconf can still find them.
GpgHome::~GpgHome()
{
    run({"gpgconf", "--homedir", home_.path().string(), "--kill", "all"});
}

std::string GpgHome::operator()(std::vector<std::string> arguments, std::string_view input) const
{
    std::vector<std::string> command = {"gpg",           "--homedir", home_.path().string(),
                                        "--batch",       "--no-tty",  "--yes",
                                        "--trust-model", "always",    "--quiet"};
    // The caller's arguments follow the fixed options, since gpg expects options before the
    // command and its operands.
    command.insert(command.end(), arguments.begin(), arguments.end());
    return outputOf(command, input);
}

void GpgHome::generate(const std::string& userID) const
{
    (*this)({"--passphrase", "", "--quick-gen-key", userID, "future-default", "default", "never"});
}

} // namespace VYR::test
