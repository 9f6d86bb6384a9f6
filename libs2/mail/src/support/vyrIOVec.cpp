// The byte list: inserting pieces, folding neighbours, joining and handing the content out.

#include "support/vyrIOVec.h"

#include "common/owned.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/memory.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

using namespace VYRMail;
using VYR::Malloced;

namespace {

// Keeps a byte content as a list of pieces, in two parallel arrays: one of pointer and length, one
// telling who frees the bytes. Pieces enter through sInsert, which folds borrowed bytes that lie
// next to each other, or are moved over from another list. Readers need the content in one run, so
// peeking, emitting and claiming first join the list to a single item. Handing bytes out turns the
// list's own entry into a borrowed one, so that they are freed once. The public functions wrap
// these steps in guarded, which gives failures back as codes.
constexpr uint32_t kFirstCapacity = 8;
constexpr uint32_t kGrowthFactor = 2;

// A template so that it serves both a changeable list and the const source of a copy.
template <class List>
List& sList(List* iov, Site site = Site::here())
{
    require(iov, "null list", site);
    return *iov;
}

VYRIOVecItem& sItem(VYRIOVecItem* item, Site site = Site::here())
{
    require(item, "null item", site);
    return *item;
}

uintptr_t sAddress(const void* data)
{
    return reinterpret_cast<uintptr_t>(data);
}

/// Whether `second` begins where `first` ends, and the two fit one item.
bool sContinues(const VYRIOVecItem& first, const VYRIOVecItem& second)
{
    // The sum is taken in 64 bits, since two 32-bit lengths could wrap. A piece at 0x1000 with 16
    // bytes is continued by one at 0x1010.
    return first.data && sAddress(first.data) + first.length == sAddress(second.data) &&
           uint64_t{first.length} + second.length <= UINT32_MAX;
}

uint64_t sTotal(const VYRIOVec& iov)
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < iov.count; ++i)
        total += iov.items[i].length;
    return total;
}

/// A malloc block of at least one byte, so that an empty piece still has a pointer.
Malloced<unsigned char> sAllocate(uint64_t length)
{
    Malloced<unsigned char> block(
        static_cast<unsigned char*>(std::malloc(std::max<uint64_t>(length, 1))));
    if (!block)
        fail(kVYRError_OutOfMemory, "no memory for a piece");
    return block;
}

/// Makes room for `needed` entries in both arrays.
void sReserve(VYRIOVec& iov, uint64_t needed)
{
    if (needed <= iov.capacity)
        return;
    // The result is not used; the call is there to refuse a count that does not fit 32 bits, since
    // count and capacity are 32-bit fields.
    length32(needed);
    // The largest of three wins: an empty list that needs 1 entry gets 8, a full one of 8 that
    // needs 9 gets 16, and one of 8 that needs 20 gets 20.
    const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>({needed, uint64_t{iov.capacity} * kGrowthFactor, kFirstCapacity}),
        UINT32_MAX));

    auto* items =
        static_cast<VYRIOVecItem*>(std::realloc(iov.items, capacity * sizeof(VYRIOVecItem)));
    if (!items)
        fail(kVYRError_OutOfMemory, "no memory for items");
    // Stored at once, because realloc has already given up the old block. The capacity changes
    // only after both arrays have grown, so if the second fails the list still works with its old
    // capacity.
    iov.items = items;
    auto* ownership =
        static_cast<int32_t*>(std::realloc(iov.ownership, capacity * sizeof(int32_t)));
    if (!ownership)
        fail(kVYRError_OutOfMemory, "no memory for items");
    iov.ownership = ownership;
    iov.capacity = capacity;
}

/// Opens a gap of `n` entries at `at`.
void sOpenGap(VYRIOVec& iov, uint32_t at, uint32_t n)
{
    // The only step that can fail, and it comes before anything moves. `at` must not exceed the
    // count, and the caller has to fill the gap at once, as it holds stale entries that already
    // count.
    sReserve(iov, uint64_t{iov.count} + n);
    const uint32_t moved = iov.count - at;
    // memmove, because the old and new places overlap when more than `n` entries move.
    std::memmove(iov.items + at + n, iov.items + at, moved * sizeof *iov.items);
    std::memmove(iov.ownership + at + n, iov.ownership + at, moved * sizeof *iov.ownership);
    iov.count += n;
}

/// Inserts one piece by the folding rules and gives the index just past it. A piece that
/// `mayJoinNext` forbids is never folded into the item after it.
uint32_t sInsert(VYRIOVec& iov, uint32_t index, VYRIOVecItem& item, int32_t ownership,
                 bool mayJoinNext = true)
{
    // Every failure in here comes before the piece is stored, so on a throw its memory is still
    // the caller's.
    require(item.data || item.length == 0, "null bytes");
    // An index past the end means the end, which is how the append functions work with UINT32_MAX.
    const uint32_t at = std::min(index, iov.count);
    // Only a borrowed piece may vanish into the one before it: an owned one has a pointer of its
    // own that must be freed later. The item before it may have any ownership, since its start
    // stays the same.
    if (ownership == kVYRIOVecOwnership_Borrowed && at > 0 && sContinues(iov.items[at - 1], item)) {
        iov.items[at - 1].length += item.length;
        return at;
    }
    // Here the next item must be the borrowed one, as its start pointer is given up. The merged
    // item starts at the new piece and takes over its ownership, so an owned block is still freed
    // by its true start.
    if (mayJoinNext && at < iov.count && iov.ownership[at] == kVYRIOVecOwnership_Borrowed &&
        sContinues(item, iov.items[at])) {
        iov.items[at].data = item.data;
        iov.items[at].length += item.length;
        iov.ownership[at] = ownership;
        return at + 1;
    }
    if (item.length > 0) {
        sOpenGap(iov, at, 1);
        iov.items[at] = item;
        iov.ownership[at] = ownership;
        return at + 1;
    }
    // An empty piece is not stored, but its memory was handed over, so it is freed here. The null
    // tells the caller's item that the pointer is gone.
    if (item.data) {
        VYRFreeIOVecMem(item.data, ownership);
        item.data = nullptr;
    }
    return at;
}

void sInsertCopy(VYRIOVec& iov, uint32_t index, const void* data, uint32_t length, bool copy)
{
    if (!copy) {
        VYRIOVecItem item{const_cast<void*>(data), length, 0};
        sInsert(iov, index, item, kVYRIOVecOwnership_Borrowed);
        return;
    }
    require(data || length == 0, "null bytes");
    auto block = sAllocate(length);
    if (length > 0)
        std::memcpy(block.get(), data, length);
    // The block keeps hold of the memory until sInsert returns, so a throw frees it. Afterwards it
    // is released even for length 0, where sInsert has already freed it.
    VYRIOVecItem item{block.get(), length, 0};
    sInsert(iov, index, item, kVYRIOVecOwnership_Malloc);
    (void)block.release();
}

void sMoveList(VYRIOVec& dst, uint32_t index, VYRIOVec& src)
{
    // Moving a list into itself would free the very arrays it goes on using.
    require(&dst != &src, "a list moved into itself");
    if (src.count == 0)
        return;
    const uint32_t at = std::min(index, dst.count);
    // Makes room before touching the source, so a failure leaves both lists as they were. The
    // entries move with their ownership and without folding at the seams.
    sOpenGap(dst, at, src.count);
    std::copy_n(src.items, src.count, dst.items + at);
    std::copy_n(src.ownership, src.count, dst.ownership + at);
    std::free(src.items);
    std::free(src.ownership);
    // The source ends as an empty list without arrays and can be filled again.
    src = {};
}

void sCopyContent(const VYRIOVec& src, unsigned char* to)
{
    for (uint32_t i = 0; i < src.count; ++i) {
        if (src.items[i].length > 0)
            std::memcpy(to, src.items[i].data, src.items[i].length);
        to += src.items[i].length;
    }
}

void sInsertListCopy(VYRIOVec& dst, uint32_t index, const VYRIOVec& src, bool copy)
{
    if (copy) {
        // All pieces become one owned block. It is complete before `dst` changes, so both may be
        // the same list.
        const uint32_t total = length32(sTotal(src));
        if (total == 0)
            return;
        auto block = sAllocate(total);
        sCopyContent(src, block.get());
        VYRIOVecItem item{block.get(), total, 0};
        sInsert(dst, index, item, kVYRIOVecOwnership_Malloc);
        (void)block.release();
        return;
    }

    // A snapshot, since `dst` may be `src` itself.
    std::vector<VYRIOVecItem> pieces;
    std::copy_if(src.items, src.items + src.count, std::back_inserter(pieces),
                 [](const VYRIOVecItem& item) { return item.length > 0; });
    uint32_t at = std::min(index, dst.count);
    // Only the last piece may fold into the item after the gap. If the first of two did, the index
    // given back would lie past that item's bytes, and the second piece would land behind them.
    for (size_t i = 0; i < pieces.size(); ++i)
        at = sInsert(dst, at, pieces[i], kVYRIOVecOwnership_Borrowed, i + 1 == pieces.size());
}

void sInsertFormatted(VYRIOVec& iov, uint32_t index, const char* format, va_list arguments)
{
    require(format, "null format");
    char* formatted = nullptr;
    const int length = vasprintf(&formatted, format, arguments);
    // Tested before the pointer is wrapped, since vasprintf leaves it undefined on failure.
    if (length < 0)
        fail(kVYRError_OutOfMemory, "formatting failed");
    Malloced<char> text(formatted);
    if (length == 0)
        return;
    // The length leaves out the closing zero byte, so the list holds just the text.
    VYRIOVecItem item{text.get(), static_cast<uint32_t>(length), 0};
    sInsert(iov, index, item, kVYRIOVecOwnership_Malloc);
    (void)text.release();
}

// Makes the list independent of memory it only borrows. Pointer and ownership change together, so
// if a later allocation fails, the items done so far are owned and the rest still borrowed.
void sAllocBuffers(VYRIOVec& iov)
{
    for (uint32_t i = 0; i < iov.count; ++i) {
        if (iov.ownership[i] != kVYRIOVecOwnership_Borrowed)
            continue;
        auto block = sAllocate(iov.items[i].length);
        if (iov.items[i].length > 0)
            std::memcpy(block.get(), iov.items[i].data, iov.items[i].length);
        iov.items[i].data = block.release();
        iov.ownership[i] = kVYRIOVecOwnership_Malloc;
    }
}

/// Folds every borrowed item into the item before it when it continues that item's bytes.
void sFoldNeighbours(VYRIOVec& iov)
{
    // Packs the list in place, `kept` being the last item retained. Three items of which the
    // second continues the first end as two: the first grows and the third moves to index 1.
    uint32_t kept = 0;
    for (uint32_t i = 1; i < iov.count; ++i) {
        if (iov.ownership[i] == kVYRIOVecOwnership_Borrowed &&
            sContinues(iov.items[kept], iov.items[i])) {
            iov.items[kept].length += iov.items[i].length;
        } else {
            ++kept;
            iov.items[kept] = iov.items[i];
            iov.ownership[kept] = iov.ownership[i];
        }
    }
    // The minimum keeps an empty list at 0, where kept + 1 would be 1.
    iov.count = std::min(iov.count, kept + 1);
}

/// Makes the content one item. Until the new block holds it, the list keeps every piece.
void sJoin(VYRIOVec& iov)
{
    if (iov.count < 2)
        return;
    // Measured before folding, so a total too large for 32 bits fails with the list unchanged.
    const uint32_t total = length32(sTotal(iov));
    sFoldNeighbours(iov);
    // Folding alone may have left one item, which saves the allocation and the copy.
    if (iov.count < 2)
        return;

    auto block = sAllocate(total);
    sCopyContent(iov, block.get());
    // The old pieces go only after their bytes are copied, each in the way its ownership asks.
    for (uint32_t i = 0; i < iov.count; ++i)
        VYRFreeIOVecMem(iov.items[i].data, iov.ownership[i]);
    iov.items[0] = {block.release(), total, 0};
    iov.ownership[0] = kVYRIOVecOwnership_Malloc;
    iov.count = 1;
}

// Either result may be null when the caller does not want it. The bytes stay the list's and must
// not be freed by the caller; an empty list gives null and 0.
void sPeek(VYRIOVec& iov, const void** data, uint32_t* length)
{
    // What a failure reports.
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    sJoin(iov);
    if (iov.count > 0) {
        if (data)
            *data = iov.items[0].data;
        if (length)
            *length = iov.items[0].length;
    }
}

constexpr char kEmptyText[] = "";

void sEmit(VYRIOVec& iov, bool forget, void** data, uint32_t* length, int32_t* ownership)
{
    require(data && length && ownership, "null result");
    // An empty list gives a valid pointer of length 0 that is marked borrowed, so the caller has
    // nothing to free.
    if (iov.count == 0) {
        *data = const_cast<char*>(kEmptyText);
        *length = 0;
        *ownership = kVYRIOVecOwnership_Borrowed;
        return;
    }
    sJoin(iov);
    *data = iov.items[0].data;
    *length = iov.items[0].length;
    *ownership = std::exchange(iov.ownership[0], kVYRIOVecOwnership_Borrowed);
    // The entry is borrowed by now, so dropping it leaks nothing. Without `forget` the list still
    // points at bytes that may now be the caller's, which must then outlive its use of them.
    if (forget)
        iov.count = 0;
}

// Gives a block that the caller frees with free, whatever the list held; for an empty list it
// gives null and 0.
void sClaim(VYRIOVec* iov, void** data, uint32_t* length)
{
    require(iov && data && length, "null argument");
    sJoin(*iov);
    if (iov->count == 0) {
        *data = nullptr;
        *length = 0;
        return;
    }
    VYRIOVecItem& item = iov->items[0];
    if (iov->ownership[0] == kVYRIOVecOwnership_Malloc) {
        // The block changes hands without a copy, while the list goes on viewing it. The caller
        // must keep it as long as the list is read.
        iov->ownership[0] = kVYRIOVecOwnership_Borrowed;
        *data = item.data;
    } else {
        // Borrowed and SDK bytes cannot be passed on as a malloc block, so they are copied and the
        // list's entry stays as it is.
        auto block = sAllocate(item.length);
        std::memcpy(block.get(), item.data, item.length);
        *data = block.release();
    }
    *length = item.length;
}

} // namespace

VYRIOVecInstance::VYRIOVecInstance() : iov_(VYRNewIOVec())
{
    if (!iov_)
        fail(kVYRError_OutOfMemory, "no memory for a list");
}

VYRIOVec* VYRNewIOVec()
{
    // All zero bytes are a valid empty list: null arrays, count and capacity 0. Gives null when
    // memory is short.
    return static_cast<VYRIOVec*>(std::calloc(1, sizeof(VYRIOVec)));
}

void VYRFreeIOVec(VYRIOVec* iov)
{
    VYRFreeIOVecData(iov);
    std::free(iov);
}

void VYRFreeIOVecData(VYRIOVec* iov)
{
    if (!iov)
        return;
    // Frees by ownership, so borrowed bytes are left alone. The list itself stays and is empty
    // afterwards, ready for new pieces.
    for (uint32_t i = 0; i < iov->count; ++i)
        VYRFreeIOVecMem(iov->items[i].data, iov->ownership[i]);
    std::free(iov->items);
    std::free(iov->ownership);
    *iov = {};
}

// Borrowed memory matches neither case and is left untouched.
void VYRFreeIOVecMem(void* data, int32_t ownership)
{
    if (ownership == kVYRIOVecOwnership_Malloc)
        std::free(data);
    else if (ownership == kVYRIOVecOwnership_SDKData && data)
        VYRFreeData(data);
}

int32_t VYRIOVecInsertDataItem(VYRIOVec* iov, uint32_t index, VYRIOVecItem* item, int32_t ownership)
{
    return guarded([&] { sInsert(sList(iov), index, sItem(item), ownership); });
}

int32_t VYRIOVecAppendDataItem(VYRIOVec* iov, VYRIOVecItem* item, int32_t ownership)
{
    return guarded([&] { sInsert(sList(iov), UINT32_MAX, sItem(item), ownership); });
}

int32_t VYRIOVecInsertData(VYRIOVec* iov, uint32_t index, const void* data, uint32_t length,
                           int32_t ownership)
{
    // The item is a local copy, so the caller's pointer is not cleared when an empty owned piece
    // is freed. After success an owned pointer belongs to the list or is gone.
    VYRIOVecItem item{const_cast<void*>(data), length, 0};
    return VYRIOVecInsertDataItem(iov, index, &item, ownership);
}

int32_t VYRIOVecAppendData(VYRIOVec* iov, const void* data, uint32_t length, int32_t ownership)
{
    return VYRIOVecInsertData(iov, UINT32_MAX, data, length, ownership);
}

int32_t VYRIOVecInsertDataCopy(VYRIOVec* iov, uint32_t index, const void* data, uint32_t length,
                               unsigned char copy)
{
    return guarded([&] { sInsertCopy(sList(iov), index, data, length, copy); });
}

int32_t VYRIOVecAppendDataCopy(VYRIOVec* iov, const void* data, uint32_t length, unsigned char copy)
{
    return VYRIOVecInsertDataCopy(iov, UINT32_MAX, data, length, copy);
}

int32_t VYRIOVecInsertIOVec(VYRIOVec* dst, uint32_t index, VYRIOVec* src)
{
    return guarded([&] { sMoveList(sList(dst), index, sList(src)); });
}

int32_t VYRIOVecAppendIOVec(VYRIOVec* dst, VYRIOVec* src)
{
    return VYRIOVecInsertIOVec(dst, UINT32_MAX, src);
}

int32_t VYRIOVecInsertIOVecCopy(VYRIOVec* dst, uint32_t index, const VYRIOVec* src,
                                unsigned char copy)
{
    return guarded([&] { sInsertListCopy(sList(dst), index, sList(src), copy); });
}

int32_t VYRIOVecAppendIOVecCopy(VYRIOVec* dst, const VYRIOVec* src, unsigned char copy)
{
    return VYRIOVecInsertIOVecCopy(dst, UINT32_MAX, src, copy);
}

int32_t VYRIOVecInsertFormattedDatav(VYRIOVec* iov, uint32_t index, const char* format,
                                     va_list arguments)
{
    return guarded([&] { sInsertFormatted(sList(iov), index, format, arguments); });
}

int32_t VYRIOVecInsertFormattedData(VYRIOVec* iov, uint32_t index, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = VYRIOVecInsertFormattedDatav(iov, index, format, arguments);
    va_end(arguments);
    return result;
}

int32_t VYRIOVecAppendFormattedDatav(VYRIOVec* iov, const char* format, va_list arguments)
{
    return VYRIOVecInsertFormattedDatav(iov, UINT32_MAX, format, arguments);
}

int32_t VYRIOVecAppendFormattedData(VYRIOVec* iov, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Goes straight to the va_list form, as variable arguments cannot be passed on to another
    // variadic function.
    const int32_t result = VYRIOVecInsertFormattedDatav(iov, UINT32_MAX, format, arguments);
    va_end(arguments);
    return result;
}

int32_t VYRIOVecAllocBuffers(VYRIOVec* iov)
{
    return guarded([&] { sAllocBuffers(sList(iov)); });
}

int32_t VYRIOVecPeekData(VYRIOVec* iov, const void** data, uint32_t* length)
{
    return guarded([&] { sPeek(sList(iov), data, length); });
}

int32_t VYRIOVecEmitBuffer(VYRIOVec* iov, unsigned char forget, void** data, uint32_t* length,
                           int32_t* ownership)
{
    return guarded([&] { sEmit(sList(iov), forget, data, length, ownership); });
}

int32_t VYRIOVecClaimData(VYRIOVec* iov, void** data, uint32_t* length)
{
    return guarded([&] { sClaim(iov, data, length); });
}
