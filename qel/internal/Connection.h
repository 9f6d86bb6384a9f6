// The client's link to one key server: the SOAP context that every operation is sent through, and
// the transport beneath it over the crypto layer's sockets and TLS.

#pragma once

#include <vyr/sdk/tls.h>

#include <chrono>
#include <cstdint>
#include <string>

struct soap;
struct VYRKeyDB;
struct VYRKeyDBObj;

namespace VYR::qel::internal {

class Connection {
public:
    /// Sets up the context and the endpoint "http://<host>:<port>/qel"; opens nothing. The crypto
    /// context and the TLS context stay the caller's and must outlive the connection. Throws
    /// VYRException: kVYRError_BadParams without either context, kVYRError_OutOfMemory.
    Connection(VYRContext* context, VYRtlsContext* tlsContext, const std::string& host,
               uint16_t port);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    /// Opens the socket (and its TLS session) that the next call will use. Throws SoapException
    /// with the crypto layer's code and text of what failed: kVYRError_BadParams for a host that is
    /// not a plain name or address, kVYRError_HostNotFound, kVYRError_SocketsNotConnected when no
    /// address answers or the proxy refuses, kVYRError_SocketsTimedOut, kVYRError_TLSPeerRejected
    /// when the server's certificate is not trusted for the host, kVYRError_TLSHandshakeFailed.
    void connect();

    /// A change closes the open socket, so that no later call is carried the other way.
    void setTLS(bool useTLS);
    /// Whether the session may be resumed by a later connection to the same server.
    void setTLSSessionCache(bool cache) { tlsSessionCache_ = cache; }
    /// The key (borrowed; null turns it off) and passphrase presented from the next handshake on.
    void setSSLAuthentication(VYRKeyDBObj* key, const std::string& passphrase);

    /// Routes every later connection through an HTTP proxy: with TLS as a CONNECT tunnel, without
    /// as the proxy form of each request. There is no fallback to a direct connection.
    void setProxyServer(const std::string& host, uint32_t port);
    /// Credentials for the proxy alone; they never reach the key server. A change closes the open
    /// socket, which was opened with the credentials before.
    void setProxyAuthentication(const std::string& userId, const std::string& password);

    /// The time-outs bound in total, however slowly a peer trickles: the opening of a socket to
    /// each address (its connect, the proxy's tunnel and the TLS handshake), the sending of each
    /// request and the receiving of each answer. A new value holds from the next of them.
    void setConnectTimeout(uint32_t seconds) { connectTimeout_ = seconds; }
    uint32_t getConnectTimeout() const { return connectTimeout_; }
    void setSendTimeout(uint32_t seconds) { sendTimeout_ = seconds; }
    uint32_t getSendTimeout() const { return sendTimeout_; }
    void setReceiveTimeout(uint32_t seconds) { receiveTimeout_ = seconds; }
    uint32_t getReceiveTimeout() const { return receiveTimeout_; }

    /// The context for one call at a time; owned by the connection.
    soap* getSOAP() const { return soap_; }
    const char* getSOAPEndpoint() const { return endpoint_.c_str(); }
    VYRContext* getVYRContext() const { return context_; }
    /// The session of the open socket, or null; lent until the next socket or the connection's end.
    VYRtlsSession* getTLSSession() const { return tlsSession_; }
    /// The key the server proved in the current session, lent until the next handshake or the
    /// connection's end; `valid` tells whether there is one.
    VYRKeyDBObj* getServerKey(unsigned char& valid) const;
    /// The IPv4 address (network byte order) of the last connect; all ones when it found none that
    /// answered, be the host a name or an address.
    uint32_t getConnectedIp() const { return connectedIp_; }
    void setConnectedIp(uint32_t address) { connectedIp_ = address; }

    /// Closes the socket, so that the next call opens a new one.
    void closeSocket();

private:
    friend class OpenSteps;
    friend class Transport;

    std::string host_;
    uint16_t port_;
    std::string proxyHost_;
    uint16_t proxyPort_ = 0;
    std::string proxyUserId_;
    std::string proxyPassword_;
    bool useTLS_ = true;
    uint32_t connectTimeout_ = 30;
    uint32_t sendTimeout_ = 30;
    uint32_t receiveTimeout_ = 180;
    enum class Phase { Opened, Sending, Receiving };
    Phase phase_ = Phase::Opened; // what the open socket is doing, and until when it may
    std::chrono::steady_clock::time_point phaseEnd_;
    soap* soap_ = nullptr;
    std::string endpoint_;
    VYRContext* context_;
    VYRtlsContext* tlsContext_;
    VYRtlsSession* tlsSession_ = nullptr;
    VYRKeyDBObj* clientKey_ = nullptr;
    std::string clientPassphrase_;
    uint32_t connectedIp_ = 0xFFFFFFFF;
    VYRKeyDBObj* serverKey_ = nullptr;
    VYRKeyDB* serverKeyDB_ = nullptr;
    bool tlsSessionCache_ = false;
};

} // namespace VYR::qel::internal
