// Quoted-printable bodies: lines of at most 76 characters out, trailing white space dropped in.

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"
#include "text/vyrMailEncodings.h"
#include "text/vyrMailStrings.h"

#include <vyr/mail/encodings.h>

#include <array>

using namespace VYRMail;

namespace {

constexpr size_t kLineLength = 76;
constexpr std::string_view kSoftBreak = "=\r\n";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr char kEscape = '=';
constexpr size_t kEscapeWidth = 3;
constexpr std::string_view kFromLine = "from ";

/// A byte of the input together with what its encoding depends on.
class Input {
public:
    explicit Input(std::string_view data) : data_(data) {}

    bool lineBreakAt(size_t at) const
    {
        return data_.size() - at >= 2 && data_[at] == '\r' && data_[at + 1] == '\n';
    }

    bool atLineEnd(size_t at) const { return at + 1 == data_.size() || lineBreakAt(at + 1); }
    bool atLineStart(size_t at) const { return at == 0 || (at >= 2 && lineBreakAt(at - 2)); }

    bool needsEscape(size_t at) const
    {
        const auto byte = static_cast<unsigned char>(data_[at]);
        const char c = data_[at];
        if ((byte < ' ' && c != '\t') || byte > '~' || c == kEscape)
            return true;
        if (c == '.')
            return atLineStart(at) && atLineEnd(at);
        if (c == ' ' || c == '\t')
            return atLineEnd(at);
        // A line that starts "From " would be taken for a mailbox separator by some stores.
        return atLineStart(at) && VYR::ascii::istartsWith(data_.substr(at), kFromLine);
    }

private:
    std::string_view data_;
};

void sJournal(const char* name, size_t read, size_t written)
{
    JournalNode::add(name).integer("read", read).integer("write", written);
}

bool sIsContinuation(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0xBF) || byte >= 0xFE;
}

/// What a byte of a quoted-printable text is to the decoder. The two kinds that a run of text
/// holds come first.
enum class Kind : unsigned char { Plain, Space, LineEnd, Escape };

constexpr std::array<Kind, 256> kKinds = [] {
    std::array<Kind, 256> kinds{};
    kinds.fill(Kind::Plain);
    kinds[' '] = kinds['\t'] = Kind::Space;
    kinds['\r'] = kinds['\n'] = Kind::LineEnd;
    kinds[static_cast<unsigned char>(kEscape)] = Kind::Escape;
    return kinds;
}();

constexpr unsigned char kNotHex = 0xFF;

/// The value of each hexadecimal digit of either case, and kNotHex for every other byte.
constexpr std::array<unsigned char, 256> kHexValues = [] {
    std::array<unsigned char, 256> values{};
    for (size_t byte = 0; byte < values.size(); ++byte) {
        const int value = VYR::ascii::hexValue(static_cast<char>(byte));
        values[byte] = value < 0 ? kNotHex : static_cast<unsigned char>(value);
    }
    return values;
}();

/// Decodes `text` to `out` and gives the bytes written; `forUtf8` also drops a CR LF that stands
/// before a UTF-8 continuation byte. `out` has room for as many bytes as the text has characters,
/// since no character decodes to more than one byte. Bodies of megabytes come this way, so the
/// bytes are written through an index rather than appended one by one, and a run of plain text
/// and white space is copied by one tight loop.
size_t sDecodeTo(std::string_view text, bool forUtf8, char* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    size_t written = 0;
    // The white space written since the last other byte, dropped at the end of a line.
    size_t pendingSpace = 0;
    const auto write = [&](char c) {
        if (forUtf8 && sIsContinuation(c) && written >= 2 && out[written - 2] == '\r' &&
            out[written - 1] == '\n')
            written -= 2;
        out[written++] = c;
    };
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const Kind kind = kKinds[in[at]];
        switch (kind) {
        case Kind::Plain:
        case Kind::Space:
            if (kind == Kind::Space) {
                out[written++] = c;
                ++pendingSpace;
            } else {
                write(c);
                pendingSpace = 0;
            }
            // Only the first byte of a run can follow a line break.
            for (; at + 1 < text.size() && kKinds[in[at + 1]] <= Kind::Space; ++at) {
                out[written++] = text[at + 1];
                pendingSpace = kKinds[in[at + 1]] == Kind::Space ? pendingSpace + 1 : 0;
            }
            break;
        case Kind::LineEnd:
            written -= pendingSpace;
            pendingSpace = 0;
            out[written++] = c;
            break;
        case Kind::Escape:
            pendingSpace = 0;
            if (text.size() - at - 1 >= 2) {
                if (text[at + 1] == '\r' && text[at + 2] == '\n') {
                    at += 2;
                    break;
                }
                const unsigned high = kHexValues[in[at + 1]];
                const unsigned low = kHexValues[in[at + 2]];
                if (high != kNotHex && low != kNotHex) {
                    write(static_cast<char>(high << 4 | low));
                    at += 2;
                    break;
                }
            }
            write(c);
            break;
        }
    }
    return written - pendingSpace;
}

int32_t sDecode(const char* name, const char* in, uint32_t len, char** out, uint32_t* outLen,
                bool forUtf8)
{
    require((in || len == 0) && out);
    const std::string_view text(in, len);
    uint32_t length = 0;
    handOverWritten(
        text.size(), [&](char* bytes) { return sDecodeTo(text, forUtf8, bytes); }, out, &length);
    sJournal(name, len, length);
    if (outLen)
        *outLen = length;
    return kVYRError_NoErr;
}

} // namespace

std::string VYRMail::quotedPrintableEncode(std::string_view data)
{
    const Input input(data);
    std::string text;
    text.reserve(data.size() + data.size() / 4);
    size_t line = 0;
    for (size_t at = 0; at < data.size(); ++at) {
        if (input.lineBreakAt(at)) {
            text += "\r\n";
            line = 0;
            ++at;
            continue;
        }
        const bool escape = input.needsEscape(at);
        const size_t width = escape ? kEscapeWidth : 1;
        const size_t room = input.atLineEnd(at) ? 0 : 1;
        if (line + width + room > kLineLength) {
            text += kSoftBreak;
            line = 0;
        }
        if (escape) {
            const auto byte = static_cast<unsigned char>(data[at]);
            text += kEscape;
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 0xF];
        } else {
            text += data[at];
        }
        line += width;
    }
    return text;
}

int32_t VYRMailQuotedPrintableEncode(const void* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] {
        require((in || len == 0) && out);
        const std::string text = quotedPrintableEncode({static_cast<const char*>(in), len});
        sJournal("QPEncode", len, text.size());
        handOver(text, out, outLen);
    });
}

int32_t VYRMailQuotedPrintableDecode(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] { return sDecode("QPDecode", in, len, out, outLen, false); });
}

int32_t VYRMailQuotedPrintableDecodeForUTF8(const char* in, uint32_t len, char** out,
                                            uint32_t* outLen)
{
    return guarded([&] {
        const bool modified = mailOption(kVYRMailEsotericOption_ModifiedQPDecodingForUTF8) != 0;
        return sDecode("QPDecodeForUTF8", in, len, out, outLen, modified);
    });
}
