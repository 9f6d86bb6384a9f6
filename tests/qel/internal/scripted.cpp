// The scripted peer and the trickling relay, each on a thread of its own.

#include "tests/qel/internal/scripted.h"
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace VYR::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPollMilliseconds = 20;

/// Waits up to `wait` for the socket to be readable; false when the peer closed it meanwhile.
bool sStillThere(int socket, milliseconds wait)
{
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
        return true;
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

/// Reads one request, `piece` bytes at a time (all there are when 0) with a pause of `pace` after
/// each; empty when the client closed the socket or the peer stops, and then `cut` tells whether
/// the client had begun a request.
std::string sReadRequest(int socket, const std::atomic<bool>& stopping, std::size_t piece,
                         milliseconds pace, bool& cut)
{
    std::string request;
    std::size_t expected = std::string::npos;
    char buffer[65536];
    cut = false;
    while (!stopping && (expected == std::string::npos || request.size() < expected)) {
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, kPollMilliseconds) <= 0)
            continue;
        const ssize_t count =
            recv(socket, buffer, piece ? std::min(piece, sizeof buffer) : sizeof buffer, 0);
        if (count <= 0) {
            cut = !request.empty();
            return {};
        }
        if (piece)
            std::this_thread::sleep_for(pace);
        request.append(buffer, static_cast<std::size_t>(count));
        const auto end = request.find("\r\n\r\n");
        if (expected == std::string::npos && end != std::string::npos) {
            const auto field = request.find("Content-Length: ");
            std::size_t length = 0;
            if (field != std::string::npos && field < end)
                std::from_chars(request.data() + field + 16, request.data() + end, length);
            expected = end + 4 + length;
        }
    }
    return request;
}

int sConnectToLoopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ScriptedPeer::ScriptedPeer()
{
    const Listener listening = listenOnLoopback(8, "the scripted peer");
    listener_ = listening.socket;
    port_ = listening.port;
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer()
{
    stopping_ = true;
    thread_.join();
    close(listener_);
}

void ScriptedPeer::readSlowly(std::size_t piece, milliseconds pace)
{
    readPiece_ = piece;
    readPace_ = pace.count();
}

void ScriptedPeer::reply(Reply reply)
{
    std::lock_guard lock(lock_);
    replies_.push_back(std::move(reply));
}

std::vector<std::string> ScriptedPeer::requests() const
{
    std::lock_guard lock(lock_);
    return requests_;
}

bool ScriptedPeer::nextReply(Reply& reply)
{
    std::lock_guard lock(lock_);
    if (replies_.empty())
        return false;
    reply = std::move(replies_.front());
    replies_.pop_front();
    return true;
}

void ScriptedPeer::serve()
{
    pollfd listening{listener_, POLLIN, 0};
    while (!stopping_) {
        if (poll(&listening, 1, kPollMilliseconds) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        ++connections_;
        converse(client);
        close(client);
    }
}

void ScriptedPeer::converse(int socket)
{
    for (;;) {
        bool cut = false;
        const std::string request =
            sReadRequest(socket, stopping_, readPiece_, milliseconds(readPace_), cut);
        if (cut)
            leftWhilePaced_ = true;
        if (request.empty())
            return;
        {
            std::lock_guard lock(lock_);
            requests_.push_back(request);
        }
        Reply reply;
        if (!nextReply(reply) || !play(socket, reply) || reply.close)
            return;
        if (!reply.unasked.empty()) {
            if (!sStillThere(socket, reply.unaskedAfter))
                return;
            send(socket, reply.unasked.data(), reply.unasked.size(), MSG_NOSIGNAL);
        }
    }
}

bool ScriptedPeer::play(int socket, const Reply& reply)
{
    const std::size_t piece = reply.piece ? reply.piece : reply.bytes.size();
    for (std::size_t at = 0; at < reply.bytes.size() && !stopping_; at += piece) {
        const std::size_t length = std::min(piece, reply.bytes.size() - at);
        if (send(socket, reply.bytes.data() + at, length, MSG_NOSIGNAL) < 0 ||
            !sStillThere(socket, reply.pace)) {
            leftWhilePaced_ = reply.piece != 0 && at + length < reply.bytes.size();
            return false;
        }
    }
    return true;
}

TricklingRelay::TricklingRelay(uint16_t target, std::size_t piece, milliseconds pace,
                               milliseconds budget, milliseconds fastFor)
    : target_(target), piece_(piece), pace_(pace), budget_(budget), fastFor_(fastFor)
{
    const Listener listening = listenOnLoopback(8, "the trickling relay");
    listener_ = listening.socket;
    port_ = listening.port;
    thread_ = std::thread([this] { serve(); });
}

TricklingRelay::~TricklingRelay()
{
    stopping_ = true;
    thread_.join();
    close(listener_);
}

void TricklingRelay::serve()
{
    pollfd listening{listener_, POLLIN, 0};
    while (!stopping_) {
        if (poll(&listening, 1, kPollMilliseconds) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        relay(client);
        close(client);
    }
}

void TricklingRelay::relay(int client)
{
    const int server = sConnectToLoopback(target_);
    if (server < 0)
        return;
    const auto fastUntil = Clock::now() + fastFor_;
    const auto end = Clock::now() + budget_;
    std::string pending;
    auto nextPiece = Clock::now();
    bool serverOpen = true;
    char buffer[16384];
    while (!stopping_ && Clock::now() < end) {
        pollfd ends[] = {{client, POLLIN, 0}, {server, serverOpen ? short(POLLIN) : short(0), 0}};
        poll(ends, 2, 5);
        if (ends[0].revents) {
            const ssize_t read = recv(client, buffer, sizeof buffer, 0);
            if (read <= 0) {
                leftWhileTrickling_ = serverOpen || !pending.empty();
                break;
            }
            send(server, buffer, static_cast<std::size_t>(read), MSG_NOSIGNAL);
        }
        if (ends[1].revents) {
            const ssize_t read = recv(server, buffer, sizeof buffer, 0);
            if (read <= 0)
                serverOpen = false;
            else
                pending.append(buffer, static_cast<std::size_t>(read));
        }
        if (!pending.empty() && Clock::now() >= nextPiece) {
            const bool fast = Clock::now() < fastUntil;
            const std::size_t length = fast ? pending.size() : std::min(piece_, pending.size());
            send(client, pending.data(), length, MSG_NOSIGNAL);
            pending.erase(0, length);
            nextPiece = fast ? Clock::now() : Clock::now() + pace_;
        }
        if (!serverOpen && pending.empty())
            break;
    }
    close(server);
}

} // namespace VYR::test
