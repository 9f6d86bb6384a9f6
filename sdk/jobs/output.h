// Handing a job's output to the caller.

#pragma once

#include "sdk/options/option.h"

#include <span>

namespace VYR::sdk {

/// Writes bytes into a new block for an allocated-output option: kVYRError_BufferTooSmall beyond
/// its limit, and an empty output is a block too.
void deliver(const Option& output, std::span<const uint8_t> bytes);

/// The allocated-output option of a job; kVYRError_BadParams without one.
const Option& requireOutput(const OptionArguments& options);

} // namespace VYR::sdk
