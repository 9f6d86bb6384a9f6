/*
 * The transfer encodings of mail: Base64 and quoted-printable bodies, encoded words in header
 * texts, the choice of an encoding for a body, and media types by file-name extension.
 *
 * An encoded or decoded text is a new buffer with a NUL after it, which the caller frees with
 * VYRMailFree; its length, where a function gives one, does not count the NUL. On failure the
 * out-parameters are unchanged unless a function says otherwise.
 */

#ifndef VYR_MAIL_ENCODINGS_H
#define VYR_MAIL_ENCODINGS_H

#include <vyr/export.h>
#include <vyr/mail/strings.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Base64 of `len` bytes, with CR LF after every 76 characters when `lineBreaks` is set. */
VYR_API int32_t VYRMailBase64Encode(const void* in, uint32_t len, unsigned char lineBreaks,
                                    char** out, uint32_t* outLen);

/**
 * Decodes Base64, skipping white space; decoding ends at '=' or at the end of the text. Input cut
 * inside a group gives kVYRError_CorruptData and `*out` NULL. Characters outside the alphabet are
 * read as zero bits.
 */
VYR_API int32_t VYRMailBase64Decode(const char* in, uint32_t len, char** out, uint32_t* outLen);

/** As VYRMailBase64Decode, but on kVYRError_CorruptData `*out` and `*outLen` still hold the bytes
 * decoded before the cut. */
VYR_API int32_t VYRMailBase64DecodePartial(const char* in, uint32_t len, char** out,
                                           uint32_t* outLen);

/** Quoted-printable of `len` bytes, in lines of at most 76 characters; `outLen` is optional. */
VYR_API int32_t VYRMailQuotedPrintableEncode(const void* in, uint32_t len, char** out,
                                             uint32_t* outLen);

/** Decodes quoted-printable, dropping white space at the ends of lines; a '=' that starts no
 * escape stays as it is. `outLen` is optional. */
VYR_API int32_t VYRMailQuotedPrintableDecode(const char* in, uint32_t len, char** out,
                                             uint32_t* outLen);

/** As VYRMailQuotedPrintableDecode; with the mail option "modified-qp-decoding-for-utf8" set, it
 * also drops a line break that an encoder put inside a UTF-8 character. */
VYR_API int32_t VYRMailQuotedPrintableDecodeForUTF8(const char* in, uint32_t len, char** out,
                                                    uint32_t* outLen);

/**
 * A header text for the UTF-8 `text`: a copy when it is 7-bit text without control bytes, else
 * one encoded word in `charset` (UTF-8 when NULL), to which the text is converted. `*out` is NULL
 * on failure.
 */
VYR_API int32_t VYRMailRFC2047Encode(const char* text, char** out, const char* charset);

/**
 * The UTF-8 text of a header text whose encoded words are decoded; the white space between two
 * words goes. A word that cannot be decoded stays, with apostrophes around its encoding, so that
 * it is not read as a word again. `*out` is NULL on failure.
 */
VYR_API int32_t VYRMailRFC2047Decode(const char* text, char** out);

/** An iterator over the pieces of a header text: encoded words, and the plain texts between. */
typedef struct VYRMailRFC2047Iter VYRMailRFC2047Iter;

/** A new iterator over a copy of `text`, freed with VYRMailFreeRFC2047Iter. */
VYR_API int32_t VYRMailNewRFC2047Iter(const char* text, VYRMailRFC2047Iter** iter);

/** 1 while a piece is left. */
VYR_API unsigned char VYRMailRFC2047IterHasNext(const VYRMailRFC2047Iter* iter);

/**
 * The next piece. An encoded word sets `charset`, `encoding` and `text`, and `language` when the
 * charset carries one after '*'; a plain text sets `text` alone; the others become NULL. Every
 * output is optional. The texts belong to the iterator; a plain text is valid until the next
 * call, a word's until the iterator is freed. Gives kVYRError_EndOfIteration after the last.
 */
VYR_API int32_t VYRMailRFC2047IterNext(VYRMailRFC2047Iter* iter, const char** charset,
                                       const char** language, const char** encoding,
                                       const char** text);

/** NULL is ignored. */
VYR_API void VYRMailFreeRFC2047Iter(VYRMailRFC2047Iter* iter);

/**
 * `*charset` (optional) becomes a new copy of the charset of the first encoded word, or NULL, and
 * `*mixed` (optional) 1 when a later word names another charset; `mixed` is computed only with
 * `charset`.
 */
VYR_API int32_t VYRMailRFC2047GetCharset(const char* text, char** charset, unsigned char* mixed);

/**
 * Recommends a Content-Transfer-Encoding for a body from its scan, its media type and its current
 * encoding (may be NULL): `*out` becomes "7BIT", "QUOTED-PRINTABLE", "BASE64" or `current` itself
 * when that needs no change. `subtype`, `charset` and `allow8bit` are not consulted.
 */
VYR_API int32_t VYRMailGetBestTransferEncoding(const VYRMailBufferScan* scan, const char* type,
                                               const char* subtype, const char* charset,
                                               unsigned char allow8bit, unsigned char strict,
                                               const char* current, const char** out);

/** The media type for a file-name extension (one leading '.' is ignored), as static texts; without
 * a match both are NULL and the result is kVYRError_ItemNotFound. */
VYR_API int32_t VYRMailContentTypeForExtension(const char* ext, const char** type,
                                               const char** subtype);

/** The extension (without '.') for a media type, a static text, or NULL. */
VYR_API const char* VYRMailExtensionForContentType(const char* type, const char* subtype);

VYR_END_DECLS

#endif
