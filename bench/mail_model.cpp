// The message model beside GMime on the same generated mail, small and large: building it from
// text, decoding every leaf, and writing the whole message back.

#include "tests/support/context.h"

#include <vyr/mail/message.h>

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <string>

namespace {

std::string sLines(size_t count)
{
    std::string text;
    for (size_t line = 0; line < count; ++line)
        text += "Line " + std::to_string(line) +
                " of a body in quoted-printable, caf=C3=A9 =\r\n"
                "and more\r\n";
    return text;
}

/// `parts` quoted-printable texts, a base64 attachment and a forwarded message in a
/// multipart/mixed, each text of `lines` lines.
std::string sMessage(int parts, size_t lines)
{
    // The headers carry a folded Subject, and a preamble follows the blank line, so a parser must
    // unfold a field and skip text before the first delimiter.
    std::string text = "From: Ann Example <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                       "Subject: A generated message\r\n\tfolded\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\npreamble\r\n";
    // Built once and repeated in every text part and in the forwarded message. That last copy
    // declares no transfer encoding, so its "=C3=A9" is plain text there and is not decoded.
    const std::string body = sLines(lines);
    for (int part = 0; part < parts; ++part) {
        text += "--m\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                body;
    }
    text += "--m\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n";
    // A line is 64 characters without padding, 48 bytes decoded, so the lines join into one valid
    // stream: 10 of them make 480 bytes.
    for (size_t line = 0; line < lines; ++line)
        text += "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n";
    // The forwarded message has its own header block and blank line inside the part. Only after
    // its body does "--m--" close the multipart, and the epilogue lies outside all parts.
    text += "--m\r\nContent-Type: message/rfc822\r\n\r\nFrom: Carol <carol@example.org>\r\n"
            "Subject: Forwarded\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n" +
            body + "--m--\r\nepilogue\r\n";
    return text;
}

// The caller owns the result and must pass it to VYRMailDeleteMessage. The status is dropped, and
// the length is narrowed to 32 bits, which the samples here, of a few megabytes at most, fit
// easily.
VYRMailMessage* sBuild(const std::string& text)
{
    VYRMailMessage* message = nullptr;
    VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                              static_cast<uint32_t>(text.size()), nullptr, 0, &message);
    return message;
}

// Visitor for VYRMailIterateParts; `data` must point to the size_t that sums the decoded lengths.
// Containers and leaves whose data can't be had add nothing. The bytes are only peeked at, so
// nothing is freed here.
int32_t sDecode(VYRMailPart* part, void* data)
{
    const char* bytes = nullptr;
    uint32_t length = 0;
    if (VYRMailIsPartLeaf(part) &&
        VYRMailPeekPartData(part, kVYRMailPartData_Decoded, &bytes, &length) == 0)
        *static_cast<size_t*>(data) += length;
    return 0;
}

// Deleting the message happens inside the timed loop, so the figure covers building and freeing
// together, as it does in sGMimeBuildOnly.
void sModelBuild(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        VYRMailDeleteMessage(sBuild(text));
    // The rate is measured in bytes of message text read, not in decoded or written bytes, so the
    // build, decode and write figures share one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Every round starts from a new message, so no decoded data can carry over from the round before.
// The time thus includes a build; compare it with sModelBuild to see the share of decoding.
void sModelDecode(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        VYRMailMessage* message = sBuild(text);
        size_t bytes = 0;
        VYRMailIterateParts(VYRMailPeekMessageTopPart(message), sDecode, &bytes, 100);
        // Keeps the sum observable, so the compiler can't treat it as unused.
        benchmark::DoNotOptimize(bytes);
        VYRMailDeleteMessage(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void sModelWrite(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        VYRMailMessage* message = sBuild(text);
        VYRIOVec* iov = VYRNewIOVec();
        VYRMailAppendMessageToIOVec(iov, message, 0, 0);
        const void* data = nullptr;
        uint32_t length = 0;
        // Asks for the list's content through one pointer, so the round ends with the written
        // message readable as a single run of bytes.
        VYRIOVecPeekData(iov, &data, &length);
        benchmark::DoNotOptimize(data);
        // The pointer from the peek must not be used after this. The list also goes before the
        // message it was filled from, so it never outlives that message.
        VYRFreeIOVec(iov);
        VYRMailDeleteMessage(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The memory stream takes its own copy of the text, which counts in the time. Dropping the parser
// and stream here releases only the local references; the caller must unref the message.
GMimeMessage* sGMimeBuild(const std::string& text)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

void sGMimeDecodePart(GMimeObject*, GMimeObject* part, gpointer data)
{
    // Multiparts and message/rfc822 containers are not GMimePart objects and have no content of
    // their own to decode.
    if (!GMIME_IS_PART(part))
        return;
    // The wrapper is borrowed from the part, so it is not unreferenced; it can be null for a part
    // without content.
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    // Writing the wrapper to a stream undoes the transfer encoding, so the length of this stream
    // is the decoded size.
    GMimeStream* out = g_mime_stream_mem_new();
    if (content)
        g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<size_t*>(data) += static_cast<size_t>(g_mime_stream_length(out));
    g_object_unref(out);
}

void sGMimeBuildOnly(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        g_object_unref(sGMimeBuild(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void sGMimeDecode(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        GMimeMessage* message = sGMimeBuild(text);
        size_t bytes = 0;
        g_mime_message_foreach(message, sGMimeDecodePart, &bytes);
        benchmark::DoNotOptimize(bytes);
        g_object_unref(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The counterpart of sModelWrite: each round parses, serialises into a growing memory stream and
// frees both. The null argument selects GMime's default format options.
void sGMimeWrite(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        GMimeMessage* message = sGMimeBuild(text);
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
        benchmark::DoNotOptimize(g_mime_stream_length(out));
        g_object_unref(out);
        g_object_unref(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Built on the first call and kept until exit. The call is evaluated before the timed loop is
// entered, so generation is not measured, and both libraries read the same string of about 4 KB.
const std::string& sSmall()
{
    static const std::string text = sMessage(3, 10);
    return text;
}

const std::string& sLarge()
{
    // 200 text parts of 200 counted lines, with the attachment and the forwarded message, come to
    // about 2.5 MB.
    static const std::string text = sMessage(200, 200);
    return text;
}

void BM_BuildSmall_Model(benchmark::State& state)
{
    sModelBuild(state, sSmall());
}
void BM_BuildSmall_GMime(benchmark::State& state)
{
    sGMimeBuildOnly(state, sSmall());
}
void BM_BuildLarge_Model(benchmark::State& state)
{
    sModelBuild(state, sLarge());
}
void BM_BuildLarge_GMime(benchmark::State& state)
{
    sGMimeBuildOnly(state, sLarge());
}
void BM_DecodeSmall_Model(benchmark::State& state)
{
    sModelDecode(state, sSmall());
}
void BM_DecodeSmall_GMime(benchmark::State& state)
{
    sGMimeDecode(state, sSmall());
}
void BM_DecodeLarge_Model(benchmark::State& state)
{
    sModelDecode(state, sLarge());
}
void BM_DecodeLarge_GMime(benchmark::State& state)
{
    sGMimeDecode(state, sLarge());
}
void BM_WriteSmall_Model(benchmark::State& state)
{
    sModelWrite(state, sSmall());
}
void BM_WriteSmall_GMime(benchmark::State& state)
{
    sGMimeWrite(state, sSmall());
}
void BM_WriteLarge_Model(benchmark::State& state)
{
    sModelWrite(state, sLarge());
}
void BM_WriteLarge_GMime(benchmark::State& state)
{
    sGMimeWrite(state, sLarge());
}

BENCHMARK(BM_BuildSmall_Model);
BENCHMARK(BM_BuildSmall_GMime);
BENCHMARK(BM_BuildLarge_Model);
BENCHMARK(BM_BuildLarge_GMime);
BENCHMARK(BM_DecodeSmall_Model);
BENCHMARK(BM_DecodeSmall_GMime);
BENCHMARK(BM_DecodeLarge_Model);
BENCHMARK(BM_DecodeLarge_GMime);
BENCHMARK(BM_WriteSmall_Model);
BENCHMARK(BM_WriteSmall_GMime);
BENCHMARK(BM_WriteLarge_Model);
BENCHMARK(BM_WriteLarge_GMime);

} // namespace

int main(int argc, char** argv)
{
    // GMime must be initialised before a benchmark uses it and shut down only after the last one,
    // which is why main is written out instead of using BENCHMARK_MAIN.
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_mime_shutdown();
    return 0;
}
