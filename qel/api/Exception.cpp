// The public exceptions, made from the core's failures.

#include "qel/internal/Exception.h"

#include <vyr/qel/base.hpp>
#include <vyr/sdk/errors.h>

namespace VYR::qel {

// The public exceptions hold their own message and a numeric code. Both fall back to unknown-error
// values unless a core failure supplies them through what() and err().
Exception::Exception() : message("unknown exception"), code(kVYRError_UnknownError) {}

// A string must not be built from a null pointer, so null gets the default text.
Exception::Exception(const char* message)
    : message(message ? message : "unknown exception"), code(kVYRError_UnknownError)
{}

Exception::Exception(const internal::Exception& failure)
    : message(failure.what()), code(failure.err())
{}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    // The pointer is valid only while this exception lives.
    return message.c_str();
}

int32_t Exception::errorCode() const
{
    return code;
}

VYRException::VYRException(const internal::Exception& failure) : Exception(failure) {}

SoapException::SoapException(const internal::Exception& failure) : Exception(failure) {}

} // namespace VYR::qel
