/*
 * The little HTML that the mail engine needs, without an HTML library: escaping text, finding the
 * body, walking a document as text runs and tags, the charset of its META tag, and its readable
 * text.
 *
 * Documents are bytes with an explicit length and need no NUL. No function changes the caller's
 * buffer unless it says so. New buffers come from malloc, end in a NUL that their length does not
 * count, and belong to the caller, who frees them with VYRMailFree. Malformed HTML is no error:
 * unclosed tags and comments run to the end of the document.
 */

#ifndef VYR_MAIL_HTML_H
#define VYR_MAIL_HTML_H

#include <vyr/export.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** What the walk of VYRMailParseHTML hands its callbacks. */
typedef struct VYRMailHTMLParserProcContext {
    const char* html;
    uint32_t length;
    /** The byte the walk is at; a callback may move it, and the walk goes on after it. */
    uint32_t position;
    /** Non-zero between a "head" start tag and its end tag. */
    uint8_t inHead;
    void* userData;
    /** Set by a callback to end the walk at once. */
    uint8_t stop;
} VYRMailHTMLParserProcContext;

/**
 * Receives a run of text; a non-zero result ends the walk with it. An exception that a callback
 * lets out is its failure: kVYRError_OutOfMemory for exhausted memory, kVYRError_UnknownError for
 * any other.
 */
typedef int32_t (*VYRMailHTMLTextProc)(VYRMailHTMLParserProcContext* context, const char* text,
                                       uint32_t length);

/**
 * Receives a tag: every byte between '<' and '>', and its name (letters, digits and '!', perhaps
 * empty). A non-zero result ends the walk with it.
 */
typedef int32_t (*VYRMailHTMLTagProc)(VYRMailHTMLParserProcContext* context, const char* tag,
                                      uint32_t tagLength, const char* name, uint32_t nameLength,
                                      unsigned char isEnd);

/**
 * Escapes text for HTML: '"', '&', '<' and '>' become entity references and CR becomes "<BR>" and
 * CR; every other byte stays. Empty text gives NULL and 0. `outLen` is optional.
 */
VYR_API int32_t VYRMailEscapeForHTML(const char* in, uint32_t len, char** out, uint32_t* outLen);

/**
 * Writes every UTF-16 unit of a UTF-8 text that is not ASCII as a decimal character reference,
 * each half of a surrogate pair by itself. Gives kVYRError_BadUTF8 for malformed input; `*outLen`
 * is 0 on failure.
 */
VYR_API int32_t VYRHTMLEscapeNonASCIICharacters(const char* in, uint32_t len, char** out,
                                                uint32_t* outLen);

/**
 * Finds the body of a document: after the '>' of the first "<body" tag, up to the last "</body",
 * or the whole document where either is missing. Writes the start, a pointer into `html`, and the
 * length to the out-pointers given. Gives the length, or without `bodyLen` the address just past
 * the body.
 */
VYR_API uintptr_t VYRMailFindHTMLBody(const char* html, uint32_t len, const char** start,
                                      uint32_t* bodyLen);

/**
 * Walks a document and hands its text runs (none inside the head) and its tags to the callbacks
 * given; comments are skipped. Gives the last callback's result, 0 when none ran.
 */
VYR_API int32_t VYRMailParseHTML(const char* html, uint32_t len, VYRMailHTMLTextProc textProc,
                                 VYRMailHTMLTagProc tagProc, void* userData);

/**
 * Finds the charset that the first META tag with http-equiv Content-Type declares: a pointer into
 * `html` and its length, or NULL and 0.
 */
VYR_API int32_t VYRMailPeekHTMLCharsetTag(const char* html, uint32_t len, const char** value,
                                          uint32_t* valueLen);

/**
 * Replaces that charset by `charset`. `*html` comes from malloc and is reallocated when it must
 * grow; `*len` follows, and the buffer ends in a NUL whenever its length changes. Without such a
 * tag nothing changes. On failure the buffer is unchanged.
 */
VYR_API int32_t VYRMailSetHTMLCharsetTag(char** html, uint32_t* len, const char* charset);

/** Rewrites that charset in place to "UTF-8" padded with blanks; the length stays. */
VYR_API int32_t VYRMailSetHTMLCharsetTagUTF8(char* html, uint32_t len);

/**
 * The readable text of a document, with entity references decoded (Latin-1 ones as UTF-8 when
 * `utf8` is set, else as one byte), blanks and line breaks for tags, and nothing of the head.
 * `*out` is NULL when there is no text.
 */
VYR_API int32_t VYRMailExtractTextFromHTML(const char* html, uint32_t len, unsigned char utf8,
                                           char** out, uint32_t* outLen);

/**
 * Undoes VYRMailEscapeForHTML inside each armored OpenPGP block of a text, and copies the rest as
 * it is. `outLen` is optional.
 */
VYR_API int32_t VYRMailUnescapeHTML(const char* in, uint32_t len, char** out, uint32_t* outLen);

VYR_END_DECLS

#endif
