/* A client written in C that logs in to a key server by each of the four methods. */

#include "tests/qel/capi/logins.h"

#include <stddef.h>

static int32_t sLogIn(VYRqelConnectionRef connection, const LoginCase* login, const char* cookie)
{
    switch (login->method) {
    case kLoginMethod_Passphrase:
        return VYRqelAuthenticatePassphrase_UTF8(connection, login->user, login->passphrase);
    case kLoginMethod_TlsClientKey:
        return VYRqelAuthenticateSSL_UTF8(connection, login->user);
    case kLoginMethod_SignedChallenge:
        return VYRqelAuthenticatePublicKey_UTF8(connection, login->user, login->key,
                                                login->keyPassphrase);
    case kLoginMethod_Cookie:
        return VYRqelAuthenticateCookie_UTF8(connection, cookie);
    }
    return kVYRError_BadParams;
}

/* A cookie from a passphrase login on a connection of its own, freed with VYRFreeData. */
static int32_t sCookieOf(const LoginCase* login, char** cookie)
{
    VYRqelConnectionRef connection = NULL;
    int32_t code =
        VYRNewQELConnection_UTF8(login->context, login->tls, "localhost", login->port, &connection);
    if (code == 0)
        code = VYRqelAuthenticatePassphrase_UTF8(connection, login->user, login->passphrase);
    if (code == 0)
        code = VYRqelGetAuthenticationCookie_UTF8(connection, cookie);
    VYRFreeQELConnection(connection);
    return code;
}

int32_t logInFromC(const LoginCase* login)
{
    char* earlier = NULL;
    char* proof = NULL;
    VYRqelConnectionRef connection = NULL;
    int32_t code = login->method == kLoginMethod_Cookie ? sCookieOf(login, &earlier) : 0;
    if (code == 0)
        code = VYRNewQELConnection_UTF8(login->context, login->tls, "localhost", login->port,
                                        &connection);
    if (code == 0 && login->method == kLoginMethod_TlsClientKey)
        code = VYRqelConnectionSetSSLAuthentication_UTF8(connection, login->key, login->passphrase);
    if (code == 0)
        code = VYRqelConnectionConnect(connection);
    if (code == 0)
        code = sLogIn(connection, login, earlier);
    if (code == 0)
        code = VYRqelGetAuthenticationCookie_UTF8(connection, &proof);
    VYRFreeData(proof);
    VYRFreeData(earlier);
    VYRFreeQELConnection(connection);
    return code;
}
