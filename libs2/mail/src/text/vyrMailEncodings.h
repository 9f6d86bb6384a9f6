// The transfer encodings for the other areas of the engine.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VYRMail {

std::string base64Encode(std::string_view data, bool lineBreaks);

/// The bytes of a Base64 text; when it is cut inside a group, those before the cut and
/// `complete` false.
struct Base64Decoded {
    std::string bytes;
    bool complete = true;
};
Base64Decoded base64Decode(std::string_view text);

/// Whether a Base64 text decodes whole: nothing but groups of four alphabet characters and white
/// space, with padding only in the last group and nothing but white space after it. The decoder
/// reads any other byte as zero bits, and stops at the first padding.
bool base64DecodesWhole(std::string_view text);

std::string quotedPrintableEncode(std::string_view data);

/// One piece of a header text: an encoded word, or the plain text between words.
struct EncodedWordPiece {
    std::string_view text;
    std::string_view charset;
    std::optional<std::string_view> language;
    std::string_view encoding;
    bool isWord = false;
};

/// Cuts a header text into pieces, in time linear in its length.
class EncodedWordCursor {
public:
    explicit EncodedWordCursor(std::string_view text) : text_(text) {}

    bool hasNext() const { return at_ < text_.size(); }

    /// The next piece; only while hasNext().
    EncodedWordPiece next();

private:
    std::optional<EncodedWordPiece> wordAt(size_t start);
    size_t find(std::string_view needle, size_t from);

    std::string_view text_;
    size_t at_ = 0;
    size_t noQuestionMarkFrom_ = std::string_view::npos;
    size_t noCloserFrom_ = std::string_view::npos;
};

/// A header text with its encoded words decoded to UTF-8.
std::string decodeRFC2047(std::string_view text);

} // namespace VYRMail
