// Quoted-printable bodies: lines of at most 76 characters out, trailing white space dropped in.

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"
#include "text/vyrMailEncodings.h"
#include "text/vyrMailStrings.h"

#include <vyr/mail/encodings.h>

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

int32_t sDecode(const char* name, const char* in, uint32_t len, char** out, uint32_t* outLen,
                bool forUtf8)
{
    require((in || len == 0) && out);
    const std::string text = quotedPrintableDecode({in, len}, forUtf8);
    sJournal(name, len, text.size());
    handOver(text, out, outLen);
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

std::string VYRMail::quotedPrintableDecode(std::string_view text, bool forUtf8)
{
    std::string bytes;
    bytes.reserve(text.size());
    size_t pendingSpace = 0;
    const auto write = [&](char c) {
        bytes += c;
        const size_t size = bytes.size();
        if (forUtf8 && sIsContinuation(c) && size >= 3 && bytes[size - 3] == '\r' &&
            bytes[size - 2] == '\n')
            bytes.erase(size - 3, 2);
    };
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ' ' || c == '\t') {
            bytes += c;
            ++pendingSpace;
            continue;
        }
        if (c == '\r' || c == '\n') {
            bytes.resize(bytes.size() - pendingSpace);
            pendingSpace = 0;
            bytes += c;
            continue;
        }
        pendingSpace = 0;
        const size_t left = text.size() - at - 1;
        if (c == kEscape && left >= 2) {
            if (text[at + 1] == '\r' && text[at + 2] == '\n') {
                at += 2;
                continue;
            }
            const int high = VYR::ascii::hexValue(text[at + 1]);
            const int low = VYR::ascii::hexValue(text[at + 2]);
            if (high >= 0 && low >= 0) {
                write(static_cast<char>(high << 4 | low));
                at += 2;
                continue;
            }
        }
        write(c);
    }
    bytes.resize(bytes.size() - pendingSpace);
    return bytes;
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
        const bool modified = mailOption(kVYRMailOption_ModifiedQPDecodingForUTF8) != 0;
        return sDecode("QPDecodeForUTF8", in, len, out, outLen, modified);
    });
}
