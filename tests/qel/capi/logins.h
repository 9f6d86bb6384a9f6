/* A client written in C that logs in to a key server by each of the four methods. */

#ifndef VYR_TESTS_QEL_CAPI_LOGINS_H
#define VYR_TESTS_QEL_CAPI_LOGINS_H

#include <vyr/qel.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum LoginMethod {
    kLoginMethod_Passphrase,
    kLoginMethod_TlsClientKey,
    kLoginMethod_SignedChallenge,
    kLoginMethod_Cookie, /* a passphrase login on one connection, its cookie on a second */
} LoginMethod;

typedef struct LoginCase {
    VYRContext* context;
    VYRtlsContext* tls;
    int port;
    LoginMethod method;
    const char* user;
    const char* passphrase; /* the user's, or the key's */
    VYRKeyDBObj* key;
    VYROptionList* keyPassphrase;
} LoginCase;

/* Connects over TLS, logs in, and proves the login by fetching a cookie; gives the first code
 * that is not 0. The connections are freed before it returns. */
int32_t logInFromC(const LoginCase* login);

#ifdef __cplusplus
}
#endif

#endif
