// The texts of the engine's exceptions, and the choice of a class for a code.

#include "support/vyrMailException.h"

#include <vyr/sdk/errors.h>

#include <utility>

namespace VYRMail {

namespace {

// Turns an error code into the exception class that handlers can catch, and builds the message and
// location texts. Throw tries the codes that have a class of their own first, then the two
// inclusive network ranges, and falls back to plain VYRException. The location starts with the
// place of the throw and grows by a line with each AddTrace.
struct CodeRange {
    int32_t first;
    int32_t last;

    bool holds(int32_t code) const { return code >= first && code <= last; }
};

constexpr CodeRange kSocketErrors{-11100, -11085};
constexpr CodeRange kProtocolErrors{-11050, -11049};

std::string sPlace(const char* name, int line)
{
    return std::string(name) + ':' + std::to_string(line);
}

} // namespace

Exception::Exception(const char* name, int line, std::string message)
    : message_(std::move(message)), location_(sPlace(name, line))
{}

void Exception::AddTrace(const char* name, int line)
{
    // The constructor has already written the first place without a newline, so the separator goes
    // in front.
    location_ += '\n';
    location_ += sPlace(name, line);
}

VYRException::VYRException(const char* name, int line, int32_t code, std::string message)
    : Exception(name, line, std::move(message)), code_(code)
{}

std::string VYRException::GetStringForError(int32_t code)
{
    // Code -5 gives "VYR Error -5."
    return "VYR Error " + std::to_string(code) + '.';
}

void VYRException::Throw(const char* name, int line, int32_t code, const std::string& message)
{
    switch (code) {
    case kVYRError_OutOfMemory:
        throw VYROutOfMemoryException(name, line, code, message);
    case kVYRError_MatchNotFound:
        throw VYRMatchNotFoundException(name, line, code, message);
    case kVYRError_UserAbort:
        throw VYRUserAbortException(name, line, code, message);
    case kVYRError_NotConnected:
        throw VYRNotConnectedException(name, line, code, message);
    case kVYRError_SocketsNotConnected:
        throw VYRSocketsNotConnectedException(name, line, code, message);
    case kVYRError_SocketsTimedOut:
        throw VYRSocketsTimedOutException(name, line, code, message);
    case kVYRError_WriteFailed:
        throw VYRWriteFailedException(name, line, code, message);
    case kVYRError_ReadFailed:
        throw VYRReadFailedException(name, line, code, message);
    default:
        // Reached only by codes without a case above: of those, -11085 is still a network error,
        // while -11060 lies between the ranges and becomes a plain VYRException.
        if (kSocketErrors.holds(code) || kProtocolErrors.holds(code))
            throw VYRNetworkException(name, line, code, message);
        throw VYRException(name, line, code, message);
    }
}

} // namespace VYRMail
