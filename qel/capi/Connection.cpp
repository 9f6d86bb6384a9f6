// Connections, logins and server information in the C interface.

#include "qel/capi/Handles.h"

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/ServerInfoManager.h"

#include <vyr/qel/connection.h>

#include <memory>

namespace VYR::qel::capi {

namespace {

/// Only the low 16 bits of a port name it.
constexpr uint16_t sPortOf(int port)
{
    return static_cast<uint16_t>(static_cast<unsigned int>(port));
}

void sConnect(VYRContext* context, VYRtlsContext* tls, const std::string& host, int port,
              VYRqelConnectionRef* out)
{
    given(out);
    giveNew(out, std::make_unique<internal::Connection>(context, tls, host, sPortOf(port)));
}

internal::AuthenticationManager sLogins(VYRqelConnectionRef connection)
{
    return internal::AuthenticationManager(core(connection));
}

/// The passphrase options are held before the user's text is read, so that they are consumed on
/// every path past the handle, as every crypto call consumes options.
template <class Text>
void sPublicKey(VYRqelConnectionRef connection, Text user, VYRKeyDBObj* key,
                VYROptionList* passphrase)
{
    internal::AuthenticationManager logins = sLogins(connection);
    const internal::PassphraseOptions held = logins.holdPassphrase(passphrase);
    logins.authenticatePublicKey(textIn(user), key, held.get());
}

internal::ServerInfoManager sServerInfo(VYRqelConnectionRef connection)
{
    return internal::ServerInfoManager(core(connection));
}

} // namespace

} // namespace VYR::qel::capi

using namespace VYR::qel::capi;

int32_t VYRNewQELConnection_UTF8(VYRContext* context, VYRtlsContext* tls, const char* host,
                                 int port, VYRqelConnectionRef* connection)
{
    return guarded([&] { sConnect(context, tls, textIn(host), port, connection); });
}

int32_t VYRNewQELConnection_UTF16(VYRContext* context, VYRtlsContext* tls,
                                  const unsigned short* host, int port,
                                  VYRqelConnectionRef* connection)
{
    return guarded([&] { sConnect(context, tls, textIn(host), port, connection); });
}

int32_t VYRqelConnectionConnect(VYRqelConnectionRef connection)
{
    return guarded([&] { core(connection).connect(); });
}

int32_t VYRqelConnectionSetTLS(VYRqelConnectionRef connection, unsigned char useTLS)
{
    return guarded([&] { core(connection).setTLS(flagIn(useTLS)); });
}

int32_t VYRqelConnectionSetTLSSessionCache(VYRqelConnectionRef connection, unsigned char cache)
{
    return guarded([&] { core(connection).setTLSSessionCache(flagIn(cache)); });
}

int32_t VYRqelConnectionSetSSLAuthentication_UTF8(VYRqelConnectionRef connection, VYRKeyDBObj* key,
                                                  const char* passphrase)
{
    return guarded([&] { core(connection).setSSLAuthentication(key, textIn(passphrase)); });
}

int32_t VYRqelConnectionSetSSLAuthentication_UTF16(VYRqelConnectionRef connection, VYRKeyDBObj* key,
                                                   const unsigned short* passphrase)
{
    return guarded([&] { core(connection).setSSLAuthentication(key, textIn(passphrase)); });
}

int32_t VYRqelConnectionSetProxyServer_UTF8(VYRqelConnectionRef connection, const char* host,
                                            uint32_t port)
{
    return guarded([&] { core(connection).setProxyServer(textIn(host), port); });
}

int32_t VYRqelConnectionSetProxyServer_UTF16(VYRqelConnectionRef connection,
                                             const unsigned short* host, uint32_t port)
{
    return guarded([&] { core(connection).setProxyServer(textIn(host), port); });
}

int32_t VYRqelConnectionSetProxyAuthentication_UTF8(VYRqelConnectionRef connection,
                                                    const char* user, const char* password)
{
    return guarded(
        [&] { core(connection).setProxyAuthentication(textIn(user), textIn(password)); });
}

int32_t VYRqelConnectionSetProxyAuthentication_UTF16(VYRqelConnectionRef connection,
                                                     const unsigned short* user,
                                                     const unsigned short* password)
{
    return guarded(
        [&] { core(connection).setProxyAuthentication(textIn(user), textIn(password)); });
}

int32_t VYRqelConnectionGetTLSSession(VYRqelConnectionRef connection, VYRtlsSession** session)
{
    return guarded([&] { *given(session) = core(connection).getTLSSession(); });
}

int32_t VYRqelConnectionGetConnectedIp(VYRqelConnectionRef connection, uint32_t* address)
{
    return guarded([&] { *given(address) = core(connection).getConnectedIp(); });
}

int32_t VYRqelConnectionGetServerKey(VYRqelConnectionRef connection, unsigned char* held,
                                     VYRKeyDBObj** key)
{
    return guarded([&] {
        given(held);
        *given(key) = core(connection).getServerKey(*held);
    });
}

int32_t VYRFreeQELConnection(VYRqelConnectionRef connection)
{
    return release(connection);
}

int32_t VYRqelAuthenticatePassphrase_UTF8(VYRqelConnectionRef connection, const char* user,
                                          const char* passphrase)
{
    return guarded(
        [&] { sLogins(connection).authenticatePassphrase(textIn(user), textIn(passphrase)); });
}

int32_t VYRqelAuthenticatePassphrase_UTF16(VYRqelConnectionRef connection,
                                           const unsigned short* user,
                                           const unsigned short* passphrase)
{
    return guarded(
        [&] { sLogins(connection).authenticatePassphrase(textIn(user), textIn(passphrase)); });
}

int32_t VYRqelAuthenticateSSL_UTF8(VYRqelConnectionRef connection, const char* user)
{
    return guarded([&] { sLogins(connection).authenticateSSL(textIn(user)); });
}

int32_t VYRqelAuthenticateSSL_UTF16(VYRqelConnectionRef connection, const unsigned short* user)
{
    return guarded([&] { sLogins(connection).authenticateSSL(textIn(user)); });
}

int32_t VYRqelAuthenticatePublicKey_UTF8(VYRqelConnectionRef connection, const char* user,
                                         VYRKeyDBObj* key, VYROptionList* passphrase)
{
    return guarded([&] { sPublicKey(connection, user, key, passphrase); });
}

int32_t VYRqelAuthenticatePublicKey_UTF16(VYRqelConnectionRef connection,
                                          const unsigned short* user, VYRKeyDBObj* key,
                                          VYROptionList* passphrase)
{
    return guarded([&] { sPublicKey(connection, user, key, passphrase); });
}

int32_t VYRqelAuthenticateCookie_UTF8(VYRqelConnectionRef connection, const char* cookie)
{
    return guarded([&] { sLogins(connection).authenticateCookie(textIn(cookie)); });
}

int32_t VYRqelAuthenticateCookie_UTF16(VYRqelConnectionRef connection, const unsigned short* cookie)
{
    return guarded([&] { sLogins(connection).authenticateCookie(textIn(cookie)); });
}

int32_t VYRqelGetAuthenticationCookie_UTF8(VYRqelConnectionRef connection, char** cookie)
{
    return guarded([&] {
        given(cookie);
        textOut(sLogins(connection).getAuthenticationCookie(), cookie);
    });
}

int32_t VYRqelGetAuthenticationCookie_UTF16(VYRqelConnectionRef connection, unsigned short** cookie)
{
    return guarded([&] {
        given(cookie);
        textOut(sLogins(connection).getAuthenticationCookie(), cookie);
    });
}

int32_t VYRqelGetVersion_UTF8(VYRqelConnectionRef connection, char** version)
{
    return guarded([&] {
        given(version);
        textOut(sServerInfo(connection).getVersion(), version);
    });
}

int32_t VYRqelGetVersion_UTF16(VYRqelConnectionRef connection, unsigned short** version)
{
    return guarded([&] {
        given(version);
        textOut(sServerInfo(connection).getVersion(), version);
    });
}

int32_t VYRqelGetCapabilities(VYRqelConnectionRef connection,
                              VYRqelServerCapabilitiesRef* capabilities)
{
    return guarded([&] {
        given(capabilities);
        giveNew(capabilities, sServerInfo(connection).getCapabilities());
    });
}

int32_t
VYRqelServerCapabilitiesIsPasswordAuthenticationAllowed(VYRqelServerCapabilitiesRef capabilities,
                                                        unsigned char* allowed)
{
    return guarded(
        [&] { giveFlag(given(allowed), core(capabilities).isPasswordAuthenticationAllowed()); });
}

int32_t VYRFreeQELServerCapabilities(VYRqelServerCapabilitiesRef capabilities)
{
    return release(capabilities);
}
