// A handler that throws ends the job with a failure, and the key set and database that the event
// lent it are released all the same, for OpenPGP and for S/MIME.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace VYR::test;

namespace {

VYRKeyDBObj* firstKey(VYRKeyDB* db)
{
    KeyIter iterator;
    VYRKeyDBObj* key = nullptr;
    EXPECT_EQ(VYRNewKeyIterFromKeyDB(db, out(iterator)), kVYRError_NoErr);
    EXPECT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key), kVYRError_NoErr);
    return key;
}

int32_t sThrowAtRecipients(VYRContext*, VYREvent* event, void* self)
{
    if (event->type == kVYREventType_Recipients) {
        // The set that the event lends holds the recipient, and a reference to its database.
        *static_cast<bool*>(self) = event->data.recipients.recipients != nullptr;
        throw std::runtime_error("the handler gives up");
    }
    return kVYRError_NoErr;
}

} // namespace

TEST(ThrowingHandler, AtTheRecipientsEventFailsTheJobAndKeepsNothing)
{
    VYRContext* context = sharedContext();
    // Databases of their own, so that one still held would be a leak at the end of the test.
    const KeyDB openPGPKeys = copyOf(sharedKey(kVYRKeyGen_RSA).db.get());
    const std::string text = "For the recipient only.";
    SdkBlock encrypted;
    ASSERT_EQ(
        VYREncode(context, VYROInputBuffer(context, text.data(), text.size()),
                  VYROEncryptToKeyDBObj(context, firstKey(openPGPKeys.get())),
                  VYROAllocatedOutputBuffer(context, &encrypted.data, SIZE_MAX, &encrypted.size),
                  VYROLastOption(context)),
        kVYRError_NoErr);

    const ScratchFolder folder;
    const std::string key = folder.path() / "key.pem";
    const std::string certificate = folder.path() / "certificate.pem";
    const Outcome made =
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
             certificate, "-days", "30", "-subj", "/CN=Sam S/emailAddress=sam@example.org"});
    ASSERT_EQ(made.status, 0) << made.errors;
    const KeyDB smimeKeys = importKeys(readFile(certificate) + readFile(key));
    ASSERT_TRUE(smimeKeys);
    const std::string enveloped = run({"openssl", "cms", "-encrypt", "-binary", "-outform", "DER",
                                       "-aes256", "-in", folder.write("data", text), certificate})
                                      .output;

    const struct {
        const char* what;
        std::string message;
        VYRKeyDB* db;
        uint32_t format;
    } cases[] = {
        {"OpenPGP", encrypted.str(), openPGPKeys.get(), kVYRFormat_OpenPGP},
        {"S/MIME", enveloped, smimeKeys.get(), kVYRFormat_CMS},
    };
    for (const auto& [what, message, db, format] : cases) {
        bool thrown = false;
        SdkBlock output;
        EXPECT_EQ(
            VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                      VYROInputFormat(context, format), VYROKeyDBRef(context, db),
                      VYROPassphrase(context, "correct horse"),
                      VYROEventHandler(context, sThrowAtRecipients, &thrown),
                      VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                      VYROLastOption(context)),
            kVYRError_UnknownError)
            << what;
        EXPECT_TRUE(thrown) << what;
        EXPECT_EQ(output.data, nullptr) << what;
    }
}
