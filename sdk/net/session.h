// What a TLS context and session hold, and how the sockets find the session bound to them.

#pragma once

#include "common/owned.h"

#include <vyr/sdk/tls.h>

#include <openssl/ssl.h>

#include <map>
#include <mutex>
#include <string>

struct VYRtlsContext {
    VYRContext* context;
    VYR::Owned<SSL_CTX, SSL_CTX_free> ssl;
    bool ownAnchors = false;
    uint64_t anchorsChanged = 0; // how often the trust anchors changed, for the kept sessions' keys

    std::mutex keptLock;
    // By server name, address and port, trust anchors and the client's key.
    std::map<std::string, VYR::Owned<SSL_SESSION, SSL_SESSION_free>> kept;
};

struct VYRtlsSession {
    VYRtlsContext* tls;
    VYR::Owned<SSL, SSL_free> ssl;
    std::string serverName;
    std::string clientIdentity; // digests of the client key presented and its own certificate
    bool mayResume = true;
    std::string keptKey;
    VYRSocket socket = kVYRInvalidSocket;
    VYR::Owned<SSL_SESSION, SSL_SESSION_free> latest; // the newest resumable state
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> remoteKeyDB;   // made on demand after each handshake
    VYRKeyDBObj* remoteKey = nullptr;
};

namespace VYR::sdk {

/// The session bound to a socket, or null.
VYRtlsSession* boundSession(VYRSocket socket);
void bindSession(VYRSocket socket, VYRtlsSession* session);
void unbindSession(VYRSocket socket);

/// The byte counts and codes of VYRSend and VYRReceive, through a bound session.
int64_t sendThrough(VYRtlsSession& session, const void* buffer, size_t length);
int64_t receiveThrough(VYRtlsSession& session, void* buffer, size_t capacity, bool peek);
bool holdsDecryptedBytes(VYRtlsSession& session);

/// Sends the close notice without waiting, and lets go of the socket.
void detachSession(VYRtlsSession& session);

/// Presents a private key in the session's next handshake, with its certificate, or with a
/// self-signed one when it has none. Throws Failure(kVYRError_BadParams) for a certificate that is
/// not the key's.
void presentClientKey(VYRtlsSession& session, EVP_PKEY* key, X509* certificate);

/// The certificate the server proved in the last handshake, also a resumed one; null before.
X509* peerCertificate(VYRtlsSession& session);

} // namespace VYR::sdk
