// The keys that the crypto layer's tests share, made in a run of their own before the others.

#include "tests/sdk/support/sdk_helpers.h"

#include <gtest/gtest.h>

using namespace VYR::test;

TEST(SharedKeys, AreMadeForTheOtherTests)
{
    for (const uint32_t kind : {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519})
        EXPECT_NE(sharedKey(kind).key, nullptr) << kind;
}
