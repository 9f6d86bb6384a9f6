// Handing a job's output to the caller.

#pragma once

#include "sdk/options/option.h"

#include <cstdint>
#include <functional>
#include <span>

namespace VYR::sdk {

/// A new block for an allocated-output option, written before it is handed to the caller, and
/// freed when it never is: kVYRError_BufferTooSmall beyond the option's limit.
class OutputBlock {
public:
    OutputBlock(const Option& output, size_t size);
    OutputBlock(const OutputBlock&) = delete;
    OutputBlock& operator=(const OutputBlock&) = delete;
    ~OutputBlock();

    std::span<uint8_t> bytes() const { return {static_cast<uint8_t*>(block_), size_}; }
    /// Gives the block to the caller; nothing fails after.
    void handOver();

private:
    const Option& output_;
    void* block_ = nullptr;
    size_t size_ = 0;
};

/// Bytes that grow in a block the caller frees with VYRFreeData, so that they reach the caller
/// without a copy; wiped when freed, as a block is. Growing fails with kVYRError_OutOfMemory.
class OutputBytes {
public:
    OutputBytes() = default;
    OutputBytes(OutputBytes&& other) noexcept;
    OutputBytes& operator=(OutputBytes&& other) noexcept;
    ~OutputBytes();

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::span<const uint8_t> bytes() const { return {block_, size_}; }
    void reserve(size_t capacity);
    void append(std::span<const uint8_t> bytes);
    /// Room for `count` more bytes at the end, which the caller fills.
    std::span<uint8_t> extend(size_t count);
    /// Keeps only the pieces of its bytes that `pieces` gives to its argument, in their order,
    /// which must be the order in which they stand; what lay between and after them is wiped.
    using PieceWalk = std::function<void(const std::function<void(std::span<const uint8_t>)>&)>;
    void keepOnly(const PieceWalk& pieces);
    /// Gives the block to the caller, also for no bytes (which may still fail with
    /// kVYRError_OutOfMemory); empty after.
    void handOver(void** buffer, size_t* size);

private:
    uint8_t* block_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

/// Writes bytes into a new block for an allocated-output option: kVYRError_BufferTooSmall beyond
/// its limit, and an empty output is a block too.
void deliver(const Option& output, std::span<const uint8_t> bytes);
/// Hands bytes over as the block of an allocated-output option, with the same limit.
void deliver(const Option& output, OutputBytes&& bytes);

/// The allocated-output option of a job; kVYRError_BadParams without one.
const Option& requireOutput(const OptionArguments& options);

} // namespace VYR::sdk
