// What the OpenPGP decoder shares with the CMS decoder and the session-key code.

#pragma once

#include "sdk/keys/key_db.h"
#include "sdk/options/option.h"

#include <functional>
#include <span>

namespace VYR::sdk {

/// What a CMS decode may do to the running job.
struct CMSCallbacks {
    std::function<void(VYREvent&)> emit;                  ///< throws when the handler stops
    std::function<void(std::span<const uint8_t>)> output; ///< sends the output event first
    std::function<VYRKeyDBObj*(const VYRKeyID&)> find;
    std::function<std::vector<VYRKeyDB*>()> databases;
    std::function<void()> opened;
};

/// Decodes one CMS layer; gives the job's result.
int32_t decodeCMS(VYRJob& job, std::span<const uint8_t> input, const CMSCallbacks& callbacks);

} // namespace VYR::sdk
