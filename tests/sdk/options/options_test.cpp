// Option makers: one that cannot make its option gives NULL, and the call that receives the NULL
// fails, whatever size the caller names.

#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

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

TEST(OptionMakers, ASizeThatNoMemoryHoldsGivesNoOption)
{
    // In a process of its own, started anew with the sanitizers told to give null for a block
    // that cannot be had rather than end the process.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string before = sanitizer ? sanitizer : "";
    const std::string options =
        before + (before.empty() ? "" : ":") + "allocator_may_return_null=1";
    ASSERT_EQ(setenv("ASAN_OPTIONS", options.c_str(), 1), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            expectNoneForSize(kTebibyte);
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    if (sanitizer)
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}
