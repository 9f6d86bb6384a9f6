// The public headers compile as C++, all together, beside the C99 translation unit.

#include <vyr/mail.h>
#include <vyr/qel.h>
#include <vyr/qel.hpp>
#include <vyr/sdk.h>

#include <gtest/gtest.h>

extern "C" int vyrHeadersCompileAsC99();

TEST(PublicHeaders, CompileAsCAndCxx)
{
    EXPECT_EQ(vyrHeadersCompileAsC99(), kVYRError_NoErr);
}
