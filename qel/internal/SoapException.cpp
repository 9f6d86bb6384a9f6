// Reading the fault of a failed call out of the SOAP context.

#include "qel/internal/SoapException.h"

#include <vyr/sdk/errors.h>

#include <stdsoap2.h>

#include <charconv>

namespace VYR::qel::internal {

namespace {

std::string sText(const char** place)
{
    return place && *place ? std::string(*place) : std::string();
}

} // namespace

SoapException::SoapException(soap* context)
    : VYRException(kVYRError_ServerRequestFailed), faultCode_(sText(soap_faultcode(context))),
      faultSubcode_(sText(soap_faultsubcode(context))),
      faultString_(sText(soap_faultstring(context))), faultDetail_(sText(soap_faultdetail(context)))
{
    code_ = codeOfDetail(faultDetail_);
    message_ = faultString_;
}

int32_t SoapException::codeOfDetail(const std::string& detail)
{
    // from_chars takes a '-' but no '+'.
    const char* first = detail.data();
    const char* last = first + detail.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    int32_t code = 0;
    const auto [end, error] = std::from_chars(first, last, code);
    const bool whole = first != last && error == std::errc() && end == last;
    return whole && code != kVYRError_NoErr ? code : kVYRError_ServerRequestFailed;
}

} // namespace VYR::qel::internal
