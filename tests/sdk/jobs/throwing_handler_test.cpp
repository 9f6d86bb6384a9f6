// A handler that throws ends the job with a failure, and the key set and database that the event
// lent it are released all the same.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace VYR::test;

TEST(ThrowingHandler, AtTheRecipientsEventFailsTheJobAndKeepsNothing)
{
    VYRContext* context = sharedContext();
    // A database of its own, so that one it still held would be a leak at the end of the test.
    const KeyDB keys = copyOf(sharedKey(kVYRKeyGen_RSA).db.get());
    KeyIter iterator;
    VYRKeyDBObj* key = nullptr;
    ASSERT_EQ(VYRNewKeyIterFromKeyDB(keys.get(), out(iterator)), kVYRError_NoErr);
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key), kVYRError_NoErr);
    const std::string text = "For the recipient only.";
    SdkBlock encrypted;
    ASSERT_EQ(
        VYREncode(context, VYROInputBuffer(context, text.data(), text.size()),
                  VYROEncryptToKeyDBObj(context, key),
                  VYROAllocatedOutputBuffer(context, &encrypted.data, SIZE_MAX, &encrypted.size),
                  VYROLastOption(context)),
        kVYRError_NoErr);

    bool thrown = false;
    auto handler = [](VYRContext*, VYREvent* event, void* self) -> int32_t {
        if (event->type == kVYREventType_Recipients) {
            // The set that the event lends holds the recipient, and a reference to its database.
            *static_cast<bool*>(self) = event->data.recipients.recipients != nullptr;
            throw std::runtime_error("the handler gives up");
        }
        return kVYRError_NoErr;
    };
    SdkBlock output;
    EXPECT_EQ(VYRDecode(context, VYROInputBuffer(context, encrypted.data, encrypted.size),
                        VYROKeyDBRef(context, keys.get()), VYROPassphrase(context, "correct horse"),
                        VYROEventHandler(context, handler, &thrown),
                        VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                        VYROLastOption(context)),
              kVYRError_UnknownError);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(output.data, nullptr);
}
