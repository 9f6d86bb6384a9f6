// Generating keys: how long they are valid, as gpg reads it.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace VYR::test;

TEST(GeneratedKeys, RefuseAnExpirationThatTheirPacketsCannotHold)
{
    // Key times count seconds in 32 bits, up to the year 2106.
    constexpr uint64_t kSecondsPerDay = 86400;
    const auto longest =
        static_cast<uint32_t>((UINT32_MAX - uint64_t(time(nullptr))) / kSecondsPerDay) - 1;
    VYRContext* context = sharedContext();
    for (const uint32_t days :
         {longest, longest + 2, UINT32_MAX / uint32_t{kSecondsPerDay} + 1, uint32_t{1} << 31}) {
        const KeyDB db = emptyDB();
        VYRKeyDBObj* key = nullptr;
        const int32_t result =
            VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                           VYROUserID(context, "Long Lived <long@example.org>"),
                           VYROExpiration(context, days), VYROLastOption(context));
        if (days > longest) {
            EXPECT_EQ(result, kVYRError_BadParams) << days;
            continue;
        }
        ASSERT_EQ(result, kVYRError_NoErr);
        // gpg finds the key valid for as long as asked: creation and expiration lie that far apart.
        const Gpg gpg;
        gpg.import(exportKeys(key, false));
        const Outcome listed = gpg.run({"--with-colons", "--list-keys", "long@example.org"});
        ASSERT_EQ(listed.status, 0) << listed.errors;
        const size_t pub = listed.output.find("pub:");
        ASSERT_NE(pub, std::string::npos) << listed.output;
        std::vector<std::string> fields;
        std::string line = listed.output.substr(pub, listed.output.find('\n', pub) - pub);
        for (size_t at = 0, colon; (colon = line.find(':', at)) != std::string::npos;
             at = colon + 1)
            fields.push_back(line.substr(at, colon - at));
        ASSERT_GT(fields.size(), 6u) << line;
        EXPECT_EQ(fields[1], "-") << line;
        EXPECT_EQ(std::stoull(fields[6]) - std::stoull(fields[5]), days * kSecondsPerDay) << line;
    }
}
