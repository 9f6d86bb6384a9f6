// Logins, cookies, and what the server tells of itself.

#include "tests/server/Operations.h"

#include <ctime>

namespace VYR::test {

namespace {

[[noreturn]] void sRefuseLogin()
{
    throw xml::Fault(kKeyServerFault_LoginRefused, "Authentication failed");
}

} // namespace

void serveAuthenticatePassphrase(Call& call)
{
    const auto name = call.request.text("username");
    const auto user = call.state.users.find(name);
    if (!call.state.options.passwordAuth || user == call.state.users.end() ||
        !user->second.passphrase ||
        !user->second.passphrase->matches(call.request.text("passphrase")))
        sRefuseLogin();
    call.logIn(name);
}

void serveGetAuthenticationCookie(Call& call)
{
    const auto cookie = State::newToken();
    call.state.authenticationCookies[cookie] = call.user();
    call.answer.text("cookie", cookie);
}

void serveAuthenticateCookie(Call& call)
{
    const auto login = call.state.authenticationCookies.find(call.request.text("cookie"));
    if (login == call.state.authenticationCookies.end())
        sRefuseLogin();
    call.logIn(login->second);
}

void serveAuthenticateSSL(Call&)
{
    sRefuseLogin();
}

void serveGetPublicKeyAuthenticationChallenge(Call&)
{
    sRefuseLogin();
}

void serveAuthenticatePublicKeyChallenge(Call& call)
{
    call.state.challenges.erase(call.request.text("cookie"));
    sRefuseLogin();
}

void serveGetVersion(Call& call)
{
    call.answer.text("version", call.state.options.version);
}

void serveGetCapabilities(Call& call)
{
    call.answer.time("now", std::time(nullptr));
    call.answer.boolean("password-auth", call.state.options.passwordAuth);
}

} // namespace VYR::test
