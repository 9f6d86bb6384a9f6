// The handle behind VYRJob: a running encode or decode, and the options its handler adds.

#pragma once

#include "sdk/options/option.h"

#include <openssl/types.h>

#include <functional>

struct VYRJob {
    VYRContext* context = nullptr;
    VYR::sdk::OptionArguments options;
    /// Takes the options that a handler adds; the decoder looks at them as it goes on.
    std::function<void(std::vector<VYR::sdk::Option>)> add;
};

namespace VYR::sdk {

/// Calls a job's handler, if it has one, with an event of a type; gives the handler's result.
int32_t sendEvent(VYRJob& job, VYREvent& event);

/// The handler option of a job, or null.
const Option* handlerOf(const OptionArguments& options);

/// Algorithm names as RNP knows them, by their OpenPGP numbers; null for an unknown number.
const char* cipherName(uint32_t cipher);
const char* hashName(uint32_t hash);
const char* compressionName(uint32_t compression);
uint32_t cipherNumber(std::string_view name);
uint32_t hashNumber(std::string_view name);

/// OpenSSL's digest of an OpenPGP hash number; null for one that it does not have.
const EVP_MD* digestOf(uint32_t hash);

/// The line end of a kVYRLineEnd_.
std::string_view lineEndOf(uint32_t type);

} // namespace VYR::sdk
