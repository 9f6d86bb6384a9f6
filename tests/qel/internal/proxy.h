// An HTTP proxy on a loopback port that tunnels CONNECT requests, or refuses them, and records
// every byte that passes through it.

#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace VYR::test {

class TunnelProxy {
public:
    /// `answer` is the status line it gives a CONNECT; only "200" opens the tunnel.
    explicit TunnelProxy(std::string answer = "HTTP/1.1 200 Connection established");
    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;
    ~TunnelProxy();

    uint16_t port() const { return port_; }

    /// The request heads received, and every byte the client sent after them.
    std::string heads() const;
    std::string tunnelled() const;

private:
    void serve();
    void relay(int client);

    const std::string answer_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::string heads_, tunnelled_;
    std::thread thread_;
};

} // namespace VYR::test
