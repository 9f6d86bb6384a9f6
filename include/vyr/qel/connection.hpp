// Opening the way to the key server: a Connection, its logins and what the server says of itself.
// Every other manager is made over a Connection, which must outlive it and everything fetched
// through it. One thread at a time uses a connection and all that is bound to it.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class AuthenticationManager;
class Connection;
class ServerCapabilities;
class ServerInfoManager;
} // namespace internal

/// One connection to a key server. Text arguments come as UTF-8 or zero-terminated UTF-16; a null
/// UTF-8 text throws Exception (kVYRError_UnknownError), a null UTF-16 text is the empty text.
class VYR_API Connection {
public:
    /// Prepares the connection; opens nothing. The port is cut to its low 16 bits. The crypto and
    /// TLS contexts stay the caller's and must outlive the connection. Throws VYRException:
    /// kVYRError_BadParams without either context, kVYRError_OutOfMemory when no SOAP context can
    /// be made.
    Connection(VYRContext* context, VYRtlsContext* tlsContext, const char* host, int port);
    Connection(VYRContext* context, VYRtlsContext* tlsContext, const unsigned short* host,
               int port);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    /// Opens the socket and, unless TLS is off, its TLS session. Throws SoapException with the
    /// crypto layer's code and text of what failed.
    void connect();

    /// Whether sockets opened from now on carry TLS (on when made).
    void setTLS(bool useTLS);
    /// Whether the TLS session may be resumed by a later connection (off when made).
    void setTLSSessionCache(bool cache);
    /// The client key (borrowed; it must outlive the connection) and its passphrase, presented
    /// at every later TLS handshake.
    void setSSLAuthentication(VYRKeyDBObj* key, const char* passphrase);
    void setSSLAuthentication(VYRKeyDBObj* key, const unsigned short* passphrase);
    /// Routes every later socket through an HTTP proxy.
    void setProxyServer(const char* host, int port);
    void setProxyServer(const unsigned short* host, int port);
    /// Credentials for the proxy alone; they never reach the key server.
    void setProxyAuthentication(const char* user, const char* password);
    void setProxyAuthentication(const unsigned short* user, const unsigned short* password);

    /// The TLS session of the open socket, lent until the next socket or the connection's end;
    /// null before the first handshake.
    VYRtlsSession* getTLSSession();
    /// The IPv4 address reached, in network byte order; all ones when none was.
    unsigned int getConnectedIp();
    /// The key the server proved at its last full handshake, lent; null with `valid` 0 when
    /// there is none.
    VYRKeyDBObj* getServerKey(unsigned char& valid);

    internal::Connection* getImpl() const { return impl; }

private:
    internal::Connection* impl;
};

/// Logs a connection in. Every method returns nothing; a refused login throws SoapException.
class VYR_API AuthenticationManager {
public:
    explicit AuthenticationManager(const Connection& connection);
    AuthenticationManager(const AuthenticationManager&) = delete;
    AuthenticationManager& operator=(const AuthenticationManager&) = delete;
    ~AuthenticationManager();

    void authenticatePassphrase(const char* user, const char* passphrase);
    void authenticatePassphrase(const unsigned short* user, const unsigned short* passphrase);
    /// As the user whose key the connection presented at its TLS handshake.
    void authenticateSSL(const char* user);
    void authenticateSSL(const unsigned short* user);
    /// Signs the server's challenge with `key`, unlocked by `passphrase` (null is the empty
    /// passphrase): one option made by a VYRO... function is consumed, also when the login fails,
    /// and a list is borrowed. A failure to sign throws VYRException and sends no answer.
    void authenticatePublicKey(const char* user, VYRKeyDBObj* key, VYROptionList* passphrase);
    void authenticatePublicKey(const unsigned short* user, VYRKeyDBObj* key,
                               VYROptionList* passphrase);
    /// With a cookie from an earlier login.
    void authenticateCookie(const char* cookie);
    void authenticateCookie(const unsigned short* cookie);
    /// A cookie with which a later connection can log in as this one.
    String getAuthenticationCookie();

    internal::AuthenticationManager* getImpl() const { return impl; }

private:
    internal::AuthenticationManager* impl;
};

/// Reads the server's version and capabilities. Failed requests throw SoapException.
class VYR_API ServerInfoManager {
public:
    /// What the server allows.
    class VYR_API ServerCapabilities {
    public:
        ServerCapabilities(internal::ServerCapabilities* impl, bool owns) : impl(impl), owns(owns)
        {}
        ServerCapabilities(const ServerCapabilities&) = delete;
        ServerCapabilities& operator=(const ServerCapabilities&) = delete;
        ~ServerCapabilities();

        /// Whether logins by user name and passphrase are allowed.
        bool isPasswordAuthenticationAllowed();

        internal::ServerCapabilities* getImpl() const { return impl; }

    private:
        internal::ServerCapabilities* impl;
        bool owns;
    };

    explicit ServerInfoManager(const Connection& connection);
    ServerInfoManager(const ServerInfoManager&) = delete;
    ServerInfoManager& operator=(const ServerInfoManager&) = delete;
    ~ServerInfoManager();

    String getVersion();
    /// A new record, which the caller deletes.
    ServerCapabilities* getCapabilities();

    internal::ServerInfoManager* getImpl() const { return impl; }

private:
    internal::ServerInfoManager* impl;
};

} // namespace VYR::qel
