// The cost of the engine's failure sites while no debug library is loaded, beside a plain check,
// and of gathering many pieces in a byte list, beside appending them to one string.

#include "support/vyrMailFailure.h"

#include <vyr/mail/iovec.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace VYRMail;

namespace {

int32_t plainCheck(const void* argument)
{
    if (!argument)
        return kVYRError_BadParams;
    return kVYRError_NoErr;
}

int32_t failureSite(const void* argument)
{
    return guarded([&] { require(argument, "null argument"); });
}

int32_t returnedFailure(const void* argument)
{
    return argument ? kVYRError_NoErr : failed(kVYRError_MatchNotFound, "no match");
}

template <int32_t (*function)(const void*)>
void BM_Check(benchmark::State& state)
{
    const void* argument = state.range(0) ? &state : nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(argument);
        benchmark::DoNotOptimize(function(argument));
    }
}

BENCHMARK(BM_Check<plainCheck>)->Arg(1)->Arg(0);
BENCHMARK(BM_Check<failureSite>)->Arg(1);
BENCHMARK(BM_Check<returnedFailure>)->Arg(1)->Arg(0);

constexpr size_t kPieceSize = 16;

// Every other piece of one buffer, so that no two pieces fold together.
void BM_ByteListOfPieces(benchmark::State& state)
{
    const auto pieces = static_cast<size_t>(state.range(0));
    const std::string source(2 * kPieceSize * pieces, 'x');
    for (auto _ : state) {
        VYRIOVec* list = VYRNewIOVec();
        for (size_t i = 0; i < pieces; ++i)
            VYRIOVecAppendData(list, source.data() + 2 * kPieceSize * i, kPieceSize, 0);
        const void* joined = nullptr;
        VYRIOVecPeekData(list, &joined, nullptr);
        benchmark::DoNotOptimize(joined);
        VYRFreeIOVec(list);
    }
    state.SetComplexityN(state.range(0));
}

void BM_StringOfPieces(benchmark::State& state)
{
    const auto pieces = static_cast<size_t>(state.range(0));
    const std::string source(2 * kPieceSize * pieces, 'x');
    for (auto _ : state) {
        std::string joined;
        for (size_t i = 0; i < pieces; ++i)
            joined.append(source, 2 * kPieceSize * i, kPieceSize);
        benchmark::DoNotOptimize(joined.data());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ByteListOfPieces)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();
BENCHMARK(BM_StringOfPieces)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

} // namespace

BENCHMARK_MAIN();
