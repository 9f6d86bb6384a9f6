// Logins, cookies, and what the server tells of itself.

#include "tests/server/Operations.h"

#include <ctime>

namespace VYR::test::keyserver {

namespace {

// Handles the login operations by checking what a request offers against the shared State, then
// calling logIn or throwing. Two of them need an earlier step: an authentication cookie or a
// challenge is first stored in State under a random token, and a later request presents that
// token. Failed logins share this one fault, so the answer doesn't tell an unknown user from a
// wrong secret. The handlers take no lock, as Service holds its own around them.
[[noreturn]] void sRefuseLogin()
{
    throw xml::Fault(kKeyServerFault_LoginRefused, "Authentication failed");
}

/// The user of that name if they log in with a key, else null.
const User* sKeyUser(const State& state, const std::string& name)
{
    // The pointer leads into the map and stays valid until that user is erased.
    const auto user = state.users.find(name);
    return user == state.users.end() || user->second.publicKey.empty() ? nullptr : &user->second;
}

} // namespace

void serveAuthenticatePassphrase(Call& call)
{
    const auto name = call.request.text("username");
    const auto user = call.state.users.find(name);
    // The order matters: the user must exist before the optional passphrase is tested, and that
    // must be set before it is dereferenced.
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
    // The entry is looked up and left in place, unlike a challenge, so the same cookie can log in
    // again.
    const auto login = call.state.authenticationCookies.find(call.request.text("cookie"));
    if (login == call.state.authenticationCookies.end())
        sRefuseLogin();
    call.logIn(login->second);
}

void serveAuthenticateSSL(Call& call)
{
    const auto name = call.request.text("username");
    const auto* user = sKeyUser(call.state, name);
    if (!user ||
        !call.state.keyRing.certificateCarries(user->publicKey, call.peer().certificate.get()))
        sRefuseLogin();
    call.logIn(name);
}

void serveGetPublicKeyAuthenticationChallenge(Call& call)
{
    const auto name = call.request.text("username");
    // Checked before a token is made, so that a challenge is stored just for a user who has a key.
    if (!sKeyUser(call.state, name))
        sRefuseLogin();
    const auto challenge = State::newToken();
    call.state.challenges[challenge] = name;
    call.answer.text("cookie", challenge);
}

/// Takes the challenge whatever the outcome: each serves one try.
void serveAuthenticatePublicKeyChallenge(Call& call)
{
    // The extracted node owns both the token and the user name, so they stay usable after leaving
    // the map. An unknown token gives an empty node.
    const auto challenge = call.state.challenges.extract(call.request.text("cookie"));
    if (challenge.empty())
        sRefuseLogin();
    // The name comes from the stored challenge, not from the request, and the user is looked up
    // afresh because the state may have changed since the challenge was issued.
    const auto* user = sKeyUser(call.state, challenge.mapped());
    if (!user || !call.state.keyRing.signatureVerifies(user->publicKey, challenge.key(),
                                                       call.request.text("signature")))
        sRefuseLogin();
    call.logIn(challenge.mapped());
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

} // namespace VYR::test::keyserver
