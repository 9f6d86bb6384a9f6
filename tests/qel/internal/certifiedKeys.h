// Certificates for managed keys, made the way an application makes them: a request that openssl
// signs with the key, approved by an issuing MAK and imported into the MAK again.

#pragma once

#include "qel/internal/CertificateRequest.h"

#include "tests/qel/internal/keySession.h"
#include "tests/qel/internal/testKeys.h"

#include <memory>
#include <string>
#include <vector>

namespace VYR::test {

/// A certificate request that openssl makes with the key, for a subject, asking for extensions.
std::string requestFor(VYRKeyDBObj* key, const std::string& subject,
                       const std::vector<std::string>& extensions);

/// The settings of a server that issues certificates for signing and encrypting mail.
CertificateSettings mailCertificateSettings();

/// An issuer: a MAK whose key holds a self-signed certificate.
struct Issuer {
    explicit Issuer(Session& session);

    TestKey key;
    VYRKeyDBObj* certificate = nullptr;
    std::unique_ptr<qel::internal::MAK> mak;
};

/// A MAK of the server whose secret key stays with the client and carries a certificate that the
/// issuer approved, unlocked with that key.
struct CertifiedMAK {
    TestKey own; ///< the client's key, holding the certificate too
    std::unique_ptr<qel::internal::MAK> mak;
    std::string certificatePem;
};

/// Requests, approves and imports a certificate for a new key of the user ID; `subject` is the
/// request's subject in openssl's form. Fails the test when a step fails.
CertifiedMAK certifiedMAK(Session& session, const Issuer& issuer, const std::string& userID,
                          const std::string& subject);

} // namespace VYR::test
