// The one exchange behind every call stub: write the request twice (to count it, then to send
// it), post it, and read the answer or the fault.

#pragma once

#include "qel/protocol/serializers.h"

#include <cstring>

namespace VYR::qel::protocol {

/// Readies the context for a call, after the runtime's reset of it: the runtime's helpers are
/// installed, no encoding style is written, and no fault or header of an earlier call survives.
/// Fails with the out-of-memory code when the helpers cannot be installed.
int prepare(soap* soap);

/// Ends a call with the context's error (0 on success) after giving a failure its fault. The
/// socket is closed after every failure but a fully read fault, so that the next call never reads
/// the rest of this one's answer.
int finish(soap* soap);

/// Reads the fault that stands in the Body in place of the answer.
int receiveFault(soap* soap);

/// Reads the HTTP header of the answer. An answer with a malformed length, or framed two ways (two
/// different lengths, a length beside a transfer coding), fails with the length code; one that is
/// an HTML page with the HTTP error code and the page's text as detail.
int beginAnswer(soap* soap);

/// Fails an answer that was read past the end its Content-Length gives with the length code: a
/// body framed two ways, whose rest would be taken for the next answer. An answer that ended short
/// of its length is kept, and its socket closed after the call, for the same reason.
int refuseOverrun(soap* soap);

/// Fails an answer whose root element is no SOAP envelope, which the runtime would read on as
/// plain XML, with the version mismatch code.
int refuseBareXml(soap* soap);

/// Ends the envelope with its end tag and nothing after it.
int endEnvelope(soap* soap);

/// Sends the envelope around a request body.
template <class Request>
int sendEnvelope(soap* soap, const Request& request, const char* tag)
{
    if (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
        put(soap, request, tag, "") || soap_body_end_out(soap) || endEnvelope(soap))
        return soap->error;
    return SOAP_OK;
}

/// Reads an answer, or the fault in its place, from the context's input into `response`; returns
/// 0 or the runtime's code.
template <class Response>
int receive(soap* soap, Response& response, const char* tag)
{
    reset(response);
    if (beginAnswer(soap) || soap_envelope_begin_in(soap) || refuseBareXml(soap) ||
        soap_recv_header(soap) || soap_body_begin_in(soap))
        return finish(soap);
    if (!get(soap, &response, tag, ""))
        return receiveFault(soap);
    if (!soap_body_end_in(soap) && !soap_envelope_end_in(soap) && !soap_end_recv(soap))
        refuseOverrun(soap);
    return finish(soap);
}

/// The whole call: returns 0 with the answer read into `response`, or the runtime's code.
template <class Request, class Response>
int exchange(soap* soap, const char* endpoint, const char* action, const Request& request,
             const char* requestTag, Response& response, const char* responseTag)
{
    constexpr const char* kDefaultEndpoint = "http://localhost/qel";
    soap_begin(soap);
    if (prepare(soap))
        return soap->error;
    soap_serializeheader(soap);
    mark(soap, request);
    if (soap_begin_count(soap))
        return soap->error;
    if ((soap->mode & SOAP_IO_LENGTH) && sendEnvelope(soap, request, requestTag))
        return soap->error;
    if (soap_end_count(soap))
        return soap->error;
    if (soap_connect(soap, endpoint ? endpoint : kDefaultEndpoint, action ? action : "") ||
        sendEnvelope(soap, request, requestTag) || soap_end_send(soap))
        return finish(soap);
    return receive(soap, response, responseTag);
}

/// A call whose answer hands back one text: it is read into a new answer in the context's memory
/// and copied out only when the whole answer was read. The answer's text is wiped before the answer
/// is freed, since it may be a login cookie.
template <class Request, class Response>
int exchangeText(soap* soap, const char* endpoint, const char* action, const Request& request,
                 const char* requestTag, std::string Response::*member, std::string& text,
                 const char* responseTag)
{
    text.clear();
    auto* response = static_cast<Response*>(
        soap_instantiate(soap, Type<Response>::kId, nullptr, nullptr, nullptr));
    if (!response)
        return soap->error = SOAP_EOM;
    const int result =
        exchange(soap, endpoint, action, request, requestTag, *response, responseTag);
    if (result == SOAP_OK)
        text = response->*member;
    std::string& held = response->*member;
    explicit_bzero(held.data(), held.size());
    return result;
}

} // namespace VYR::qel::protocol
