// A client for the test server's own tests: raw HTTP bytes over TCP, or TLS with OpenSSL's checks.

#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace VYR::test {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

/// How a socket stands after waiting on it.
enum class SocketEnd {
    Open,      ///< nothing came
    Closed,    ///< the server closed in order: a TLS close alert, or the end of a TCP stream
    Truncated, ///< the server closed TLS without its close alert
    Data,      ///< bytes came
};

/// How a test client speaks TLS.
struct ClientTls {
    std::string anchor;             ///< the trust anchor, PEM; none for plain TCP
    std::string host = "localhost"; ///< the name or address that the certificate must carry
    std::string certificate, key;   ///< the client's own, PEM; none when empty
    SSL_SESSION* resume = nullptr;  ///< a session to resume
};

class TestClient {
public:
    /// Connects to the server's port over TCP, and then TLS unless there is no anchor. Throws
    /// `boost::system::system_error` when the connection or the handshake fails.
    TestClient(uint16_t port, const ClientTls& tls);
    TestClient(uint16_t port, const std::string& anchor, const std::string& host = "localhost")
        : TestClient(port, ClientTls{.anchor = anchor, .host = host})
    {}

    void send(std::string_view bytes);

    /// Reads one response; throws `boost::system::system_error` when the socket ends first.
    Response receive();

    /// Sends a request to the service and reads its answer.
    Response call(std::string_view request)
    {
        send(request);
        return receive();
    }

    /// Waits this long for the server to send or close.
    SocketEnd await(std::chrono::milliseconds wait);

    /// Whether the TCP stream beneath ends within this time, with no byte left to read.
    bool tcpEndsWithin(std::chrono::milliseconds wait);

    /// The TLS session, to resume in another client; the caller frees it with SSL_SESSION_free.
    SSL_SESSION* session() { return SSL_get1_session(stream_.native_handle()); }

private:
    template <class Operation>
    void run(Operation&& operation);

    boost::asio::io_context io_;
    boost::asio::ssl::context context_;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
    bool tls_;
    boost::beast::flat_buffer buffer_;
};

/// A POST of a body to the service, with the header lines that the client library writes
/// before the body's length, its further `headers`, and the last, the SOAP action.
std::string post(std::string_view body, std::string_view headers = {});

/// An HTTP request with an envelope whose Body holds `qel:<operation>` with these children,
/// written as the client library writes them; `headers` are further header lines.
std::string soapRequest(std::string_view operation, std::string_view children,
                        std::string_view headers = {});

/// The detail of a fault answer, or nothing when the answer is no fault.
std::optional<std::string> faultDetail(const Response& response);

} // namespace VYR::test
