// The namespace table that every SOAP context of the process uses.

#include "qel/protocol/exports.h"

#include <stdsoap2.h>

// Incoming namespace names may match the patterns instead, so SOAP 1.2 envelopes are read too.
VYR_QEL_RUNTIME_IMPORT Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope",
     nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding",
     nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance",
     nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"qel", VYR_QEL_NAMESPACE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
