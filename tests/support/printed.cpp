// Catching what a call writes to the process's standard output and standard error.

#include "tests/support/printed.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace VYR::test {

namespace {

constexpr int kStreams[] = {STDOUT_FILENO, STDERR_FILENO};

void sCheck(bool done, const char* what)
{
    if (!done)
        throw std::system_error(errno, std::generic_category(), what);
}

/// Points both streams at a file while it lives, and back at what they were after.
class Redirection {
public:
    explicit Redirection(int target)
    {
        std::fflush(nullptr);
        for (size_t i = 0; i < std::size(kStreams); ++i) {
            saved_[i] = dup(kStreams[i]);
            sCheck(saved_[i] >= 0, "dup");
            sCheck(dup2(target, kStreams[i]) >= 0, "dup2");
        }
    }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;
    ~Redirection()
    {
        std::fflush(nullptr);
        for (size_t i = 0; i < std::size(kStreams); ++i) {
            dup2(saved_[i], kStreams[i]);
            close(saved_[i]);
        }
    }

private:
    int saved_[std::size(kStreams)] = {-1, -1};
};

} // namespace

std::string printedBy(const std::function<void()>& call)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    sCheck(file != nullptr, "tmpfile");
    {
        const Redirection redirection(fileno(file.get()));
        call();
    }
    std::string text;
    std::rewind(file.get());
    char buffer[4096];
    while (const size_t read = std::fread(buffer, 1, sizeof buffer, file.get()))
        text.append(buffer, read);
    return text;
}

} // namespace VYR::test
