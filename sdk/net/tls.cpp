// TLS client contexts and sessions on OpenSSL, over a socket path that never raises SIGPIPE.

#include "sdk/base/bio.h"
#include "sdk/base/context.h"
#include "sdk/base/failure.h"
#include "sdk/net/session.h"

#include <vyr/sdk/tls.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

using namespace VYR;
using namespace VYR::sdk;

namespace {

// ---- The socket path beneath OpenSSL: send with MSG_NOSIGNAL, and no descriptor once detached.

constexpr intptr_t kDetached = -1;

int sDescriptor(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int sBioWrite(BIO* bio, const char* data, int length)
{
    BIO_clear_retry_flags(bio);
    const int fd = sDescriptor(bio);
    if (fd < 0)
        return -1;
    const ssize_t sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int sBioRead(BIO* bio, char* data, int capacity)
{
    BIO_clear_retry_flags(bio);
    const int fd = sDescriptor(bio);
    if (fd < 0)
        return -1;
    const ssize_t received = ::recv(fd, data, static_cast<size_t>(capacity), 0);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(received);
}

long sBioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* sSocketMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vyr-socket");
        if (made) {
            BIO_meth_set_write(made, sBioWrite);
            BIO_meth_set_read(made, sBioRead);
            BIO_meth_set_ctrl(made, sBioControl);
            BIO_meth_set_create(made, [](BIO* bio) {
                BIO_set_init(bio, 1);
                return 1;
            });
        }
        return made;
    }();
    return method;
}

// ---- Which session a socket carries.

std::mutex gBoundLock;
std::unordered_map<VYRSocket, VYRtlsSession*> gBound;

// ---- Sessions kept for resumption.

int sKeepLatest(SSL* ssl, SSL_SESSION* state)
{
    auto* session = static_cast<VYRtlsSession*>(SSL_get_app_data(ssl));
    if (!session || !SSL_SESSION_is_resumable(state))
        return 0;
    session->latest.reset(state);
    return 1;
}

/// What a kept session must match to be resumed: the server's name, address and port, the trust
/// anchors it was verified against, and the client key it was proved with (or none). A session
/// resumed with another client key would log its connection in as the key that made it.
std::string sKeptKey(VYRtlsSession& session, VYRSocket socket)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        fail(kVYRError_SocketsNotConnected);
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    std::lock_guard lock(session.tls->keptLock);
    return session.serverName + "@" + address + ":" + std::to_string(ntohs(peer.sin_port)) +
           " anchors " + std::to_string(session.tls->anchorsChanged) + " client " +
           session.clientIdentity;
}

void sResumeIfKept(VYRtlsSession& session)
{
    if (!session.mayResume)
        return;
    std::lock_guard lock(session.tls->keptLock);
    if (auto kept = session.tls->kept.find(session.keptKey); kept != session.tls->kept.end())
        SSL_set_session(session.ssl.get(), kept->second.get());
}

void sForgetKept(VYRtlsSession& session)
{
    std::lock_guard lock(session.tls->keptLock);
    session.tls->kept.erase(session.keptKey);
}

// ---- The name the server must prove.

void sRequireName(VYRtlsSession& session)
{
    SSL* ssl = session.ssl.get();
    const std::string& name = session.serverName;
    if (name.empty())
        fail(kVYRError_TLSHandshakeFailed);
    X509_VERIFY_PARAM* check = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    in_addr address{};
    const bool isAddress = ::inet_pton(AF_INET, name.c_str(), &address) == 1;
    const int named = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(check, name.c_str())
                                : X509_VERIFY_PARAM_set1_host(check, name.c_str(), name.size());
    if (named != 1 || (!isAddress && SSL_set_tlsext_host_name(ssl, name.c_str()) != 1))
        fail(kVYRError_TLSHandshakeFailed);
}

int32_t sFailureOf(SSL* ssl)
{
    ERR_clear_error();
    return SSL_get_verify_result(ssl) != X509_V_OK ? kVYRError_TLSPeerRejected
                                                   : kVYRError_TLSHandshakeFailed;
}

/// The code for a failed read or write: nothing yet, an orderly close, or a broken connection.
int64_t sIoFailure(SSL* ssl, int result)
{
    const int reason = SSL_get_error(ssl, result);
    ERR_clear_error();
    switch (reason) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return kVYRError_SocketsTimedOut;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_SYSCALL:
        return kVYRError_SocketsClosed;
    default:
        return kVYRError_TLSFailed;
    }
}

void sFreeInfos(STACK_OF(X509_INFO) * infos)
{
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
}

constexpr long kSelfSignedBackdate = -60L * 60;
constexpr long kSelfSignedValidity = 24L * 60 * 60;
constexpr const char* kSelfSignedName = "VYRqel client";

/// A certificate of the key by the key itself, for a key that has none of its own.
Owned<X509, X509_free> sSelfSigned(EVP_PKEY* key)
{
    Owned<X509, X509_free> made(X509_new());
    uint64_t serial = 0;
    if (!made || RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1)
        fail(kVYRError_OutOfMemory);
    X509* certificate = made.get();
    X509_NAME* name = X509_get_subject_name(certificate);
    const int keyType = EVP_PKEY_get_id(key);
    const EVP_MD* digest =
        keyType == EVP_PKEY_ED25519 || keyType == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
    const bool built =
        X509_set_version(certificate, X509_VERSION_3) == 1 &&
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial >> 1) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate), kSelfSignedBackdate) &&
        X509_gmtime_adj(X509_getm_notAfter(certificate), kSelfSignedValidity) &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(kSelfSignedName), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(certificate, name) == 1 && X509_set_pubkey(certificate, key) == 1 &&
        X509_sign(certificate, key, digest) > 0;
    ERR_clear_error();
    if (!built)
        fail(kVYRError_UnsupportedAlgorithm);
    return made;
}

void sFreeOpenSslBytes(unsigned char* bytes)
{
    OPENSSL_free(bytes);
}

/// The SHA-256 digest, in hex, of an object's DER form.
template <class Object>
std::string sDigestOf(const Object* object, int (*der)(const Object*, unsigned char**))
{
    unsigned char* bytes = nullptr;
    const int length = der(object, &bytes);
    if (length <= 0)
        fail(kVYRError_OutOfMemory);
    const Owned<unsigned char, sFreeOpenSslBytes> held(bytes);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes, static_cast<size_t>(length), digest, &size, EVP_sha256(), nullptr) != 1)
        fail(kVYRError_OutOfMemory);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int at = 0; at < size; ++at)
        text.append({kHex[digest[at] >> 4], kHex[digest[at] & 0xF]});
    return text;
}

void sSetBlocking(VYRSocket socket, bool blocking)
{
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0)
        ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

/// The socket's receive time-out, or none when it waits without end.
std::optional<std::chrono::microseconds> sReceiveTimeout(VYRSocket socket)
{
    timeval timeout{};
    socklen_t size = sizeof timeout;
    if (::getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, &size) != 0 ||
        (timeout.tv_sec == 0 && timeout.tv_usec == 0))
        return std::nullopt;
    return std::chrono::seconds(timeout.tv_sec) + std::chrono::microseconds(timeout.tv_usec);
}

/// Runs the client handshake without blocking, so that a peer that trickles its flights cannot
/// hold it past the socket's receive time-out in total.
bool sHandshake(SSL* ssl, VYRSocket socket)
{
    using Clock = std::chrono::steady_clock;
    const auto timeout = sReceiveTimeout(socket);
    const auto deadline = Clock::now() + timeout.value_or(std::chrono::microseconds(0));
    sSetBlocking(socket, false);
    bool done = false;
    for (;;) {
        const int result = SSL_connect(ssl);
        if (result == 1) {
            done = true;
            break;
        }
        const int reason = SSL_get_error(ssl, result);
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
            break;
        int wait = -1;
        if (timeout) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            wait =
                static_cast<int>(std::min<int64_t>(left.count(), std::numeric_limits<int>::max()));
        }
        pollfd ready{socket, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT),
                     0};
        if (::poll(&ready, 1, wait) < 0 && errno != EINTR)
            break;
    }
    sSetBlocking(socket, true);
    return done;
}

} // namespace

namespace VYR::sdk {

VYRtlsSession* boundSession(VYRSocket socket)
{
    std::lock_guard lock(gBoundLock);
    const auto bound = gBound.find(socket);
    return bound == gBound.end() ? nullptr : bound->second;
}

void bindSession(VYRSocket socket, VYRtlsSession* session)
{
    std::lock_guard lock(gBoundLock);
    gBound[socket] = session;
}

void unbindSession(VYRSocket socket)
{
    std::lock_guard lock(gBoundLock);
    gBound.erase(socket);
}

int64_t sendThrough(VYRtlsSession& session, const void* buffer, size_t length)
{
    size_t written = 0;
    if (length == 0)
        return 0;
    const int result = SSL_write_ex(session.ssl.get(), buffer, length, &written);
    return result == 1 ? static_cast<int64_t>(written) : sIoFailure(session.ssl.get(), result);
}

int64_t receiveThrough(VYRtlsSession& session, void* buffer, size_t capacity, bool peek)
{
    size_t read = 0;
    if (capacity == 0)
        return 0;
    SSL* ssl = session.ssl.get();
    const int result = peek ? SSL_peek_ex(ssl, buffer, capacity, &read)
                            : SSL_read_ex(ssl, buffer, capacity, &read);
    return result == 1 ? static_cast<int64_t>(read) : sIoFailure(ssl, result);
}

bool holdsDecryptedBytes(VYRtlsSession& session)
{
    return SSL_pending(session.ssl.get()) > 0;
}

void detachSession(VYRtlsSession& session)
{
    if (session.socket == kVYRInvalidSocket)
        return;
    // The close notice is a courtesy: it must not block a close, nor outlive the descriptor.
    sSetBlocking(session.socket, false);
    SSL_shutdown(session.ssl.get());
    ERR_clear_error();
    BIO_set_data(SSL_get_rbio(session.ssl.get()), reinterpret_cast<void*>(kDetached));
    unbindSession(session.socket);
    session.socket = kVYRInvalidSocket;
}

void presentClientKey(VYRtlsSession& session, EVP_PKEY* key, X509* certificate)
{
    std::string identity = sDigestOf(key, i2d_PUBKEY);
    if (certificate)
        identity += "/" + sDigestOf(certificate, i2d_X509);
    Owned<X509, X509_free> selfSigned;
    if (!certificate) {
        selfSigned = sSelfSigned(key);
        certificate = selfSigned.get();
    }
    SSL* ssl = session.ssl.get();
    const bool presented = SSL_use_certificate(ssl, certificate) == 1 &&
                           SSL_use_PrivateKey(ssl, key) == 1 && SSL_check_private_key(ssl) == 1;
    ERR_clear_error();
    if (!presented)
        fail(kVYRError_BadParams);
    session.clientIdentity = std::move(identity);
}

X509* peerCertificate(VYRtlsSession& session)
{
    return SSL_get0_peer_certificate(session.ssl.get());
}

} // namespace VYR::sdk

int32_t VYRNewTLSContext(VYRContext* context, VYRtlsContext** tls)
{
    return guarded([&] {
        require(context && tls);
        auto made = std::make_unique<VYRtlsContext>();
        made->context = context;
        made->ssl.reset(SSL_CTX_new(TLS_client_method()));
        SSL_CTX* ssl = made->ssl.get();
        if (!ssl || !sSocketMethod() || SSL_CTX_set_min_proto_version(ssl, TLS1_2_VERSION) != 1)
            fail(kVYRError_OutOfMemory);
        SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ssl);
        SSL_CTX_set_session_cache_mode(ssl,
                                       SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ssl, sKeepLatest);
        SSL_CTX_set_mode(ssl, SSL_MODE_AUTO_RETRY);
        ERR_clear_error();
        *tls = made.release();
    });
}

int32_t VYRFreeTLSContext(VYRtlsContext* tls)
{
    return guarded([&] {
        require(tls);
        delete tls;
    });
}

int32_t VYRtlsAddTrustedCertificates(VYRtlsContext* tls, const char* pem, size_t length)
{
    return guarded([&] {
        require(tls && pem);
        const Bio input = memoryBio(pem, length);
        Owned<STACK_OF(X509_INFO), sFreeInfos> read(
            PEM_X509_INFO_read_bio(input.get(), nullptr, nullptr, nullptr));
        ERR_clear_error();
        if (!read || sk_X509_INFO_num(read.get()) == 0)
            fail(kVYRError_CorruptData);
        for (int at = 0; at < sk_X509_INFO_num(read.get()); ++at) {
            if (!sk_X509_INFO_value(read.get(), at)->x509)
                fail(kVYRError_CorruptData);
        }

        if (!tls->ownAnchors) {
            X509_STORE* store = X509_STORE_new();
            if (!store)
                fail(kVYRError_OutOfMemory);
            SSL_CTX_set_cert_store(tls->ssl.get(), store);
            tls->ownAnchors = true;
        }
        X509_STORE* store = SSL_CTX_get_cert_store(tls->ssl.get());
        for (int at = 0; at < sk_X509_INFO_num(read.get()); ++at)
            X509_STORE_add_cert(store, sk_X509_INFO_value(read.get(), at)->x509);
        ERR_clear_error();
        // Sessions verified against the anchors before serve no handshake under the new ones.
        std::lock_guard lock(tls->keptLock);
        ++tls->anchorsChanged;
    });
}

int32_t VYRNewTLSSession(VYRtlsContext* tls, VYRtlsSession** session)
{
    return guarded([&] {
        require(tls && session);
        auto made = std::make_unique<VYRtlsSession>();
        made->tls = tls;
        made->ssl.reset(SSL_new(tls->ssl.get()));
        if (!made->ssl)
            fail(kVYRError_OutOfMemory);
        SSL_set_app_data(made->ssl.get(), made.get());
        *session = made.release();
    });
}

int32_t VYRFreeTLSSession(VYRtlsSession* session)
{
    return guarded([&] {
        require(session);
        if (session->socket != kVYRInvalidSocket)
            unbindSession(session->socket);
        delete session;
    });
}

int32_t VYRtlsSetServerName(VYRtlsSession* session, const char* name)
{
    return guarded([&] {
        require(session && name && *name);
        session->serverName = name;
    });
}

int32_t VYRSocketsEstablishTLSSession(VYRSocket socket, VYRtlsSession* session)
{
    return guarded([&] {
        require(socket >= 0 && session && session->socket == kVYRInvalidSocket &&
                !boundSession(socket));
        SSL* ssl = session->ssl.get();
        sRequireName(*session);
        session->remoteKeyDB.reset();
        session->remoteKey = nullptr;
        session->keptKey = sKeptKey(*session, socket);

        BIO* path = BIO_new(sSocketMethod());
        if (!path)
            fail(kVYRError_OutOfMemory);
        BIO_set_data(path, reinterpret_cast<void*>(static_cast<intptr_t>(socket)));
        SSL_set_bio(ssl, path, path);
        sResumeIfKept(*session);

        if (!sHandshake(ssl, socket)) {
            const int32_t code = sFailureOf(ssl);
            BIO_set_data(path, reinterpret_cast<void*>(kDetached));
            sForgetKept(*session);
            fail(code);
        }
        session->socket = socket;
        bindSession(socket, session);
    });
}

int32_t VYRtlsAllowResumption(VYRtlsSession* session, unsigned char allow)
{
    return guarded([&] {
        require(session);
        session->mayResume = allow != 0;
    });
}

unsigned char VYRtlsIsReusedSession(VYRtlsSession* session)
{
    return session && session->ssl && SSL_session_reused(session->ssl.get()) == 1 ? 1 : 0;
}

int32_t VYRtlsClose(VYRtlsSession* session, unsigned char doNotCache)
{
    return guarded([&] {
        require(session);
        if (session->socket != kVYRInvalidSocket) {
            BIO_set_data(SSL_get_rbio(session->ssl.get()), reinterpret_cast<void*>(kDetached));
            unbindSession(session->socket);
            session->socket = kVYRInvalidSocket;
        }
        if (session->keptKey.empty())
            return;
        std::lock_guard lock(session->tls->keptLock);
        if (doNotCache)
            session->tls->kept.erase(session->keptKey);
        else if (session->latest)
            session->tls->kept[session->keptKey] = std::move(session->latest);
    });
}
