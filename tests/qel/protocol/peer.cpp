// A key server stand-in on a loopback port that answers each request with the next canned bytes.

#include "peer.h"
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

namespace VYR::test {

namespace {

constexpr int kPollMilliseconds = 50;

/// Reads one request from the socket; empty when the client closed it.
std::string sReadRequest(int socket, const std::atomic<bool>& stopping)
{
    std::string request;
    std::size_t expected = std::string::npos;
    char buffer[65536];
    while (!stopping && (expected == std::string::npos || request.size() < expected)) {
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, kPollMilliseconds) <= 0)
            continue;
        const ssize_t count = recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return {};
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

} // namespace

CannedPeer::CannedPeer()
{
    const Listener listening = listenOnLoopback(8, "the canned peer");
    listener_ = listening.socket;
    port_ = listening.port;
    thread_ = std::thread([this] { serve(); });
}

CannedPeer::~CannedPeer()
{
    stopping_ = true;
    thread_.join();
    close(listener_);
}

std::string CannedPeer::endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/qel";
}

void CannedPeer::answer(std::string bytes, bool close)
{
    std::lock_guard lock(mutex_);
    answers_.push_back({std::move(bytes), close});
}

std::vector<std::string> CannedPeer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int CannedPeer::connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

bool CannedPeer::nextAnswer(Answer& answer)
{
    std::lock_guard lock(mutex_);
    if (answers_.empty())
        return false;
    answer = std::move(answers_.front());
    answers_.pop_front();
    return true;
}

void CannedPeer::serve()
{
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, kPollMilliseconds) <= 0)
            continue;
        const int socket = accept(listener_, nullptr, nullptr);
        if (socket < 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        converse(socket);
        close(socket);
    }
}

void CannedPeer::converse(int socket)
{
    for (;;) {
        const std::string request = sReadRequest(socket, stopping_);
        if (request.empty())
            return;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        Answer answer;
        if (!nextAnswer(answer))
            return;
        send(socket, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
        if (answer.close)
            return;
    }
}

std::string httpAnswer(const std::string& body, const std::string& headers,
                       const std::string& status)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

std::string envelope(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:qel=\"" VYR_QEL_NAMESPACE "\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string requestEnvelope(const std::string& operation)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:qel=\"" VYR_QEL_NAMESPACE "\">"
           "<SOAP-ENV:Body>" +
           operation + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string bodyOf(const std::string& request)
{
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

} // namespace VYR::test
