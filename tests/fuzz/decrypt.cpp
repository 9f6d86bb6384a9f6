// Fuzz target: any bytes as a mail message, decrypted and verified with a real key (the seeds are
// encrypted to it and signed by it), its recipients listed, and the result written back.

#include "tests/support/context.h"
#include "tests/support/files.h"

#include <vyr/mail/decrypt.h>
#include <vyr/sdk.h>

#include <cstdint>
#include <string>

namespace {

// The lambda initialises a function-local static, so the key file is read and imported on the
// first call only, and later inputs reuse the same database. Nothing here frees it, so a caller
// must only borrow the pointer.
VYRKeyDB* sKeys()
{
    static VYRKeyDB* db = [] {
        VYRContext* context = VYR::test::sharedContext();
        const std::string text = VYR::test::readFile(VYR_FUZZ_DECRYPT_KEY);
        VYRKeyDB* made = nullptr;
        VYRImport(context, &made, VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context));
        return made;
    }();
    return db;
}

void sWriteBack(VYRMailMessage* message)
{
    VYRIOVec* iov = VYRNewIOVec();
    if (iov)
        VYRMailAppendMessageToIOVec(iov, message, 0, 1);
    VYRFreeIOVec(iov);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The mail calls take a 32-bit length. Without this test the cast below would cut the size
    // short: 4294967301 bytes would be parsed as 5.
    if (size > UINT32_MAX)
        return 0;
    VYRContext* context = VYR::test::sharedContext();
    VYRMailMessage* message = nullptr;
    if (VYRMailNewMessageFromData(context, reinterpret_cast<const char*>(data),
                                  static_cast<uint32_t>(size), nullptr, 1, &message) != 0)
        return 0;
    VYRKeyID* keyIDs = nullptr;
    uint32_t count = 0;
    // The list is handed back to its own free function only after a call that returned 0.
    if (VYRMailGetEncryptedRecipientKeyIDs(context, message, &keyIDs, &count) == 0)
        VYRMailFreeEncryptedRecipientKeyIDs(keyIDs);
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = sKeys();
    options.addDecrypted = 1;
    VYRMailDecryptAndVerifyResult result{};
    VYRKeySet* keys = nullptr;
    // The status is ignored because most inputs cannot be expected to decrypt. The message is
    // written back whatever the outcome, so the writer also meets the state that a failed
    // decryption leaves.
    VYRMailDecryptAndVerifyMessage(context, message, &options, &keys, &result);
    VYRFreeKeySet(keys);
    sWriteBack(message);
    VYRMailDeleteMessage(message);
    return 0;
}
