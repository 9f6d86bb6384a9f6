// A SOAP context as the connection makes one, for tests that talk to a canned peer.

#pragma once

#include "qel/protocol/stubs.h"

#include <memory>

namespace VYR::test {

struct SoapDeleter {
    void operator()(soap* context) const
    {
        soap_destroy(context);
        soap_end(context);
        soap_free(context);
    }
};

using SoapContext = std::unique_ptr<soap, SoapDeleter>;

/// A context with keep-alive for input and output and no other mode.
inline SoapContext newContext()
{
    return SoapContext(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
}

} // namespace VYR::test
