// The exception of a failed call to the key server, made from the SOAP fault that the call left.

#pragma once

#include "qel/internal/Exception.h"

#include <string>

struct soap;

namespace VYR::qel::internal {

/// The fault of the failed call on a context. err() is the fault's detail when that is a decimal
/// number other than 0, else kVYRError_ServerRequestFailed; the message is the fault string.
class SoapException : public VYRException {
public:
    explicit SoapException(soap* context);

    const std::string& getFaultCode() const { return faultCode_; }
    const std::string& getFaultSubcode() const { return faultSubcode_; }
    const std::string& getFaultString() const { return faultString_; }
    const std::string& getFaultDetail() const { return faultDetail_; }

    /// The code that a fault detail gives: its decimal number, or kVYRError_ServerRequestFailed
    /// for anything else. A detail of 0 would turn the failure into a success, and is refused too.
    static int32_t codeOfDetail(const std::string& detail);

private:
    std::string faultCode_;
    std::string faultSubcode_;
    std::string faultString_;
    std::string faultDetail_;
};

} // namespace VYR::qel::internal
