// The spoof scan over HTML full of paragraph tags, at four sizes: the time per byte stays the same
// (the reported complexity is linear) when each tag is read once.

#include "tests/support/context.h"

#include <vyr/mail/decrypt.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int64_t kSmallest = 25000;
constexpr int64_t kLargest = 200000;

void spoofScanOfParagraphTags(benchmark::State& state)
{
    const std::string head = "From: m@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/html\r\n\r\n* VYR ";
    std::string text = head;
    while (static_cast<int64_t>(text.size()) < state.range(0) + static_cast<int64_t>(head.size()))
        text += "<p >";
    for (auto _ : state) {
        VYRMailMessage* message = nullptr;
        VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                                  static_cast<uint32_t>(text.size()), nullptr, 1, &message);
        unsigned char found = 0;
        VYRMailSpoofDetectMessage(VYR::test::sharedContext(), message, &found);
        benchmark::DoNotOptimize(found);
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(spoofScanOfParagraphTags)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
