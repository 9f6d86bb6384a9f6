// Handing a job's output to the caller.

#include "sdk/jobs/output.h"

#include "sdk/base/failure.h"

#include <vyr/sdk/memory.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace VYR::sdk {

namespace {

// Builds a job's output in blocks from the default VYR memory manager and passes them to the
// caller through an option's pointers. One type takes a block of a known size and fills it; the
// other grows its block as bytes arrive and can drop parts of them later. Either object owns its
// block until handOver clears the pointer, so a failure before that leaves the block to the
// destructor.
constexpr uint64_t kNoLimit32 = 0xFFFFFFFF;

/// Fails unless an allocated-output option can take a block of a size.
void sCheckFits(const Option& output, size_t size)
{
    require(output.outBuffer && output.outSize);
    const uint64_t limit = output.number;
    // Either maximum, of 32 bits or of size_t, means no limit. A limit of 100 takes 100 bytes and
    // refuses 101.
    if (limit != kNoLimit32 && limit != static_cast<uint64_t>(SIZE_MAX) && size > limit)
        fail(kVYRError_BufferTooSmall);
}

} // namespace

OutputBlock::OutputBlock(const Option& output, size_t size) : output_(output), size_(size)
{
    // Both failures here come while no block is held: the destructor does not run for a
    // constructor that throws.
    sCheckFits(output, size);
    block_ = VYRNewData(VYRGetDefaultMemoryMgr(), size, 0);
    if (!block_)
        fail(kVYRError_OutOfMemory);
}

OutputBlock::~OutputBlock()
{
    if (block_)
        VYRFreeData(block_);
}

void OutputBlock::handOver()
{
    *output_.outBuffer = block_;
    *output_.outSize = size_;
    block_ = nullptr;
}

void deliver(const Option& output, std::span<const uint8_t> bytes)
{
    OutputBlock block(output, bytes.size());
    if (!bytes.empty())
        std::memcpy(block.bytes().data(), bytes.data(), bytes.size());
    block.handOver();
}

OutputBytes::OutputBytes(OutputBytes&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{}

OutputBytes& OutputBytes::operator=(OutputBytes&& other) noexcept
{
    if (this != &other) {
        if (block_)
            VYRFreeData(block_);
        block_ = std::exchange(other.block_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

OutputBytes::~OutputBytes()
{
    if (block_)
        VYRFreeData(block_);
}

void OutputBytes::reserve(size_t capacity)
{
    // Without a block even a capacity of 0 allocates one, which handOver relies on.
    if (block_ && capacity <= capacity_)
        return;
    auto* grown = static_cast<uint8_t*>(VYRNewData(VYRGetDefaultMemoryMgr(), capacity, 0));
    // Failing here leaves the old block and its bytes as they were.
    if (!grown)
        fail(kVYRError_OutOfMemory);
    if (size_)
        std::memcpy(grown, block_, size_);
    if (block_)
        VYRFreeData(block_);
    block_ = grown;
    capacity_ = capacity;
}

std::span<uint8_t> OutputBytes::extend(size_t count)
{
    if (count > SIZE_MAX / 2 - size_)
        fail(kVYRError_OutOfMemory);
    // A full block of 100 grows to 200 for 10 more bytes and to 400 for 300 more. Growing moves
    // the block, so spans taken earlier no longer hold.
    if (size_ + count > capacity_)
        reserve(std::max(size_ + count, 2 * capacity_));
    const std::span<uint8_t> room(block_ + size_, count);
    size_ += count;
    return room;
}

void OutputBytes::append(std::span<const uint8_t> bytes)
{
    if (!bytes.empty())
        std::memcpy(extend(bytes.size()).data(), bytes.data(), bytes.size());
}

void OutputBytes::keepOnly(const PieceWalk& pieces)
{
    size_t kept = 0;
    pieces([&](std::span<const uint8_t> piece) {
        if (piece.empty())
            return;
        // A piece may not start before the write position, so moving it never overwrites one still
        // to come. Keeping 2..4 and 6..9 of 10 bytes leaves 5 and wipes the other 5.
        require(piece.data() >= block_ + kept && piece.data() + piece.size() <= block_ + size_);
        std::memmove(block_ + kept, piece.data(), piece.size());
        kept += piece.size();
    });
    if (kept < size_)
        std::memset(block_ + kept, 0, size_ - kept);
    size_ = kept;
}

void OutputBytes::handOver(void** buffer, size_t* size)
{
    // Comes first because it can fail, and the caller's pointers are still untouched then.
    reserve(0);
    *buffer = std::exchange(block_, nullptr);
    *size = std::exchange(size_, 0);
    capacity_ = 0;
}

void deliver(const Option& output, OutputBytes&& bytes)
{
    sCheckFits(output, bytes.size());
    bytes.handOver(output.outBuffer, output.outSize);
}

const Option& requireOutput(const OptionArguments& options)
{
    const Option* output = options.find(OptionKind::AllocatedOutput);
    require(output != nullptr);
    return *output;
}

} // namespace VYR::sdk
