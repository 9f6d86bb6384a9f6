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
        try {
            for (const int stream : kStreams)
                redirect(stream, target);
        } catch (...) {
            restore();
            throw;
        }
    }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;
    ~Redirection() { restore(); }

private:
    /// Keeps a copy of `stream` and points it at `target`; a stream that could not be pointed
    /// keeps no copy, so that only the streams already redirected are restored.
    void redirect(int stream, int target)
    {
        const int saved = dup(stream);
        sCheck(saved >= 0, "dup");
        if (dup2(target, stream) < 0) {
            const int error = errno;
            close(saved);
            throw std::system_error(error, std::generic_category(), "dup2");
        }
        saved_[redirected_++] = saved;
    }

    void restore()
    {
        std::fflush(nullptr);
        for (size_t i = 0; i < redirected_; ++i) {
            dup2(saved_[i], kStreams[i]);
            close(saved_[i]);
        }
        redirected_ = 0;
    }

    int saved_[std::size(kStreams)] = {-1, -1};
    size_t redirected_ = 0;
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
