// The life of one socket, as a chain of asynchronous steps on the server's thread.

#include "tests/server/Channel.h"

#include <boost/asio/write.hpp>

namespace VYR::test::keyserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

// A body may hold up to 64 * 1024 * 1024 = 67108864 bytes before the parser reports an error.
// Beast writes an HTTP version as major * 10 + minor, so 1.1 is 11.
constexpr size_t kReadSize = 65536;
constexpr uint64_t kLargestBody = 64 * 1024 * 1024;
constexpr std::chrono::seconds kShutdownGrace{1};
constexpr unsigned kHttp11 = 11;

/// The answer to bytes that are no HTTP request, after which the socket closes.
HttpResponse sMalformed()
{
    HttpResponse response(http::status::bad_request, kHttp11);
    response.set(http::field::content_type, "text/plain");
    // After malformed bytes nobody can tell where the next request starts, so `answer()` must
    // close the socket instead of waiting for another one.
    response.keep_alive(false);
    response.body() = "Malformed HTTP request\n";
    // Sets the content length from the body, so it has to follow the body's assignment.
    response.prepare_payload();
    return response;
}

} // namespace

// The socket is wrapped in the TLS stream even when it speaks plain HTTP; `onStream()` then goes
// around the wrapper. The timer is built from the stream's executor, which relies on `stream_`
// being declared first.
Channel::Channel(asio::ip::tcp::socket socket, asio::ssl::context& context, bool tls,
                 Service& service, std::size_t number)
    : stream_(std::move(socket), context), tls_(tls), service_(service),
      timer_(stream_.get_executor())
{
    peer_.socket = number;
}

// The channel must already be held by a `shared_ptr`, since the handlers take theirs from
// `shared_from_this()`.
void Channel::start()
{
    if (!tls_) {
        awaitRequest();
        return;
    }
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](const error_code& error) {
                                if (error)
                                    return self->close();
                                SSL* tls = self->stream_.native_handle();
                                if (SSL_session_reused(tls))
                                    self->service_.resumed();
                                // The call returns a reference of its own, which `peer_` takes
                                // over, or null when the client presented no certificate.
                                self->peer_.certificate.reset(SSL_get1_peer_certificate(tls));
                                self->awaitRequest();
                            });
}

/// Waits for the first byte of the next request, for as long as the server lets a socket idle.
void Channel::awaitRequest()
{
    // A Beast parser reads a single message, so each request gets a new one. Eager parsing lets
    // one `put()` go on from the header into the body.
    parser_.emplace();
    parser_->eager(true);
    parser_->body_limit(kLargestBody);
    raw_.clear();

    const auto idle = service_.idleClose();
    // Bytes may already be here: a pipelined request left in `buffer_`, or data that OpenSSL has
    // decrypted but not handed out. The socket need not become readable again for them, so waiting
    // could stall. An idle time of zero means no limit.
    if (buffer_.size() > 0 || idle.count() == 0 || (tls_ && SSL_pending(stream_.native_handle())))
        return parse();

    idleExpired_ = false;
    waiting_ = true;
    timer_.expires_after(idle);
    // Cancelling a timer cannot recall a handler that is already queued, so `waiting_` tells a
    // late expiry that data came first. A real expiry cancels the socket wait below, whose handler
    // then closes the connection.
    timer_.async_wait([self = shared_from_this()](const error_code& error) {
        if (error || !self->waiting_)
            return;
        self->idleExpired_ = true;
        error_code ignored;
        self->stream_.lowest_layer().cancel(ignored);
    });
    // This waits for readiness without reading, so no TLS read is pending if the idle time runs
    // out and `finish()` starts the shutdown.
    stream_.lowest_layer().async_wait(asio::socket_base::wait_read,
                                      [self = shared_from_this()](const error_code& error) {
                                          self->waiting_ = false;
                                          self->timer_.cancel();
                                          // Expiry is tested before the error, because the timer's
                                          // cancellation arrives here as an error too and would
                                          // otherwise skip the orderly close.
                                          if (self->idleExpired_)
                                              return self->finish();
                                          if (error)
                                              return self->close();
                                          self->readMore();
                                      });
}

void Channel::readMore()
{
    onStream([&](auto& stream) {
        stream.async_read_some(buffer_.prepare(kReadSize),
                               [self = shared_from_this()](const error_code& error, size_t read) {
                                   if (error)
                                       return self->close();
                                   // Only committed bytes become part of the buffer's readable
                                   // data.
                                   self->buffer_.commit(read);
                                   self->parse();
                               });
    });
}

/// Feeds what has arrived to the parser, keeping the request's bytes as they came.
void Channel::parse()
{
    while (buffer_.size() > 0) {
        error_code error;
        const auto used = parser_->put(buffer_.data(), error);
        // The copy must come before `consume()`, which gives up the bytes that it reads.
        raw_.append(static_cast<const char*>(buffer_.data().data()), used);
        buffer_.consume(used);
        // The parser needs a longer run of bytes, such as the rest of a header. What it did not
        // use stays in `buffer_` and is offered again together with the next read.
        if (error == http::error::need_more)
            break;
        if (error)
            return answer(sMalformed());
        // Bytes beyond this request remain in `buffer_` and start the next one in
        // `awaitRequest()`.
        if (parser_->is_done())
            return serve();
    }
    readMore();
}

void Channel::serve()
{
    auto outcome = service_.serve(std::move(raw_), parser_->get(), peer_);
    switch (outcome.kind) {
    case Outcome::Kind::Answer:
        return answer(std::move(outcome.response));
    case Outcome::Kind::Raw:
        return sendRaw(std::move(outcome.raw), outcome.closeAfter);
    case Outcome::Kind::Drop:
        return close();
    case Outcome::Kind::Stall:
        // The endless delay is a marker, not a time to wait, so it is handled before the timer is
        // set.
        if (outcome.delay == Mishap::kForever)
            return drain();
        response_ = std::move(outcome.response);
        timer_.expires_after(outcome.delay);
        timer_.async_wait([self = shared_from_this()](const error_code& error) {
            if (error)
                return self->close();
            self->answer(std::move(self->response_));
        });
    }
}

void Channel::answer(HttpResponse response)
{
    // The write refers to the message without copying it, so the message lives in a member until
    // the handler runs. `sendRaw()` keeps `rawAnswer_` for the same reason.
    response_ = std::move(response);
    onStream([&](auto& stream) {
        http::async_write(stream, response_,
                          [self = shared_from_this()](const error_code& error, size_t) {
                              if (error)
                                  return self->close();
                              if (!self->response_.keep_alive())
                                  return self->finish();
                              self->awaitRequest();
                          });
    });
}

void Channel::sendRaw(std::string raw, bool closeAfter)
{
    rawAnswer_ = std::move(raw);
    onStream([&](auto& stream) {
        asio::async_write(stream, asio::buffer(rawAnswer_),
                          [self = shared_from_this(), closeAfter](const error_code& error, size_t) {
                              if (error)
                                  return self->close();
                              if (closeAfter)
                                  return self->finish();
                              self->awaitRequest();
                          });
    });
}

/// Reads and forgets whatever else comes, until the peer closes: a request that is never
/// answered.
void Channel::drain()
{
    // Nothing read here is committed, so each round reuses the same space and the buffer does not
    // grow with what the peer sends.
    buffer_.clear();
    onStream([&](auto& stream) {
        stream.async_read_some(buffer_.prepare(kReadSize),
                               [self = shared_from_this()](const error_code& error, size_t) {
                                   if (error)
                                       return self->close();
                                   self->drain();
                               });
    });
}

/// Closes in order: TLS with its close alert, which goes out at once and the end of the TCP stream
/// right behind it; the peer then has a moment to answer the alert.
void Channel::finish()
{
    error_code ignored;
    if (!tls_) {
        stream_.next_layer().shutdown(asio::socket_base::shutdown_send, ignored);
        return close();
    }
    // Bounds the wait for the peer's own close alert to one second. When the shutdown completes
    // first, it cancels the timer, whose handler then does nothing.
    timer_.expires_after(kShutdownGrace);
    timer_.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error)
            self->close();
    });
    stream_.async_shutdown([self = shared_from_this()](const error_code&) {
        self->timer_.cancel();
        self->close();
    });
    // Must follow `async_shutdown()`, which sends the alert as it starts: with the sending side
    // shut first, the alert could not go out.
    stream_.next_layer().shutdown(asio::socket_base::shutdown_send, ignored);
}

// Closing aborts what is still pending on the socket; those handlers run with an error and release
// their hold on the channel. It may run twice, as after `finish()`, since errors are ignored.
void Channel::close()
{
    error_code ignored;
    timer_.cancel();
    stream_.lowest_layer().close(ignored);
}

} // namespace VYR::test::keyserver
