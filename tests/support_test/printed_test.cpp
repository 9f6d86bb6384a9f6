// Catching what a call prints: both streams in order, and the streams as they were after a failure.

#include "tests/support/printed.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

using namespace VYR::test;

namespace {

constexpr int kStreams[] = {STDOUT_FILENO, STDERR_FILENO};

/// The file that a descriptor stands for.
std::pair<dev_t, ino_t> sFileOf(int descriptor)
{
    struct stat status {};
    EXPECT_EQ(fstat(descriptor, &status), 0);
    return {status.st_dev, status.st_ino};
}

/// Lowers the limit of open descriptors and takes all but `free` of those left, while it lives.
class Descriptors {
public:
    explicit Descriptors(size_t free)
    {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = kLowered;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken; (taken = open("/dev/null", O_RDONLY)) >= 0;)
            taken_.push_back(taken);
        for (; free > 0 && !taken_.empty(); --free) {
            close(taken_.back());
            taken_.pop_back();
        }
    }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors()
    {
        for (const int taken : taken_)
            close(taken);
        setrlimit(RLIMIT_NOFILE, &old_);
    }

private:
    static constexpr rlim_t kLowered = 256;

    rlimit old_{};
    std::vector<int> taken_;
};

} // namespace

TEST(PrintedBy, CatchesBothStreamsInOrder)
{
    EXPECT_EQ(printedBy([] {
                  for (const auto& [stream, text] : {std::pair{STDOUT_FILENO, "out "},
                                                     {STDERR_FILENO, "err "},
                                                     {STDOUT_FILENO, "out"}})
                      ASSERT_EQ(write(stream, text, std::strlen(text)), ssize_t(std::strlen(text)));
              }),
              "out err out");
}

TEST(PrintedBy, AFailedRedirectionLeavesBothStreamsAsTheyWere)
{
    std::vector<std::pair<dev_t, ino_t>> before;
    for (const int stream : kStreams)
        before.push_back(sFileOf(stream));
    // Checking an object's type under the undefined-behaviour sanitizer takes a descriptor the
    // first time: the error is made once while descriptors are plenty.
    EXPECT_THROW(throw std::system_error(EMFILE, std::generic_category(), "dup"),
                 std::system_error);
    {
        // One descriptor for the temporary file, one for the first stream's copy: the second
        // stream cannot be copied.
        const Descriptors scarce(2);
        EXPECT_THROW(printedBy([] {}), std::system_error);
    }
    for (size_t i = 0; i < std::size(kStreams); ++i)
        EXPECT_EQ(sFileOf(kStreams[i]), before[i]) << "stream " << kStreams[i];
}
