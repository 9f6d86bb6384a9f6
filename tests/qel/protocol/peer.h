// A key server stand-in on a loopback port that answers each request with the next canned bytes.

#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VYR::test {

/// Serves plain TCP on 127.0.0.1 from its own thread while it lives. Each request (an HTTP header
/// and the body its Content-Length gives) is recorded and answered with the next answer in the
/// queue; an answer marked to close ends its connection after it is sent.
class CannedPeer {
public:
    CannedPeer();
    ~CannedPeer();
    CannedPeer(const CannedPeer&) = delete;
    CannedPeer& operator=(const CannedPeer&) = delete;

    uint16_t port() const { return port_; }
    std::string endpoint() const;

    void answer(std::string bytes, bool close = false);
    std::vector<std::string> requests() const;
    int connections() const;

private:
    struct Answer {
        std::string bytes;
        bool close;
    };

    void serve();
    void converse(int socket);
    bool nextAnswer(Answer& answer);

    int listener_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<std::string> requests_;
    int connections_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

/// An HTTP answer around a body, with the header lines given (each ending in CR LF).
std::string httpAnswer(const std::string& body, const std::string& headers = "",
                       const std::string& status = "200 OK");

/// A SOAP 1.1 envelope around the Body's content, with the service's namespace bound to "qel".
std::string envelope(const std::string& body);

/// The envelope of a request around its operation element, as the client writes it.
std::string requestEnvelope(const std::string& operation);

/// The body of a request: what follows its empty line.
std::string bodyOf(const std::string& request);

} // namespace VYR::test
