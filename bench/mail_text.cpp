// The text library's decoders beside an independent MIME library on the same input: Base64 and
// quoted-printable bodies, and header texts full of words that never close, where both must stay
// linear.

#include <vyr/mail.h>

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 1,048,576 bytes before encoding; the encoded texts that the decoders read are longer.
constexpr size_t kBodySize = 1 << 20;

// The fixed seed gives the same bytes on every run and to each benchmark, so results can be
// compared. The cast keeps the low eight bits of each number.
std::string randomBytes(size_t size)
{
    std::mt19937 random(1045);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Base64 when true, quoted-printable when false. About 160 of the 256 byte values need a
// three-character escape in quoted-printable, so random input gives a text over twice its size,
// made mostly of escapes.
std::string encoded(bool base64)
{
    const std::string bytes = randomBytes(kBodySize);
    char* text = nullptr;
    uint32_t length = 0;
    if (base64)
        VYRMailBase64Encode(bytes.data(), bytes.size(), 1, &text, &length);
    else
        VYRMailQuotedPrintableEncode(bytes.data(), bytes.size(), &text, &length);
    // Copied by length, then the library's buffer is released with its own VYRMailFree.
    std::string result(text, length);
    VYRMailFree(text);
    return result;
}

// Encoding happens before the loop and is not timed. Taking and freeing the output buffer is
// timed, whereas the GMime counterpart reuses one buffer.
void BM_Base64Decode(benchmark::State& state)
{
    const std::string text = encoded(true);
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        VYRMailBase64Decode(text.data(), text.size(), &out, &length);
        benchmark::DoNotOptimize(out);
        VYRMailFree(out);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_GMimeBase64Decode(benchmark::State& state)
{
    const std::string text = encoded(true);
    // Decoded base64 is never longer than its text, so this size suffices.
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        // The decoder carries its state between calls in these two; resetting them makes each
        // round decode the text from a clean start.
        int step = 0;
        guint32 save = 0;
        benchmark::DoNotOptimize(
            g_mime_encoding_base64_decode_step(reinterpret_cast<const unsigned char*>(text.data()),
                                               text.size(), out.data(), &step, &save));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_QuotedPrintableDecode(benchmark::State& state)
{
    const std::string text = encoded(false);
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        VYRMailQuotedPrintableDecode(text.data(), text.size(), &out, &length);
        benchmark::DoNotOptimize(out);
        VYRMailFree(out);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_GMimeQuotedPrintableDecode(benchmark::State& state)
{
    const std::string text = encoded(false);
    // An escape shrinks three characters to one and nothing grows, so the text's own size is
    // enough room.
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        int step = 0;
        guint32 save = 0;
        benchmark::DoNotOptimize(
            g_mime_encoding_quoted_decode_step(reinterpret_cast<const unsigned char*>(text.data()),
                                               text.size(), out.data(), &step, &save));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Each 12-character piece opens an encoded word but lacks the closing "?=". A decoder that
// searches to the end from each opening does quadratic work: ten times the words cost a hundred
// times the time.
std::string unclosedWords(benchmark::State& state)
{
    std::string header;
    for (int64_t i = 0; i < state.range(0); ++i)
        header += "=?utf-8?q?a ";
    return header;
}

void BM_DecodeUnclosedWords(benchmark::State& state)
{
    const std::string header = unclosedWords(state);
    for (auto _ : state) {
        char* out = nullptr;
        VYRMailRFC2047Decode(header.c_str(), &out);
        benchmark::DoNotOptimize(out);
        VYRMailFree(out);
    }
    // Gives the number of words as N, to which Complexity() fits the measured growth.
    state.SetComplexityN(state.range(0));
}

void BM_GMimeDecodeUnclosedWords(benchmark::State& state)
{
    const std::string header = unclosedWords(state);
    for (auto _ : state) {
        char* out = g_mime_utils_header_decode_text(nullptr, header.c_str());
        benchmark::DoNotOptimize(out);
        g_free(out);
    }
    state.SetComplexityN(state.range(0));
}

// BENCHMARK_MAIN leaves no place for setup, so this initialiser runs g_mime_init during static
// initialisation, ahead of the benchmarks.
const bool gInitialised = [] {
    g_mime_init();
    return true;
}();

} // namespace

BENCHMARK(BM_Base64Decode);
BENCHMARK(BM_GMimeBase64Decode);
BENCHMARK(BM_QuotedPrintableDecode);
BENCHMARK(BM_GMimeQuotedPrintableDecode);
// Runs with 100, 1,000, 10,000 and 100,000 words, the last being 1.2 million characters.
BENCHMARK(BM_DecodeUnclosedWords)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
// The other library is quadratic here: a larger text would take minutes.
BENCHMARK(BM_GMimeDecodeUnclosedWords)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

BENCHMARK_MAIN();
