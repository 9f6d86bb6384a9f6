// The charset functions and mail options as the message model uses them.

#include "model/vyrMailMIMECodecs.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailOptions.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/encodings.h>
#include <vyr/mail/unicode.h>

#include "common/ascii.h"
#include "common/owned.h"

namespace VYRMail::codecs {

// The view need not end in a zero byte, and the C function takes no length, so a terminated copy
// is made first.
std::string officialCharsetName(std::string_view charset)
{
    const std::string name(charset);
    return VYRMailGetOfficialCharsetName(name.c_str());
}

// The two charset names are copied to get terminators, while the bytes travel with an explicit
// length and may contain zero bytes. A failed conversion leaves through check as an exception, so
// a returned string is a completed conversion.
std::string convert(std::string_view from, std::string_view to, std::string_view bytes, bool lossy)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(VYRMailConvertCharacters(std::string(from).c_str(), std::string(to).c_str(), bytes.data(),
                                   length32(bytes.size()), &out, &length, lossy),
          "text not converted");
    // The converter hands over a malloc'd block. Owning it before the string is built frees it
    // even if that construction throws.
    const VYR::Malloced<char> owner(out);
    return std::string(out, length);
}

// The library call answers the opposite question, so zero from it means the bytes are valid.
bool isUTF8(std::string_view bytes)
{
    return vyrIsntUTF8String(bytes.data(), length32(bytes.size())) == 0;
}

} // namespace VYRMail::codecs

namespace VYRMail::options {

bool deleteMalformedHeaders()
{
    return mailOption(kVYRMailEsotericOption_DeleteMalformedHeaders) != 0;
}

std::optional<std::string> defaultCharset()
{
    // The qualification matters: unqualified, the name would find this function instead of the one
    // in the enclosing namespace.
    const char* charset = VYRMail::defaultCharset();
    // A null pointer becomes nullopt, because constructing a string from null is undefined
    // behaviour.
    return charset ? std::optional<std::string>(charset) : std::nullopt;
}

bool preservePartNames()
{
    return mailOption(kVYRMailEsotericOption_PreservePartNames) != 0;
}

} // namespace VYRMail::options

namespace VYRMail::codecs {

namespace {

using Coder = int32_t (*)(const char*, uint32_t, char**, uint32_t*);

// Shared path for the decoders that have the Coder signature; the reason is the text that goes
// with a failure.
std::string sRun(Coder coder, std::string_view bytes, const char* reason)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(coder(bytes.data(), length32(bytes.size()), &out, &length), reason);
    const VYR::Malloced<char> owner(out);
    // A decoder may succeed without giving a block. That counts as empty output, and the null
    // pointer never reaches the string constructor.
    return out ? std::string(out, length) : std::string();
}

// Takes ownership of a malloc'd, zero-terminated text and frees it after copying. The length comes
// from the terminator, so this suits the word functions, which report no length.
std::string sTaken(char* text)
{
    const VYR::Malloced<char> owner(text);
    return text ? std::string(text) : std::string();
}

// Like sRun, but the decoder's block becomes the piece's storage, which avoids a second copy of a
// large body. Ownership::Malloc must match how the decoder allocated it.
Piece sRunPiece(Coder coder, std::string_view bytes, const char* reason)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(coder(bytes.data(), length32(bytes.size()), &out, &length), reason);
    return out ? Piece::adopted(out, length, Ownership::Malloc) : Piece::copied({});
}

} // namespace

// Encoding names are compared without regard to case, so "BASE64" is decoded, while "8bit" or an
// empty encoding gives a copy of the bytes. The charset matters for quoted-printable alone.
Piece decodedPiece(std::string_view bytes, std::string_view encoding, std::string_view charset)
{
    if (VYR::ascii::iequals(encoding, "base64"))
        return sRunPiece(VYRMailBase64Decode, bytes, "base64 not decoded");
    if (VYR::ascii::iequals(encoding, "quoted-printable")) {
        return sRunPiece(VYR::ascii::iequals(charset, "utf-8") ? VYRMailQuotedPrintableDecodeForUTF8
                                                               : VYRMailQuotedPrintableDecode,
                         bytes, "quoted-printable not decoded");
    }
    return Piece::copied(bytes);
}

Piece convertedPiece(std::string_view from, std::string_view to, std::string_view bytes, bool lossy)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(VYRMailConvertCharacters(std::string(from).c_str(), std::string(to).c_str(), bytes.data(),
                                   length32(bytes.size()), &out, &length, lossy),
          "text not converted");
    // No local owner here: the piece takes the block over, and a second owner would free it twice.
    return Piece::adopted(out, length, Ownership::Malloc);
}

// Makes the same choice of decoder as decodedPiece, but returns a string; a new encoding has to be
// added to both.
std::string decodeTransfer(std::string_view bytes, std::string_view encoding,
                           std::string_view charset)
{
    if (VYR::ascii::iequals(encoding, "base64"))
        return sRun(VYRMailBase64Decode, bytes, "base64 not decoded");
    if (VYR::ascii::iequals(encoding, "quoted-printable")) {
        return sRun(VYR::ascii::iequals(charset, "utf-8") ? VYRMailQuotedPrintableDecodeForUTF8
                                                          : VYRMailQuotedPrintableDecode,
                    bytes, "quoted-printable not decoded");
    }
    return std::string(bytes);
}

std::string encodeBase64Lines(std::string_view bytes)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(VYRMailBase64Encode(bytes.data(), length32(bytes.size()), 1, &out, &length));
    const VYR::Malloced<char> owner(out);
    return std::string(out, length);
}

std::string encodeQuotedPrintable(std::string_view bytes)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(VYRMailQuotedPrintableEncode(bytes.data(), length32(bytes.size()), &out, &length));
    const VYR::Malloced<char> owner(out);
    return std::string(out, length);
}

std::string decodeWords(std::string_view text)
{
    char* out = nullptr;
    check(VYRMailRFC2047Decode(std::string(text).c_str(), &out), "words not decoded");
    return sTaken(out);
}

std::string encodeWords(std::string_view text, const char* charset)
{
    char* out = nullptr;
    check(VYRMailRFC2047Encode(std::string(text).c_str(), &out, charset), "words not encoded");
    return sTaken(out);
}

std::optional<std::string> wordsCharset(std::string_view text)
{
    char* charset = nullptr;
    check(VYRMailRFC2047GetCharset(std::string(text).c_str(), &charset, nullptr));
    // A null charset after a successful call means that the text names none, which is an answer
    // and not an error.
    if (!charset)
        return std::nullopt;
    return sTaken(charset);
}

} // namespace VYRMail::codecs
