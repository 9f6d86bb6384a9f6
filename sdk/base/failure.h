// How the crypto layer fails: an exception inside, a code at the boundary.

#pragma once

#include "common/cancellation.h"

#include <vyr/sdk/errors.h>

#include <exception>
#include <new>

namespace VYR::sdk {

struct Failure : std::exception {
    explicit Failure(int32_t code) : code(code) {}
    const char* what() const noexcept override { return "failure in the crypto layer"; }

    int32_t code;
};

[[noreturn]] inline void fail(int32_t code)
{
    throw Failure(code);
}

/// Fails with kVYRError_BadParams unless the caller's arguments meet a condition.
inline void require(bool condition)
{
    if (!condition)
        fail(kVYRError_BadParams);
}

/// Runs the work of an exported function and gives its error code.
int32_t guarded(auto&& work)
{
    try {
        work();
        return kVYRError_NoErr;
    } catch (const Failure& failure) {
        return failure.code;
    } catch (const std::bad_alloc&) {
        return kVYRError_OutOfMemory;
    } catch (...) {
        letCancellationThrough();
        return kVYRError_UnknownError;
    }
}

} // namespace VYR::sdk
