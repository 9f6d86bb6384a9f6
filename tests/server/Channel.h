// One accepted socket of the test server: TLS, HTTP requests in, answers and mishaps out.

#pragma once

#include "tests/server/Service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <optional>
#include <string>

namespace VYR::test::keyserver {

/// Serves the requests of one socket in turn, on the server's thread, until either side closes.
/// It keeps itself alive through the handlers it has pending.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    /// Takes the socket, which speaks TLS with the server's context when `tls` is set.
    Channel(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context, bool tls,
            Service& service, std::size_t number);

    void start();

private:
    void awaitRequest();
    void readMore();
    void parse();
    void serve();
    void answer(HttpResponse response);
    void sendRaw(std::string raw, bool closeAfter);
    void drain();
    void finish();
    void close();

    /// Runs an operation on the stream that carries HTTP: TLS, or the bare socket.
    void onStream(auto&& operation)
    {
        if (tls_)
            operation(stream_);
        else
            operation(stream_.next_layer());
    }

    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
    bool tls_;
    Service& service_;
    Peer peer_;
    boost::asio::steady_timer timer_;
    bool waiting_ = false;
    bool idleExpired_ = false;

    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::string raw_;
    HttpResponse response_;
    std::string rawAnswer_;
};

} // namespace VYR::test::keyserver
