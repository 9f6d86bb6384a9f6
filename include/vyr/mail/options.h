/*
 * The mail engine's process-wide settings: tuning options that a host sets once from a text of
 * key=value pairs, and the host type. Set them before using the engine; no lock guards them, so
 * they must not change while another thread is in a mail call.
 */

#ifndef VYR_MAIL_OPTIONS_H
#define VYR_MAIL_OPTIONS_H

#include <vyr/export.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The entries of gVYRMailEsotericOptions, each named by its key in the options text. */
enum {
    /** "delete-malformed-headers", default 1 */
    kVYRMailEsotericOption_DeleteMalformedHeaders = 0,
    /** "preserve-encoded", default 0 */
    kVYRMailEsotericOption_PreserveEncoded = 1,
    /** "preserve-part-names", default 0 */
    kVYRMailEsotericOption_PreservePartNames = 2,
    /** "preserve-smime", default 0 */
    kVYRMailEsotericOption_PreserveSMIME = 3,
    /** "preserve-winmail", default 0 */
    kVYRMailEsotericOption_PreserveWinmail = 4,
    /** "span-annotations", default 1 */
    kVYRMailEsotericOption_SpanAnnotations = 5,
    /** "default-charset": a text, or NULL (the default) */
    kVYRMailEsotericOption_DefaultCharset = 6,
    /** "span-html-annotations", default 0 */
    kVYRMailEsotericOption_SpanHTMLAnnotations = 7,
    /** "modified-qp-decoding-for-utf8", default 0 */
    kVYRMailEsotericOption_ModifiedQPDecodingForUTF8 = 8,
    /** "infinite-loop-guard", default 100 */
    kVYRMailEsotericOption_InfiniteLoopGuard = 9,
    /** "mime-parser-max-recursion-depth", default 100 */
    kVYRMailEsotericOption_MIMEParserMaxRecursionDepth = 10,
    /** "decryption-recursion-guard", default 50 */
    kVYRMailEsotericOption_DecryptionRecursionGuard = 11,
    /** "max-decompression-size", default 0 */
    kVYRMailEsotericOption_MaxDecompressionSize = 12,
    kVYRMailEsotericOptionCount = 13
};

/**
 * The options. Each entry holds a number that fits 32 bits, signed, or unsigned for the recursion
 * depth and the decompression size; the default charset entry holds a `const char*` that the
 * table owns. Read them; change them only with VYRMailSetEsotericOptions.
 */
VYR_API extern intptr_t gVYRMailEsotericOptions[kVYRMailEsotericOptionCount];

/** The host type: 0, or 1 for a host whose viewer-format parts count as protected. */
VYR_API extern int32_t gVYRMailHostType;

/**
 * Sets the options named in a text of pairs such as "preserve-encoded=1;span-annotations=0". Keys
 * are compared ignoring case and may follow white space; numbers are decimal and saturate at 32
 * bits; the default charset is written between apostrophes, and any other value clears it. Keys
 * that it does not know, and keys without '=', change nothing. NULL is the empty text.
 */
VYR_API int32_t VYRMailSetEsotericOptions(const char* text);

/** Sets the host type; kVYRError_BadParams for a type other than 0 or 1. */
VYR_API int32_t VYRMailSetHostType(int32_t type);

VYR_API int32_t VYRMailGetHostType(void);

/** Releases a buffer that a mail function returned. */
VYR_API void VYRMailFree(void* buffer);

VYR_END_DECLS

#endif
