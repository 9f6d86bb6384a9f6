// The records of the SOAP envelope that the runtime reads and writes through us: the header, which
// has no entries here, and the fault in both its SOAP 1.1 and SOAP 1.2 forms.

#pragma once

#include "qel/protocol/types.h"

struct SOAP_ENV__Header {};

struct SOAP_ENV__Code {
    char* value = nullptr;
    SOAP_ENV__Code* subcode = nullptr;
};

/// The detail's content: a value of the schema, with its type identifier, when its first element
/// names a type of the schema; otherwise the content as literal text.
struct SOAP_ENV__Detail {
    char* content = nullptr;
    int type = 0;
    void* value = nullptr;
};

struct SOAP_ENV__Reason {
    char* text = nullptr;
};

/// The first four are the SOAP 1.1 fault, the others its SOAP 1.2 form.
struct SOAP_ENV__Fault {
    char* faultcode = nullptr;
    char* faultstring = nullptr;
    char* faultactor = nullptr;
    SOAP_ENV__Detail* detail = nullptr;
    SOAP_ENV__Code* code = nullptr;
    SOAP_ENV__Reason* reason = nullptr;
    char* node = nullptr;
    char* role = nullptr;
    SOAP_ENV__Detail* detail12 = nullptr;
};

namespace VYR::qel::protocol {

template <>
struct Type<SOAP_ENV__Header> {
    static constexpr int kId = kTypeHeader;
};
template <>
struct Type<SOAP_ENV__Code> {
    static constexpr int kId = kTypeFaultCode;
};
template <>
struct Type<SOAP_ENV__Detail> {
    static constexpr int kId = kTypeFaultDetail;
};
template <>
struct Type<SOAP_ENV__Reason> {
    static constexpr int kId = kTypeFaultReason;
};
template <>
struct Type<SOAP_ENV__Fault> {
    static constexpr int kId = kTypeFault;
};
template <>
struct Type<xsd__base64Binary> {
    static constexpr int kId = kTypeBase64;
};
template <>
struct Type<std::string> {
    static constexpr int kId = kTypeString;
};

/// The envelope types as the dispatchers see them: X(type).
#define VYR_QEL_ENVELOPE_TYPES(X)                                                                  \
    X(SOAP_ENV__Header) X(SOAP_ENV__Code) X(SOAP_ENV__Detail) X(SOAP_ENV__Reason) X(SOAP_ENV__Fault)

} // namespace VYR::qel::protocol
