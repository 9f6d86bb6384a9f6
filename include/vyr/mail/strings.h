/*
 * Byte ranges and the texts that the engine builds from them: comparison, search, numbers,
 * growing strings and buffers, and the byte scan that decides how a text may travel.
 *
 * Case and white space are those of ASCII, whatever the locale. A buffer that a function returns
 * or grows is a `malloc` block of the caller's, which it frees with VYRMailFree.
 */

#ifndef VYR_MAIL_STRINGS_H
#define VYR_MAIL_STRINGS_H

#include <vyr/export.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/* Byte ranges (pointer and length; a NULL pointer is an empty range where noted). Case-blind
 * forms compare the uppercase of each byte. */

/** The difference of the first unequal bytes (as unsigned), else aLen - bLen; a NULL range is
 * empty, and when either is empty the result is aLen - bLen. */
VYR_API int32_t buffcmp(const void* a, uint32_t aLen, const void* b, uint32_t bLen);
VYR_API int32_t buffcasecmp(const void* a, uint32_t aLen, const void* b, uint32_t bLen);

/** 0 when `a` starts with `b`; otherwise the difference of the first unequal bytes, or -1 when `a`
 * is a shorter part of `b`. With either range empty: -1 when aLen < bLen, else 0. */
VYR_API int32_t buffcmpprefix(const void* a, uint32_t aLen, const void* b, uint32_t bLen);
VYR_API int32_t buffcasecmpprefix(const void* a, uint32_t aLen, const void* b, uint32_t bLen);

/** 1 when `a` ends with `b` ignoring case (an empty `b` included), else 0. */
VYR_API int32_t buffcasehassuffix(const void* a, uint32_t aLen, const void* b, uint32_t bLen);

/** The first occurrence of the needle in the haystack, or NULL; NULL also for an empty or NULL
 * needle and a NULL haystack. */
VYR_API const char* buffbuff(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen);
VYR_API const char* buffcasebuff(const char* hay, uint32_t hayLen, const char* needle,
                                 uint32_t nLen);

/** The last occurrence of the needle, or NULL; an empty needle is found at the end. */
VYR_API const char* buffrbuff(const char* hay, uint32_t hayLen, const char* needle, uint32_t nLen);
VYR_API const char* buffrcasebuff(const char* hay, uint32_t hayLen, const char* needle,
                                  uint32_t nLen);

/** The first occurrence of the needle, or NULL; an empty needle is found at `hay`. */
VYR_API const char* VYRMailSearchMemoryForBuffer(const char* hay, uint32_t hayLen,
                                                 const char* needle, uint32_t nLen);

/** The first occurrence of a NUL-terminated text, ignoring case unless `caseSensitive`. */
VYR_API const char* VYRMailSearchMemoryForString(const char* hay, uint32_t hayLen, const char* text,
                                                 unsigned char caseSensitive);

/**
 * The number at the start of a range, after white space, in `base` 2 to 36, or with base 0 in 16
 * after "0x", 8 after "0" and else 10; base 16 also skips "0x". The signed form takes a '-',
 * neither takes a '+'. A value beyond 32 bits (unsigned) or beyond 0x7FFFFFFF (signed) gives the
 * nearest limit and sets errno to ERANGE. `*end` (optional) receives the position after the last
 * digit, or `p + len` for a range of white space alone. Another base gives 0.
 */
VYR_API int32_t bufftol(const char* p, uint32_t len, const char** end, int32_t base);
VYR_API uint32_t bufftoul(const char* p, uint32_t len, const char** end, int32_t base);

/* NUL-terminated strings; NULL equals nothing, not even NULL. */

/** A `malloc` copy, or NULL for NULL or when memory is out. */
VYR_API char* StrDup(const char* s);
VYR_API int32_t StrEqual(const char* a, const char* b);
VYR_API int32_t StrCaseEqual(const char* a, const char* b);
VYR_API int32_t StrNEqual(const char* a, const char* b, uint32_t n);
VYR_API int32_t StrNCaseEqual(const char* a, const char* b, uint32_t n);
VYR_API int32_t StrCaseEndsWith(const char* s, const char* suffix);

/* Building texts. These give 0, kVYRError_BadParams for a missing argument, or
 * kVYRError_OutOfMemory, also when a size would pass 32 bits. */

/** A `malloc` copy of `len` bytes without a NUL (one byte for `len` 0), or NULL. */
VYR_API void* buffdup(const void* p, uint32_t len);

/** Appends `s` to the `malloc` string `*strp` (NULL is empty). On failure the old string is
 * freed and `*strp` becomes NULL. */
VYR_API int32_t strappend(char** strp, const char* s);

/** Appends a `printf` text as strappend does. */
VYR_API int32_t strappendformatted(char** strp, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/** Appends `n` bytes and a NUL to the `malloc` string `*strp` (NULL is empty). On failure the
 * old string stays. */
VYR_API int32_t strappendmem(char** strp, const void* data, uint32_t n);

/** Appends `n` bytes to the `malloc` block `*buf` of `*len` bytes (NULL is empty), keeps a NUL
 * after them and adds `n` to `*len`. On failure the old block is freed and `*buf` is NULL. */
VYR_API int32_t memappend(char** buf, uint32_t* len, const void* data, uint32_t n);

/** memappend of a NUL-terminated text, or of a `printf` text. */
VYR_API int32_t memappendstr(char** buf, uint32_t* len, const char* s);
VYR_API int32_t memappendformatted(char** buf, uint32_t* len, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/**
 * Splits the `*len` bytes of `buf` at offset `at` (at most `*len`, else kVYRError_BadParams):
 * `*tail` becomes a NUL-terminated `malloc` copy of the bytes from `at` on and `*tailLen` their
 * count; `*len` becomes `at`, and a NUL is stored at `buf[at]`, for which `buf` must have room.
 */
VYR_API int32_t VYRMailSplitBuffer(char* buf, uint32_t* len, uint32_t at, char** tail,
                                   uint32_t* tailLen);

/** Moves `*p` over leading white space and shortens `*len` by it and by trailing white space,
 * keeping at least one byte; an empty range stays as it is. */
VYR_API int32_t VYRMailTrimWhitespace(const char** p, uint32_t* len);

/* The byte scan. */

/** The counts of a byte scan. A line ends at CR LF, which it does not count; a lone CR or LF does
 * not end it. */
typedef struct VYRMailBufferScan {
    uint32_t length;        /**< bytes scanned */
    uint32_t nulCount;      /**< bytes 0 */
    uint32_t sevenBitCount; /**< bytes below 0x80, the zeros included */
    uint32_t eightBitCount; /**< bytes of 0x80 and more */
    uint32_t longestLine;   /**< bytes of the longest line */
    uint32_t controlCount;  /**< bytes 0x01 to 0x1F, CR, LF and TAB included */
} VYRMailBufferScan;

/** Scans `len` bytes into `*scan`; all counts are 0 for no bytes. */
VYR_API int32_t VYRMailScanBuffer(const void* data, uint32_t len, VYRMailBufferScan* scan);

/** 1 when the scanned text may travel as 7-bit text: no zero byte, no byte of 0x80 or more, and
 * lines of at most 998 bytes (72 when `strict`). */
VYR_API unsigned char VYRMailIsText7BitClean(const VYRMailBufferScan* scan, unsigned char strict);

/** 1 when the scanned text may travel as 8-bit text: no zero byte, and lines of at most 998 bytes
 * (72 when `strict`). */
VYR_API unsigned char VYRMailIsText8BitClean(const VYRMailBufferScan* scan, unsigned char strict);

VYR_END_DECLS

#endif
