// The dates of the server's cookies are read in every form that servers write, in UTC.

#include "qel/protocol/cookies.h"

#include <gtest/gtest.h>

namespace VYR::test {
namespace {

using VYR::qel::protocol::cookieDate;

TEST(CookieDates, AreReadInEachFormAndInvalidOnesNot)
{
    const struct {
        const char* text;
        std::optional<time_t> time;
    } dates[] = {
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wednesday, 01-Jan-20 10:00:00 GMT", 1577872800},
        {"Thu Jan  1 00:00:01 1970", 1},
        {"Fri, 01 Jan 2100 00:00:00 GMT", 4102444800},
        {"Thu, 32 Jan 2020 00:00:00 GMT", std::nullopt},
        {"Thu, 01 Jan 2020 24:00:00 GMT", std::nullopt},
        {"Thu, 01 Jan 2020", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const auto& [text, time] : dates)
        EXPECT_EQ(cookieDate(text), time) << text;
}

} // namespace
} // namespace VYR::test
