// The tunnelling proxy: one client at a time, relayed with poll().

#include "tests/qel/internal/proxy.h"
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace VYR::test {

namespace {

// Also the longest that an idle wait delays noticing stopping_.
constexpr int kPollMilliseconds = 50;

// Returns a connected socket that the caller must close, or -1. For "localhost:8443" the split at
// the last colon gives the host and port 8443. inet_pton resolves no names, so localhost is mapped
// by hand and other names fail.
int sConnectTo(const std::string& authority)
{
    const auto colon = authority.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(authority.substr(colon + 1))));
    const std::string host = authority.substr(0, colon);
    if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) !=
        1)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TunnelProxy::TunnelProxy(std::string answer) : answer_(std::move(answer))
{
    const Listener listening = listenOnLoopback(4, "the proxy");
    listener_ = listening.socket;
    port_ = listening.port;
    // The thread starts last because serve() reads listener_ straight away.
    thread_ = std::thread([this] { serve(); });
}

TunnelProxy::~TunnelProxy()
{
    stopping_ = true;
    // The listener is closed only after the join, since the thread may still be polling it.
    thread_.join();
    close(listener_);
}

std::string TunnelProxy::heads() const
{
    std::lock_guard lock(lock_);
    return heads_;
}

std::string TunnelProxy::tunnelled() const
{
    std::lock_guard lock(lock_);
    return tunnelled_;
}

void TunnelProxy::serve()
{
    pollfd listening{listener_, POLLIN, 0};
    while (!stopping_) {
        if (poll(&listening, 1, kPollMilliseconds) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            // Blocks until this client is done; others wait in the listen queue.
            relay(client);
            close(client);
        }
    }
}

void TunnelProxy::relay(int client)
{
    std::string head;
    char byte = 0;
    // Reading single bytes stops exactly at the blank line, leaving any tunnelled bytes in the
    // socket for the loop below.
    while (!head.ends_with("\r\n\r\n") && recv(client, &byte, 1, 0) == 1)
        head += byte;
    const bool connect = head.starts_with("CONNECT ");
    // A request in the proxy's form is read whole, and only answered.
    if (const auto length = head.find("Content-Length: "); !connect && length != head.npos) {
        // 16 is the length of "Content-Length: ", and stoul stops at the line's end.
        size_t body = std::stoul(head.substr(length + 16));
        while (body > 0 && recv(client, &byte, 1, 0) == 1) {
            head += byte;
            --body;
        }
    }
    {
        // Recorded before the reply is sent, so a client that has its answer will find its head in
        // heads().
        std::lock_guard lock(lock_);
        heads_ += head;
    }
    // From "CONNECT localhost:8443 HTTP/1.1" this takes the text between the two spaces, the first
    // 8 characters being "CONNECT ".
    const int server = connect && answer_.find(" 200") != std::string::npos
                           ? sConnectTo(head.substr(8, head.find(' ', 8) - 8))
                           : -1;
    // A 200 answer is sent only once the server is connected, otherwise it becomes a 502. Any
    // other configured answer goes out unchanged.
    const std::string reply =
        (server >= 0                                 ? answer_
         : answer_.find(" 200") != std::string::npos ? "HTTP/1.1 502 Bad Gateway"
                                                     : answer_) +
        "\r\nContent-Length: 0\r\n\r\n";
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (server < 0)
        return;

    pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[16384];
    while (!stopping_) {
        if (poll(ends, 2, kPollMilliseconds) <= 0)
            continue;
        // A hang-up also sets revents; recv then returns 0 or less and ends the loop.
        const int from = (ends[0].revents != 0) ? client : server;
        const ssize_t read = recv(from, buffer, sizeof buffer, 0);
        if (read <= 0)
            break;
        // Only the client's bytes are recorded, and before they are forwarded.
        if (from == client) {
            std::lock_guard lock(lock_);
            tunnelled_.append(buffer, static_cast<size_t>(read));
        }
        send(from == client ? server : client, buffer, static_cast<size_t>(read), MSG_NOSIGNAL);
    }
    close(server);
}

} // namespace VYR::test
