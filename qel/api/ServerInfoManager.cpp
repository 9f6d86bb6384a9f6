// The public server information over the core's manager.

#include "qel/internal/ServerInfoManager.h"
#include "qel/api/Translate.h"

#include <vyr/qel/connection.hpp>

namespace VYR::qel {

ServerInfoManager::ServerInfoManager(const Connection& connection)
    : impl(api::translated([&] { return new internal::ServerInfoManager(*connection.getImpl()); }))
{}

ServerInfoManager::~ServerInfoManager()
{
    delete impl;
}

String ServerInfoManager::getVersion()
{
    return api::translated([&] { return api::textOut(impl->getVersion()); });
}

ServerInfoManager::ServerCapabilities* ServerInfoManager::getCapabilities()
{
    return api::translated([&] { return api::owned<ServerCapabilities>(impl->getCapabilities()); });
}

ServerInfoManager::ServerCapabilities::~ServerCapabilities()
{
    if (owns)
        delete impl;
}

bool ServerInfoManager::ServerCapabilities::isPasswordAuthenticationAllowed()
{
    return api::translated([&] { return impl->isPasswordAuthenticationAllowed(); });
}

} // namespace VYR::qel
