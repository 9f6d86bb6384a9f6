/*
 * The byte list: an ordered list of byte pieces that together form one text, so that writers can
 * gather their output, much of it by reference to bytes that are already there, and join it only
 * when a reader asks for one block.
 *
 * A piece refers to bytes that belong to someone else (kVYRIOVecOwnership_Borrowed, which must
 * outlive every use of the list) or owns them, and its ownership code says how they are released.
 * A borrowed piece that continues the bytes of its neighbour is folded into it, so a text taken in
 * order from one buffer stays one item.
 */

#ifndef VYR_MAIL_IOVEC_H
#define VYR_MAIL_IOVEC_H

#include <vyr/export.h>
#include <vyr/mail/debug.h>

#include <stdarg.h>
#include <stdint.h>

VYR_BEGIN_DECLS

/** How the bytes of a piece are released. Any other code is never released. */
enum {
    kVYRIOVecOwnership_Borrowed = 0, /**< never released by the list */
    kVYRIOVecOwnership_Malloc = 1,   /**< released with free */
    kVYRIOVecOwnership_SDKData = -1  /**< released with VYRFreeData */
};

/** One piece. The engine makes every item with flag 0 and never reads it. */
typedef struct VYRIOVecItem {
    void* data;
    uint32_t length;
    uint8_t flag;
} VYRIOVecItem;

/**
 * The list: item i and its ownership code are items[i] and ownership[i]. An empty list has count 0
 * and both arrays NULL. The arrays have room for `capacity` entries, of which `count` are used.
 */
typedef struct VYRIOVec {
    uint32_t count;
    VYRIOVecItem* items;
    int32_t* ownership;
    uint32_t capacity;
} VYRIOVec;

/** A new empty list, which the caller releases with VYRFreeIOVec; NULL when out of memory. */
VYR_API VYRIOVec* VYRNewIOVec(void);

/** Releases every piece by its ownership code, and the list. NULL is ignored. */
VYR_API void VYRFreeIOVec(VYRIOVec* iov);

/** Releases every piece and both arrays, and leaves the list empty for reuse. */
VYR_API void VYRFreeIOVecData(VYRIOVec* iov);

/** Releases one piece by its ownership code. */
VYR_API void VYRFreeIOVecMem(void* data, int32_t ownership);

/** The number of bytes in the list; UINT32_MAX when there are more than that. */
VYR_API uint32_t VYRIOVecCountBytes(const VYRIOVec* iov);

/** 1 when the list is NULL, has no items or only empty ones; else 0. */
VYR_API unsigned char VYRIOVecIsEmpty(const VYRIOVec* iov);

/**
 * Turns a position (an item and an offset that may run past it) into the item that holds the
 * byte and the offset within it; the item is `count` when the position is at or past the end.
 * Each out-pointer is optional.
 */
VYR_API int32_t VYRIOVecNormalizeOffset(const VYRIOVec* iov, uint32_t item, uint32_t offset,
                                        uint32_t* outItem, uint32_t* outOffset);

/** 1 when the content from byte `offset` on begins with the n bytes (n = 0 gives 1); else 0. */
VYR_API unsigned char VYRIOVecStartsWith(const VYRIOVec* iov, uint32_t offset, const void* bytes,
                                         uint32_t n);

/** 1 when the content ends with the n bytes (n = 0 gives 1); else 0. */
VYR_API unsigned char VYRIOVecEndsWith(const VYRIOVec* iov, const void* bytes, uint32_t n);

/**
 * Finds the first occurrence of the n bytes at or after a position (normalised as by
 * VYRIOVecNormalizeOffset); a match may span items. Gives 1 and writes the item and offset of its
 * first byte to the out-pointers given, or 0 and writes nothing. n = 0 finds the start position.
 */
VYR_API unsigned char VYRIOVecFindBuffer(const VYRIOVec* iov, uint32_t item, uint32_t offset,
                                         const void* bytes, uint32_t n, uint32_t* outItem,
                                         uint32_t* outOffset);

/*
 * Insertion. An index of count or more inserts at the end. A piece that cannot be inserted for
 * want of memory stays the caller's (kVYRError_OutOfMemory); an empty piece is released at once.
 */

/** Inserts a piece; when it is empty and released, item->data becomes NULL. */
VYR_API int32_t VYRIOVecInsertDataItem(VYRIOVec* iov, uint32_t index, VYRIOVecItem* item,
                                       int32_t ownership);
VYR_API int32_t VYRIOVecAppendDataItem(VYRIOVec* iov, VYRIOVecItem* item, int32_t ownership);

VYR_API int32_t VYRIOVecInsertData(VYRIOVec* iov, uint32_t index, const void* data, uint32_t length,
                                   int32_t ownership);
VYR_API int32_t VYRIOVecAppendData(VYRIOVec* iov, const void* data, uint32_t length,
                                   int32_t ownership);

/** With `copy` set, inserts a copy of the bytes that the list owns; else refers to them. */
VYR_API int32_t VYRIOVecInsertDataCopy(VYRIOVec* iov, uint32_t index, const void* data,
                                       uint32_t length, unsigned char copy);
VYR_API int32_t VYRIOVecAppendDataCopy(VYRIOVec* iov, const void* data, uint32_t length,
                                       unsigned char copy);

/**
 * Moves every piece of `src`, with its ownership, into `dst`, and leaves `src` empty. Nothing is
 * copied or folded. On failure `src` is unchanged.
 */
VYR_API int32_t VYRIOVecInsertIOVec(VYRIOVec* dst, uint32_t index, VYRIOVec* src);
VYR_API int32_t VYRIOVecAppendIOVec(VYRIOVec* dst, VYRIOVec* src);

/**
 * Inserts the content of `src` and leaves `src` as it is: with `copy` set as one owned block,
 * else piece by piece by reference, so that `src` must outlive every use of `dst`.
 */
VYR_API int32_t VYRIOVecInsertIOVecCopy(VYRIOVec* dst, uint32_t index, const VYRIOVec* src,
                                        unsigned char copy);
VYR_API int32_t VYRIOVecAppendIOVecCopy(VYRIOVec* dst, const VYRIOVec* src, unsigned char copy);

/** Formats a text as printf does and inserts it as an owned piece. */
VYR_API int32_t VYRIOVecInsertFormattedDatav(VYRIOVec* iov, uint32_t index, const char* format,
                                             va_list arguments);
VYR_API int32_t VYRIOVecInsertFormattedData(VYRIOVec* iov, uint32_t index, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
VYR_API int32_t VYRIOVecAppendFormattedDatav(VYRIOVec* iov, const char* format, va_list arguments);
VYR_API int32_t VYRIOVecAppendFormattedData(VYRIOVec* iov, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/**
 * Replaces every borrowed piece by a copy that the list owns, so that the list no longer depends
 * on the owners of those bytes. Stops at the first failure; pieces copied by then stay copied.
 */
VYR_API int32_t VYRIOVecAllocBuffers(VYRIOVec* iov);

/*
 * Reading out. Each joins the content into one piece first, which copies only when two or more
 * pieces remain after folding. A failed join leaves the list as it was.
 */

/**
 * Reports the content as one block that the list owns, valid until the list changes; NULL and 0
 * for an empty list. Each out-pointer is optional. Fails with kVYRError_OutOfMemory, also when the
 * content is longer than 32 bits can count; NULL and 0 are then reported.
 */
VYR_API int32_t VYRIOVecPeekData(VYRIOVec* iov, const void** data, uint32_t* length);

/**
 * Hands the joined piece to the caller, who releases it by the reported ownership code: "" with
 * length 0 and ownership 0 for an empty list. The list keeps referring to the piece as borrowed,
 * or with `forget` set forgets it.
 */
VYR_API int32_t VYRIOVecEmitBuffer(VYRIOVec* iov, unsigned char forget, void** data,
                                   uint32_t* length, int32_t* ownership);

/**
 * Gives the content as a block that the caller releases with free: the list's own block, which
 * the list then refers to as borrowed, or else a copy. NULL and 0 for an empty list.
 */
VYR_API int32_t VYRIOVecClaimData(VYRIOVec* iov, void** data, uint32_t* length);

/** Writes the list under `parent` in the debug journal and gives its node; 0 when not written. */
VYR_API VYRDBG_Node VYRDBG_VYRIOVec(const VYRIOVec* iov, VYRDBG_Node parent);

/** Writes nothing and gives `parent`. */
VYR_API VYRDBG_Node VYRDBG_VYRIOVecValue(const VYRIOVec* iov, VYRDBG_Node parent);

VYR_END_DECLS

#endif
