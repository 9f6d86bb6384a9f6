// The public logins over the core's authentication manager.

#include "qel/internal/AuthenticationManager.h"
#include "qel/api/Translate.h"

#include <vyr/qel/connection.hpp>

namespace VYR::qel {

namespace {

template <class Text>
void sPassphrase(internal::AuthenticationManager& manager, Text user, Text passphrase)
{
    api::translated([&] {
        const std::string name = api::textIn(user);
        manager.authenticatePassphrase(name, api::textIn(passphrase));
    });
}

/// The passphrase options are held before the user's text is read, so that they are consumed on
/// every path, as every crypto call consumes options.
template <class Text>
void sPublicKey(internal::AuthenticationManager& manager, Text user, VYRKeyDBObj* key,
                VYROptionList* passphrase)
{
    api::translated([&] {
        const internal::PassphraseOptions held = manager.holdPassphrase(passphrase);
        manager.authenticatePublicKey(api::textIn(user), key, held.get());
    });
}

} // namespace

AuthenticationManager::AuthenticationManager(const Connection& connection)
    : impl(api::translated(
          [&] { return new internal::AuthenticationManager(*connection.getImpl()); }))
{}

AuthenticationManager::~AuthenticationManager()
{
    delete impl;
}

void AuthenticationManager::authenticatePassphrase(const char* user, const char* passphrase)
{
    sPassphrase(*impl, user, passphrase);
}

void AuthenticationManager::authenticatePassphrase(const unsigned short* user,
                                                   const unsigned short* passphrase)
{
    sPassphrase(*impl, user, passphrase);
}

void AuthenticationManager::authenticateSSL(const char* user)
{
    api::translated([&] { impl->authenticateSSL(api::textIn(user)); });
}

void AuthenticationManager::authenticateSSL(const unsigned short* user)
{
    api::translated([&] { impl->authenticateSSL(api::textIn(user)); });
}

void AuthenticationManager::authenticatePublicKey(const char* user, VYRKeyDBObj* key,
                                                  VYROptionList* passphrase)
{
    sPublicKey(*impl, user, key, passphrase);
}

void AuthenticationManager::authenticatePublicKey(const unsigned short* user, VYRKeyDBObj* key,
                                                  VYROptionList* passphrase)
{
    sPublicKey(*impl, user, key, passphrase);
}

void AuthenticationManager::authenticateCookie(const char* cookie)
{
    api::translated([&] { impl->authenticateCookie(api::textIn(cookie)); });
}

void AuthenticationManager::authenticateCookie(const unsigned short* cookie)
{
    api::translated([&] { impl->authenticateCookie(api::textIn(cookie)); });
}

String AuthenticationManager::getAuthenticationCookie()
{
    return api::translated([&] { return api::textOut(impl->getAuthenticationCookie()); });
}

} // namespace VYR::qel
