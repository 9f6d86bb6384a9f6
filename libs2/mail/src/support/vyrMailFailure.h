// How the engine fails: a journal entry and an exception at the site, a code at the boundary.

#pragma once

#include "common/cancellation.h"
#include "support/vyrMailException.h"
#include "support/vyrMailJournal.h"

#include <vyr/sdk/errors.h>

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace VYRMail {

/// A place in the source; as a default argument, the caller's.
struct Site {
    static constexpr Site here(const char* function = __builtin_FUNCTION(),
                               const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        return {function, file, line};
    }

    const char* function;
    const char* file;
    int line;
};

/// Writes the journal entry of a failure and gives its code back, for failures that are so
/// ordinary that they are returned and not thrown (a look-up without a match).
int32_t failed(int32_t code, const char* reason, Site site = Site::here()) noexcept;

/// Writes the journal entry of a failure and throws the VYRException for its code.
[[noreturn]] void fail(int32_t code, const char* reason, Site site = Site::here());

/// Fails with the code that a C function returned, unless that is 0.
inline void check(int32_t code, const char* reason = "call failed", Site site = Site::here())
{
    if (code != kVYRError_NoErr)
        fail(code, reason, site);
}

/// Fails with kVYRError_BadParams unless the caller's arguments meet a condition.
inline void require(bool condition, const char* reason = "bad argument", Site site = Site::here())
{
    if (!condition)
        fail(kVYRError_BadParams, reason, site);
}

/// A size for a 32-bit length field; one that does not fit fails with `code`.
inline uint32_t length32(uint64_t size, int32_t code = kVYRError_OutOfMemory,
                         Site site = Site::here())
{
    if (size > UINT32_MAX)
        fail(code, "length beyond 32 bits", site);
    return static_cast<uint32_t>(size);
}

/// Calls a callback of the host and gives what it returns. An exception that the host lets out
/// of it is the callback's failure, the same wherever the engine calls the host:
/// kVYRError_OutOfMemory for exhausted memory, kVYRError_UnknownError for any other.
template <typename Callback, typename... Arguments>
int32_t callHost(Callback callback, Arguments&&... arguments)
{
    try {
        return callback(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return failed(kVYRError_OutOfMemory, "the host's callback ran out of memory");
    } catch (...) {
        VYR::letCancellationThrough();
        return failed(kVYRError_UnknownError, "the host's callback threw");
    }
}

/// Lends the name of an exported function to the journal entries of the lambda that does its work.
class BoundaryName {
public:
    explicit BoundaryName(const char* function) : active_(isJournaling())
    {
        if (active_)
            outer_ = exchange(function);
    }

    BoundaryName(const BoundaryName&) = delete;
    BoundaryName& operator=(const BoundaryName&) = delete;

    ~BoundaryName()
    {
        if (active_)
            exchange(outer_);
    }

private:
    static const char* exchange(const char* function);

    bool active_;
    const char* outer_ = nullptr;
};

/// Runs the work of an exported function and gives its error code: what the work returns, if it
/// returns one, or the code of what it throws. An exception without a code gives `fallback`.
int32_t guarded(auto&& work, int32_t fallback = kVYRError_OutOfMemory, Site site = Site::here())
{
    const BoundaryName name(site.function);
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            return kVYRError_NoErr;
        } else {
            return work();
        }
    } catch (const VYRException& exception) {
        return exception.code();
    } catch (...) {
        VYR::letCancellationThrough();
        return failed(fallback, "exception", site);
    }
}

} // namespace VYRMail
