// Encoded words in header texts: the pieces of a text, their decoding to UTF-8, and the encoding
// of a text as one word.

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetUtilities.h"
#include "text/vyrMailEncodings.h"
#include "text/vyrMailStrings.h"

#include <vyr/mail/encodings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

constexpr std::string_view kOpener = "=?";
constexpr std::string_view kCloser = "?=";
constexpr char kDelimiter = '?';
constexpr char kLanguageMark = '*';
constexpr std::string_view kUtf8 = "utf-8";
constexpr std::string_view kUtf8Label = "UTF-8";
constexpr size_t npos = std::string_view::npos;

/// The written-back form of a word that cannot be decoded: apostrophes around the encoding, so
/// that nobody reads it as a word again.
std::string sWrittenBack(const EncodedWordPiece& word)
{
    std::string text = "=?";
    text.append(word.charset);
    if (word.language)
        text.append("*").append(*word.language);
    text.append("'").append(word.encoding).append("'").append(word.text).append("?=");
    return text;
}

/// The bytes of a Q-encoded text: '_' is a space and "=XX" a byte. Unlike in a body, white space
/// at the end is part of the text.
std::string sQDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const int high = text.size() - at > 2 ? VYR::ascii::hexValue(text[at + 1]) : -1;
        const int low = high >= 0 ? VYR::ascii::hexValue(text[at + 2]) : -1;
        if (text[at] == '=' && low >= 0) {
            bytes += static_cast<char>(high << 4 | low);
            at += 2;
        } else {
            bytes += text[at] == '_' ? ' ' : text[at];
        }
    }
    return bytes;
}

/// The bytes of a word, or nothing for an encoding that is not B or Q or for cut Base64.
std::optional<std::string> sWordBytes(const EncodedWordPiece& word)
{
    if (iequals(word.encoding, "B")) {
        Base64Decoded decoded = base64Decode(word.text);
        return decoded.complete ? std::optional(std::move(decoded.bytes)) : std::nullopt;
    }
    if (iequals(word.encoding, "Q"))
        return sQDecode(word.text);
    return std::nullopt;
}

std::optional<std::string> sDecodedWord(const EncodedWordPiece& word)
{
    std::optional<std::string> bytes = sWordBytes(word);
    if (!bytes || iequals(word.charset, kUtf8))
        return bytes;
    try {
        return convertCharacters(word.charset, kUtf8, *bytes, true);
    } catch (const VYRException& exception) {
        if (exception.code() != kVYRError_CharsetConversionFailed)
            throw;
        return std::nullopt;
    }
}

std::string sEncodedWord(std::string_view text, const char* charset)
{
    VYRMailBufferScan scan{};
    check(VYRMailScanBuffer(text.data(), length32(text.size()), &scan));
    if (VYRMailIsText7BitClean(&scan, false) && scan.controlCount == 0)
        return std::string(text);
    const bool convert = charset && !iequals(charset, kUtf8);
    const std::string bytes =
        convert ? convertCharacters(kUtf8, charset, text, false) : std::string(text);
    return "=?" + std::string(charset ? charset : kUtf8Label) + "?b?" + base64Encode(bytes, false) +
           "?=";
}

} // namespace

size_t EncodedWordCursor::find(std::string_view needle, size_t from)
{
    // A search that once failed fails from every later position too; remembering that keeps the
    // cursor linear on texts with many unclosed words.
    size_t& failedFrom = needle == kCloser ? noCloserFrom_ : noQuestionMarkFrom_;
    if (from >= std::min(failedFrom, noQuestionMarkFrom_))
        return npos;
    const size_t found = text_.find(needle, from);
    if (found == npos)
        failedFrom = from;
    return found;
}

std::optional<EncodedWordPiece> EncodedWordCursor::wordAt(size_t start)
{
    const size_t charsetEnd = find(std::string_view(&kDelimiter, 1), start + kOpener.size());
    if (charsetEnd == npos)
        return std::nullopt;
    const size_t encodingEnd = find(std::string_view(&kDelimiter, 1), charsetEnd + 1);
    if (encodingEnd == npos)
        return std::nullopt;
    const size_t textEnd = find(kCloser, encodingEnd + 1);
    if (textEnd == npos)
        return std::nullopt;

    const auto between = [&](size_t from, size_t to) { return text_.substr(from, to - from); };
    EncodedWordPiece word{.text = between(encodingEnd + 1, textEnd),
                          .charset = between(start + kOpener.size(), charsetEnd),
                          .encoding = between(charsetEnd + 1, encodingEnd),
                          .isWord = true};
    if (const size_t mark = word.charset.find(kLanguageMark); mark != npos) {
        word.language = word.charset.substr(mark + 1);
        word.charset = word.charset.substr(0, mark);
    }
    at_ = textEnd + kCloser.size();
    return word;
}

EncodedWordPiece EncodedWordCursor::next()
{
    const size_t start = at_;
    const bool opens = text_.substr(start).starts_with(kOpener);
    if (opens) {
        if (auto word = wordAt(start))
            return *word;
    }
    const size_t nextOpener = text_.find(kOpener, opens ? start + kOpener.size() : start);
    at_ = nextOpener == npos ? text_.size() : nextOpener;
    return {.text = text_.substr(start, at_ - start)};
}

std::string VYRMail::decodeRFC2047(std::string_view text)
{
    std::string result;
    for (EncodedWordCursor cursor(text); cursor.hasNext();) {
        const EncodedWordPiece piece = cursor.next();
        if (!piece.isWord) {
            if (piece.text != " ")
                result += piece.text;
            continue;
        }
        const std::optional<std::string> decoded = sDecodedWord(piece);
        result += decoded ? *decoded : sWrittenBack(piece);
    }
    return result;
}

/// The iterator of the C interface: a copy of the text, whose pieces it terminates in place.
struct VYRMailRFC2047Iter {
    explicit VYRMailRFC2047Iter(const char* text) : buffer(text), cursor(buffer) {}

    /// The next piece, or nothing after the last.
    std::optional<EncodedWordPiece> next()
    {
        if (cutOpener != npos)
            buffer[std::exchange(cutOpener, npos)] = kOpener[0];
        if (!cursor.hasNext())
            return std::nullopt;
        const EncodedWordPiece piece = cursor.next();
        if (piece.isWord) {
            for (const std::string_view part : {piece.charset, piece.encoding, piece.text})
                terminate(part);
            if (piece.language)
                terminate(*piece.language);
        } else if (cursor.hasNext()) {
            // The NUL stands in for the '=' of the word that follows, until the next call.
            cutOpener = terminate(piece.text);
        }
        return piece;
    }

    std::string buffer;
    EncodedWordCursor cursor;
    size_t cutOpener = npos;

private:
    size_t terminate(std::string_view piece)
    {
        const size_t end = piece.data() + piece.size() - buffer.data();
        buffer[end] = '\0';
        return end;
    }
};

namespace {

struct PieceOutputs {
    const char** charset;
    const char** language;
    const char** encoding;
    const char** text;

    void clear() const
    {
        for (const char** output : {charset, language, encoding, text}) {
            if (output)
                *output = nullptr;
        }
    }

    void fill(const EncodedWordPiece& piece) const
    {
        const auto hand = [](const char** output, std::string_view part) {
            if (output)
                *output = part.data();
        };
        hand(text, piece.text);
        if (!piece.isWord)
            return;
        hand(charset, piece.charset);
        hand(encoding, piece.encoding);
        if (piece.language)
            hand(language, *piece.language);
    }
};

int32_t sNextPiece(VYRMailRFC2047Iter* iter, const PieceOutputs& outputs)
{
    outputs.clear();
    const std::optional<EncodedWordPiece> piece = iter ? iter->next() : std::nullopt;
    if (!piece)
        return kVYRError_EndOfIteration;
    outputs.fill(*piece);
    return kVYRError_NoErr;
}

void sFirstCharset(const char* text, char** charset, unsigned char* mixed)
{
    if (charset)
        *charset = nullptr;
    if (mixed)
        *mixed = 0;
    require(text);
    if (!charset)
        return;
    std::optional<std::string> first;
    bool differs = false;
    for (EncodedWordCursor cursor(text); cursor.hasNext();) {
        const EncodedWordPiece piece = cursor.next();
        if (!piece.isWord)
            continue;
        if (!first)
            first = piece.charset;
        else
            differs = differs || !iequals(*first, piece.charset);
    }
    if (first)
        *charset = mallocText(*first);
    if (mixed)
        *mixed = differs;
}

} // namespace

int32_t VYRMailNewRFC2047Iter(const char* text, VYRMailRFC2047Iter** iter)
{
    return guarded([&] {
        require(text && iter);
        *iter = new VYRMailRFC2047Iter(text);
    });
}

unsigned char VYRMailRFC2047IterHasNext(const VYRMailRFC2047Iter* iter)
{
    return iter && iter->cursor.hasNext();
}

int32_t VYRMailRFC2047IterNext(VYRMailRFC2047Iter* iter, const char** charset,
                               const char** language, const char** encoding, const char** text)
{
    return guarded([&] { return sNextPiece(iter, {charset, language, encoding, text}); });
}

void VYRMailFreeRFC2047Iter(VYRMailRFC2047Iter* iter)
{
    delete iter;
}

int32_t VYRMailRFC2047GetCharset(const char* text, char** charset, unsigned char* mixed)
{
    return guarded([&] { sFirstCharset(text, charset, mixed); });
}

int32_t VYRMailRFC2047Decode(const char* text, char** out)
{
    return guarded([&] {
        require(text && out);
        *out = nullptr;
        *out = mallocText(decodeRFC2047(text));
    });
}

int32_t VYRMailRFC2047Encode(const char* text, char** out, const char* charset)
{
    return guarded([&] {
        require(text && out);
        *out = nullptr;
        *out = mallocText(sEncodedWord(text, charset));
    });
}
