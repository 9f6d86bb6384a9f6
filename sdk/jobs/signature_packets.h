// Reading signature packets without checking them: who made them, when, and with which hash.

#pragma once

#include "sdk/jobs/openpgp_run.h"

#include <optional>
#include <span>
#include <vector>

namespace VYR::sdk {

/// The signatures of packets that are nothing but version 4 signatures over data, each as a check
/// reports it when its signer's key is missing; none when any packet is of another kind or does
/// not read to its end. Nothing is verified.
std::optional<std::vector<SignatureOutcome>> readSignatures(std::span<const uint8_t> packets);

} // namespace VYR::sdk
