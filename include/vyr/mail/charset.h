/*
 * Conversion of text between the charsets that mail declares.
 *
 * Charset names are those of mail headers, compared ignoring case. A name may hold only letters,
 * digits and "-_.:+"; any other gives kVYRError_CharsetConversionFailed. The empty name is
 * US-ASCII.
 */

#ifndef VYR_MAIL_CHARSET_H
#define VYR_MAIL_CHARSET_H

#include <vyr/export.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The usual spelling of a few names that mail writes differently ("utf8" gives "UTF-8"); any
 * other name comes back as the same pointer, and NULL as NULL. Never allocates. */
VYR_API const char* VYRMailGetOfficialCharsetName(const char* name);

/**
 * Converts `inLen` bytes of `in` from one charset to another. On success `*out` is a new buffer
 * with a NUL after the text, which the caller frees with VYRMailFree, and `*outLen` (optional) its
 * length without the NUL. Gives kVYRError_CharsetConversionFailed when a charset is unknown or
 * refused, the input is malformed or cut off, or (without `lossy`) a character has no place in
 * the target; with `lossy` such characters are dropped whole, and unreadable input a byte (or a
 * unit of a Unicode form) at a time. Text for "iso-2022-jp" and "shift_jis" must also be read
 * back as it was by the readers of those charsets, unless `lossy` is set. UTF-16, UCS-2 and
 * UTF-32 without an order in the name are read big-endian unless a byte-order mark says
 * otherwise, and written big-endian without a mark. On failure the out-parameters are unchanged.
 */
VYR_API int32_t VYRMailConvertCharacters(const char* fromCharset, const char* toCharset,
                                         const char* in, uint32_t inLen, char** out,
                                         uint32_t* outLen, unsigned char lossy);

/**
 * When `s` is not empty and not UTF-8, `*out` is a new UTF-8 copy of it read as Shift-JIS, which
 * the caller frees with VYRMailFree; otherwise, and when it is not Shift-JIS either, `*out` is
 * NULL. Gives 0, or kVYRError_OutOfMemory with `*out` NULL.
 */
VYR_API int32_t VYRMailConvertStringToUTF8(const char* s, char** out);

/**
 * `*out` becomes the declared charset (US-ASCII when NULL), or "SHIFT-JIS" where a text declared
 * "iso-2022-jp" has at least one byte in a hundred with the high bit set, which that charset never
 * has. `*out` is borrowed: the argument or a static name. Gives 0.
 */
VYR_API int32_t VYRMailGuessCharset(const char* declared, const char** out, const char* data,
                                    uint32_t len);

VYR_END_DECLS

#endif
