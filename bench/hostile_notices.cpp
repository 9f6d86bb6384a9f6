// Notices, summaries and header fields of hostile mail, measured for their growth: compact
// notices of many sets that list long names, the summary of many signers over many parts, a
// long file name set in segments, and the memory that header fields cost the message model, per
// byte of header.

#include "annotations/vyrMailAnnotations.h"
#include "tests/support/context.h"

#include <vyr/mail/message.h>
#include <vyr/mail/notices.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using VYR::test::sharedContext;

namespace {

constexpr int64_t kFewestSets = 1 << 6;
constexpr int64_t kMostSets = 1 << 10;
constexpr int64_t kFewestSigners = 1 << 4;
constexpr int64_t kMostSigners = 1 << 9;
constexpr size_t kSummarizedParts = 1 << 13;
constexpr size_t kAttachments = 16;
constexpr size_t kNameBytesPerSet = 4;
constexpr size_t kHeaderBytes = size_t{16} << 20;

VYRMailMessage* sParse(const std::string& text)
{
    VYRMailMessage* message = nullptr;
    if (VYRMailNewMessageFromData(sharedContext(), text.data(), uint32_t(text.size()), nullptr, 0,
                                  &message) != 0)
        throw std::runtime_error("the shape did not parse");
    return message;
}

std::string sWritten(VYRMailMessage* message)
{
    VYRIOVec* iov = VYRNewIOVec();
    VYRMailAppendMessageToIOVec(iov, message, 0, 0);
    const void* data = nullptr;
    uint32_t length = 0;
    VYRIOVecPeekData(iov, &data, &length);
    std::string text(static_cast<const char*>(data), length);
    VYRFreeIOVec(iov);
    return text;
}

/// `count` text parts, every other one signed by a signature of its own, and attachments whose
/// names grow with the count.
std::string sSetsAndLongNames(int64_t count)
{
    std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int64_t part = 0; part < count; ++part)
        text += "--b\r\nContent-Type: text/plain\r\n\r\ntext " + std::to_string(part) + "\r\n";
    for (size_t attachment = 0; attachment < kAttachments; ++attachment)
        text += "--b\r\nContent-Type: application/octet-stream\r\n"
                "Content-Disposition: attachment; filename=\"" +
                std::to_string(attachment) +
                std::string(kNameBytesPerSet * static_cast<size_t>(count), 'n') +
                ".bin\"\r\n\r\ndata\r\n";
    return text + "--b--\r\n";
}

std::vector<VYRMailAnnotation> sSignatures(size_t count, size_t signers)
{
    std::vector<VYRMailAnnotation> signatures(count);
    for (size_t index = 0; index < count; ++index) {
        auto& signature = signatures[index];
        signature.isSigned = signature.knownKey = signature.checked = signature.verified = true;
        signature.creationTime = static_cast<uint32_t>(1000 + 1000 * index);
        const std::string userID = "Signer " + std::to_string(index % signers) + " <s@example.org>";
        signature.sigUserIDName.reset(strdup(userID.c_str()));
        // Each signer a key of its own.
        const std::string keyID = "0x" + std::to_string(10000000 + index % signers);
        std::strcpy(signature.fullKeyIDString, keyID.c_str());
        std::strcpy(signature.keyIDString, keyID.c_str());
    }
    return signatures;
}

void BM_CompactNoticesOfLongNames(benchmark::State& state)
{
    // One signature over every other text part and over the attachments: every notice of it
    // lists the attachments, which it does not show.
    const std::string text = sSetsAndLongNames(state.range(0));
    const auto count = static_cast<uint32_t>(state.range(0));
    std::vector<VYRMailAnnotation> signatures = sSignatures(1, 1);
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Compact;
    size_t written = 0;
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMailPart* top = VYRMailPeekMessageTopPart(message);
        for (uint32_t part = 0; part < count + kAttachments; ++part) {
            if (part >= count || part % 2 == 0)
                VYRMailSetPartAnnotation(VYRMailPeekPartMultipartSubPart(top, part),
                                         &signatures[0]);
        }
        if (VYRMailAnnotateMessage(sharedContext(), message, &options) != 0)
            state.SkipWithError("the notices were not written");
        written = sWritten(message).size();
        VYRMailDeleteMessage(message);
    }
    state.counters["output_per_input"] = double(written) / double(text.size());
    state.SetComplexityN(state.range(0));
}

/// Small parts, each signed by one of `signers` signers in turn.
struct SignedParts {
    explicit SignedParts(size_t signers) : signatures(sSignatures(kSummarizedParts, signers))
    {
        for (auto& signature : signatures)
            signature.creationTime = 1000;
        text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
        for (size_t part = 0; part < kSummarizedParts; ++part)
            text += "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
        text += "--b--\r\n";
    }

    VYRMailMessage* annotated()
    {
        VYRMailMessage* message = sParse(text);
        VYRMailPart* top = VYRMailPeekMessageTopPart(message);
        for (size_t part = 0; part < kSummarizedParts; ++part)
            VYRMailSetPartAnnotation(
                VYRMailPeekPartMultipartSubPart(top, static_cast<uint32_t>(part)),
                &signatures[part]);
        return message;
    }

    std::vector<VYRMailAnnotation> signatures;
    std::string text;
};

void sSummarize(VYRMailMessage* message)
{
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Full;
    VYRMailAnnoSummary* summary = nullptr;
    VYRMailSummarizeAnnotations(sharedContext(), message, &options, &summary);
    benchmark::DoNotOptimize(VYRMailGetAnnoSummaryLogSigCount(summary));
    VYRMailFreeAnnotationSummary(summary);
}

void BM_SummaryOfManySigners(benchmark::State& state)
{
    SignedParts parts(static_cast<size_t>(state.range(0)));
    VYRMailMessage* message = parts.annotated();
    for (auto _ : state)
        sSummarize(message);
    VYRMailDeleteMessage(message);
    state.SetComplexityN(state.range(0));
}

long sStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(wanted, 0) == 0)
            return std::stol(line.substr(wanted.size()));
    }
    return 0;
}

/// The growth of the resident peak while `work` runs, in bytes, measured in a child so that
/// nothing else of the run counts.
template <typename Work>
double sPeakGrowth(Work work)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        // The peak starts again at what the child holds now, whatever the run held before, and
        // memory freed before is given back, so that the work grows the heap for all it holds.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = sStatusKiB("VmRSS");
        work();
        const double grown = double(sStatusKiB("VmHWM") - before) * 1024;
        [[maybe_unused]] const auto written = ::write(pipe[1], &grown, sizeof grown);
        _exit(0);
    }
    double grown = 0;
    [[maybe_unused]] const auto read = ::read(pipe[0], &grown, sizeof grown);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    return grown;
}

void BM_SummaryOfManySignersPeakMemory(benchmark::State& state)
{
    SignedParts parts(static_cast<size_t>(state.range(0)));
    VYRMailMessage* message = parts.annotated();
    double grown = 0;
    for (auto _ : state)
        grown = sPeakGrowth([&] { sSummarize(message); });
    VYRMailDeleteMessage(message);
    state.counters["peak_per_part"] = grown / double(kSummarizedParts);
}

void BM_HeaderFieldsPeakMemory(benchmark::State& state)
{
    std::string text;
    for (size_t field = 0; text.size() < kHeaderBytes; ++field)
        text += "X-Field-" + std::to_string(field) + ": a value of the field " +
                std::to_string(field) + "\r\n";
    const size_t headerBytes = text.size();
    text += "Content-Type: text/plain\r\n\r\nbody\r\n";
    double grown = 0;
    for (auto _ : state)
        grown = sPeakGrowth([&] { VYRMailDeleteMessage(sParse(text)); });
    // The text itself is held by the caller before and after.
    state.counters["peak_per_header_byte"] = grown / double(headerBytes);
}

/// A file name of `count` two-byte characters set on an attachment, which writes it in RFC 2231
/// segments.
void BM_SetLongFileName(benchmark::State& state)
{
    std::string name;
    for (int64_t character = 0; character < state.range(0); ++character)
        name += "\xC3\xA9";
    const std::string text = "Content-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename*=utf-8''a\r\n\r\nx\r\n";
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        if (VYRMailSetPartFileName(sharedContext(), VYRMailPeekMessageTopPart(message),
                                   name.c_str(), "UTF-8", 0) != 0)
            state.SkipWithError("the name was not set");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_CompactNoticesOfLongNames)
    ->RangeMultiplier(2)
    ->Range(kFewestSets, kMostSets)
    ->Complexity();
BENCHMARK(BM_SummaryOfManySigners)
    ->RangeMultiplier(2)
    ->Range(kFewestSigners, kMostSigners)
    ->Complexity();
BENCHMARK(BM_SummaryOfManySignersPeakMemory)->Arg(kMostSigners)->Iterations(1);
BENCHMARK(BM_HeaderFieldsPeakMemory)->Iterations(1);
BENCHMARK(BM_SetLongFileName)->RangeMultiplier(2)->Range(1 << 10, 1 << 14)->Complexity();

} // namespace

BENCHMARK_MAIN();
