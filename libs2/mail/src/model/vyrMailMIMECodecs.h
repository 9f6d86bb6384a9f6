// The text functions of the engine as the message model uses them: transfer decoding, charset
// conversion and encoded words, each failing with an exception that carries the code.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace VYRMail::codecs {

/// The official name of a charset ("ascii" is "US-ASCII").
std::string officialCharsetName(std::string_view charset);

/// Removes a transfer encoding (base64 or quoted-printable; any other leaves the bytes); the
/// charset chooses the decoder of quoted-printable UTF-8.
std::string decodeTransfer(std::string_view bytes, std::string_view encoding,
                           std::string_view charset);

/// As decodeTransfer, into a piece that owns the decoder's block (a copy for any other encoding).
Piece decodedPiece(std::string_view bytes, std::string_view encoding, std::string_view charset);

/// As convert, into a piece that owns the converter's block.
Piece convertedPiece(std::string_view from, std::string_view to, std::string_view bytes,
                     bool lossy);

/// Base64 with a CRLF after every 76 characters.
std::string encodeBase64Lines(std::string_view bytes);

std::string encodeQuotedPrintable(std::string_view bytes);

/// Converts text between charsets; kVYRError_CharsetConversionFailed when it cannot.
std::string convert(std::string_view from, std::string_view to, std::string_view bytes, bool lossy);

/// Decodes the encoded words of a header text into UTF-8.
std::string decodeWords(std::string_view text);

/// Encodes UTF-8 header text as one encoded word in `charset` (NULL: UTF-8), or a plain copy
/// when it needs none.
std::string encodeWords(std::string_view text, const char* charset);

/// The charset of the first encoded word of a header text, if it has one.
std::optional<std::string> wordsCharset(std::string_view text);

/// Whether bytes are valid UTF-8.
bool isUTF8(std::string_view bytes);

} // namespace VYRMail::codecs

namespace VYRMail::options {

/// Whether a malformed header field is dropped while a message is built, rather than failing it.
bool deleteMalformedHeaders();

/// The charset assumed for 8-bit text declared US-ASCII that is not UTF-8, if one is set.
std::optional<std::string> defaultCharset();

/// Whether homogenising charsets leaves attachment names as they are.
bool preservePartNames();

} // namespace VYRMail::options
