// The loopback TLS server: one thread, one client at a time.

#include "tests/support/tlsPeer.h"

#include "tests/support/files.h"
#include "tests/support/loopback.h"
#include "tests/support/process.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace VYR::test {

namespace {

// Serves TLS from one background thread, which the constructor starts and the destructor stops.
// That thread takes clients in turn, shakes hands and then echoes or misbehaves as the conduct
// asks. Its waits for a client or for more data are cut into short polls, so that it soon notices
// the stop flag. Tests read the counters as atomics and the received text under a lock.
constexpr int kPollMilliseconds = 50;

SSL_CTX* sServerContext(const PeerCertificate& certificate)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* cert = BIO_new_mem_buf(certificate.certificatePem.data(),
                                static_cast<int>(certificate.certificatePem.size()));
    BIO* key =
        BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size()));
    X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    const bool loaded = x509 && pkey && SSL_CTX_use_certificate(context, x509) == 1 &&
                        SSL_CTX_use_PrivateKey(context, pkey) == 1;
    // The context holds its own references to the certificate and key, so these can go.
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(cert);
    BIO_free(key);
    if (!loaded)
        throw std::runtime_error("the peer's certificate does not load");
    return context;
}

/// Waits until a descriptor is readable or the peer is told to stop.
bool sAwait(int fd, const std::atomic<bool>& stopping)
{
    pollfd watched{fd, POLLIN, 0};
    while (!stopping) {
        if (poll(&watched, 1, kPollMilliseconds) > 0)
            return true;
    }
    return false;
}

/// Seals a record into memory and lets only its first half reach the client.
void sendHalfRecord(SSL* ssl, int client)
{
    BIO* sealed = BIO_new(BIO_s_mem());
    // The connection now owns the memory buffer, and reads still come from the socket. Later
    // echoes also end up in memory, so the client gets nothing after the half record.
    SSL_set0_wbio(ssl, sealed);
    SSL_write(ssl, "a whole record", 14);
    char* record = nullptr;
    const long length = BIO_get_mem_data(sealed, &record);
    // Under TLS 1.3 the 14 bytes seal to 36, with 5 of header, 1 of content type and 16 of tag; 18
    // are sent.
    send(client, record, static_cast<size_t>(length / 2), MSG_NOSIGNAL);
}

} // namespace

PeerCertificate PeerCertificate::make(std::string_view names)
{
    const ScratchFolder folder;
    const std::string cert = (folder.path() / "cert.pem").string();
    const std::string key = (folder.path() / "key.pem").string();
    outputOf({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
              "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=test peer",
              "-addext", "subjectAltName=" + std::string(names)});
    return {readFile(cert), readFile(key)};
}

TlsPeer::TlsPeer(const PeerCertificate& certificate, Conduct conduct, int newestVersion)
    : conduct_(conduct)
{
    SSL_CTX* context = sServerContext(certificate);
    context_ = context;
    if (newestVersion != 0) {
        // A minimum of 0 means the lowest version the library supports, so a configured floor
        // cannot lie above the cap.
        SSL_CTX_set_min_proto_version(context, 0);
        SSL_CTX_set_max_proto_version(context, newestVersion);
        if (newestVersion < TLS1_2_VERSION)
            SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0");
    }
    const Listener listening = listenOnLoopback(8, "the peer");
    listener_ = listening.socket;
    port_ = listening.port;
    // Started last, because serve uses the context and the listener at once.
    thread_ = std::thread([this] { serve(); });
}

TlsPeer::~TlsPeer()
{
    // The thread uses the listener and the context until it is joined, so both are released only
    // afterwards.
    stopping_ = true;
    thread_.join();
    close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsPeer::received() const
{
    std::lock_guard lock(lock_);
    return received_;
}

void TlsPeer::serve()
{
    // OpenSSL writes with write(): a client that has gone must not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask covers this thread alone; a write to a gone client then fails with an error
    // instead.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (sAwait(listener_, stopping_)) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            serveOne(client);
            close(client);
        }
    }
}

void TlsPeer::serveOne(int client)
{
    if (conduct_ == Conduct::Stall) {
        // poll ignores a negative descriptor, so only the stop flag ends this wait.
        sAwait(-1, stopping_);
        return;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    // SSL_free leaves a descriptor set this way open; serve closes it.
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        ++handshakes_;
        resumptions_ += SSL_session_reused(ssl);
        if (conduct_ == Conduct::CloseWhenIdle)
            SSL_shutdown(ssl);
        if (conduct_ == Conduct::HalfRecord)
            sendHalfRecord(ssl, client);
        char buffer[4096];
        // poll sees only bytes still in the socket. A record of 10000 bytes takes three reads, and
        // the last two come from OpenSSL's own buffer.
        while (SSL_has_pending(ssl) == 1 || sAwait(client, stopping_)) {
            const int read = SSL_read(ssl, buffer, sizeof buffer);
            if (read <= 0)
                break;
            {
                // Recorded before the echo, so a client that has its answer finds its bytes in
                // received().
                std::lock_guard lock(lock_);
                received_.append(buffer, static_cast<size_t>(read));
            }
            if (SSL_write(ssl, buffer, read) <= 0)
                break;
        }
    }
    ERR_clear_error();
    SSL_free(ssl);
}

} // namespace VYR::test
