// Reading the server's version and capabilities.

#include "qel/internal/ServerInfoManager.h"

#include "qel/internal/SoapCall.h"
#include "qel/protocol/stubs.h"

namespace VYR::qel::internal {

std::string ServerInfoManager::getVersion()
{
    std::string version;
    SoapCall call(connection_);
    call(soap_call_qel__GetVersion, version);
    return version;
}

std::unique_ptr<ServerCapabilities> ServerInfoManager::getCapabilities()
{
    qel__GetCapabilitiesResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__GetCapabilities, answer);
    auto capabilities = std::make_unique<ServerCapabilities>();
    capabilities->setPasswordAuthenticationAllowed(answer.password_auth);
    return capabilities;
}

} // namespace VYR::qel::internal
