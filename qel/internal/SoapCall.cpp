// The start and the end of one operation on the SOAP context.

#include "qel/internal/SoapCall.h"

#include "qel/internal/SoapException.h"

#include <cstring>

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

/// Wipes what the runtime's buffers hold of the call's request and answer, which would otherwise
/// stay there for the connection's life, and then be freed unwiped: a passphrase, a key's secret
/// parts, a session key.
void sWipeBuffers(soap* context)
{
    explicit_bzero(context->buf, sizeof context->buf);
    explicit_bzero(context->msgbuf, sizeof context->msgbuf);
    explicit_bzero(context->tmpbuf, sizeof context->tmpbuf);
    // The compressed bytes of an answer, in a buffer as large as the other.
    if (context->z_buf)
        explicit_bzero(context->z_buf, sizeof context->buf);
    // The text of the values read last (a session key, a key's data), which the reader gathers
    // in a buffer of its own that it keeps.
    if (context->labbuf)
        explicit_bzero(context->labbuf, context->lablen);
}

/// Wipes the blocks that the runtime allocated for the call's answer (a session key, a key's data)
/// before they are freed. Each block ends in the link to the one allocated before it, followed by
/// its size from its start, which ends in a canary that the runtime checks as it frees the block.
void sWipeBlocks(soap* context)
{
    for (char* link = static_cast<char*>(context->alist); link;
         link = *reinterpret_cast<char**>(link)) {
        size_t size = 0;
        std::memcpy(&size, link + sizeof(void*), sizeof size);
        if (size > sizeof(unsigned short))
            explicit_bzero(link - size, size - sizeof(unsigned short));
    }
}

} // namespace

SoapCall::SoapCall(Connection& connection) : connection_(connection), soap_(connection.getSOAP())
{
    sClearFault(soap_);
}

SoapCall::~SoapCall()
{
    soap_destroy(soap_);
    sWipeBlocks(soap_);
    // The runtime's temporary data (its tables of the message's ids and namespaces) is cleared at
    // the start of the next call and when the context goes; clearing it here as well would sweep
    // its tables once more on every call.
    soap_dealloc(soap_, nullptr);
    sClearFault(soap_);
    sWipeBuffers(soap_);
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
