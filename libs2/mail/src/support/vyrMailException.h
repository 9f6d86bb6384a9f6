// The exceptions of the mail engine.

#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace VYRMail {

class Exception : public std::exception {
public:
    Exception(const char* name, int line, std::string message);

    const char* what() const noexcept override { return message_.c_str(); }

    /// Where the exception was raised and passed through, one "name:line" to a line.
    virtual const char* loc() const { return location_.c_str(); }

    virtual void AddTrace(const char* name, int line);

private:
    std::string message_;
    std::string location_;
};

/// A failure with an error code. The subclasses let a handler catch a family of codes.
class VYRException : public Exception {
public:
    VYRException(const char* name, int line, int32_t code, std::string message);

    int32_t code() const { return code_; }

    static std::string GetStringForError(int32_t code);

    /// Throws the class that stands for `code`.
    [[noreturn]] static void Throw(const char* name, int line, int32_t code,
                                   const std::string& message);

private:
    int32_t code_;
};

struct VYROutOfMemoryException : VYRException {
    using VYRException::VYRException;
};

struct VYRMatchNotFoundException : VYRException {
    using VYRException::VYRException;
};

struct VYRUserAbortException : VYRException {
    using VYRException::VYRException;
};

struct VYRNetworkException : VYRException {
    using VYRException::VYRException;
};

struct VYRNotConnectedException : VYRNetworkException {
    using VYRNetworkException::VYRNetworkException;
};

struct VYRSocketsNotConnectedException : VYRNetworkException {
    using VYRNetworkException::VYRNetworkException;
};

struct VYRSocketsTimedOutException : VYRNetworkException {
    using VYRNetworkException::VYRNetworkException;
};

struct VYRWriteFailedException : VYRNetworkException {
    using VYRNetworkException::VYRNetworkException;
};

struct VYRReadFailedException : VYRNetworkException {
    using VYRNetworkException::VYRNetworkException;
};

} // namespace VYRMail
