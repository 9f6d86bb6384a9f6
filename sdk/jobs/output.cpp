// Handing a job's output to the caller.

#include "sdk/jobs/output.h"

#include "sdk/base/failure.h"

#include <vyr/sdk/memory.h>

#include <cstring>

namespace VYR::sdk {

namespace {

constexpr uint64_t kNoLimit32 = 0xFFFFFFFF;

} // namespace

void deliver(const Option& output, std::span<const uint8_t> bytes)
{
    require(output.outBuffer && output.outSize);
    const uint64_t limit = output.number;
    if (limit != kNoLimit32 && limit != static_cast<uint64_t>(SIZE_MAX) && bytes.size() > limit)
        fail(kVYRError_BufferTooSmall);
    void* block = VYRNewData(VYRGetDefaultMemoryMgr(), bytes.size(), 0);
    if (!block)
        fail(kVYRError_OutOfMemory);
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    *output.outBuffer = block;
    *output.outSize = bytes.size();
}

const Option& requireOutput(const OptionArguments& options)
{
    const Option* output = options.find(OptionKind::AllocatedOutput);
    require(output != nullptr);
    return *output;
}

} // namespace VYR::sdk
