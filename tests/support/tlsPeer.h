// A TLS server on a loopback port, driven by OpenSSL's server side, for the client's tests.

#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace VYR::test {

/// A self-signed certificate and its key, made by the openssl program.
struct PeerCertificate {
    std::string certificatePem;
    std::string keyPem;

    /// `names` as subjectAltName takes them: "DNS:localhost,IP:127.0.0.1".
    static PeerCertificate make(std::string_view names);
};

class TlsPeer {
public:
    enum class Conduct {
        Echo,          // returns every byte received, until the client closes
        CloseWhenIdle, // completes the handshake, then at once sends its close notice
        Stall,         // accepts the TCP connection and says nothing
        HalfRecord,    // completes the handshake, sends half a record, and says no more
    };

    /// `newestVersion`, as OpenSSL numbers them (TLS1_1_VERSION ...), caps what the peer speaks;
    /// 0 leaves it at the newest, and a cap below TLS 1.2 also lowers the peer's security level.
    TlsPeer(const PeerCertificate& certificate, Conduct conduct, int newestVersion = 0);
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;
    ~TlsPeer();

    uint16_t port() const { return port_; }

    /// What clients sent after their handshakes, in order.
    std::string received() const;
    int handshakes() const { return handshakes_; }
    int resumptions() const { return resumptions_; }

private:
    void serve();
    void serveOne(int client);

    const Conduct conduct_;
    void* context_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0}, resumptions_{0};
    mutable std::mutex lock_;
    std::string received_;
    std::thread thread_;
};

} // namespace VYR::test
