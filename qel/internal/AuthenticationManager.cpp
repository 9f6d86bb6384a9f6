// The four logins, and the cookie for a later one.

#include "qel/internal/AuthenticationManager.h"

#include "common/owned.h"
#include "qel/internal/Connection.h"
#include "qel/internal/Data.h"
#include "qel/internal/Exception.h"
#include "qel/internal/SoapCall.h"
#include "qel/protocol/stubs.h"

#include <vyr/sdk/jobs.h>
#include <vyr/sdk/options.h>

#include <cstdint>

namespace VYR::qel::internal {

namespace {

// Runs each login as one or two SOAP calls on the shared connection and reports failure only by
// throwing. The cookie, TLS and passphrase logins are a single call whose answer is not read. The
// public key login fetches a challenge, signs it locally through the crypto layer and sends
// challenge and signature back in a second call. Its passphrase options are put in an owned list
// before the first call, so they are released on every way out.
constexpr uint32_t kLineEndCRLF = 1;
constexpr size_t kNoLimit = SIZE_MAX;

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

/// An armored detached signature over the challenge's text.
std::string sSignature(VYRContext* context, const std::string& challenge, VYRKeyDBObj* key,
                       VYROptionList* passphrase)
{
    // Declared before the options, which carry pointers to its size and data fields; it has to
    // stay in place until the encode has filled them.
    Data signature;
    size_t* size = signature.getSizePointer();
    void** bytes = signature.getDataPointer();
    Owned<VYROptionList, VYRFreeOptionList> options;
    // The option takes the challenge by pointer and length, so that string must live until
    // VYREncode returns.
    sCheck(VYRBuildOptionList(
        context, out(options), VYROSignWithKey(context, key, passphrase, VYROLastOption(context)),
        VYROInputBuffer(context, challenge.data(), challenge.size()), VYRODataIsASCII(context, 1),
        VYROOutputLineEndType(context, kLineEndCRLF), VYROArmorOutput(context, 1),
        VYRODetachedSig(context, VYROLastOption(context)),
        VYROAllocatedOutputBuffer(context, bytes, kNoLimit, size), VYROLastOption(context)));
    sCheck(VYREncode(context, options.get(), VYROLastOption(context)));
    // The copy is bounded by the reported size and does not look for a terminator.
    return std::string(reinterpret_cast<const char*>(signature.peekData()), signature.getSize());
}

} // namespace

std::string AuthenticationManager::getAuthenticationCookie()
{
    std::string cookie;
    SoapCall call(connection_);
    call(soap_call_qel__GetAuthenticationCookie, cookie);
    return cookie;
}

void AuthenticationManager::authenticateCookie(const std::string& cookie)
{
    // The call needs somewhere to put the response, but success is known simply from its not
    // throwing.
    qel__AuthenticateCookieResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__AuthenticateCookie, cookie, answer);
}

void AuthenticationManager::authenticateSSL(const std::string& user)
{
    qel__AuthenticateSSLResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__AuthenticateSSL, user, answer);
}

void AuthenticationManager::authenticatePassphrase(const std::string& user,
                                                   const std::string& passphrase)
{
    qel__AuthenticatePassphraseResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__AuthenticatePassphrase, user, passphrase, answer);
}

void AuthenticationManager::authenticatePublicKey(const std::string& user, VYRKeyDBObj* key,
                                                  VYROptionList* passphrase)
{
    // Taken before any network call: if fetching the challenge throws, a single-use option has
    // already been consumed and its list is freed with this object.
    const PassphraseOptions held = holdPassphrase(passphrase);
    std::string challenge;
    {
        // The block ends the first SoapCall before the signing starts and before a second one is
        // opened on the same connection.
        SoapCall call(connection_);
        call(soap_call_qel__GetPublicKeyAuthenticationChallenge, user, challenge);
    }
    // A throw here leaves before the second call, so the server gets no answer to its challenge.
    const std::string signature =
        sSignature(connection_.getVYRContext(), challenge, key, held.get());
    qel__AuthenticatePublicKeyChallengeResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__AuthenticatePublicKeyChallenge, challenge, signature, answer);
}

PassphraseOptions AuthenticationManager::holdPassphrase(VYROptionList* passphrase)
{
    VYRContext* context = connection_.getVYRContext();
    PassphraseOptions held;
    sCheck(VYRBuildOptionList(context, out(held),
                              passphrase ? passphrase : VYROPassphrase(context, ""),
                              VYROLastOption(context)));
    return held;
}

} // namespace VYR::qel::internal
