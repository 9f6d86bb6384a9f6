// Routing of requests to operations, logins by socket and cookie, and the planned mishaps.

#include "tests/server/Service.h"

#include "common/ascii.h"

#include <algorithm>
#include <optional>

namespace VYR::test::keyserver {

namespace http = boost::beast::http;

namespace {

// Turns one HTTP request into an Outcome for the socket code to carry out. serve takes the mutex,
// logs the raw request, parses the SOAP envelope and looks for a planned mishap; failing that,
// answer finds the operation, settles the peer's login, runs the operation and wraps what it
// wrote. An xml::Fault thrown by parsing or by an operation comes back as a response. The private
// answer and takeMishap rely on the lock that serve holds, while each public method defined here
// takes the lock itself, so none of them may call another.
constexpr std::string_view kPath = "/qel";
constexpr std::string_view kSessionCookie = "VYRSESSION";
constexpr std::string_view kServerName = "VYRqel test key server";
constexpr std::string_view kXmlType = "text/xml; charset=utf-8";
constexpr std::string_view kPlainType = "text/plain";

std::string_view sView(boost::beast::string_view text)
{
    return {text.data(), text.size()};
}

boost::beast::string_view sBeastView(std::string_view text)
{
    return {text.data(), text.size()};
}

// The version goes in first because keep_alive depends on it, and prepare_payload comes after the
// body because it derives Content-Length from the body's size.
HttpResponse sResponse(const HttpRequest& request, http::status status, std::string body,
                       std::string_view type = kXmlType)
{
    HttpResponse response(status, request.version());
    response.set(http::field::server, sBeastView(kServerName));
    response.set(http::field::content_type, sBeastView(type));
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

// SOAP 1.1 over HTTP sends faults with status 500, so a refused login and an unknown operation
// both arrive as 500 and differ in the envelope's detail.
HttpResponse sFault(const HttpRequest& request, const xml::Fault& fault)
{
    return sResponse(request, http::status::internal_server_error, xml::faultEnvelope(fault));
}

/// The service's path, or the whole address as a request towards a proxy gives it.
bool sAddressesService(std::string_view target)
{
    if (target == kPath)
        return true;
    constexpr std::string_view kScheme = "http://";
    if (!ascii::istartsWith(target, kScheme))
        return false;
    const auto path = target.find('/', kScheme.size());
    return path != std::string_view::npos && target.substr(path) == kPath;
}

/// The session cookie that a request returns, as "name=value" items among others, some of
/// them attributes that begin with '$'.
std::string sSessionCookie(const HttpRequest& request)
{
    const auto [first, last] = request.equal_range(http::field::cookie);
    for (auto field = first; field != last; ++field) {
        auto items = sView(field->value());
        while (!items.empty()) {
            // Both ';' and ',' separate items. npos is the largest value, so min picks the nearer
            // separator, or npos when the last item has been reached.
            const auto end = std::min(items.find(';'), items.find(','));
            const auto item = ascii::trimmed(items.substr(0, end));
            items = end == std::string_view::npos ? std::string_view() : items.substr(end + 1);
            const auto equals = item.find('=');
            if (equals == std::string_view::npos ||
                ascii::trimmed(item.substr(0, equals)) != kSessionCookie)
                continue;
            auto value = ascii::trimmed(item.substr(equals + 1));
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return {};
}

/// The answer to a request that is no POST to the service, or else its fault.
HttpResponse sRefusal(const HttpRequest& request, const xml::Fault& fault)
{
    if (request.method() != http::verb::post)
        return sResponse(request, http::status::method_not_allowed, "POST only\n", kPlainType);
    if (!sAddressesService(sView(request.target())))
        return sResponse(request, http::status::not_found, "No such service\n", kPlainType);
    return sFault(request, fault);
}

/// What a planned fault, drop or raw answer does in place of the answer.
Outcome sMishap(const HttpRequest& request, const Mishap& mishap)
{
    Outcome outcome;
    switch (mishap.action) {
    case Mishap::Action::Fault:
        outcome.response =
            sFault(request, xml::Fault(mishap.detail, mishap.faultString, "SOAP-ENV:Server"));
        break;
    case Mishap::Action::Drop:
        outcome.kind = Outcome::Kind::Drop;
        break;
    case Mishap::Action::Answer:
        outcome.kind = Outcome::Kind::Raw;
        outcome.raw = mishap.answer;
        outcome.closeAfter = mishap.closeAfter;
        break;
    // serve handles a stall itself, since a stall still needs the real answer; the case is here to
    // complete the switch.
    case Mishap::Action::Stall:
        break;
    }
    return outcome;
}

} // namespace

Outcome Service::serve(std::string raw, const HttpRequest& request, Peer& peer)
{
    std::lock_guard lock(mutex_);
    // Logged before parsing, so that malformed requests and those that meet a mishap are kept too.
    if (state_.options.keepRequests)
        requests_.push_back(std::move(raw));

    std::optional<xml::Envelope> envelope;
    // Holds a copy of the fault beyond the catch block. Exactly one of envelope and unreadable is
    // set afterwards, which is what makes the dereference of unreadable below valid.
    std::optional<xml::Fault> unreadable;
    try {
        envelope.emplace(request.body());
    } catch (const xml::Fault& fault) {
        unreadable = fault;
    }
    // An unreadable request has no operation name, so it can take just those mishaps that are
    // planned for any operation.
    const auto mishap = takeMishap(envelope ? envelope->body().name() : std::string_view());
    if (mishap && mishap->action != Mishap::Action::Stall)
        return sMishap(request, *mishap);

    Outcome outcome;
    // For a stall the operation runs now, under the lock, and its changes to the state take effect
    // at once; the delay is merely passed on with the finished answer.
    outcome.response = envelope ? answer(request, *envelope, peer) : sRefusal(request, *unreadable);
    if (mishap) {
        outcome.kind = Outcome::Kind::Stall;
        outcome.delay = mishap->delay;
    }
    return outcome;
}

HttpResponse Service::answer(const HttpRequest& request, const xml::Envelope& envelope, Peer& peer)
{
    const auto body = envelope.body();
    const auto* operation = findOperation(body.name());
    if (!operation || request.method() != http::verb::post ||
        !sAddressesService(sView(request.target()))) {
        return sRefusal(request, xml::Fault(kKeyServerFault_UnknownOperation,
                                            "No operation " + std::string(body.name())));
    }
    // A login already tied to the socket wins as long as the state still knows it. Otherwise the
    // request's cookie is tried, and an unknown cookie clears the peer's login, so a login removed
    // from the state stops working on open sockets too.
    if (!state_.logins.contains(peer.login)) {
        const auto cookie = sSessionCookie(request);
        peer.login = state_.logins.contains(cookie) ? cookie : std::string();
    }

    Call call(state_, peer, body);
    try {
        // Thrown inside the try so that it takes the same way to a fault envelope as the
        // operation's own faults.
        if (operation->access == Access::LoggedIn && call.user().empty())
            throw xml::Fault(kKeyServerFault_NotLoggedIn, "Not logged in");
        operation->serve(call);
    } catch (const xml::Fault& fault) {
        return sFault(request, fault);
    } catch (const std::exception& failure) {
        return sFault(request,
                      xml::Fault(kVYRError_UnknownError, failure.what(), "SOAP-ENV:Server"));
    }

    // An operation without an answer name of its own gets the usual one: "Ping" is answered by
    // "PingResponse".
    const auto element = operation->answer.empty() ? std::string(operation->name) + "Response"
                                                   : std::string(operation->answer);
    auto response =
        sResponse(request, http::status::ok, xml::answerEnvelope(element, call.answer.xml()));
    // Reached just when the operation succeeded, so a fault carries no cookie. The path limits the
    // cookie to the service's address.
    if (!call.newLogin().empty()) {
        response.set(http::field::set_cookie, std::string(kSessionCookie) + "=" + call.newLogin() +
                                                  "; Path=" + std::string(kPath));
    }
    return response;
}

// Takes the earliest plan that fits and uses it up. With plans for A and then for any operation, a
// request for B takes the second and leaves the first waiting for A. The caller must hold the
// mutex.
std::optional<Mishap> Service::takeMishap(std::string_view operation)
{
    const auto planned = std::ranges::find_if(mishaps_, [&](const Mishap& mishap) {
        return mishap.operation.empty() || mishap.operation == operation;
    });
    if (planned == mishaps_.end())
        return std::nullopt;
    // Moved out before the erase, which destroys the element and invalidates the iterator.
    auto mishap = std::move(*planned);
    mishaps_.erase(planned);
    return mishap;
}

// Counts before returning, so the first socket is number 1.
std::size_t Service::accepted()
{
    std::lock_guard lock(mutex_);
    return ++accepted_;
}

std::size_t Service::connectionsAccepted() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

void Service::resumed()
{
    std::lock_guard lock(mutex_);
    ++resumed_;
}

std::size_t Service::tlsResumptions() const
{
    std::lock_guard lock(mutex_);
    return resumed_;
}

std::vector<std::string> Service::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// Creates the user if there is none. For a known user the passphrase is replaced, with a fresh
// salt, and the public key stays.
void Service::addUser(const std::string& name, const std::string& passphrase)
{
    std::lock_guard lock(mutex_);
    state_.users[name].passphrase.emplace(passphrase);
}

void Service::addUserKey(const std::string& name, VYRKeyDBObj* key)
{
    std::lock_guard lock(mutex_);
    // The key is exported before the user is looked up or created, so a failing export leaves no
    // empty user behind.
    state_.users[name].publicKey = state_.keyRing.exportPublicKey(key);
}

// The mutex is not recursive: the work must not call the service's locking methods, and should not
// keep references into the state for use after it returns.
void Service::withState(const std::function<void(State&)>& work)
{
    std::lock_guard lock(mutex_);
    work(state_);
}

void Service::plan(Mishap mishap)
{
    std::lock_guard lock(mutex_);
    mishaps_.push_back(std::move(mishap));
}

void Service::closeWhenIdle(std::chrono::milliseconds idle)
{
    std::lock_guard lock(mutex_);
    idleClose_ = idle;
}

std::chrono::milliseconds Service::idleClose() const
{
    std::lock_guard lock(mutex_);
    return idleClose_;
}

} // namespace VYR::test::keyserver
