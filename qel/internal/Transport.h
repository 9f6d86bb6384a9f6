// The SOAP runtime's socket hooks, over the crypto layer's sockets and TLS sessions.

#pragma once

#include <stdsoap2.h>

#include <chrono>

namespace VYR::qel::internal {

class Connection;

/// The hooks find their connection through the context's user pointer. They never throw: they
/// report through the socket they give back and the context's error code.
class Transport {
public:
    static void install(soap* context, Connection& connection);

    /// Lends the runtime the connection's proxy settings as they are now. Without TLS the runtime
    /// writes its requests in the proxy's form, with the proxy's credentials; with TLS the tunnel
    /// hides the proxy from it, and it writes none. The runtime keeps pointers into the
    /// connection's strings, so every change of them lends them again.
    static void lendProxy(soap* context, const Connection& connection);

    /// Opens a socket to the key server, or to the proxy and through it, and runs the TLS
    /// handshake unless TLS is off. The invalid socket comes with the context's error set.
    static SOAP_SOCKET open(soap* context, const char* endpoint, const char* host, int port);
    static int close(soap* context);
    static int send(soap* context, const char* bytes, size_t length);
    static size_t receive(soap* context, char* buffer, size_t capacity);
    /// SOAP_OK while a kept-alive socket can carry the next request.
    static int poll(soap* context);

private:
    /// When the sending of a request or the receiving of an answer must be over: each starts
    /// with the first send or receive after the other and lasts its time-out in total.
    static std::chrono::steady_clock::time_point deadline(Connection& connection, bool sending);
};

} // namespace VYR::qel::internal
