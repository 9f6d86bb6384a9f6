// Fuzz target: any bytes as a mail message, read into the model with both copy flags, written
// back, its address headers read, walked with every body form read, homogenised, encoded for
// transport and written again.

#include "tests/support/context.h"

#include <vyr/mail/message.h>
#include <vyr/mail/mime.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every walk gets this limit as its last argument. The walk of an embedded message, started inside
// the callback, gets the full 120 again and not what remains of the outer one.
constexpr int32_t kWalkDepth = 120;

// Returns an empty string if the buffer cannot be made, the message cannot be appended or no data
// can be read. In the comparison below, a failure on one side only therefore shows as a difference
// unless the other text is empty too.
std::string sWritten(VYRMailMessage* message, unsigned char copy)
{
    VYRIOVec* iov = VYRNewIOVec();
    std::string text;
    if (iov && VYRMailAppendMessageToIOVec(iov, message, 0, copy) == 0) {
        const void* data = nullptr;
        uint32_t length = 0;
        if (VYRIOVecPeekData(iov, &data, &length) == 0 && data)
            text.assign(static_cast<const char*>(data), length);
    }
    VYRFreeIOVec(iov);
    return text;
}

// Callback for the part walk. Results are ignored because the reads themselves are the test, and
// the peeked pointers are borrowed, so none is freed.
int32_t sReadBodies(VYRMailPart* part, void*)
{
    for (const VYRMailPartDataForm form :
         {kVYRMailPartData_Raw, kVYRMailPartData_Decoded, kVYRMailPartData_DecodedUTF8}) {
        const char* data = nullptr;
        uint32_t length = 0;
        VYRMailPeekPartData(part, form, &data, &length);
    }
    unsigned char blank = 0;
    VYRMailIsPartAllWhitespace(part, &blank);
    const char* data = nullptr;
    uint32_t length = 0;
    VYRMailPeekPartFullCache(part, &data, &length);
    if (VYRMailIsPartRFC822Message(part)) {
        VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(part);
        // An embedded message has a part tree of its own, so the callback starts a second walk
        // over it with itself as the visitor.
        VYRMailIterateParts(VYRMailPeekMessageTopPart(inner), sReadBodies, nullptr, kWalkDepth);
    }
    return 0;
}

/// Reads the mailboxes of the address headers; a list handed out must hold an address in every
/// mailbox.
void sReadAddresses(VYRMailMessage* message)
{
    for (const char* header : {"From", "Sender", "To", "Cc", "Reply-To"}) {
        VYRMIMEMessageMailbox* list = nullptr;
        if (VYRMailGetMessageAddresses(message, header, &list) != 0)
            continue;
        for (const VYRMIMEMessageMailbox* at = list; at; at = at->next) {
            // The display name must be non-null as well as the address. Aborting is how this
            // target reports a broken rule, since the fuzzer records the crash together with its
            // input.
            if (!at->address || !at->displayName)
                std::abort();
        }
        VYRMIMEMessageFreeMailboxList(list);
        VYRMailMessageAddressContains(message, header, "a@b.example");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    VYRContext* context = VYR::test::sharedContext();
    const auto* text = reinterpret_cast<const char*>(bytes);
    const auto length = static_cast<uint32_t>(size);

    VYRMailMessage* borrowed = nullptr;
    VYRMailMessage* copied = nullptr;
    const int32_t first = VYRMailNewMessageFromData(context, text, length, nullptr, 0, &borrowed);
    const int32_t second = VYRMailNewMessageFromData(context, text, length, nullptr, 1, &copied);
    // The copy flag must not change whether a message is accepted, and a message must exist
    // exactly when the status is 0. A status of 0 with a null pointer gives true != false and
    // aborts.
    if (first != second || (first == 0) != (borrowed != nullptr))
        std::abort();
    // The statuses are known to be equal here, so testing one covers both.
    if (first != 0)
        return 0;
    // This has to come before the homogenising and encoding below, which work on one of the two
    // messages only and would make the texts differ for good reason.
    if (sWritten(borrowed, 0) != sWritten(copied, 1))
        std::abort();

    sReadAddresses(borrowed);
    VYRMailIterateParts(VYRMailPeekMessageTopPart(borrowed), sReadBodies, nullptr, kWalkDepth);
    VYRMailIsMessageUUEncoded(borrowed);
    VYRMailHomogenizeMessageCharsets(context, borrowed);
    VYRMailEncodeMessageForInternet(context, borrowed, 0, 0, 1);
    const std::string encoded = sWritten(borrowed, 0);

    VYRMailMessage* again = nullptr;
    // Parses the encoder's own output as new input. A refusal is not treated as a finding; the
    // parts are walked only if the text is accepted.
    if (VYRMailNewMessageFromData(context, encoded.data(), static_cast<uint32_t>(encoded.size()),
                                  nullptr, 1, &again) == 0)
        VYRMailIterateParts(VYRMailPeekMessageTopPart(again), sReadBodies, nullptr, kWalkDepth);
    VYRMailDeleteMessage(again);
    VYRMailDeleteMessage(borrowed);
    VYRMailDeleteMessage(copied);
    return 0;
}
