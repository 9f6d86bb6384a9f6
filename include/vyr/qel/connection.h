/*
 * Connections to the key server, the four logins and the server's version and capabilities.
 *
 * Texts that come out are new blocks that the caller frees with VYRFreeData, also after a failure
 * when the block pointer is no longer NULL. A failed request gives the number of the server's
 * fault, or kVYRError_ServerRequestFailed when the fault carries none; a connection that cannot be
 * made gives the crypto layer's code of what failed (kVYRError_HostNotFound,
 * kVYRError_SocketsNotConnected, kVYRError_SocketsTimedOut, kVYRError_TLSPeerRejected for a
 * certificate not trusted for the host, kVYRError_TLSHandshakeFailed).
 */

#ifndef VYR_QEL_CONNECTION_H
#define VYR_QEL_CONNECTION_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/context.h>
#include <vyr/sdk/keys.h>
#include <vyr/sdk/options.h>
#include <vyr/sdk/tls.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/**
 * Makes a connection to a host and port (its low 16 bits) with TLS on and no session cache; the
 * contexts stay the caller's and must outlive it, and without either the call fails with
 * kVYRError_BadParams. Nothing is opened yet. The new connection is written on success only; free
 * it with VYRFreeQELConnection after everything made through it.
 */
VYR_API int32_t VYRNewQELConnection_UTF8(VYRContext* context, VYRtlsContext* tls, const char* host,
                                         int port, VYRqelConnectionRef* connection);
/** As VYRNewQELConnection_UTF8, with the host in UTF-16. */
VYR_API int32_t VYRNewQELConnection_UTF16(VYRContext* context, VYRtlsContext* tls,
                                          const unsigned short* host, int port,
                                          VYRqelConnectionRef* connection);
/** Opens the socket, and the TLS handshake unless TLS is off. */
VYR_API int32_t VYRqelConnectionConnect(VYRqelConnectionRef connection);
/** Whether the sockets opened from now on carry TLS (any byte but 0) or plain TCP. */
VYR_API int32_t VYRqelConnectionSetTLS(VYRqelConnectionRef connection, unsigned char useTLS);
/** Whether the TLS session is kept for resumption when the connection is freed. */
VYR_API int32_t VYRqelConnectionSetTLSSessionCache(VYRqelConnectionRef connection,
                                                   unsigned char cache);
/** The client key (the caller's, kept alive while sockets may open) and a copy of its passphrase,
 * presented at every later TLS handshake. */
VYR_API int32_t VYRqelConnectionSetSSLAuthentication_UTF8(VYRqelConnectionRef connection,
                                                          VYRKeyDBObj* key, const char* passphrase);
/** As VYRqelConnectionSetSSLAuthentication_UTF8, with the passphrase in UTF-16. */
VYR_API int32_t VYRqelConnectionSetSSLAuthentication_UTF16(VYRqelConnectionRef connection,
                                                           VYRKeyDBObj* key,
                                                           const unsigned short* passphrase);
/** The proxy that sockets opened from now on go through. */
VYR_API int32_t VYRqelConnectionSetProxyServer_UTF8(VYRqelConnectionRef connection,
                                                    const char* host, uint32_t port);
/** As VYRqelConnectionSetProxyServer_UTF8, with the host in UTF-16. */
VYR_API int32_t VYRqelConnectionSetProxyServer_UTF16(VYRqelConnectionRef connection,
                                                     const unsigned short* host, uint32_t port);
/** The user and password that the proxy is given. */
VYR_API int32_t VYRqelConnectionSetProxyAuthentication_UTF8(VYRqelConnectionRef connection,
                                                            const char* user, const char* password);
/** As VYRqelConnectionSetProxyAuthentication_UTF8, with the texts in UTF-16. */
VYR_API int32_t VYRqelConnectionSetProxyAuthentication_UTF16(VYRqelConnectionRef connection,
                                                             const unsigned short* user,
                                                             const unsigned short* password);
/** Lends the TLS session of the open socket, NULL before the first handshake; it lives until the
 * next socket opens or the connection is freed. */
VYR_API int32_t VYRqelConnectionGetTLSSession(VYRqelConnectionRef connection,
                                              VYRtlsSession** session);
/** The IPv4 address reached, as the crypto layer's socket functions give it; all ones when no
 * address could be reached. */
VYR_API int32_t VYRqelConnectionGetConnectedIp(VYRqelConnectionRef connection, uint32_t* address);
/** Lends the server's key from the last full handshake: held 1 and the key, or held 0 and NULL.
 * The connection keeps the key; the caller never frees it. */
VYR_API int32_t VYRqelConnectionGetServerKey(VYRqelConnectionRef connection, unsigned char* held,
                                             VYRKeyDBObj** key);
/** Closes the socket and frees the connection. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELConnection(VYRqelConnectionRef connection);

/** Logs the connection's session in with a user name and passphrase. */
VYR_API int32_t VYRqelAuthenticatePassphrase_UTF8(VYRqelConnectionRef connection, const char* user,
                                                  const char* passphrase);
/** As VYRqelAuthenticatePassphrase_UTF8, with the texts in UTF-16. */
VYR_API int32_t VYRqelAuthenticatePassphrase_UTF16(VYRqelConnectionRef connection,
                                                   const unsigned short* user,
                                                   const unsigned short* passphrase);
/** Logs in as the user whose key the connection presented as its TLS client key. */
VYR_API int32_t VYRqelAuthenticateSSL_UTF8(VYRqelConnectionRef connection, const char* user);
/** As VYRqelAuthenticateSSL_UTF8, with the user in UTF-16. */
VYR_API int32_t VYRqelAuthenticateSSL_UTF16(VYRqelConnectionRef connection,
                                            const unsigned short* user);
/** Logs in by signing the server's challenge with a key; the options give its passphrase (NULL:
 * an empty one), taken as the crypto layer takes options: one made by a VYRO... function is
 * consumed, also when the login fails, and a list is borrowed. A key the crypto layer cannot sign
 * with gives its code. */
VYR_API int32_t VYRqelAuthenticatePublicKey_UTF8(VYRqelConnectionRef connection, const char* user,
                                                 VYRKeyDBObj* key, VYROptionList* passphrase);
/** As VYRqelAuthenticatePublicKey_UTF8, with the user in UTF-16. */
VYR_API int32_t VYRqelAuthenticatePublicKey_UTF16(VYRqelConnectionRef connection,
                                                  const unsigned short* user, VYRKeyDBObj* key,
                                                  VYROptionList* passphrase);
/** Logs in again with the cookie of an earlier login. */
VYR_API int32_t VYRqelAuthenticateCookie_UTF8(VYRqelConnectionRef connection, const char* cookie);
/** As VYRqelAuthenticateCookie_UTF8, with the cookie in UTF-16. */
VYR_API int32_t VYRqelAuthenticateCookie_UTF16(VYRqelConnectionRef connection,
                                               const unsigned short* cookie);
/** A cookie for the current login, in a new block. */
VYR_API int32_t VYRqelGetAuthenticationCookie_UTF8(VYRqelConnectionRef connection, char** cookie);
/** As VYRqelGetAuthenticationCookie_UTF8, in UTF-16. */
VYR_API int32_t VYRqelGetAuthenticationCookie_UTF16(VYRqelConnectionRef connection,
                                                    unsigned short** cookie);

/** The server's version text, in a new block. */
VYR_API int32_t VYRqelGetVersion_UTF8(VYRqelConnectionRef connection, char** version);
/** As VYRqelGetVersion_UTF8, in UTF-16. */
VYR_API int32_t VYRqelGetVersion_UTF16(VYRqelConnectionRef connection, unsigned short** version);
/** Asks the server what it allows; the new capabilities are freed with
 * VYRFreeQELServerCapabilities. */
VYR_API int32_t VYRqelGetCapabilities(VYRqelConnectionRef connection,
                                      VYRqelServerCapabilitiesRef* capabilities);
/** 1 when the server allows logins by user name and passphrase, else 0. */
VYR_API int32_t VYRqelServerCapabilitiesIsPasswordAuthenticationAllowed(
    VYRqelServerCapabilitiesRef capabilities, unsigned char* allowed);
/** Frees capabilities. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELServerCapabilities(VYRqelServerCapabilitiesRef capabilities);

VYR_END_DECLS

#endif
