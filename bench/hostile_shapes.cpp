// Shapes of hostile mail at doubling sizes, where the time must grow linearly: many header fields,
// one address listed many times, a file name cut into many segments, and many armor beginnings
// without an end.

#include "tests/support/context.h"

#include <vyr/mail/html.h>
#include <vyr/mail/message.h>
#include <vyr/mail/options.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

using VYR::test::sharedContext;

namespace {

constexpr int64_t kSmallest = 1 << 10;
constexpr int64_t kLargest = 1 << 15;

VYRMailMessage* sParse(const std::string& text)
{
    VYRMailMessage* message = nullptr;
    if (VYRMailNewMessageFromData(sharedContext(), text.data(), uint32_t(text.size()), nullptr, 0,
                                  &message) != 0)
        throw std::runtime_error("the shape did not parse");
    return message;
}

std::string sManyHeaderFields(int64_t count)
{
    std::string text = "From: ann@example.org\r\n";
    for (int64_t field = 0; field < count; ++field)
        text += "X-Field-" + std::to_string(field) + ": value\r\n";
    return text + "\r\nbody\r\n";
}

std::string sOneAddressManyTimes(int64_t count)
{
    std::string text = "From: ann@example.org\r\nTo: a";
    for (int64_t repeat = 1; repeat < count; ++repeat)
        text += ",a";
    return text + "\r\n\r\nbody\r\n";
}

std::string sNameOfManySegments(int64_t count)
{
    std::string text = "Content-Type: application/octet-stream\r\nContent-Disposition: attachment";
    for (int64_t segment = 0; segment < count; ++segment)
        text += ";\r\n filename*" + std::to_string(segment) +
                "*=" + (segment == 0 ? "UTF-8''" : "") + "caf%C3%A9";
    return text + "\r\n\r\nbody\r\n";
}

void BM_ManyHeaderFields(benchmark::State& state)
{
    const std::string text = sManyHeaderFields(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        benchmark::DoNotOptimize(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message), "To"));
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void BM_OneAddressManyTimes(benchmark::State& state)
{
    const std::string text = sOneAddressManyTimes(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMIMEMessageMailbox* list = nullptr;
        if (VYRMailGetMessageAddresses(message, "To", &list) != 0)
            state.SkipWithError("the addresses did not parse");
        VYRMIMEMessageFreeMailboxList(list);
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void BM_NameOfManySegments(benchmark::State& state)
{
    const std::string text = sNameOfManySegments(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        if (!VYRMailPeekPartFilenameUTF8(VYRMailPeekMessageTopPart(message)))
            state.SkipWithError("the file name was not read");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ArmorBeginningsWithoutEnd(benchmark::State& state)
{
    std::string text;
    for (int64_t beginning = 0; beginning < state.range(0); ++beginning)
        text += "-----BEGIN PGP MESSAGE-----\r\n&lt;x&gt;\r\n";
    for (auto _ : state) {
        char* out = nullptr;
        if (VYRMailUnescapeHTML(text.data(), uint32_t(text.size()), &out, nullptr) != 0)
            state.SkipWithError("the text did not unescape");
        VYRMailFree(out);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ManyHeaderFields)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_OneAddressManyTimes)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_NameOfManySegments)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_ArmorBeginningsWithoutEnd)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
