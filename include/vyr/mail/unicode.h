/*
 * Fixed-width integers in a chosen byte order, and text between UTF-8, UTF-16 and UCS-2.
 *
 * The converters take (input, input length, output buffer, output capacity, produced length) and
 * return 0, kVYRError_BadUTF8 or kVYRError_BufferTooSmall. A null output buffer measures: the
 * capacity is unlimited and nothing is written. Input ends at its length or at the first zero
 * unit or byte; the length kVYRUnicode_ToTerminator reads to the zero alone. A null input is
 * empty. The produced length, when asked for, never counts the terminating zero.
 */

#ifndef VYR_MAIL_UNICODE_H
#define VYR_MAIL_UNICODE_H

#include <vyr/export.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The input length that means "up to the terminating zero". */
#define kVYRUnicode_ToTerminator UINT32_MAX

/* Byte order: `little` non-zero is least significant byte first. "Storage" order is little-endian
 * on every processor. The bytes must hold the width of the value; nothing is checked. */

VYR_API uint16_t VYREndianToUInt16(int32_t little, const void* bytes);
VYR_API uint32_t VYREndianToUInt32(int32_t little, const void* bytes);
VYR_API uint64_t VYREndianToUInt64(int32_t little, const void* bytes);
VYR_API void VYRUInt16ToEndian(uint16_t value, int32_t little, void* bytes);
/** Returns `bytes`. */
VYR_API void* VYRUInt32ToEndian(uint32_t value, int32_t little, void* bytes);
VYR_API void VYRUInt64ToEndian(uint64_t value, int32_t little, void* bytes);
VYR_API void VYRUInt16ToStorage(uint16_t value, void* bytes);
VYR_API void VYRUInt32ToStorage(uint32_t value, void* bytes);
VYR_API void VYRUInt64ToStorage(uint64_t value, void* bytes);
VYR_API uint16_t VYRStorageToUInt16(const void* bytes);
VYR_API uint32_t VYRStorageToUInt32(const void* bytes);
VYR_API uint64_t VYRStorageToUInt64(const void* bytes);

/*
 * UTF-8 to UTF-16. Malformed input (a stray continuation byte, an overlong or out-of-range value,
 * a sequence cut off by the length) gives kVYRError_BadUTF8 and a produced length of 0. A buffer
 * needs room for the terminating zero: when the units reach the capacity the result is
 * kVYRError_BufferTooSmall. A surrogate pair is written only whole. `consumed` (optional) receives
 * the input bytes taken; on malformed input, those before the fault.
 */
VYR_API int32_t vyrUTF8StringToUTF16Ex(const char* in, uint32_t inBytes, uint16_t* out,
                                       uint32_t outUnits, uint32_t* outLen, uint32_t* consumed);
VYR_API int32_t vyrUTF8StringToUTF16(const char* in, uint32_t inBytes, uint16_t* out,
                                     uint32_t outUnits, uint32_t* outLen);
/** As vyrUTF8StringToUTF16, and the last unit of a given buffer is 0 whatever the result.
 * A given buffer needs at least one unit, else kVYRError_BadParams. */
VYR_API int32_t vyrUTF8StringToUTF16Z(const char* in, uint32_t inBytes, uint16_t* out,
                                      uint32_t outUnits, uint32_t* outLen);

/** UTF-8 to UCS-2: as the UTF-16 forms, and a character beyond U+FFFF is malformed. */
VYR_API int32_t vyrUTF8StringToUCS2(const char* in, uint32_t inBytes, uint16_t* out,
                                    uint32_t outUnits, uint32_t* outLen);
VYR_API int32_t vyrUTF8StringToUCS2Z(const char* in, uint32_t inBytes, uint16_t* out,
                                     uint32_t outUnits, uint32_t* outLen);

/*
 * UTF-16 to UTF-8. A surrogate unit joins the next one into one character; an unpaired one ends
 * the text there with result 0. A character that does not fit ends the output with a zero byte in
 * its place and result 0; when the bytes fill the buffer so that no zero fits, the result is
 * kVYRError_BufferTooSmall. Measuring counts two bytes for every surrogate unit, so its length is
 * enough for the conversion.
 */
VYR_API int32_t vyrUTF16StringToUTF8(const uint16_t* in, uint32_t inUnits, char* out,
                                     uint32_t outBytes, uint32_t* outLen);
/** As vyrUTF16StringToUTF8, and the last byte of a given buffer is 0 whatever the result.
 * A given buffer needs at least one byte, else kVYRError_BadParams. */
VYR_API int32_t vyrUTF16StringToUTF8Z(const uint16_t* in, uint32_t inUnits, char* out,
                                      uint32_t outBytes, uint32_t* outLen);
/** UCS-2 to UTF-8: each unit by itself, so a surrogate unit becomes a three-byte sequence. */
VYR_API int32_t vyrUCS2StringToUTF8(const uint16_t* in, uint32_t inUnits, char* out,
                                    uint32_t outBytes, uint32_t* outLen);
/** UCS-2 to UTF-8 with the rules of vyrUTF16StringToUTF8Z (surrogate pairs are joined). */
VYR_API int32_t vyrUCS2StringToUTF8Z(const uint16_t* in, uint32_t inUnits, char* out,
                                     uint32_t outBytes, uint32_t* outLen);

/** 1 when a byte of 0x80 or more comes before `len` bytes or a zero byte, else 0. */
VYR_API int32_t vyrIsntASCIIString(const char* text, uint32_t len);

/**
 * 1 when a byte of the first `len` (up to a zero byte) does not begin a structurally whole UTF-8
 * sequence of up to six bytes, else 0. Values are not checked for range or shortest form.
 */
VYR_API int32_t vyrIsntUTF8String(const char* text, uint32_t len);

/** The length of the UTF-8 sequence at `p`, 1 to 6; 0 at a zero byte or a malformed sequence. */
VYR_API uint32_t vyrUTF8CharSize(const char* p);

/** `p` after the whole UTF-8 sequence there, or after one byte when it holds none (also a zero). */
VYR_API const char* vyrIncrementUTF8StringPointer(const char* p);

/** The value of the UTF-8 sequence at `p` (up to 31 bits for six bytes); 0 when malformed. */
VYR_API uint32_t vyrUTF8ToUnicodePoint(const char* p);

/**
 * Writes the UTF-8 form of `cp` and a zero byte into `out` (room for five bytes) and returns the
 * bytes before the zero; 0 and values of 0x110000 or more write the zero alone and return 0.
 */
VYR_API uint32_t vyrUnicodePointToUTF8(uint32_t cp, char* out);

/* Properties of code points of the Basic Multilingual Plane; others have none. */
VYR_API int32_t vyrUnicodePointIsWhitespace(uint32_t cp);
VYR_API int32_t vyrUnicodePointIsPunctuation(uint32_t cp);
/** The uppercase letter of a lowercase one, else `cp`. */
VYR_API uint32_t vyrUnicodePointToUpper(uint32_t cp);
/** Uppercases `units` units in place. */
VYR_API void vyrUCS2StringToUpper(uint16_t* str, uint32_t units);

/**
 * Compares two zero-terminated UTF-8 texts a character at a time, ignoring case: -1, 0 or 1. A
 * malformed sequence ends the comparison as if it were the end of its text.
 */
VYR_API int32_t vyrUnicodeUTF8StrICmp(const char* a, const char* b);

VYR_END_DECLS

#endif
