// Fuzz target: any bytes as a stored notifier and log; what reads back is read through every
// accessor and written again, and must read back once more.

#include <vyr/mail/notices.h>
#include <vyr/mail/options.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Parses fuzz input into a summary, queries it, and checks that whatever the library can serialize
// it can also parse. Both loops run one step past the reported count, so the accessors are also
// called with an index just out of range.
void sReadAll(const VYRMailAnnoSummary* summary)
{
    VYRMailPeekAnnoSummaryNotifierAnnotation(summary);
    VYRMailPeekAnnoSummaryLogEnc(summary);
    const uint32_t count = VYRMailGetAnnoSummaryLogSigCount(summary);
    for (uint32_t i = 0; i <= count; ++i) {
        VYRMailPeekAnnoSummaryLogSigAnnotation(summary, i);
        VYRMailIsAnnoSummaryLogSigDisclaimer(summary, i);
        const uint32_t parts = VYRMailGetAnnoSummaryLogSigUnsignedCount(summary, i);
        for (uint32_t j = 0; j <= parts; ++j) {
            VYRMailGetAnnoSummaryLogSigUnsignedType(summary, i, j);
            VYRMailPeekAnnoSummaryLogSigUnsignedName(summary, i, j);
        }
    }
}

} // namespace

// Input that does not parse is a normal outcome and ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VYRMailAnnoSummary* summary = nullptr;
    if (VYRMailDeserializeAnnoSummaryNotifierLogData(data, size, &summary) != 0)
        return 0;
    sReadAll(summary);
    unsigned char* written = nullptr;
    unsigned long length = 0;
    if (VYRMailSerializeAnnoSummaryNotifierLogData(summary, &written, &length) == 0) {
        VYRMailAnnoSummary* again = nullptr;
        // A failure here means the library rejected its own output, and abort makes the fuzzer
        // report it as a crash.
        if (VYRMailDeserializeAnnoSummaryNotifierLogData(written, length, &again) != 0)
            std::abort();
        VYRMailFreeAnnotationSummary(again);
        VYRMailFree(written);
    }
    VYRMailFreeAnnotationSummary(summary);
    return 0;
}
