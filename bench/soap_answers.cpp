// Answers of a hostile key server at doubling sizes, read as the client reads them, where the
// time must grow linearly: many attributes on one element, many namespace declarations on the
// envelope, many elements that each carry nearly as many attributes as an element may, and many
// cookie lines after as many lines that the runtime reads as no cookie.

#include "qel/protocol/cookies.h"
#include "qel/protocol/exchange.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

constexpr int64_t kSmallest = 1 << 10;
constexpr int64_t kLargest = 1 << 16;
constexpr int64_t kFewestElements = 1 << 8;
constexpr int64_t kMostElements = 1 << 13;
constexpr int kAttributesOfEach = 60;

std::string sAnswer(const std::string& envelopeAttributes, const std::string& content)
{
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\""
        "http://schemas.xmlsoap.org/soap/envelope/\" xmlns:qel=\"" VYR_QEL_NAMESPACE "\"" +
        envelopeAttributes + "><SOAP-ENV:Body><qel:GetVersionResponse>" + content +
        "<version>1</version></qel:GetVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string sAttributes(int64_t count, const char* name)
{
    std::string text;
    for (int64_t i = 0; i < count; ++i)
        text += std::string(" ") + name + std::to_string(i) + "=\"urn:v" + std::to_string(i) + "\"";
    return text;
}

std::string sManyAttributes(int64_t count)
{
    return sAnswer("", "<x" + sAttributes(count, "a") + "/>");
}

std::string sManyDeclarations(int64_t count)
{
    return sAnswer(sAttributes(count, "xmlns:n"), "");
}

std::string sManyElementsWithAttributes(int64_t count)
{
    std::string content;
    const std::string element = "<x" + sAttributes(kAttributesOfEach, "a") + "/>";
    for (int64_t i = 0; i < count; ++i)
        content += element;
    return sAnswer("", content);
}

/// The bytes of an answer as a stream, without a copy, so that a refused answer costs only what
/// the reader took of it.
class Bytes : public std::streambuf {
public:
    explicit Bytes(const std::string& text)
    {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

/// Reads one answer from its bytes into the answer of GetVersion; the runtime's code.
int sRead(const std::string& answer)
{
    soap* context = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
    if (!context)
        throw std::runtime_error("no context");
    Bytes bytes(answer);
    std::istream in(&bytes);
    context->is = &in;
    soap_begin(context);
    VYR::qel::protocol::prepare(context);
    qel__GetVersionResponse response;
    const int result = VYR::qel::protocol::receive(context, response, "qel:GetVersionResponse");
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
    return result;
}

template <std::string (*shape)(int64_t), bool read>
void sReadShape(benchmark::State& state)
{
    const std::string answer = shape(state.range(0));
    for (auto _ : state) {
        const int result = sRead(answer);
        if ((result == 0) != read)
            state.SkipWithError("the answer was not read as it should be");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
}

void BM_AnswerOfManyAttributes(benchmark::State& state)
{
    sReadShape<sManyAttributes, false>(state);
}

void BM_AnswerOfManyDeclarations(benchmark::State& state)
{
    sReadShape<sManyDeclarations, false>(state);
}

void BM_AnswerOfManyElementsWithAttributes(benchmark::State& state)
{
    sReadShape<sManyElementsWithAttributes, true>(state);
}

/// A header of that many lines that the client's reader takes for cookies and the runtime reads
/// otherwise (a blank before the colon), then as many cookie lines: each cookie line that the
/// runtime reads is matched with the line it came from, passing over the others once.
void BM_CookieLinesAfterLinesReadOtherwise(benchmark::State& state)
{
    std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    for (int64_t line = 0; line < state.range(0); ++line)
        header += "Set-Cookie :x\r\n";
    for (int64_t line = 0; line < state.range(0); ++line)
        header += "Set-Cookie: b=" + std::to_string(line % 10) + "\r\n";
    for (auto _ : state) {
        VYR::qel::protocol::CookieValuesAsSent sent =
            VYR::qel::protocol::cookieValuesAsSent(header);
        for (int64_t line = 0; line < state.range(0); ++line)
            benchmark::DoNotOptimize(
                VYR::qel::protocol::cookieValueAsSent(sent, "b=" + std::to_string(line % 10)));
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_AnswerOfManyAttributes)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_AnswerOfManyDeclarations)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_AnswerOfManyElementsWithAttributes)
    ->RangeMultiplier(2)
    ->Range(kFewestElements, kMostElements)
    ->Complexity();

BENCHMARK(BM_CookieLinesAfterLinesReadOtherwise)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity();

BENCHMARK_MAIN();
