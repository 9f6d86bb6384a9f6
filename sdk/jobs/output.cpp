// Handing a job's output to the caller.

#include "sdk/jobs/output.h"

#include "sdk/base/failure.h"

#include <vyr/sdk/memory.h>

#include <cstring>

namespace VYR::sdk {

namespace {

constexpr uint64_t kNoLimit32 = 0xFFFFFFFF;

} // namespace

OutputBlock::OutputBlock(const Option& output, size_t size) : output_(output), size_(size)
{
    require(output.outBuffer && output.outSize);
    const uint64_t limit = output.number;
    if (limit != kNoLimit32 && limit != static_cast<uint64_t>(SIZE_MAX) && size > limit)
        fail(kVYRError_BufferTooSmall);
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

const Option& requireOutput(const OptionArguments& options)
{
    const Option* output = options.find(OptionKind::AllocatedOutput);
    require(output != nullptr);
    return *output;
}

} // namespace VYR::sdk
