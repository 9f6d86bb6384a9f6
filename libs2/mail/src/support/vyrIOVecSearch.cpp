// Questions about a byte list's content, answered across the boundaries of its pieces.

#include <vyr/mail/iovec.h>

#include "support/vyrMailFailure.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

using namespace VYRMail;

namespace {

// Treats a list of separate pieces as one run of bytes, so that a match may begin in one item and
// end in another. A position is an item index and an offset into it; normalizing carries the
// offset over item boundaries, and the iterator does so at each step, which lets the standard
// algorithms search the list without copying it. The suffix test instead walks the items backwards
// and compares whole pieces.
struct Position {
    uint32_t item;
    uint32_t offset;
};

/// Moves a position that runs past its item on to the item that holds the byte.
Position sNormalized(const VYRIOVec& iov, Position position)
{
    // With item lengths 3, 0 and 4, position {0, 5} becomes {1, 2} and then {2, 2}. An empty item
    // is passed even at offset 0. Past the last item the loop stops at item == count and keeps the
    // surplus offset.
    while (position.item < iov.count && position.offset >= iov.items[position.item].length) {
        position.offset -= iov.items[position.item].length;
        ++position.item;
    }
    return position;
}

/// The bytes of a list, in order, skipping empty items.
class ByteIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = unsigned char;
    using difference_type = std::ptrdiff_t;
    using pointer = const unsigned char*;
    using reference = const unsigned char&;

    ByteIterator() = default;

    ByteIterator(const VYRIOVec& iov, Position position)
        : iov_(&iov), at_(sNormalized(iov, position))
    {
        settle();
    }

    static ByteIterator end(const VYRIOVec& iov) { return ByteIterator(iov, {iov.count, 0}); }

    reference operator*() const
    {
        return static_cast<const unsigned char*>(iov_->items[at_.item].data)[at_.offset];
    }

    ByteIterator& operator++()
    {
        ++at_.offset;
        at_ = sNormalized(*iov_, at_);
        settle();
        return *this;
    }

    ByteIterator operator++(int)
    {
        ByteIterator before = *this;
        ++*this;
        return before;
    }

    bool operator==(const ByteIterator& other) const
    {
        return at_.item == other.at_.item && at_.offset == other.at_.offset;
    }

    Position position() const { return at_; }

private:
    /// Every position at or past the end is the same end.
    void settle()
    {
        // Normalizing can leave a surplus offset at the end; without this reset such an iterator
        // would differ from end() and a loop would run past the last item.
        if (at_.item >= iov_->count)
            at_ = {iov_->count, 0};
    }

    const VYRIOVec* iov_ = nullptr;
    Position at_{};
};

const unsigned char* sBytes(const void* bytes)
{
    return static_cast<const unsigned char*>(bytes);
}

void sReport(Position position, uint32_t* outItem, uint32_t* outOffset)
{
    if (outItem)
        *outItem = position.item;
    if (outOffset)
        *outOffset = position.offset;
}

} // namespace

uint32_t VYRIOVecCountBytes(const VYRIOVec* iov)
{
    uint64_t total = 0;
    // The sum is kept in 64 bits so that it cannot wrap; a total beyond 32 bits is reported as
    // UINT32_MAX. A null list counts 0.
    for (uint32_t i = 0; iov && i < iov->count; ++i)
        total += iov->items[i].length;
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

unsigned char VYRIOVecIsEmpty(const VYRIOVec* iov)
{
    return !iov || std::all_of(iov->items, iov->items + iov->count,
                               [](const VYRIOVecItem& item) { return item.length == 0; });
}

int32_t VYRIOVecNormalizeOffset(const VYRIOVec* iov, uint32_t item, uint32_t offset,
                                uint32_t* outItem, uint32_t* outOffset)
{
    return guarded([&] {
        require(iov, "null list");
        sReport(sNormalized(*iov, {item, offset}), outItem, outOffset);
    });
}

unsigned char VYRIOVecStartsWith(const VYRIOVec* iov, uint32_t offset, const void* bytes,
                                 uint32_t n)
{
    if (n == 0)
        return 1;
    if (!iov || !bytes)
        return 0;
    // An offset at or past the end yields an empty range, so nothing of the needle is matched and
    // the answer is 0.
    const auto [end, rest] = std::mismatch(ByteIterator(*iov, {0, offset}), ByteIterator::end(*iov),
                                           sBytes(bytes), sBytes(bytes) + n);
    return rest == sBytes(bytes) + n;
}

unsigned char VYRIOVecEndsWith(const VYRIOVec* iov, const void* bytes, uint32_t n)
{
    if (n == 0)
        return 1;
    if (!iov || !bytes)
        return 0;
    const unsigned char* needle = sBytes(bytes) + n;
    // The needle is consumed from its tail. For "cde" against "abc", "de", the last item matches
    // "de", then one byte is left to compare with the end of "abc".
    for (uint32_t i = iov->count; i-- > 0 && needle > sBytes(bytes);) {
        const VYRIOVecItem& item = iov->items[i];
        const auto compared = std::min<size_t>(item.length, needle - sBytes(bytes));
        needle -= compared;
        if (!std::equal(needle, needle + compared, sBytes(item.data) + item.length - compared))
            return 0;
    }
    return needle == sBytes(bytes);
}

unsigned char VYRIOVecFindBuffer(const VYRIOVec* iov, uint32_t item, uint32_t offset,
                                 const void* bytes, uint32_t n, uint32_t* outItem,
                                 uint32_t* outOffset)
{
    if (!iov || (n > 0 && !bytes))
        return 0;
    if (n == 0) {
        sReport(sNormalized(*iov, {item, offset}), outItem, outOffset);
        return 1;
    }
    const auto end = ByteIterator::end(*iov);
    // The reported position is normalized, so it names the item that holds the first matching
    // byte. Without a match the outputs stay untouched.
    const auto found =
        std::search(ByteIterator(*iov, {item, offset}), end, sBytes(bytes), sBytes(bytes) + n);
    if (found == end)
        return 0;
    sReport(found.position(), outItem, outOffset);
    return 1;
}
