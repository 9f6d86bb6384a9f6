// Option makers: one that cannot make its option gives NULL, and the call that receives the NULL
// fails, whatever size the caller names.

#include "tests/support/context.h"
#include "tests/support/process.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

using namespace VYR::test;

namespace {

constexpr size_t kTebibyte = size_t{1} << 40;

/// The makers of options over a caller's bytes, each given a size of its own.
void expectNoneForSize(size_t size)
{
    VYRContext* context = sharedContext();
    static const char bytes[16] = {};
    EXPECT_EQ(VYROPassphraseBuffer(context, bytes, size), nullptr) << size;
    EXPECT_EQ(VYROSessionKey(context, bytes, size), nullptr) << size;
}

} // namespace

TEST(OptionMakers, ASizeThatCannotBeHeldGivesNoOptionAndTheCallFails)
{
    // The library's own "no limit", and sizes past what any block can hold.
    for (const size_t size : {SIZE_MAX, SIZE_MAX / 2 + 1, SIZE_MAX - 15})
        expectNoneForSize(size);

    VYRContext* context = sharedContext();
    const std::string input = "not a message";
    static const char bytes[16] = {};
    EXPECT_EQ(VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                        VYROSessionKey(context, bytes, SIZE_MAX), VYROLastOption(context)),
              kVYRError_OutOfMemory);
}

// Run by the test below in a process of its own, where a block that cannot be had is null rather
// than the end of the process under the sanitizers.
TEST(OptionMakers, DISABLED_ChildOfASizeThatNoMemoryHolds)
{
    expectNoneForSize(kTebibyte);
}

TEST(OptionMakers, ASizeThatNoMemoryHoldsGivesNoOption)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer ? sanitizer : "") +
                                (sanitizer && *sanitizer ? ":" : "") +
                                "allocator_may_return_null=1";
    const Outcome outcome =
        run({"env", "ASAN_OPTIONS=" + options, self, "--gtest_also_run_disabled_tests",
             "--gtest_filter=OptionMakers.DISABLED_ChildOfASizeThatNoMemoryHolds"});
    EXPECT_EQ(outcome.status, 0) << outcome.output << outcome.errors;
    EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test"), std::string::npos) << outcome.output;
}
