// A key server for tests: stateful and in memory, on a loopback port, over real TLS.

#pragma once

#include <vyr/sdk/keys.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VYR::test {

/// Which certificate the server presents in its TLS handshakes.
enum class ServerCertificate {
    Valid,     ///< issued by the trust anchor for "localhost" and 127.0.0.1
    Misnamed,  ///< issued by the trust anchor for another name and address
    Untrusted, ///< names "localhost" and 127.0.0.1, but issued by an authority nobody trusts
};

struct KeyServerOptions {
    bool tls = true;
    ServerCertificate certificate = ServerCertificate::Valid;
    bool passwordAuth = true;      ///< GetCapabilities says so, and AuthenticatePassphrase serves
    std::string version = "1.0.0"; ///< the text that GetVersion answers
    bool keepRequests = true;      ///< keeps every request for `requests()`
    int newestTls = 0; ///< the newest TLS version served, as OpenSSL numbers them; 0 for any
};

/// The fault details the server answers with. A fault's detail is the bare decimal number.
enum KeyServerFault : int32_t {
    /// A wrong secret, an unknown user, a spent challenge or a client key of someone else.
    kKeyServerFault_LoginRefused = kVYRError_BadPassphrase,
    /// A call that needs a login, on a socket without one and without the session cookie.
    kKeyServerFault_NotLoggedIn = kVYRError_NotConnected,
    /// A request that the server cannot read.
    kKeyServerFault_BadRequest = kVYRError_BadParams,
    /// A body that names no operation of the server.
    kKeyServerFault_UnknownOperation = kVYRError_FeatureNotAvailable,
    /// A UUID or name that the server does not know.
    kKeyServerFault_NotFound = kVYRError_ItemNotFound,
};

/// What the server does with one request in place of its usual answer.
struct Mishap {
    enum class Action {
        Fault,  ///< answers with a fault carrying `detail`
        Drop,   ///< closes the socket without answering, TLS without its close alert
        Stall,  ///< answers as usual after `delay`, or never when the delay is `kForever`
        Answer, ///< sends `answer` as it stands in place of the answer
    };
    static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

    Action action = Action::Fault;
    std::string operation; ///< the request body's name it waits for; empty for any
    int32_t detail = 0;    ///< Fault
    std::string faultString = "The test server was told to fail";
    std::chrono::milliseconds delay = kForever; ///< Stall
    std::string answer;      ///< Answer: every byte, status line and headers included
    bool closeAfter = false; ///< Answer: then closes the socket
};

/// A permission rule as the server keeps it: each choice by the element that carries it (empty
/// for none), the action by its word.
struct Permission {
    std::string sourceElement; ///< "source-group-uuid" or "source-consumer-uuid"
    std::string source;
    std::string targetElement; ///< "target-mak-uuid", "target-mek-series-uuid", ...
    std::string target;
    std::string action;

    bool operator==(const Permission&) const = default;
};

/// A search location that GetSearchLocations tells of, and that external MAK searches name.
struct SearchLocation {
    std::string name;
    std::string host;
    int32_t port = 0;
    bool ssl = false;
    bool trusted = false;
    bool authRequired = false;
    std::string baseDN;
    std::string type = "ldap-vyr"; ///< the type's word
};

/// What GetCertificateSettings tells: the texts, and the boolean settings that are true, each
/// by its element name ("basic-constraint", "email-protection", ...).
struct CertificateSettings {
    std::string commonName;
    std::string country;
    std::string stateProvince;
    std::string locality;
    std::string organization;
    std::vector<std::string> organizationUnits;
    std::vector<std::string> enabled;
};

/// The key bytes of a MEK or the data of an MSD as the server holds them.
struct HeldBytes {
    std::string data;
    bool encrypted = false; ///< opaque bytes encrypted to the parent MAK
};

/// Serves the key service at "/qel". GetVersion, GetCapabilities and the logins serve anyone; every
/// other operation needs a login, which holds for the rest of its socket and for any request that
/// returns its session cookie. Text travels as the client sends it, one character for each byte.
class KeyServer {
public:
    /// Listens on 127.0.0.1 at an ephemeral port, and serves on a thread of its own until it
    /// is destroyed. Throws `std::runtime_error` when it cannot listen or make its certificate.
    explicit KeyServer(KeyServerOptions options = {});
    KeyServer(const KeyServer&) = delete;
    KeyServer& operator=(const KeyServer&) = delete;
    ~KeyServer();

    uint16_t port() const;

    /// The trust anchor, in PEM: the authority that issues the valid and the misnamed certificate.
    const std::string& certificatePem() const;

    /// Every HTTP request received, header and body, byte for byte, in order of arrival; none
    /// when the options keep no requests.
    std::vector<std::string> requests() const;

    /// How many sockets the server has accepted so far.
    std::size_t connectionsAccepted() const;

    /// How many TLS handshakes resumed a session that the server had handed out before.
    std::size_t tlsResumptions() const;

    /// Adds a user who logs in with a passphrase, or changes their passphrase.
    void addUser(const std::string& name, const std::string& passphrase);

    /// Lets a user log in with a key: by the TLS client key when the certificate presented
    /// carries it, and by a challenge that it signs. The server keeps a copy of the public key,
    /// with its subkeys and certificates; throws `std::runtime_error` when it cannot export it.
    void addUserKey(const std::string& name, VYRKeyDBObj* key);

    /// The permission rules that an object has, as set by the client or the test.
    std::vector<Permission> permissions(const std::string& uuid) const;
    void setPermissions(const std::string& uuid, std::vector<Permission> rules);

    void addSearchLocation(SearchLocation location);

    void setCertificateSettings(CertificateSettings settings);

    /// The bytes of the MEK or MSD of that UUID; none when there is no such object.
    std::optional<HeldBytes> heldBytes(const std::string& uuid) const;
    /// The key text that the MAK of that UUID holds, with the secret parts it came with; empty
    /// when there is no such MAK.
    std::string heldKeyblock(const std::string& uuid) const;

    /// Queues a mishap for the next request that it matches; each applies once, in order.
    void plan(Mishap mishap);

    /// From each socket's next wait on, closes a kept-alive socket that waits this long for its
    /// next request, TLS with its close alert; zero, the default, keeps them open.
    void closeWhenIdle(std::chrono::milliseconds idle);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace VYR::test
