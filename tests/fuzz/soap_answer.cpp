// Hands arbitrary bytes, as a hostile or broken key server may send them, to the readers of the
// key service's answers. The first byte chooses the answer. Each input is read on a thread with
// the stack of an ordinary worker thread, so that reading too deep shows as an overflow.

#include "qel/protocol/exchange.h"
#include "tests/support/stack.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

using VYR::qel::protocol::prepare;
using VYR::qel::protocol::receive;

template <class Response>
void sRead(soap* context, const char* tag)
{
    Response response;
    receive(context, response, tag);
}

void sReadAny(soap* context, uint8_t choice)
{
    switch (choice % 8) {
    case 0:
        return sRead<qel__MAKSearchResponse>(context, "qel:MAKSearchResponse");
    case 1:
        return sRead<qel__GetMAKPermissionsResponse>(context, "qel:GetMAKPermissionsResponse");
    case 2:
        return sRead<qel__DecodeESKResponse>(context, "qel:DecodeESKResponse");
    case 3:
        return sRead<qel__CertificateSettings>(context, "qel:CertificateSettings");
    case 4:
        return sRead<qel__VerificationResponse>(context, "qel:VerificationResponse");
    case 5:
        return sRead<qel__GetAllMEKsResponse>(context, "qel:GetAllMEKsResponse");
    case 6:
        return sRead<qel__GetSearchLocationsResponse>(context, "qel:GetSearchLocationsResponse");
    default:
        return sRead<qel__MSDSearchResponse>(context, "qel:MSDSearchResponse");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    VYR::test::onStackOf(VYR::test::kWorkerStack, [&] {
        soap* context = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
        std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        context->is = &in;
        soap_begin(context);
        prepare(context);
        sReadAny(context, data[0]);
        soap_destroy(context);
        soap_end(context);
        soap_free(context);
    });
    return 0;
}
