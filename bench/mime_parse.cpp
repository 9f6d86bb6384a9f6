// Parsing mail with the parse tree beside GMime, on the same generated messages, small and large.
// Each side reads the whole message: every part, its type, its header fields and its body.

#include "tests/support/context.h"

#include <vyr/mail/mime.h>

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <string>
#include <vector>

namespace {

// The index changes only the file name, so 7 gives "part7.txt". The block ends with the blank line
// that closes a header, so a body can follow directly.
std::string sHeaderBlock(int index)
{
    return "Content-Type: text/plain; charset=\"utf-8\"; format=flowed\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "Content-Disposition: inline; filename=\"part" +
           std::to_string(index) +
           ".txt\"\r\n"
           "X-Note: a header that is folded\r\n"
           "\tover two lines\r\n"
           "\r\n";
}

// Every line ends with CRLF, so the delimiter appended after a body starts on its own line, as it
// must to be recognised.
std::string sBody(size_t lines)
{
    std::string body;
    for (size_t line = 0; line < lines; ++line)
        body += "The quick brown fox jumps over the lazy dog, line " + std::to_string(line) +
                " =C3=A9\r\n";
    return body;
}

/// A message with `parts` text parts in a multipart/mixed, the second half of them inside a
/// nested multipart/alternative, each of `lines` lines.
std::string sMessage(int parts, size_t lines)
{
    // The comma in "Doe, Carol" is quoted and so belongs to the name: the To field holds two
    // addresses, not three.
    std::string text = "From: Ann Example <ann@example.org>\r\n"
                       "To: Bob <bob@example.org>, \"Doe, Carol\" <carol@example.org>\r\n"
                       "Subject: A generated message\r\n"
                       "Message-ID: <generated.1@example.org>\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"outer-boundary\"\r\n"
                       "\r\n"
                       "This is a multi-part message in MIME format.\r\n";
    const std::string body = sBody(lines);
    // The halving rounds down, so an odd count puts the extra part in the nested multipart: 5
    // parts give 2 outside and 3 inside.
    for (int part = 0; part < parts / 2; ++part)
        text += "--outer-boundary\r\n" + sHeaderBlock(part) + body;
    text += "--outer-boundary\r\n"
            "Content-Type: multipart/alternative; boundary=\"inner-boundary\"\r\n\r\n";
    for (int part = parts / 2; part < parts; ++part)
        text += "--inner-boundary\r\n" + sHeaderBlock(part) + body;
    // The inner multipart must close before the outer one; the epilogue then belongs to no part.
    text += "--inner-boundary--\r\n--outer-boundary--\r\nepilogue\r\n";
    return text;
}

// Touches what a reader would ask of one part. `bytes` grows by one for each field with a value
// and by the body's length, so it is a sink that keeps the work alive, not a size. Everything is
// peeked at, so nothing is freed.
void sReadPart(VYRMIMEPart* part, size_t& bytes)
{
    const char *type = nullptr, *subtype = nullptr, *encoding = nullptr;
    VYRMIMEPartPeekTypeAndEncoding(part, &type, &subtype, &encoding);
    VYRMIMEHeaderField* field = nullptr;
    VYRMIMEPartPeekHeaderFields(part, &field);
    // The same variable is both the current field and the output for the next; the walk ends when
    // it becomes null.
    for (; field; VYRMIMEHeaderFieldPeekNextHeaderField(field, &field)) {
        const char* value = nullptr;
        VYRMIMEHeaderFieldPeekValue(field, &value);
        bytes += value ? 1 : 0;
    }
    char* body = nullptr;
    uint32_t length = 0;
    VYRMIMEPartPeekBodyData(part, &body, &length);
    bytes += length;
}

void sParseTree(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // `text` is the sample shared by all rounds, so each parse gets its own copy and can't
        // affect the next. The copy is timed, as is the one GMime makes for its stream. The buffer
        // must outlive the message, which is freed before the round ends.
        std::string buffer = text;
        VYRMIMEMessage* message = nullptr;
        VYRMIMENewMessage(VYR::test::sharedContext(), buffer.data(),
                          static_cast<uint32_t>(buffer.size()), &message);
        VYRMIMEPart* top = nullptr;
        VYRMIMEMessagePeekTopPart(message, &top);
        size_t bytes = 0;
        // An explicit stack replaces recursion. Siblings are pushed in order and popped last
        // first, which does not matter because the results are only summed.
        std::vector<VYRMIMEPart*> pending{top};
        while (!pending.empty()) {
            VYRMIMEPart* part = pending.back();
            pending.pop_back();
            sReadPart(part, bytes);
            VYRMIMEPart* child = nullptr;
            VYRMIMEPartPeekSubparts(part, &child);
            for (; child; VYRMIMEPartPeekNextSibling(child, &child))
                pending.push_back(child);
        }
        const char* from = nullptr;
        VYRMIMEMessagePeekSender(message, nullptr, &from);
        benchmark::DoNotOptimize(bytes);
        VYRMIMEFreeMessage(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Adds one for the media type, one per header value and the content length. sReadPart does not
// count the type, so the two totals are not meant to be equal.
void sVisitGMimePart(GMimeObject*, GMimeObject* part, gpointer data)
{
    auto& bytes = *static_cast<size_t*>(data);
    GMimeContentType* type = g_mime_object_get_content_type(part);
    bytes += g_mime_content_type_get_media_type(type) ? 1 : 0;
    GMimeHeaderList* headers = g_mime_object_get_header_list(part);
    for (int index = 0; index < g_mime_header_list_get_count(headers); ++index)
        bytes += g_mime_header_get_value(g_mime_header_list_get_header_at(headers, index)) ? 1 : 0;
    if (GMIME_IS_PART(part)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        // This is the content as stored, still in its transfer encoding, so its length is read
        // without decoding. The stream is borrowed from the wrapper.
        GMimeStream* stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
        bytes += stream ? static_cast<size_t>(g_mime_stream_length(stream)) : 0;
    }
}

void sParseGMime(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        size_t bytes = 0;
        g_mime_message_foreach(message, sVisitGMimePart, &bytes);
        // Asks for the parsed sender, as the tree side does; the list belongs to the message, and
        // the single From address adds one.
        InternetAddressList* from = g_mime_message_get_from(message);
        bytes += internet_address_list_length(from);
        benchmark::DoNotOptimize(bytes);
        // The three references are released only after the visit, so making and freeing the parser
        // and stream count in each round.
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const std::string& sSmall()
{
    // Two parts directly in the outer multipart and two in the nested one, each of 8 lines.
    static const std::string text = sMessage(4, 8);
    return text;
}

const std::string& sLarge()
{
    // 200 parts at each level with 120 lines each, about 3 MB, generated once on first use and
    // outside the timed loop.
    static const std::string text = sMessage(400, 120);
    return text;
}

void BM_ParseSmall_Tree(benchmark::State& state)
{
    sParseTree(state, sSmall());
}

void BM_ParseSmall_GMime(benchmark::State& state)
{
    sParseGMime(state, sSmall());
}

void BM_ParseLarge_Tree(benchmark::State& state)
{
    sParseTree(state, sLarge());
}

void BM_ParseLarge_GMime(benchmark::State& state)
{
    sParseGMime(state, sLarge());
}

BENCHMARK(BM_ParseSmall_Tree);
BENCHMARK(BM_ParseSmall_GMime);
BENCHMARK(BM_ParseLarge_Tree);
BENCHMARK(BM_ParseLarge_GMime);

} // namespace

int main(int argc, char** argv)
{
    // GMime is set up before the benchmarks run and shut down after them. Initialize takes the
    // benchmark flags out of argc and argv.
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_mime_shutdown();
    return 0;
}
