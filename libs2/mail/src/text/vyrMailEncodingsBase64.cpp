// Base64 bodies: encoding in lines of 76 characters, and a decoder that skips white space.

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailEncodings.h"
#include "text/vyrMailStrings.h"

#include <vyr/mail/encodings.h>

#include <array>
#include <optional>

using namespace VYRMail;

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr size_t kLineLength = 76;
constexpr std::string_view kLineBreak = "\r\n";
constexpr int kSextet = 6;
constexpr unsigned kSextetBits = 0x3F;

constexpr unsigned char kNotInAlphabet = 0xFF;

/// The value of every byte of the alphabet, and kNotInAlphabet for the others.
constexpr std::array<unsigned char, 256> kValues = [] {
    std::array<unsigned char, 256> values{};
    values.fill(kNotInAlphabet);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return values;
}();

/// The most bytes that a text of `size` characters decodes to: three for each group, and two for
/// a group cut short.
size_t sDecodedBound(size_t size)
{
    return size / 4 * 3 + 3;
}

/// The six bits of a character; those outside the alphabet count as zero bits.
unsigned sValue(char c)
{
    const unsigned char value = kValues[static_cast<unsigned char>(c)];
    return value == kNotInAlphabet ? 0 : value;
}

/// Decodes the run of whole groups of four alphabet characters at the start of `text` to `out`
/// and gives the characters that it took: the common case, without the checks of the general loop.
size_t sDecodeRun(std::string_view text, char*& out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    size_t at = 0;
    for (; text.size() - at >= 4; at += 4) {
        const unsigned a = kValues[in[at]], b = kValues[in[at + 1]];
        const unsigned c = kValues[in[at + 2]], d = kValues[in[at + 3]];
        if (((a | b | c | d) & ~kSextetBits) != 0)
            break;
        const uint32_t group = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<char>(group >> 16);
        out[1] = static_cast<char>(group >> 8);
        out[2] = static_cast<char>(group);
        out += 3;
    }
    return at;
}

/// The characters of a Base64 text, white space skipped.
class Characters {
public:
    explicit Characters(std::string_view text) : text_(text) {}

    /// Decodes whole groups from the next character on while they are plain alphabet characters,
    /// line after line, so that the line breaks between groups cost no slow step.
    void decodeRuns(char*& out)
    {
        for (;;) {
            skipSpace();
            const size_t taken = sDecodeRun(text_.substr(at_), out);
            if (taken == 0)
                return;
            at_ += taken;
        }
    }

    std::optional<char> next()
    {
        skipSpace();
        if (at_ == text_.size())
            return std::nullopt;
        return text_[at_++];
    }

private:
    void skipSpace()
    {
        while (at_ < text_.size() && VYR::ascii::isSpace(text_[at_]))
            ++at_;
    }

    std::string_view text_;
    size_t at_ = 0;
};

/// How much a text decoded to, and whether it ended on a whole group.
struct Written {
    size_t size = 0;
    bool complete = true;
};

/// Decodes `text` to `out`, which has room for sDecodedBound(text.size()) bytes.
Written sDecodeTo(std::string_view text, char* out)
{
    char* const start = out;
    const auto written = [&](bool complete) {
        return Written{static_cast<size_t>(out - start), complete};
    };
    Characters characters(text);
    for (;;) {
        characters.decodeRuns(out);
        const auto first = characters.next();
        if (!first || *first == kPad)
            return written(true);
        const auto second = characters.next();
        const auto third = second ? characters.next() : std::nullopt;
        if (!third)
            return written(false);
        *out++ = static_cast<char>(sValue(*first) << 2 | sValue(*second) >> 4);
        if (*third == kPad)
            return written(true);
        const auto fourth = characters.next();
        if (!fourth)
            return written(false);
        *out++ = static_cast<char>(sValue(*second) << 4 | sValue(*third) >> 2);
        if (*fourth == kPad)
            return written(true);
        *out++ = static_cast<char>(sValue(*third) << kSextet | sValue(*fourth));
    }
}

void sJournal(const char* name, size_t read, size_t written)
{
    JournalNode::add(name).integer("read", read).integer("write", written);
}

int32_t sDecode(const char* in, uint32_t len, char** out, uint32_t* outLen, bool partial)
{
    require(in || len == 0);
    require(out && outLen);
    const std::string_view text(in, len);
    bool complete = true;
    char* bytes = nullptr;
    uint32_t length = 0;
    const auto decode = [&](char* to) {
        const Written written = sDecodeTo(text, to);
        complete = written.complete;
        return written.size;
    };
    handOverWritten(sDecodedBound(text.size()), decode, &bytes, &length);
    VYR::Malloced<char> decoded(bytes);
    sJournal("Base64Decode", len, length);
    if (!complete && !partial) {
        *out = nullptr;
        return failed(kVYRError_CorruptData, "Base64 cut inside a group");
    }
    *out = decoded.release();
    *outLen = length;
    return complete ? kVYRError_NoErr : failed(kVYRError_CorruptData, "Base64 cut inside a group");
}

} // namespace

std::string VYRMail::base64Encode(std::string_view data, bool lineBreaks)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const uint64_t characters = (uint64_t{data.size()} + 2) / 3 * 4;
    std::string text;
    text.reserve(characters + (lineBreaks ? characters / kLineLength * kLineBreak.size() : 0));
    for (size_t at = 0; at < data.size(); at += 3) {
        const size_t left = data.size() - at;
        const uint32_t group =
            bytes[at] << 16 | (left > 1 ? bytes[at + 1] << 8 : 0) | (left > 2 ? bytes[at + 2] : 0);
        for (int i = 0; i < 4; ++i) {
            const bool present = i <= static_cast<int>(std::min<size_t>(left, 3));
            text += present ? kAlphabet[(group >> ((3 - i) * kSextet)) & kSextetBits] : kPad;
        }
        if (lineBreaks &&
            (text.size() + kLineBreak.size()) % (kLineLength + kLineBreak.size()) == 0)
            text += kLineBreak;
    }
    return text;
}

Base64Decoded VYRMail::base64Decode(std::string_view text)
{
    Base64Decoded decoded;
    decoded.bytes.resize(sDecodedBound(text.size()));
    const Written written = sDecodeTo(text, decoded.bytes.data());
    decoded.bytes.resize(written.size);
    decoded.complete = written.complete;
    return decoded;
}

bool VYRMail::base64DecodesWhole(std::string_view text)
{
    size_t characters = 0;
    size_t pads = 0;
    for (const char c : text) {
        if (VYR::ascii::isSpace(c))
            continue;
        if (c == kPad) {
            ++pads;
        } else if (pads > 0 || kValues[static_cast<unsigned char>(c)] == kNotInAlphabet) {
            return false;
        }
        ++characters;
    }
    return characters % 4 == 0 && pads <= 2;
}

int32_t VYRMailBase64Encode(const void* in, uint32_t len, unsigned char lineBreaks, char** out,
                            uint32_t* outLen)
{
    return guarded([&] {
        require((in || len == 0) && out && outLen);
        const std::string text = base64Encode({static_cast<const char*>(in), len}, lineBreaks);
        sJournal("Base64Encode", len, text.size());
        handOver(text, out, outLen);
    });
}

int32_t VYRMailBase64Decode(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] { return sDecode(in, len, out, outLen, false); });
}

int32_t VYRMailBase64DecodePartial(const char* in, uint32_t len, char** out, uint32_t* outLen)
{
    return guarded([&] { return sDecode(in, len, out, outLen, true); });
}
