// The byte list's owner for the engine's object-style code.

#pragma once

#include <vyr/mail/iovec.h>

namespace VYRMail {

/// Owns an empty byte list from its construction to the end of its scope.
class VYRIOVecInstance {
public:
    /// Throws VYROutOfMemoryException when no list can be made.
    VYRIOVecInstance();
    ~VYRIOVecInstance() { VYRFreeIOVec(iov_); }

    VYRIOVecInstance(const VYRIOVecInstance&) = delete;
    VYRIOVecInstance& operator=(const VYRIOVecInstance&) = delete;

    VYRIOVec* get() const { return iov_; }

private:
    VYRIOVec* iov_;
};

} // namespace VYRMail
