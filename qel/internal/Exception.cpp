// Core exceptions and the texts of their codes.

#include "qel/internal/Exception.h"

#include <vyr/sdk/errors.h>

#include <array>
#include <utility>

namespace VYR::qel::internal {

namespace {

constexpr size_t kErrorTextSize = 256;

std::string sErrorText(int32_t code)
{
    std::array<char, kErrorTextSize> text{};
    VYRGetErrorString(code, text.size(), text.data());
    return text.data();
}

} // namespace

Exception::Exception(const char* message) : message_(message) {}

Exception::Exception(std::string message) : message_(std::move(message)) {}

const char* Exception::what() const noexcept
{
    return message_.c_str();
}

int32_t Exception::err() const
{
    return kVYRError_UnknownError;
}

VYRException::VYRException(int32_t code) : Exception(sErrorText(code)), code_(code) {}

int32_t VYRException::err() const
{
    return code_;
}

} // namespace VYR::qel::internal
