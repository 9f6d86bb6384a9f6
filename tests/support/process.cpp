// Child processes whose three streams are files, so that no pipe can fill up.

#include "tests/support/process.h"

#include "tests/support/files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace VYR::test {

// Runs a program with its standard streams on scratch files, then returns its exit status and what
// it wrote. The files are read back only after waitpid, when the child has written everything.
// outputOf builds on run and turns a nonzero status into an exception that carries the error
// output.
Outcome run(const std::vector<std::string>& command, std::string_view input)
{
    const ScratchFolder folder;
    const std::string in = folder.write("in", input);
    // Both output files must exist before the spawn, since the opens below pass no O_CREAT.
    const std::string out = folder.write("out", "");
    const std::string err = folder.write("err", "");

    // The extra slot stays null and ends the argument list: two words make three slots.
    std::vector<char*> arguments(command.size() + 1);
    for (size_t i = 0; i < command.size(); ++i)
        arguments[i] = const_cast<char*>(command[i].c_str());

    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, out.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, STDERR_FILENO, err.c_str(), O_WRONLY, 0);
    pid_t child = 0;
    const int error =
        posix_spawnp(&child, arguments[0], &streams, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), command[0]);

    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which outputOf treats as a failure.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

std::string outputOf(const std::vector<std::string>& command, std::string_view input)
{
    Outcome outcome = run(command, input);
    if (outcome.status != 0)
        throw std::runtime_error(command[0] + " failed: " + outcome.errors);
    return std::move(outcome.output);
}

} // namespace VYR::test
