// The annotation options a host passes, and the answers a host gives to the engine's text requests.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "support/vyrMailFailure.h"

#include <cstdlib>
#include <cstring>
#include <utility>

using namespace VYRMail;

namespace {

/// Replaces the answer of a request of `kind` by a malloc'd copy of `text`.
int32_t sSetAnswer(VYRMailAnnoTextRequest* request, uint32_t kind, const char* text)
{
    if (!request || request->kind != kind)
        return kVYRError_BadParams;
    char*& answer =
        kind == kVYRMailAnnoTextRequest_Time ? request->time.text : request->skippedSignature.text;
    std::free(std::exchange(answer, nullptr));
    if (!text)
        return kVYRError_NoErr;
    answer = strdup(text);
    return answer ? kVYRError_NoErr : kVYRError_OutOfMemory;
}

} // namespace

void VYRMailInitAnnoOptions(VYRMailAnnoOptions* options)
{
    if (!options)
        return;
    options->mode = 0;
    options->mainBodyOnly = 0;
    options->exemptParts = nullptr;
    options->exemptPartCount = 0;
    options->textCallback = nullptr;
    options->textCallbackData = nullptr;
}

void VYRMailCleanupAnnoOptions(VYRMailAnnoOptions* options)
{
    VYRMailInitAnnoOptions(options);
}

int32_t VYRMailSetSkipSigString(VYRMailAnnoTextRequest* request, const char* text)
{
    return sSetAnswer(request, kVYRMailAnnoTextRequest_SkippedSignature, text);
}

int32_t VYRMailSetTimestampString(VYRMailAnnoTextRequest* request, const char* text)
{
    return sSetAnswer(request, kVYRMailAnnoTextRequest_Time, text);
}
