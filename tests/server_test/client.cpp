// The test client, on Boost.Asio and Beast with a time limit on every wait.

#include "tests/server_test/client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <openssl/x509v3.h>

#include <poll.h>
#include <sys/socket.h>

#include <regex>

namespace VYR::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

// Drives one connection on the calling thread: an asynchronous operation is started on the
// client's own io_context, which then runs for a limited time. The methods send and receive share
// run, which turns a timeout or an error into an exception, while await drives its own read
// because silence and closing are results there. Bytes read ahead stay in buffer_, which receive
// and await share. The free functions build requests as text and pick the detail out of a fault.
constexpr auto kLongestWait = std::chrono::seconds(20);

// An SSL object takes over the context's certificate and key when it is created, so they have to
// be loaded before stream_ is constructed.
asio::ssl::context sContext(const ClientTls& tls)
{
    asio::ssl::context context(asio::ssl::context::tls_client);
    if (!tls.anchor.empty())
        context.add_certificate_authority(asio::buffer(tls.anchor));
    if (!tls.certificate.empty()) {
        context.use_certificate(asio::buffer(tls.certificate), asio::ssl::context::pem);
        context.use_private_key(asio::buffer(tls.key), asio::ssl::context::pem);
    }
    return context;
}

} // namespace

TestClient::TestClient(uint16_t port, const ClientTls& tls)
    : context_(sContext(tls)), stream_(io_, context_), tls_(!tls.anchor.empty())
{
    stream_.next_layer().connect({asio::ip::address_v4::loopback(), port});
    if (!tls_)
        return;
    SSL* ssl = stream_.native_handle();
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    error_code ignored;
    if (asio::ip::make_address(tls.host, ignored), !ignored)
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), tls.host.c_str());
    else {
        SSL_set1_host(ssl, tls.host.c_str());
        SSL_set_tlsext_host_name(ssl, tls.host.c_str());
    }
    if (tls.resume)
        SSL_set_session(ssl, tls.resume);
    stream_.handshake(asio::ssl::stream_base::client);
}

template <class Operation>
void TestClient::run(Operation&& operation)
{
    std::optional<error_code> result;
    const auto done = [&](const error_code& error, auto&&...) { result = error; };
    if (tls_)
        operation(stream_, done);
    else
        operation(stream_.next_layer(), done);
    // An io_context that has run out of work stays stopped, and without the restart run_for would
    // return at once.
    io_.restart();
    io_.run_for(kLongestWait);
    // The pending handler writes to result, which lives in this frame. Cancelling and then running
    // until the handler has been called keeps it from writing there after the exception has left
    // the function.
    if (!result) {
        stream_.next_layer().cancel();
        io_.restart();
        io_.run();
        throw boost::system::system_error(asio::error::timed_out);
    }
    if (*result)
        throw boost::system::system_error(*result);
}

void TestClient::send(std::string_view bytes)
{
    run([&](auto& stream, auto done) { asio::async_write(stream, asio::buffer(bytes), done); });
}

Response TestClient::receive()
{
    Response response;
    run([&](auto& stream, auto done) { http::async_read(stream, buffer_, response, done); });
    return response;
}

SocketEnd TestClient::await(std::chrono::milliseconds wait)
{
    if (buffer_.size() > 0)
        return SocketEnd::Data;
    std::optional<error_code> result;
    const auto done = [&](const error_code& error, size_t) { result = error; };
    auto space = buffer_.prepare(1);
    if (tls_)
        stream_.async_read_some(space, done);
    else
        stream_.next_layer().async_read_some(space, done);
    io_.restart();
    io_.run_for(wait);
    if (!result) {
        stream_.next_layer().cancel();
        io_.restart();
        io_.run();
        return SocketEnd::Open;
    }
    if (!*result) {
        // This byte has already left the stream, so it is committed to buffer_; otherwise the next
        // receive would start at "TTP/1.1" instead of "HTTP/1.1".
        buffer_.commit(1);
        return SocketEnd::Data;
    }
    if (*result == asio::ssl::error::stream_truncated)
        return SocketEnd::Truncated;
    if (*result == asio::error::eof)
        return SocketEnd::Closed;
    throw boost::system::system_error(*result);
}

bool TestClient::tcpEndsWithin(std::chrono::milliseconds wait)
{
    // This looks at the raw socket beneath TLS. Here recv returns 0 only at the end of the stream,
    // so an unread byte, such as one of a TLS alert, makes the answer false, and MSG_PEEK leaves
    // it in place.
    pollfd watched{.fd = stream_.next_layer().native_handle(), .events = POLLIN};
    char byte = 0;
    return poll(&watched, 1, static_cast<int>(wait.count())) == 1 &&
           recv(watched.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

std::string soapRequest(std::string_view operation, std::string_view children,
                        std::string_view headers)
{
    std::string envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<SOAP-ENV:Envelope"
                           " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
                           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                           " xmlns:qel=\"urn:vyr:qel\"><SOAP-ENV:Body><qel:";
    envelope += operation;
    envelope += '>';
    // The children go in unescaped, so a caller can send broken XML such as "<unclosed>" and has
    // to escape any text itself.
    envelope += children;
    envelope += "</qel:";
    envelope += operation;
    envelope += "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return post(envelope, headers);
}

std::string post(std::string_view body, std::string_view headers)
{
    std::string request = "POST /qel HTTP/1.1\r\n"
                          "Host: localhost\r\n"
                          "User-Agent: gSOAP/2.7\r\n"
                          "Content-Type: text/xml; charset=utf-8\r\n"
                          "Content-Length: ";
    request += std::to_string(body.size());
    request += "\r\nConnection: keep-alive\r\nAccept-Encoding: gzip, deflate\r\n";
    // These are appended as they stand, so each further header line has to bring its own \r\n.
    request += headers;
    request += "SOAPAction: \"\"\r\n\r\n";
    request += body;
    return request;
}

std::optional<std::string> faultDetail(const Response& response)
{
    static const std::regex kDetail("<SOAP-ENV:Fault>.*<detail>([^<]*)</detail>");
    std::smatch match;
    if (!std::regex_search(response.body(), match, kDetail))
        return std::nullopt;
    return match[1].str();
}

} // namespace VYR::test
