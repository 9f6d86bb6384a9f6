// The public connection over the core's.

#include "qel/internal/Connection.h"
#include "qel/api/Translate.h"

#include <vyr/qel/connection.hpp>

namespace VYR::qel {

namespace {

/// A port's low 16 bits, as the socket takes it.
uint16_t sPort(int port)
{
    return static_cast<uint16_t>(port);
}

template <class Text>
internal::Connection* sMade(VYRContext* context, VYRtlsContext* tlsContext, Text host, int port)
{
    return api::translated([&] {
        const std::string name = api::textIn(host);
        return new internal::Connection(context, tlsContext, name, sPort(port));
    });
}

} // namespace

Connection::Connection(VYRContext* context, VYRtlsContext* tlsContext, const char* host, int port)
    : impl(sMade(context, tlsContext, host, port))
{}

Connection::Connection(VYRContext* context, VYRtlsContext* tlsContext, const unsigned short* host,
                       int port)
    : impl(sMade(context, tlsContext, host, port))
{}

Connection::~Connection()
{
    delete impl;
}

void Connection::connect()
{
    api::translated([&] { impl->connect(); });
}

void Connection::setTLS(bool useTLS)
{
    api::translated([&] { impl->setTLS(useTLS); });
}

void Connection::setTLSSessionCache(bool cache)
{
    api::translated([&] { impl->setTLSSessionCache(cache); });
}

void Connection::setSSLAuthentication(VYRKeyDBObj* key, const char* passphrase)
{
    api::translated([&] { impl->setSSLAuthentication(key, api::textIn(passphrase)); });
}

void Connection::setSSLAuthentication(VYRKeyDBObj* key, const unsigned short* passphrase)
{
    api::translated([&] { impl->setSSLAuthentication(key, api::textIn(passphrase)); });
}

void Connection::setProxyServer(const char* host, int port)
{
    api::translated([&] { impl->setProxyServer(api::textIn(host), static_cast<uint32_t>(port)); });
}

void Connection::setProxyServer(const unsigned short* host, int port)
{
    api::translated([&] { impl->setProxyServer(api::textIn(host), static_cast<uint32_t>(port)); });
}

void Connection::setProxyAuthentication(const char* user, const char* password)
{
    api::translated([&] {
        const std::string name = api::textIn(user);
        impl->setProxyAuthentication(name, api::textIn(password));
    });
}

void Connection::setProxyAuthentication(const unsigned short* user, const unsigned short* password)
{
    api::translated([&] {
        const std::string name = api::textIn(user);
        impl->setProxyAuthentication(name, api::textIn(password));
    });
}

VYRtlsSession* Connection::getTLSSession()
{
    return api::translated([&] { return impl->getTLSSession(); });
}

unsigned int Connection::getConnectedIp()
{
    return api::translated([&] { return impl->getConnectedIp(); });
}

VYRKeyDBObj* Connection::getServerKey(unsigned char& valid)
{
    return api::translated([&] { return impl->getServerKey(valid); });
}

} // namespace VYR::qel
