/*
 * TLS client sessions over the sockets of <vyr/sdk/sockets.h>. A TLS context holds the trust
 * anchors and the sessions kept for resumption; a session is one TLS connection on one socket.
 *
 * Every handshake verifies the server's chain against the context's anchors and its certificate
 * against the server name given to the session, and speaks TLS 1.2 or later; there is no switch to
 * turn this off.
 */

#ifndef VYR_SDK_TLS_H
#define VYR_SDK_TLS_H

#include <vyr/sdk/context.h>
#include <vyr/sdk/options.h>
#include <vyr/sdk/sockets.h>

VYR_BEGIN_DECLS

typedef struct VYRtlsContext VYRtlsContext;
typedef struct VYRtlsSession VYRtlsSession;

/**
 * A new TLS context, which trusts the system's certificate store until certificates are added,
 * and which the caller frees with VYRFreeTLSContext after all its sessions.
 */
VYR_API int32_t VYRNewTLSContext(VYRContext* context, VYRtlsContext** tls);

VYR_API int32_t VYRFreeTLSContext(VYRtlsContext* tls);

/**
 * Trusts the PEM certificates in `pem` from now on, in place of the system's store. Fails with
 * kVYRError_CorruptData when the text holds no certificate or a broken one, and then changes
 * nothing.
 */
VYR_API int32_t VYRtlsAddTrustedCertificates(VYRtlsContext* tls, const char* pem, size_t length);

/** A new session of a context, which the caller frees with VYRFreeTLSSession. */
VYR_API int32_t VYRNewTLSSession(VYRtlsContext* tls, VYRtlsSession** session);

/** Frees a session; a session still on an open socket is first detached from it. */
VYR_API int32_t VYRFreeTLSSession(VYRtlsSession* session);

/**
 * The name the server must prove: a host name (also sent as the server name indication) or a
 * dotted IPv4 address. A handshake without one fails.
 */
VYR_API int32_t VYRtlsSetServerName(VYRtlsSession* session, const char* name);

/**
 * Runs the client handshake on a connected, blocking socket, bounded in total by the socket's
 * receive time-out however slowly the server sends, and binds the session to the socket. Resumes a
 * session that the context kept for the same server name, address and port, verified against the
 * same trust anchors and proved with the same client key (or without one), unless resumption is
 * turned off. Fails with kVYRError_TLSPeerRejected when the server's certificate is not trusted for
 * the name, kVYRError_TLSHandshakeFailed for any other failure.
 */
VYR_API int32_t VYRSocketsEstablishTLSSession(VYRSocket socket, VYRtlsSession* session);

/**
 * Presents a key's secret in the session's handshakes from now on, with the key's first
 * certificate, or with a certificate that the key signs itself when it has none. The options up to
 * VYROLastOption hold the passphrases to unlock it with; `keySet`, the set the key was found in, is
 * not needed, since the key carries its certificates. Fails with kVYRError_NotKeyPair,
 * kVYRError_BadPassphrase or kVYRError_UnsupportedAlgorithm, and then presents nothing.
 */
VYR_API int32_t VYRtlsSetLocalPrivateKey(VYRtlsSession* session, VYRKeyDBObj* key,
                                         VYRKeySet* keySet, VYROptionList* first, ...);

/**
 * The key that the server proved in the last handshake, also a resumed one, as a certificate-only
 * key in a database of its own. Both belong to the session and live until its next handshake or
 * its end. Fails with kVYRError_NoCertificate before a handshake.
 */
VYR_API int32_t VYRtlsGetRemoteAuthenticatedKey(VYRtlsSession* session, VYRKeyDBObj** key,
                                                VYRKeyDB** keyDB);

/**
 * Whether the session's handshakes may resume a session that the context kept: 1, the default, or
 * 0 for a full handshake every time.
 */
VYR_API int32_t VYRtlsAllowResumption(VYRtlsSession* session, unsigned char allow);

/** Whether the last handshake resumed a kept session: 1 or 0. */
VYR_API unsigned char VYRtlsIsReusedSession(VYRtlsSession* session);

/**
 * Ends the session's use. With `doNotCache` 0 the context keeps the session for a later handshake
 * with the same server; otherwise it forgets any session kept for that server. Sends nothing: the
 * close notice went when the socket was closed.
 */
VYR_API int32_t VYRtlsClose(VYRtlsSession* session, unsigned char doNotCache);

VYR_END_DECLS

#endif
