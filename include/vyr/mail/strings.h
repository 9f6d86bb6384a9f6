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
