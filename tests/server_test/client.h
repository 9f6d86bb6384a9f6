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

class TestClient {
public:
    /// Connects to the server's port over TCP, and over TLS when a trust anchor is given,
    /// checking the certificate for `host` (a name, or an address). Throws
    /// `boost::system::system_error` when the connection or the handshake fails.
    TestClient(uint16_t port, const std::string& anchorPem, const std::string& host = "localhost");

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

private:
    template <class Operation>
    void run(Operation&& operation);

    boost::asio::io_context io_;
    boost::asio::ssl::context context_{boost::asio::ssl::context::tls_client};
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_{io_, context_};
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
