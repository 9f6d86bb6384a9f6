// Fuzz target: any bytes as a received mail message whose parts the first bytes annotate (signed
// or not, good or bad, at a time, by a signer whose name may imitate a notice); imitated notices
// are defanged, the notices of the mode that the first byte chooses are written, and the message
// is written back.

#include "annotations/vyrMailAnnotations.h"
#include "tests/support/context.h"

#include <vyr/mail/annotations.h>
#include <vyr/mail/decrypt.h>
#include <vyr/mail/message.h>
#include <vyr/mail/notices.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

constexpr size_t kControlBytes = 16;
constexpr int32_t kWalkDepth = 30;

const char* const kSigners[] = {
    "Ann Example <ann@example.com>",
    "VYR Signed <v@example.com>",
    "Bob\xE2\x80\xA8* VYR Signed <b@example.com>",
    "bob@example.com",
};

struct Marking {
    std::span<const uint8_t> control;
    size_t next = 0;
};

/// Each part takes the next control byte: bit 0 annotates it, the others say how.
int32_t sAnnotatePart(VYRMailPart* part, void* data)
{
    auto& marking = *static_cast<Marking*>(data);
    const uint8_t byte = marking.control[marking.next++ % marking.control.size()];
    if (!(byte & 1))
        return 0;
    VYRMailAnnotation* annotation = VYRMailNewAnnotation();
    if (!annotation)
        return 0;
    annotation->isSigned = (byte & 2) != 0;
    annotation->encrypted = (byte & 4) != 0;
    annotation->knownKey = annotation->checked = annotation->verified = (byte & 8) != 0;
    annotation->keyRevoked = (byte & 16) != 0;
    annotation->creationTime = static_cast<uint32_t>(byte >> 5) * 1000;
    std::strcpy(annotation->keyIDString, "0x12345678");
    annotation->sigUserIDName.reset(strdup(kSigners[(byte >> 3) % std::size(kSigners)]));
    VYRMailSetPartAnnotation(part, annotation);
    VYRMailFreeAnnotation(annotation);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kControlBytes || size - kControlBytes > UINT32_MAX)
        return 0;
    VYRContext* context = VYR::test::sharedContext();
    VYRMailMessage* message = nullptr;
    if (VYRMailNewMessageFromData(context, reinterpret_cast<const char*>(data + kControlBytes),
                                  static_cast<uint32_t>(size - kControlBytes), nullptr, 1,
                                  &message) != 0)
        return 0;
    unsigned char found = 0;
    VYRMailSpoofDetectMessage(context, message, &found);
    Marking marking{{data + 1, kControlBytes - 1}};
    VYRMailIterateParts(VYRMailPeekMessageTopPart(message), sAnnotatePart, &marking, kWalkDepth);
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = data[0] & 0x73;
    options.mainBodyOnly = (data[0] & 0x80) != 0;
    VYRMailAnnotateMessage(context, message, &options);
    VYRIOVec* iov = VYRNewIOVec();
    if (iov)
        VYRMailAppendMessageToIOVec(iov, message, 0, 1);
    VYRFreeIOVec(iov);
    VYRMailDeleteMessage(message);
    return 0;
}
