// The keys of TLS sessions: the client's own, presented in the handshake, and the one the server
// proved, as a key object of the crypto layer.

#include "sdk/base/failure.h"
#include "sdk/keys/openssl_bridge.h"
#include "sdk/net/session.h"

#include <vyr/sdk/tls.h>

#include <cstdarg>

using namespace VYR::sdk;

int32_t VYRtlsSetLocalPrivateKey(VYRtlsSession* session, VYRKeyDBObj* key, VYRKeySet*,
                                 VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        require(session && key);
        options.requireComplete();
        const PrivateKeyAndCertificate held = privateKeyAndCertificate(key, options);
        presentClientKey(*session, held.key.get(), held.certificate.get());
    });
}

int32_t VYRtlsGetRemoteAuthenticatedKey(VYRtlsSession* session, VYRKeyDBObj** key, VYRKeyDB** keyDB)
{
    return guarded([&] {
        require(session && key && keyDB);
        X509* certificate = peerCertificate(*session);
        if (!certificate)
            fail(kVYRError_NoCertificate);
        if (!session->remoteKeyDB)
            session->remoteKeyDB.reset(
                newKeyDBFromCertificate(session->tls->context, certificate, &session->remoteKey));
        *key = session->remoteKey;
        *keyDB = session->remoteKeyDB.get();
    });
}
