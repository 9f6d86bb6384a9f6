// The start and the end of one operation on the SOAP context.

#include "qel/internal/SoapCall.h"

#include "qel/internal/SoapException.h"

namespace VYR::qel::internal {

namespace {

/// The codes of a fault that was read to its end, after which the socket can carry more.
bool sWholeFault(int result)
{
    return result == SOAP_CLI_FAULT || result == SOAP_SVR_FAULT || result == SOAP_FAULT;
}

/// Forgets the fault of an earlier call, so that a failure without a fault of its own is not
/// taken for it.
void sClearFault(soap* context)
{
    context->error = SOAP_OK;
    context->fault = nullptr;
}

} // namespace

SoapCall::SoapCall(Connection& connection) : connection_(connection), soap_(connection.getSOAP())
{
    sClearFault(soap_);
}

SoapCall::~SoapCall()
{
    soap_destroy(soap_);
    // The runtime's temporary data (its tables of the message's ids and namespaces) is cleared at
    // the start of the next call and when the context goes; clearing it here as well would sweep
    // its tables once more on every call.
    soap_dealloc(soap_, nullptr);
    sClearFault(soap_);
}

void SoapCall::fail(int result)
{
    soap_->error = result;
    SoapException failure(soap_);
    if (!sWholeFault(result))
        connection_.closeSocket();
    throw failure;
}

} // namespace VYR::qel::internal
