// Opening, reading, writing and closing the key server's socket for the SOAP runtime.

#include "qel/internal/Transport.h"

#include "common/ascii.h"
#include "qel/internal/Connection.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/sockets.h>
#include <vyr/sdk/tls.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VYR::qel::internal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kNoAddress = 0xFFFFFFFF;
constexpr size_t kMostProxyAnswer = 16384;
constexpr std::string_view kNotInHost = "@/?";
constexpr std::string_view kTunnelEstablished = " 200";

/// Why an open failed: the runtime's error code, and the crypto layer's code that tells the
/// caller what failed.
struct Refusal {
    int error;
    int32_t code;
};

[[noreturn]] void sRefuse(int error, int32_t code)
{
    throw Refusal{error, code};
}

/// A failed open as the fault of its call: the crypto layer's text and code, as the detail that
/// the call's exception reads its code from.
void sFaultOfOpen(soap* context, int32_t code)
{
    char text[256] = {};
    VYRGetErrorString(code, sizeof text - 1, text);
    *soap_faultcode(context) = "SOAP-ENV:Client";
    *soap_faultstring(context) = soap_strdup(context, text);
    *soap_faultdetail(context) = soap_strdup(context, std::to_string(code).c_str());
}

void sCheckTLS(int32_t result)
{
    if (result != kVYRError_NoErr)
        sRefuse(SOAP_SSL_ERROR, result);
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

/// What is left until a moment, for a wait; nothing once it has passed.
timeval sLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return {0, 0};
    constexpr int64_t kMicroseconds = 1000000;
    return {static_cast<time_t>(left / kMicroseconds),
            static_cast<suseconds_t>(left % kMicroseconds)};
}

/// Waits until the socket is ready or the deadline passes: above 0 when it is ready.
int32_t sWait(VYRSocket socket, Ready ready, Clock::time_point deadline)
{
    const timeval timeout = sLeft(deadline);
    if (timeout.tv_sec == 0 && timeout.tv_usec == 0)
        return 0;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    return ready == Ready::Readable ? VYRSelect(socket + 1, &set, nullptr, nullptr, &timeout)
                                    : VYRSelect(socket + 1, nullptr, &set, nullptr, &timeout);
}

void sSetBlocking(VYRSocket socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK))
        sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsNotConnected);
}

/// Bounds the blocked sends and receives of the TLS handshake by what is left of the open, which
/// the handshake takes as its bound in total.
void sBoundWaits(VYRSocket socket, Clock::time_point deadline)
{
    timeval left = sLeft(deadline);
    if (left.tv_sec == 0 && left.tv_usec == 0)
        left.tv_usec = 1; // zero would wait without end
    if (VYRSetSocketOptions(socket, kVYRSocketLevel_Socket, kVYRSocketOption_SendTimeout, &left,
                            sizeof left) != 0 ||
        VYRSetSocketOptions(socket, kVYRSocketLevel_Socket, kVYRSocketOption_ReceiveTimeout, &left,
                            sizeof left) != 0)
        sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsNotConnected);
}

/// A TCP connection to one address, made without blocking for longer than the connect time-out.
VYRSocket sConnectTo(uint32_t address, uint16_t port, Clock::time_point deadline)
{
    OpenSocket socket(
        VYROpenSocket(kVYRAddressFamily_IPv4, kVYRSocketType_Stream, kVYRSocketProtocol_Default));
    if (socket.get() == kVYRInvalidSocket)
        sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsNotConnected);
    if (socket.get() >= FD_SETSIZE)
        sRefuse(SOAP_FD_EXCEEDED, kVYRError_SocketsNotConnected);

    sSetBlocking(socket.get(), false);
    const VYRSocketAddress target{
        .family = kVYRAddressFamily_IPv4, .port = VYRHostToNetShort(port), .address = address};
    if (const int32_t refused = VYRConnect(socket.get(), &target, sizeof target))
        sRefuse(SOAP_TCP_ERROR, refused);

    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_SET(socket.get(), &readable);
    writable = readable;
    const timeval timeout = sLeft(deadline);
    if (const int32_t ready = VYRSelect(socket.get() + 1, &readable, &writable, nullptr, &timeout);
        ready <= 0)
        sRefuse(SOAP_TCP_ERROR,
                ready == 0 ? kVYRError_SocketsTimedOut : kVYRError_SocketsNotConnected);

    int32_t pending = 0;
    uint32_t length = sizeof pending;
    if (VYRGetSocketOptions(socket.get(), kVYRSocketLevel_Socket, kVYRSocketOption_Error, &pending,
                            &length) != kVYRError_NoErr ||
        pending != 0)
        sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsNotConnected);
    sSetBlocking(socket.get(), true);
    return socket.release();
}

void sSendAll(VYRSocket socket, std::string_view bytes, Clock::time_point deadline)
{
    if (sWait(socket, Ready::Writable, deadline) < 1)
        sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsTimedOut);
    if (VYRSend(socket, bytes.data(), bytes.size(), 0) != static_cast<int64_t>(bytes.size()))
        sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsClosed);
}

/// The proxy's answer up to its blank line, read byte by byte so that nothing after it is taken.
std::string sReadAnswerHead(VYRSocket socket, Clock::time_point deadline)
{
    std::string head;
    while (!head.ends_with("\r\n\r\n")) {
        char byte = 0;
        if (head.size() == kMostProxyAnswer)
            sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsNotConnected);
        if (sWait(socket, Ready::Readable, deadline) < 1)
            sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsTimedOut);
        if (VYRReceive(socket, &byte, 1, 0) != 1)
            sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsClosed);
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
            sRefuse(SOAP_TCP_ERROR, kVYRError_BadParams);
        const VYRSocket socket =
            proxied() ? route(c_.proxyHost_, c_.proxyPort_) : route(c_.host_, c_.port_);
        c_.phase_ = Connection::Phase::Opened;
        return socket;
    }

private:
    bool proxied() const { return !c_.proxyHost_.empty(); }

    /// A connection through the first address of a host over which the key server answers.
    VYRSocket route(const std::string& host, uint16_t port)
    {
        // Like a name, an address that does not answer leaves no address connected.
        c_.connectedIp_ = kNoAddress;
        if (const uint32_t dotted = VYRDottedToInternetAddress(host.c_str());
            dotted != kNoAddress) {
            const VYRSocket socket = reach(dotted, port);
            c_.connectedIp_ = dotted;
            return socket;
        }

        VYRHostEntry* found = nullptr;
        if (const int32_t unknown = VYRGetHostByName(host.c_str(), &found))
            sRefuse(SOAP_TCP_ERROR, unknown);
        const std::unique_ptr<VYRHostEntry, decltype(&VYRFreeHostEntry)> entry(found,
                                                                               VYRFreeHostEntry);
        Refusal last{SOAP_TCP_ERROR, kVYRError_HostNotFound};
        for (uint32_t at = 0; at < entry->count; ++at) {
            try {
                const VYRSocket socket = reach(entry->addresses[at], port);
                c_.connectedIp_ = entry->addresses[at];
                return socket;
            } catch (const Refusal& refusal) {
                last = refusal;
            }
        }
        throw last;
    }

    /// The key server reached through one address: its TCP connection, the proxy's tunnel and the
    /// TLS handshake, so that a failure of any of them leaves the next address to try.
    /// All of it ends once the connect time-out has passed, whatever the peers trickle. The
    /// socket is left without blocking: every later wait is the hooks' own, against a deadline.
    VYRSocket reach(uint32_t address, uint16_t port)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(c_.connectTimeout_);
        OpenSocket socket(sConnectTo(address, port, deadline));
        if (proxied() && c_.useTLS_)
            tunnel(socket.get(), deadline);
        if (c_.useTLS_)
            startTLS(socket.get(), deadline);
        sSetBlocking(socket.get(), false);
        return socket.release();
    }

    /// Asks the proxy for a tunnel to the key server; its credentials go on this request alone.
    void tunnel(VYRSocket socket, Clock::time_point deadline)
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
        sSendAll(socket, request, deadline);

        const std::string head = sReadAnswerHead(socket, deadline);
        const bool established =
            head.starts_with("HTTP/1.") &&
            head.compare(8, kTunnelEstablished.size(), kTunnelEstablished) == 0 &&
            (head[12] == ' ' || head[12] == '\r');
        if (!established)
            sRefuse(SOAP_TCP_ERROR, kVYRError_SocketsNotConnected);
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

    void startTLS(VYRSocket socket, Clock::time_point deadline)
    {
        dropSession();
        if (!c_.tlsContext_)
            sRefuse(SOAP_SSL_ERROR, kVYRError_BadParams);
        if (const int32_t failed = VYRNewTLSSession(c_.tlsContext_, &c_.tlsSession_)) {
            c_.tlsSession_ = nullptr;
            sRefuse(SOAP_SSL_ERROR, failed);
        }
        sCheckTLS(VYRtlsSetServerName(c_.tlsSession_, c_.host_.c_str()));
        // Only a connection that keeps its session for later resumes one kept before.
        sCheckTLS(VYRtlsAllowResumption(c_.tlsSession_, c_.tlsSessionCache_ ? 1 : 0));
        if (c_.clientKey_)
            presentClientKey();

        // The handshake is a wait of the connect.
        sBoundWaits(socket, deadline);
        sCheckTLS(VYRSocketsEstablishTLSSession(socket, c_.tlsSession_));

        // A resumed session proves the same key as the handshake it resumes.
        if (const int32_t failed =
                VYRtlsGetRemoteAuthenticatedKey(c_.tlsSession_, &c_.serverKey_, &c_.serverKeyDB_)) {
            dropSession();
            sRefuse(SOAP_SSL_ERROR, failed);
        }
    }

    /// A key that cannot be unlocked fails the open before the handshake.
    void presentClientKey()
    {
        VYRContext* context = c_.context_;
        VYRKeyDB* keys = VYRPeekKeyDBObjKeyDB(c_.clientKey_);
        sCheckTLS(VYRtlsSetLocalPrivateKey(
            c_.tlsSession_, c_.clientKey_, keys ? VYRPeekKeyDBRootKeySet(keys) : nullptr,
            VYROPassphrase(context, c_.clientPassphrase_.c_str()), VYROLastOption(context)));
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
        sFaultOfOpen(context, refusal.code);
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

Clock::time_point Transport::deadline(Connection& connection, bool sending)
{
    const Connection::Phase phase =
        sending ? Connection::Phase::Sending : Connection::Phase::Receiving;
    if (connection.phase_ != phase) {
        connection.phase_ = phase;
        const uint32_t seconds = sending ? connection.sendTimeout_ : connection.receiveTimeout_;
        connection.phaseEnd_ = Clock::now() + std::chrono::seconds(seconds);
    }
    return connection.phaseEnd_;
}

int Transport::send(soap* context, const char* bytes, size_t length)
{
    const VYRSocket socket = context->socket;
    if (socket == SOAP_INVALID_SOCKET)
        return SOAP_EOF;
    const Clock::time_point end = deadline(sConnection(context), true);
    for (size_t sent = 0; sent < length;) {
        if (sWait(socket, Ready::Writable, end) < 1)
            return SOAP_EOF;
        // A TLS session takes the same bytes again until it has sent them all.
        const int64_t result = VYRSend(socket, bytes + sent, length - sent, 0);
        if (result > 0)
            sent += static_cast<size_t>(result);
        else if (result != kVYRError_SocketsTimedOut)
            return SOAP_EOF;
    }
    return SOAP_OK;
}

size_t Transport::receive(soap* context, char* buffer, size_t capacity)
{
    const VYRSocket socket = context->socket;
    if (socket == SOAP_INVALID_SOCKET)
        return 0;
    const Clock::time_point end = deadline(sConnection(context), false);
    for (;;) {
        if (sWait(socket, Ready::Readable, end) < 1)
            return 0;
        // Part of a TLS record, or a session ticket alone, gives nothing yet.
        const int64_t received = VYRReceive(socket, buffer, capacity, 0);
        if (received >= 0)
            return static_cast<size_t>(received);
        if (received != kVYRError_SocketsTimedOut)
            return 0;
    }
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
    char byte = 0;
    const int64_t peeked = VYRReceive(socket, &byte, 1, kVYRReceiveFlag_Peek);
    return peeked == kVYRError_SocketsTimedOut ? SOAP_OK : SOAP_EOF;
}

} // namespace VYR::qel::internal
