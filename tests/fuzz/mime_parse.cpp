// Fuzz target: any bytes as a mail message, read through every question the parse tree answers.

#include "tests/support/context.h"

#include <vyr/mail/mime.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kFieldNames[] = {"From",
                                       "To",
                                       "Cc",
                                       "Subject",
                                       "Content-Type",
                                       "Content-Disposition",
                                       "Content-Transfer-Encoding"};
// Bounds the work for one input. It counts entries taken from the stack, null ones included, and
// not the entries pushed, so the stack itself may grow longer than this.
constexpr size_t kMaxParts = 2000;

// Sends the same bytes through three list parsers. The first two differ in their handling of
// commas and also get different flags, 1 and 0; each list is freed before the next parser runs.
void sReadAddresses(const char* data, uint32_t length)
{
    VYRMIMEMessageMailbox* mailboxes = nullptr;
    VYRMIMEMessageParseMailbox_List(data, length, nullptr, 1, &mailboxes);
    VYRMIMEMessageFreeMailboxList(mailboxes);
    VYRMIMEMessageParseMailboxNoComma_List(data, length, nullptr, 0, &mailboxes);
    VYRMIMEMessageFreeMailboxList(mailboxes);
    VYRMIMEMessageAddress* addresses = nullptr;
    VYRMIMEMessageParseAddress_List(data, length, nullptr, &addresses);
    VYRMIMEMessageFreeAddressList(addresses);
}

// Nearly everything read here is peeked, so it belongs to the tree and must not be freed. The file
// name is the exception.
void sReadFields(VYRMIMEPart* part)
{
    VYRMIMEHeaderField* field = nullptr;
    VYRMIMEPartPeekHeaderFields(part, &field);
    // The same variable is the input and the output of the step, so the loop relies on the call
    // storing the next field, or null after the last one.
    for (; field; VYRMIMEHeaderFieldPeekNextHeaderField(field, &field)) {
        const char* value = nullptr;
        VYRMIMEHeaderFieldPeekValue(field, &value);
        char* data = nullptr;
        uint32_t length = 0;
        // The raw value comes with a length, so it goes on as a pair and is not measured as a C
        // string. Every field is tried as an address list, whatever its name, so the parsers also
        // meet values that were never meant as addresses.
        if (VYRMIMEHeaderFieldPeekValueData(field, &data, &length) == 0)
            sReadAddresses(data, length);
        VYRMIMEHeaderField* previous = nullptr;
        VYRMIMEHeaderFieldPeekPreviousHeaderField(field, &previous);
    }
    for (const char* name : kFieldNames) {
        const char* value = nullptr;
        VYRMIMEPartPeekHeaderFieldValue(part, name, &value);
    }
    const char *type = nullptr, *subtype = nullptr, *encoding = nullptr, *disposition = nullptr;
    VYRMIMEPartPeekTypeAndEncoding(part, &type, &subtype, &encoding);
    VYRMIMEPartPeekContentDispositionField(part, nullptr, &disposition);
    VYRMIMEHeaderFieldParameter* parameter = nullptr;
    VYRMIMEPartPeekContentTypeParameters(part, &parameter);
    VYRMIMEPeekHeaderFieldParameterValue(parameter, "charset");
    char* filename = nullptr;
    VYRMIMEPartGetDispositionAndFilename(part, &disposition, &filename);
    // This string is allocated for the caller, unlike the peeked values around it. It stays null
    // when the part yields no name, and freeing null does nothing.
    std::free(filename);
    VYRMIMESecurityFormat format = 0;
    VYRMIMEPartIsEncryptedOrSigned(part, 0, &format, nullptr, nullptr);
}

// Called once on the fresh tree and once after its cache is dropped, so it must depend on nothing
// kept from an earlier call.
void sReadMessageValues(VYRMIMEMessage* message)
{
    const char *name = nullptr, *address = nullptr, *id = nullptr;
    VYRMIMEMessagePeekSender(message, &name, &address);
    VYRMIMESecurityFormat format = 0;
    unsigned char isSigned = 0, partial = 0;
    VYRMIMEMessageIsEncryptedOrSigned(message, 1, &format, &isSigned, &partial);
    VYRMIMEMessagePeekMessage_IDField(message, &id);
    double version = 0;
    VYRMIMEMessagePeekMIME_VersionField(message, &version);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    // The tree writes into its buffer, and the fuzzer's input is read-only. The copy has no
    // terminator, so that a read past its end is caught.
    std::vector<char> text(data, data + size);
    // The tree works inside the vector's buffer, so the vector must neither be resized nor
    // destroyed before the message is freed.
    VYRMIMEMessage* message = nullptr;
    if (VYRMIMENewMessage(VYR::test::sharedContext(), text.data(),
                          static_cast<uint32_t>(text.size()), &message) != 0)
        return 0;
    sReadMessageValues(message);

    VYRMIMEPart* top = nullptr;
    VYRMIMEMessagePeekTopPart(message, &top);
    // An explicit stack replaces recursion, so deeply nested parts cannot exhaust the call stack
    // of this walk. The last child is taken first: with children A and B, B and everything below
    // it is read before A.
    std::vector<VYRMIMEPart*> pending{top};
    for (size_t visited = 0; !pending.empty() && visited < kMaxParts; ++visited) {
        VYRMIMEPart* part = pending.back();
        pending.pop_back();
        // Covers a top part that was never set, which is pushed without a test.
        if (!part)
            continue;
        sReadFields(part);
        VYRMIMEPart* child = nullptr;
        VYRMIMEPartPeekSubparts(part, &child);
        for (; child; VYRMIMEPartPeekNextSibling(child, &child))
            pending.push_back(child);
    }
    // Dropping the cache before asking again checks that the message can still answer without it.
    // No part pointer from the walk is used after this point.
    VYRMIMEMessageFreeCache(message);
    sReadMessageValues(message);
    VYRMIMEFreeMessage(message);
    return 0;
}
