// The test server's thread, its listening socket and TLS context, and the calls of tests.

#include "tests/server/KeyServer.h"

#include "tests/server/Certificates.h"
#include "tests/server/Channel.h"
#include "tests/server/Service.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <thread>

namespace VYR::test {

namespace asio = boost::asio;
using asio::ip::tcp;
using keyserver::Channel;
using keyserver::makeServerIdentity;
using keyserver::ServerIdentity;
using keyserver::Service;

namespace {

/// Any certificate a client presents is taken; whose it is, AuthenticateSSL checks.
constexpr auto kAnyClientCertificate = [](bool, asio::ssl::verify_context&) { return true; };
// OpenSSL fails the resumption of a session when client certificates are asked for and no session
// ID context is set. The text is free to choose but may take at most 32 bytes; this one has 22.
constexpr std::string_view kSessionContext = "VYRqel test key server";

asio::ssl::context sTlsContext(const ServerIdentity& identity, int newestVersion)
{
    asio::ssl::context context(asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    // A newest version of 0 sets no ceiling, so the highest that OpenSSL supports applies. With
    // TLS1_2_VERSION both bounds meet and only TLS 1.2 is served.
    SSL_CTX_set_max_proto_version(context.native_handle(), newestVersion);
    context.use_certificate(asio::buffer(identity.certificate), asio::ssl::context::pem);
    context.use_private_key(asio::buffer(identity.key), asio::ssl::context::pem);
    // This asks for a client certificate without insisting on one: a client that presents none
    // still completes the handshake.
    context.set_verify_mode(asio::ssl::verify_peer);
    context.set_verify_callback(kAnyClientCertificate);
    SSL_CTX_set_session_id_context(context.native_handle(),
                                   reinterpret_cast<const unsigned char*>(kSessionContext.data()),
                                   static_cast<unsigned>(kSessionContext.size()));
    return context;
}

} // namespace

// The initialisers depend on the order of the members: the service takes over the options, the
// identity and the TLS context read them back from it, and the port is known only once the
// acceptor is bound to port 0 and the system has picked one.
struct KeyServer::Impl {
    explicit Impl(KeyServerOptions options)
        : service(std::move(options)), identity(makeServerIdentity(service.options().certificate)),
          tls(sTlsContext(identity, service.options().newestTls)),
          acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          port(acceptor.local_endpoint().port())
    {
        // The first wait is queued before the thread starts, because `run` returns at once when it
        // has no work.
        accept();
        thread = std::thread([this] { io.run(); });
    }

    ~Impl()
    {
        // A pending wait for the next socket keeps `run` going, so without the stop the join would
        // block.
        io.stop();
        thread.join();
    }

    // Takes one socket at a time: the handler queues the next wait itself, on the server's thread.
    // An error ends the chain, and no more sockets are taken.
    void accept()
    {
        acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error)
                return;
            const auto number = service.accepted();
            // No pointer is kept here, so a channel lives only as long as the work that `start`
            // sets going holds on to it.
            std::make_shared<Channel>(std::move(socket), tls, service.options().tls, service,
                                      number)
                ->start();
            accept();
        });
    }

    // Members go in reverse order: `io` drops its unfinished handlers, and the channels they hold,
    // while the TLS context and the service that those channels refer to still exist.
    Service service;
    ServerIdentity identity;
    asio::ssl::context tls;
    asio::io_context io;
    tcp::acceptor acceptor;
    uint16_t port;
    std::thread thread;
};

KeyServer::KeyServer(KeyServerOptions options) : impl_(std::make_unique<Impl>(std::move(options)))
{}

KeyServer::~KeyServer() = default;

uint16_t KeyServer::port() const
{
    return impl_->port;
}

const std::string& KeyServer::certificatePem() const
{
    // The anchor differs from the certificate served: with `Untrusted`, a client that trusts only
    // this anchor refuses the handshake.
    return impl_->identity.anchor;
}

std::vector<std::string> KeyServer::requests() const
{
    return impl_->service.requests();
}

std::size_t KeyServer::connectionsAccepted() const
{
    return impl_->service.connectionsAccepted();
}

std::size_t KeyServer::tlsResumptions() const
{
    return impl_->service.tlsResumptions();
}

void KeyServer::addUser(const std::string& name, const std::string& passphrase)
{
    impl_->service.addUser(name, passphrase);
}

void KeyServer::addUserKey(const std::string& name, VYRKeyDBObj* key)
{
    impl_->service.addUserKey(name, key);
}

std::vector<Permission> KeyServer::permissions(const std::string& uuid) const
{
    std::vector<Permission> rules;
    impl_->service.withState([&](keyserver::State& state) {
        // `find` leaves the map as it was, where `[]` would add an empty entry for an unknown
        // UUID.
        if (const auto found = state.permissions.find(uuid); found != state.permissions.end())
            rules = found->second;
    });
    return rules;
}

void KeyServer::setPermissions(const std::string& uuid, std::vector<Permission> rules)
{
    // Replaces the whole list of rules, and takes a UUID whether or not an object has it.
    impl_->service.withState(
        [&](keyserver::State& state) { state.permissions[uuid] = std::move(rules); });
}

void KeyServer::addSearchLocation(SearchLocation location)
{
    impl_->service.withState(
        [&](keyserver::State& state) { state.searchLocations.push_back(std::move(location)); });
}

void KeyServer::setCertificateSettings(CertificateSettings settings)
{
    impl_->service.withState(
        [&](keyserver::State& state) { state.certificateSettings = std::move(settings); });
}

std::optional<HeldBytes> KeyServer::heldBytes(const std::string& uuid) const
{
    std::optional<HeldBytes> held;
    impl_->service.withState([&](keyserver::State& state) {
        const keyserver::StoredBytes* bytes = nullptr;
        if (const auto* mek = state.meks.find(uuid))
            bytes = &mek->bytes;
        else if (const auto* msd = state.msds.find(uuid))
            bytes = &msd->bytes;
        if (bytes)
            held = HeldBytes{bytes->data, bytes->encrypted};
    });
    return held;
}

std::string KeyServer::heldKeyblock(const std::string& uuid) const
{
    std::string keyblock;
    impl_->service.withState([&](keyserver::State& state) {
        // An empty result has two causes: no such MAK, or a MAK without key.
        if (const auto* mak = state.maks.find(uuid))
            keyblock = mak->key.text;
    });
    return keyblock;
}

void KeyServer::plan(Mishap mishap)
{
    impl_->service.plan(std::move(mishap));
}

void KeyServer::closeWhenIdle(std::chrono::milliseconds idle)
{
    impl_->service.closeWhenIdle(idle);
}

} // namespace VYR::test
