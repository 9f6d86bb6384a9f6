// The exceptions of the client core: a message, and the error code that callers report.

#pragma once

#include <cstdint>
#include <string>

namespace VYR::qel::internal {

/// A failure with a message and no code of its own; err() is kVYRError_UnknownError.
class Exception {
public:
    explicit Exception(const char* message);
    explicit Exception(std::string message);
    virtual ~Exception() = default;

    /// The message, valid while the exception lives.
    virtual const char* what() const noexcept;
    virtual int32_t err() const;

protected:
    std::string message_;
};

/// A failure with an error code of the crypto layer; the message is that layer's text for it.
class VYRException : public Exception {
public:
    explicit VYRException(int32_t code);

    int32_t err() const override;

protected:
    int32_t code_;
};

} // namespace VYR::qel::internal
