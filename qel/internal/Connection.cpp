// The connection's settings, its SOAP context and its life.

#include "qel/internal/Connection.h"

#include "qel/internal/Exception.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/SoapException.h"
#include "qel/internal/Transport.h"

#include <vyr/sdk/errors.h>

#include <stdsoap2.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace VYR::qel::internal {

namespace {

constexpr uint32_t kMostPort = std::numeric_limits<uint16_t>::max();

void sReplaceSecret(std::string& secret, const std::string& value)
{
    explicit_bzero(secret.data(), secret.size());
    secret = value;
}

/// gSOAP seeds OpenSSL when it makes its first context, and marks that in a flag of its own
/// without a lock; seeding once here lets connections be made on several threads at once.
void sSetUpSoapOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { soap_ssl_init(); });
}

} // namespace

Connection::Connection(VYRContext* context, VYRtlsContext* tlsContext, const std::string& host,
                       uint16_t port)
    : host_(host), port_(port), endpoint_("http://" + host + ":" + std::to_string(port) + "/qel"),
      context_(context), tlsContext_(tlsContext)
{
    // Without either, every call would fail later, and for a reason nobody could see.
    if (!context || !tlsContext)
        throw VYRException(kVYRError_BadParams);
    sSetUpSoapOnce();
    soap_ = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
    if (!soap_)
        throw VYRException(kVYRError_OutOfMemory);
    Transport::install(soap_, *this);
}

Connection::~Connection()
{
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
    if (tlsSession_) {
        VYRtlsClose(tlsSession_, tlsSessionCache_ ? 0 : 1);
        VYRFreeTLSSession(tlsSession_);
    }
    explicit_bzero(clientPassphrase_.data(), clientPassphrase_.size());
    explicit_bzero(proxyPassword_.data(), proxyPassword_.size());
}

void Connection::connect()
{
    SoapCall call(*this);
    call.run([&] {
        soap_set_endpoint(soap_, endpoint_.c_str());
        if (Transport::poll(soap_) == SOAP_OK)
            return SOAP_OK;
        closeSocket();
        soap_->socket = Transport::open(soap_, endpoint_.c_str(), soap_->host, soap_->port);
        if (soap_->socket == SOAP_INVALID_SOCKET)
            return soap_->error != SOAP_OK ? soap_->error : SOAP_TCP_ERROR;
        soap_->keep_alive = -1;
        return SOAP_OK;
    });
}

void Connection::setTLS(bool useTLS)
{
    if (useTLS == useTLS_)
        return;
    useTLS_ = useTLS;
    Transport::lendProxy(soap_, *this);
    // A plain socket kept alive would carry the next login in the clear, to a peer never verified.
    closeSocket();
}

void Connection::setSSLAuthentication(VYRKeyDBObj* key, const std::string& passphrase)
{
    clientKey_ = key;
    sReplaceSecret(clientPassphrase_, passphrase);
}

void Connection::setProxyServer(const std::string& host, uint32_t port)
{
    if (port > kMostPort)
        throw VYRException(kVYRError_BadParams);
    proxyHost_ = host;
    proxyPort_ = static_cast<uint16_t>(port);
    Transport::lendProxy(soap_, *this);
    // A socket opened before goes around the proxy.
    closeSocket();
}

void Connection::setProxyAuthentication(const std::string& userId, const std::string& password)
{
    if (userId == proxyUserId_ && password == proxyPassword_)
        return;
    proxyUserId_ = userId;
    sReplaceSecret(proxyPassword_, password);
    Transport::lendProxy(soap_, *this);
    // A tunnel or proxy socket kept alive was opened with the credentials before.
    closeSocket();
}

VYRKeyDBObj* Connection::getServerKey(unsigned char& valid) const
{
    valid = serverKey_ ? 1 : 0;
    return serverKey_;
}

void Connection::closeSocket()
{
    Transport::close(soap_);
}

} // namespace VYR::qel::internal
