// Read-only OpenSSL memory streams over bytes that the caller keeps.

#pragma once

#include "sdk/base/failure.h"

#include <openssl/bio.h>

#include <climits>
#include <cstddef>
#include <memory>

namespace VYR::sdk {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

/// A stream that reads `size` bytes, which must outlive it. OpenSSL counts them in an int and reads
/// a negative count as a C string, so a longer run fails with kVYRError_BadParams rather than being
/// misread; kVYRError_OutOfMemory when no stream can be made.
inline Bio memoryBio(const void* data, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX))
        fail(kVYRError_BadParams);
    Bio bio(BIO_new_mem_buf(size ? data : "", static_cast<int>(size)));
    if (!bio)
        fail(kVYRError_OutOfMemory);
    return bio;
}

} // namespace VYR::sdk
