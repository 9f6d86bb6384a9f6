// Fuzz target: any bytes decoded with a real OpenPGP key and S/MIME certificate in the job's
// database (the seeds are made with them), with pass-through and without, as CMS when they could
// be DER, and with a handler that answers passphrase and detached signature events and takes each
// section's output.

#include "tests/support/context.h"
#include "tests/support/files.h"

#include <vyr/sdk.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr size_t kOutputLimit = 1 << 22;
constexpr uint8_t kDerSequence = 0x30;
constexpr const char* kPassphrase = "fuzz";
/// The text that the seeds sign and encrypt, and that detached signatures are checked against.
constexpr std::string_view kSignedText = "A message for the decode target.\r\nIts second line.\r\n";

VYRKeyDB* sKeys()
{
    static VYRKeyDB* db = [] {
        VYRContext* context = VYR::test::sharedContext();
        const std::string text = VYR::test::readFile(VYR_FUZZ_DECODE_KEY);
        VYRKeyDB* made = nullptr;
        VYRImport(context, &made, VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context));
        return made;
    }();
    return db;
}

/// Answers the first passphrase event of a section, gives a detached signature its signed text
/// and takes every section's output.
struct Answers {
    void* outputs[8] = {};
    size_t sizes[8] = {};
    size_t taken = 0;
};

int32_t sAnswer(VYRContext* context, VYREvent* event, void* userValue)
{
    auto& answers = *static_cast<Answers*>(userValue);
    if (event->type == kVYREventType_Passphrase && event->data.passphrase.attempt == 1)
        return VYRAddJobOptions(event->job, VYROPassphrase(context, kPassphrase),
                                VYROLastOption(context));
    if (event->type == kVYREventType_DetachedSignature)
        return VYRAddJobOptions(
            event->job,
            VYRODetachedSig(context,
                            VYROInputBuffer(context, kSignedText.data(), kSignedText.size()),
                            VYROLastOption(context)),
            VYROLastOption(context));
    if (event->type == kVYREventType_Output && answers.taken < std::size(answers.outputs)) {
        const size_t at = answers.taken++;
        return VYRAddJobOptions(event->job,
                                VYROAllocatedOutputBuffer(context, &answers.outputs[at],
                                                          kOutputLimit, &answers.sizes[at]),
                                VYROLastOption(context));
    }
    return 0;
}

void sDecode(VYRContext* context, const uint8_t* data, size_t size, unsigned char passThrough)
{
    void* output = nullptr;
    size_t outputSize = 0;
    VYRDecode(context, VYROInputBuffer(context, data, size), VYROKeyDBRef(context, sKeys()),
              VYROPassThroughIfUnrecognized(context, passThrough),
              VYROAllocatedOutputBuffer(context, &output, kOutputLimit, &outputSize),
              VYROLastOption(context));
    VYRFreeData(output);
}

void sDecodeAnswering(VYRContext* context, const uint8_t* data, size_t size, uint32_t format)
{
    Answers answers;
    VYRDecode(context, VYROInputBuffer(context, data, size), VYROKeyDBRef(context, sKeys()),
              format ? VYROInputFormat(context, format) : VYRONullOption(context),
              VYROPassThroughIfUnrecognized(context, 1), VYROAllowBareESKs(context, 1),
              VYROEventHandler(context, sAnswer, &answers), VYROLastOption(context));
    for (void* output : answers.outputs)
        VYRFreeData(output);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VYRContext* context = VYR::test::sharedContext();
    sDecode(context, data, size, 0);
    sDecode(context, data, size, 1);
    sDecodeAnswering(context, data, size, 0);
    if (size > 0 && data[0] == kDerSequence)
        sDecodeAnswering(context, data, size, kVYRFormat_CMS);
    return 0;
}
