// Handing a job's output to the caller.

#pragma once

#include "sdk/options/option.h"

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

/// Writes bytes into a new block for an allocated-output option: kVYRError_BufferTooSmall beyond
/// its limit, and an empty output is a block too.
void deliver(const Option& output, std::span<const uint8_t> bytes);

/// The allocated-output option of a job; kVYRError_BadParams without one.
const Option& requireOutput(const OptionArguments& options);

} // namespace VYR::sdk
