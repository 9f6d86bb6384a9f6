// Opening, reading, writing and closing the key server's socket for the SOAP runtime.

#include "qel/internal/Transport.h"

#include "common/ascii.h"
#include "qel/internal/Connection.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/sockets.h>
#include <vyr/sdk/tls.h>

#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VYR::qel::internal {

namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFF;
constexpr size_t kMostProxyAnswer = 16384;
constexpr std::string_view kNotInHost = "@/?";
constexpr std::string_view kTunnelEstablished = " 200";

/// Why an open failed: the runtime's error code.
struct Refusal {
    int error;
};

[[noreturn]] void sRefuse(int error)
{
    throw Refusal{error};
}

Connection& sConnection(soap* context)
{
    return *static_cast<Connection*>(context->user);
}

/// Wipes a text that held a secret when it goes.
class Wiped {
public:
    explicit Wiped(std::string& text) : text_(text) {}
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { explicit_bzero(text_.data(), text_.size()); }

private:
    std::string& text_;
};

/// A socket that is closed unless it is handed on.
class OpenSocket {
public:
    explicit OpenSocket(VYRSocket socket) : socket_(socket) {}
    OpenSocket(const OpenSocket&) = delete;
    OpenSocket& operator=(const OpenSocket&) = delete;
    ~OpenSocket()
    {
        if (socket_ != kVYRInvalidSocket)
            VYRCloseSocket(socket_);
    }

    VYRSocket get() const { return socket_; }
    VYRSocket release() { return std::exchange(socket_, kVYRInvalidSocket); }

private:
    VYRSocket socket_;
};

/// A host that the endpoint can carry as it stands.
bool sPlainHost(std::string_view host)
{
    return !host.empty() && std::ranges::none_of(host, [](char c) {
        return ascii::isBlank(c) || ascii::isControl(c) || kNotInHost.find(c) != kNotInHost.npos;
    });
}

enum class Ready { Readable, Writable };

int32_t sWait(VYRSocket socket, Ready ready, uint32_t seconds)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    const timeval timeout{static_cast<time_t>(seconds), 0};
    return ready == Ready::Readable ? VYRSelect(socket + 1, &set, nullptr, nullptr, &timeout)
                                    : VYRSelect(socket + 1, nullptr, &set, nullptr, &timeout);
}

void sSetBlocking(VYRSocket socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK))
        sRefuse(SOAP_TCP_ERROR);
}

/// Bounds each blocked send and receive beneath the runtime, also inside a TLS record.
void sBoundWaits(VYRSocket socket, uint32_t sendSeconds, uint32_t receiveSeconds)
{
    const timeval send{static_cast<time_t>(sendSeconds), 0};
    const timeval receive{static_cast<time_t>(receiveSeconds), 0};
    if (VYRSetSocketOptions(socket, kVYRSocketLevel_Socket, kVYRSocketOption_SendTimeout, &send,
                            sizeof send) != 0 ||
        VYRSetSocketOptions(socket, kVYRSocketLevel_Socket, kVYRSocketOption_ReceiveTimeout,
                            &receive, sizeof receive) != 0)
        sRefuse(SOAP_TCP_ERROR);
}

/// A TCP connection to one address, made without blocking for longer than the connect time-out.
VYRSocket sConnectTo(const Connection& connection, uint32_t address, uint16_t port)
{
    OpenSocket socket(
        VYROpenSocket(kVYRAddressFamily_IPv4, kVYRSocketType_Stream, kVYRSocketProtocol_Default));
    if (socket.get() == kVYRInvalidSocket)
        sRefuse(SOAP_TCP_ERROR);
    if (socket.get() >= FD_SETSIZE)
        sRefuse(SOAP_FD_EXCEEDED);

    sSetBlocking(socket.get(), false);
    const VYRSocketAddress target{
        .family = kVYRAddressFamily_IPv4, .port = VYRHostToNetShort(port), .address = address};
    if (VYRConnect(socket.get(), &target, sizeof target) != kVYRError_NoErr)
        sRefuse(SOAP_TCP_ERROR);

    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_SET(socket.get(), &readable);
    writable = readable;
    const timeval timeout{static_cast<time_t>(connection.getConnectTimeout()), 0};
    if (VYRSelect(socket.get() + 1, &readable, &writable, nullptr, &timeout) <= 0)
        sRefuse(SOAP_TCP_ERROR);

    int32_t pending = 0;
    uint32_t length = sizeof pending;
    if (VYRGetSocketOptions(socket.get(), kVYRSocketLevel_Socket, kVYRSocketOption_Error, &pending,
                            &length) != kVYRError_NoErr ||
        pending != 0)
        sRefuse(SOAP_TCP_ERROR);
    sSetBlocking(socket.get(), true);
    return socket.release();
}

void sSendAll(VYRSocket socket, std::string_view bytes, uint32_t seconds)
{
    if (sWait(socket, Ready::Writable, seconds) < 1 ||
        VYRSend(socket, bytes.data(), bytes.size(), 0) != static_cast<int64_t>(bytes.size()))
        sRefuse(SOAP_TCP_ERROR);
}

/// The proxy's answer up to its blank line, read byte by byte so that nothing after it is taken.
std::string sReadAnswerHead(VYRSocket socket, uint32_t seconds)
{
    std::string head;
    while (!head.ends_with("\r\n\r\n")) {
        char byte = 0;
        if (head.size() == kMostProxyAnswer || sWait(socket, Ready::Readable, seconds) < 1 ||
            VYRReceive(socket, &byte, 1, 0) != 1)
            sRefuse(SOAP_TCP_ERROR);
        head += byte;
    }
    return head;
}

} // namespace

/// Reaches into the connection's fields for the steps of an open.
class OpenSteps {
public:
    OpenSteps(soap* context, Connection& connection) : context_(context), c_(connection) {}

    SOAP_SOCKET open()
    {
        Transport::lendProxy(context_, c_);
        if (!sPlainHost(c_.host_))
            sRefuse(SOAP_TCP_ERROR);
        const VYRSocket socket =
            proxied() ? route(c_.proxyHost_, c_.proxyPort_) : route(c_.host_, c_.port_);
        c_.boundSendTimeout_ = c_.sendTimeout_;
        c_.boundReceiveTimeout_ = c_.receiveTimeout_;
        return socket;
    }

private:
    bool proxied() const { return !c_.proxyHost_.empty(); }

    /// A connection through the first address of a host over which the key server answers.
    VYRSocket route(const std::string& host, uint16_t port)
    {
        if (const uint32_t dotted = VYRDottedToInternetAddress(host.c_str());
            dotted != kNoAddress) {
            c_.connectedIp_ = dotted;
            return reach(dotted, port);
        }

        c_.connectedIp_ = kNoAddress;
        VYRHostEntry* found = nullptr;
        if (VYRGetHostByName(host.c_str(), &found) != kVYRError_NoErr)
            sRefuse(SOAP_TCP_ERROR);
        const std::unique_ptr<VYRHostEntry, decltype(&VYRFreeHostEntry)> entry(found,
                                                                               VYRFreeHostEntry);
        int lastError = SOAP_TCP_ERROR;
        for (uint32_t at = 0; at < entry->count; ++at) {
            try {
                const VYRSocket socket = reach(entry->addresses[at], port);
                c_.connectedIp_ = entry->addresses[at];
                return socket;
            } catch (const Refusal& refusal) {
                lastError = refusal.error;
            }
        }
        sRefuse(lastError);
    }

    /// The key server reached through one address: its TCP connection, the proxy's tunnel and the
    /// TLS handshake, so that a failure of any of them leaves the next address to try.
    VYRSocket reach(uint32_t address, uint16_t port)
    {
        OpenSocket socket(sConnectTo(c_, address, port));
        sBoundWaits(socket.get(), c_.sendTimeout_, c_.receiveTimeout_);
        if (proxied() && c_.useTLS_)
            tunnel(socket.get());
        if (c_.useTLS_)
            startTLS(socket.get());
        return socket.release();
    }

    /// Asks the proxy for a tunnel to the key server; its credentials go on this request alone.
    void tunnel(VYRSocket socket)
    {
        const std::string authority = c_.host_ + ":" + std::to_string(c_.port_);
        std::string request;
        // One buffer for the whole request, so that no copy of the credentials is left unwiped.
        request.reserve(kMostProxyAnswer + 2 * (c_.proxyUserId_.size() + c_.proxyPassword_.size()));
        const Wiped wipedRequest(request);
        request.append("CONNECT ").append(authority).append(" HTTP/1.1\r\nHost: ");
        request.append(authority).append("\r\n");
        if (!c_.proxyUserId_.empty()) {
            request.append("Proxy-Authorization: Basic ");
            appendBasicCredentials(request);
            request.append("\r\n");
        }
        request.append("\r\n");
        sSendAll(socket, request, c_.sendTimeout_);

        const std::string head = sReadAnswerHead(socket, c_.receiveTimeout_);
        const bool established =
            head.starts_with("HTTP/1.") &&
            head.compare(8, kTunnelEstablished.size(), kTunnelEstablished) == 0 &&
            (head[12] == ' ' || head[12] == '\r');
        if (!established)
            sRefuse(SOAP_TCP_ERROR);
    }

    void appendBasicCredentials(std::string& request)
    {
        std::string pair;
        pair.reserve(c_.proxyUserId_.size() + 1 + c_.proxyPassword_.size());
        const Wiped wipedPair(pair);
        pair.append(c_.proxyUserId_).append(":").append(c_.proxyPassword_);
        const size_t at = request.size();
        request.resize(at + (pair.size() + 2) / 3 * 4 + 1);
        soap_s2base64(context_, reinterpret_cast<const unsigned char*>(pair.data()),
                      request.data() + at, static_cast<int>(pair.size()));
        request.resize(request.find('\0', at));
    }

    void startTLS(VYRSocket socket)
    {
        dropSession();
        if (!c_.tlsContext_ || VYRNewTLSSession(c_.tlsContext_, &c_.tlsSession_) != 0) {
            c_.tlsSession_ = nullptr;
            sRefuse(SOAP_SSL_ERROR);
        }
        // Only a connection that keeps its session for later resumes one kept before.
        if (VYRtlsSetServerName(c_.tlsSession_, c_.host_.c_str()) != kVYRError_NoErr ||
            VYRtlsAllowResumption(c_.tlsSession_, c_.tlsSessionCache_ ? 1 : 0) != kVYRError_NoErr)
            sRefuse(SOAP_SSL_ERROR);
        if (c_.clientKey_)
            presentClientKey();

        // The handshake is a wait of the connect.
        sBoundWaits(socket, c_.connectTimeout_, c_.connectTimeout_);
        if (VYRSocketsEstablishTLSSession(socket, c_.tlsSession_) != kVYRError_NoErr)
            sRefuse(SOAP_SSL_ERROR);
        sBoundWaits(socket, c_.sendTimeout_, c_.receiveTimeout_);

        // A resumed session proves the same key as the handshake it resumes.
        if (VYRtlsGetRemoteAuthenticatedKey(c_.tlsSession_, &c_.serverKey_, &c_.serverKeyDB_) !=
            kVYRError_NoErr) {
            dropSession();
            sRefuse(SOAP_SSL_ERROR);
        }
    }

    /// A key that cannot be unlocked fails the open before the handshake.
    void presentClientKey()
    {
        VYRContext* context = c_.context_;
        VYRKeyDB* keys = VYRPeekKeyDBObjKeyDB(c_.clientKey_);
        if (VYRtlsSetLocalPrivateKey(c_.tlsSession_, c_.clientKey_,
                                     keys ? VYRPeekKeyDBRootKeySet(keys) : nullptr,
                                     VYROPassphrase(context, c_.clientPassphrase_.c_str()),
                                     VYROLastOption(context)) != kVYRError_NoErr)
            sRefuse(SOAP_SSL_ERROR);
    }

    /// The key the server proved belongs to the session, and goes with it.
    void dropSession()
    {
        c_.serverKey_ = nullptr;
        c_.serverKeyDB_ = nullptr;
        if (c_.tlsSession_)
            VYRFreeTLSSession(std::exchange(c_.tlsSession_, nullptr));
    }

    soap* context_;
    Connection& c_;
};

void Transport::install(soap* context, Connection& connection)
{
    context->user = &connection;
    context->fopen = open;
    context->fclose = close;
    context->fsend = send;
    context->frecv = receive;
    context->fpoll = poll;
    // Half-closing the stream beneath a TLS session would end it; closing is the close hook's.
    context->fshutdownsocket = [](soap*, SOAP_SOCKET, int) { return SOAP_OK; };
}

void Transport::lendProxy(soap* context, const Connection& connection)
{
    const bool form = !connection.useTLS_ && !connection.proxyHost_.empty();
    const bool credentials = form && !connection.proxyUserId_.empty();
    context->proxy_host = form ? connection.proxyHost_.c_str() : nullptr;
    context->proxy_port = connection.proxyPort_;
    context->proxy_userid = credentials ? connection.proxyUserId_.c_str() : nullptr;
    context->proxy_passwd = credentials ? connection.proxyPassword_.c_str() : nullptr;
}

SOAP_SOCKET Transport::open(soap* context, const char*, const char*, int)
{
    try {
        const SOAP_SOCKET socket = OpenSteps(context, sConnection(context)).open();
        context->error = SOAP_OK;
        return socket;
    } catch (const Refusal& refusal) {
        context->error = refusal.error;
    } catch (...) {
        context->error = SOAP_EOM;
    }
    return SOAP_INVALID_SOCKET;
}

int Transport::close(soap* context)
{
    if (context->socket != SOAP_INVALID_SOCKET)
        VYRCloseSocket(std::exchange(context->socket, SOAP_INVALID_SOCKET));
    return SOAP_OK;
}

bool Transport::rebound(Connection& connection, SOAP_SOCKET socket)
{
    if (connection.boundSendTimeout_ == connection.sendTimeout_ &&
        connection.boundReceiveTimeout_ == connection.receiveTimeout_)
        return true;
    try {
        sBoundWaits(socket, connection.sendTimeout_, connection.receiveTimeout_);
    } catch (const Refusal&) {
        return false;
    }
    connection.boundSendTimeout_ = connection.sendTimeout_;
    connection.boundReceiveTimeout_ = connection.receiveTimeout_;
    return true;
}

int Transport::send(soap* context, const char* bytes, size_t length)
{
    const VYRSocket socket = context->socket;
    Connection& connection = sConnection(context);
    if (socket == SOAP_INVALID_SOCKET || !rebound(connection, socket) ||
        sWait(socket, Ready::Writable, connection.getSendTimeout()) < 1)
        return SOAP_EOF;
    return VYRSend(socket, bytes, length, 0) == static_cast<int64_t>(length) ? SOAP_OK : SOAP_EOF;
}

size_t Transport::receive(soap* context, char* buffer, size_t capacity)
{
    const VYRSocket socket = context->socket;
    Connection& connection = sConnection(context);
    if (socket == SOAP_INVALID_SOCKET || !rebound(connection, socket) ||
        sWait(socket, Ready::Readable, connection.getReceiveTimeout()) < 1)
        return 0;
    const int64_t received = VYRReceive(socket, buffer, capacity, 0);
    return received > 0 ? static_cast<size_t>(received) : 0;
}

int Transport::poll(soap* context)
{
    const VYRSocket socket = context->socket;
    // Bytes that the runtime read past the last answer were sent unasked.
    if (socket == SOAP_INVALID_SOCKET || context->bufidx < context->buflen)
        return SOAP_EOF;
    fd_set readable, writable, exceptional;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    writable = exceptional = readable;
    const timeval now{0, 0};
    if (VYRSelect(socket + 1, &readable, &writable, &exceptional, &now) < 0 ||
        FD_ISSET(socket, &exceptional) || !FD_ISSET(socket, &writable))
        return SOAP_EOF;
    if (!FD_ISSET(socket, &readable))
        return SOAP_OK;

    // Something waits. Session tickets, which the TLS session takes in by itself, leave nothing
    // to read: the socket lives. A close notice or the end of the stream ends it, and so do bytes
    // nobody asked for, which would be read as the next answer.
    try {
        sSetBlocking(socket, false);
        char byte = 0;
        const int64_t peeked = VYRReceive(socket, &byte, 1, kVYRReceiveFlag_Peek);
        sSetBlocking(socket, true);
        return peeked == kVYRError_SocketsTimedOut ? SOAP_OK : SOAP_EOF;
    } catch (const Refusal&) {
        return SOAP_EOF;
    }
}

} // namespace VYR::qel::internal
