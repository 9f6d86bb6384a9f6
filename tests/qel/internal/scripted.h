// Hostile peers on loopback ports: a server or proxy that plays scripted replies, slowly when
// told, and a relay that trickles what a real server sends.

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VYR::test {

/// Serves plain TCP on 127.0.0.1 from its own thread while it lives, one connection at a time.
/// Each request (its head and the body its Content-Length gives) is recorded and answered with the
/// next reply in the queue; with the queue empty the connection is closed.
class ScriptedPeer {
public:
    struct Reply {
        std::string bytes;
        std::size_t piece = 0;             ///< bytes per piece; 0 sends them at once
        std::chrono::milliseconds pace{0}; ///< the pause after each piece
        bool close = false;                ///< ends the connection after the reply
        std::string unasked;               ///< sent `unaskedAfter` later, before any request
        std::chrono::milliseconds unaskedAfter{0};
    };

    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t port() const { return port_; }
    void reply(Reply reply);
    /// Reads requests `piece` bytes at a time with a pause of `pace` after each.
    void readSlowly(std::size_t piece, std::chrono::milliseconds pace);
    std::vector<std::string> requests() const;
    int connections() const { return connections_; }
    /// Whether the client went while a paced reply was still being sent, or while a request was
    /// still being read slowly.
    bool leftWhilePaced() const { return leftWhilePaced_; }

private:
    void serve();
    void converse(int socket);
    bool nextReply(Reply& reply);
    bool play(int socket, const Reply& reply);

    int listener_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::deque<Reply> replies_;
    std::vector<std::string> requests_;
    std::atomic<int> connections_{0};
    std::atomic<bool> leftWhilePaced_{false};
    std::atomic<std::size_t> readPiece_{0};
    std::atomic<int64_t> readPace_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

/// Relays each connection to a loopback port, passing what the client sends at once and what the
/// server sends `piece` bytes at a time with a pause of `pace` after each, for at most `budget`;
/// during the first `fastFor` of a connection it passes the server's bytes at once too.
class TricklingRelay {
public:
    TricklingRelay(uint16_t target, std::size_t piece, std::chrono::milliseconds pace,
                   std::chrono::milliseconds budget,
                   std::chrono::milliseconds fastFor = std::chrono::milliseconds(0));
    ~TricklingRelay();
    TricklingRelay(const TricklingRelay&) = delete;
    TricklingRelay& operator=(const TricklingRelay&) = delete;

    uint16_t port() const { return port_; }
    /// Whether a client went while the relay still had bytes of the server to trickle.
    bool leftWhileTrickling() const { return leftWhileTrickling_; }

private:
    void serve();
    void relay(int client);

    const uint16_t target_;
    const std::size_t piece_;
    const std::chrono::milliseconds pace_, budget_, fastFor_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> leftWhileTrickling_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace VYR::test
