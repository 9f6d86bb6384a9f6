// The test server's answers to HTTP requests, apart from the sockets that carry them.

#pragma once

#include "tests/server/KeyServer.h"
#include "tests/server/Operations.h"
#include "tests/server/State.h"

#include <boost/beast/http.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VYR::test::keyserver {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

/// What a socket does with one request: send an answer, or a mishap in its place.
struct Outcome {
    enum class Kind { Answer, Raw, Drop, Stall };

    Kind kind = Kind::Answer;
    HttpResponse response;             ///< Answer, and Stall once the delay is over
    std::string raw;                   ///< Raw
    bool closeAfter = false;           ///< Raw
    std::chrono::milliseconds delay{}; ///< Stall
};

/// Serves requests from the sockets of one server, one at a time, and the test's calls beside.
class Service {
public:
    explicit Service(KeyServerOptions options) : state_(std::move(options)) {}

    const KeyServerOptions& options() const { return state_.options; }

    /// Logs the request as it came and decides what answers it.
    Outcome serve(std::string raw, const HttpRequest& request, Peer& peer);

    /// Counts a new socket, and gives its number.
    std::size_t accepted();
    std::size_t connectionsAccepted() const;
    void resumed();
    std::size_t tlsResumptions() const;
    std::vector<std::string> requests() const;
    void addUser(const std::string& name, const std::string& passphrase);
    void addUserKey(const std::string& name, VYRKeyDBObj* key);
    void plan(Mishap mishap);
    /// Runs a test's look at, or change of, the state, between requests.
    void withState(const std::function<void(State&)>& work);
    void closeWhenIdle(std::chrono::milliseconds idle);
    std::chrono::milliseconds idleClose() const;

private:
    HttpResponse answer(const HttpRequest& request, const xml::Envelope& envelope, Peer& peer);
    std::optional<Mishap> takeMishap(std::string_view operation);

    mutable std::mutex mutex_;
    State state_;
    std::vector<std::string> requests_;
    std::deque<Mishap> mishaps_;
    std::size_t accepted_ = 0;
    std::size_t resumed_ = 0;
    std::chrono::milliseconds idleClose_{};
};

} // namespace VYR::test::keyserver
