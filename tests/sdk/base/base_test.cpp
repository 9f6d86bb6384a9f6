// Memory, random bytes, error texts and the process's environment, as the crypto layer leaves it.

#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace VYR::test;

TEST(Memory, AnEmptyBlockIsABlockAndAnImpossibleOneIsNone)
{
    void* empty = VYRNewData(VYRPeekContextMemoryMgr(sharedContext()), 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(VYRFreeData(empty), 0);
    EXPECT_EQ(VYRNewData(VYRGetDefaultMemoryMgr(), SIZE_MAX, 0), nullptr);
}

TEST(RandomBytes, DifferFromCallToCall)
{
    std::array<unsigned char, 16> first{}, second{};
    ASSERT_EQ(VYRContextReserveRandomBytes(sharedContext(), 32), 32u);
    ASSERT_EQ(VYRContextGetRandomBytes(sharedContext(), first.data(), first.size()), 0);
    ASSERT_EQ(VYRContextGetRandomBytes(sharedContext(), second.data(), second.size()), 0);
    EXPECT_NE(first, second);
}

TEST(ErrorTexts, ExistForEveryCodeAndAreCutToTheBuffer)
{
    char text[64];
    EXPECT_EQ(VYRGetErrorString(kVYRError_KeyLocked, sizeof text, text), 0);
    EXPECT_STREQ(text, "The key is locked");
    EXPECT_EQ(VYRGetErrorString(-5, sizeof text, text), 0);
    EXPECT_STREQ(text, "Error -5");
    EXPECT_EQ(VYRGetErrorString(kVYRError_KeyLocked, 4, text), kVYRError_BufferTooSmall);
    EXPECT_STREQ(text, "The");
}

TEST(Environment, TheLibraryLeavesTheHostsEnvironmentAsItWas)
{
    // The test runs with no RNP switch of its own set; loading and using the library sets none.
    VYRKeyDB* db = nullptr;
    ASSERT_EQ(VYRNewKeyDB(sharedContext(), &db), kVYRError_NoErr);
    VYRFreeKeyDB(db);
    EXPECT_EQ(std::getenv("RNP_LOG_CONSOLE"), nullptr);
}
