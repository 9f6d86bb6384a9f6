// Creating and importing managed objects on the key server, and asking it to verify certificates.

#pragma once

#include "qel/internal/MAK.h"
#include "qel/internal/MEKSeries.h"
#include "qel/internal/MSD.h"

#include <vyr/sdk.h>

#include <string>

namespace VYR::qel::internal {

class Connection;

/// The server's verdict on a certificate.
class VerificationResult {
public:
    VerificationResult(Connection& connection, const qel__VerificationResponse& response);

    /// Trusted, and neither expired nor revoked.
    bool wasVerified() const { return trusted_ && !expired_ && !revoked_; }
    bool wasExpired() const { return expired_; }
    bool wasRevoked() const { return revoked_; }
    bool wasTrusted() const { return trusted_; }
    bool revocationStatusKnown() const { return revocationStatusKnown_; }

private:
    bool expired_ = false;
    bool trusted_ = false;
    bool revoked_ = false;
    bool revocationStatusKnown_ = false;
};

/// Holds only its connection, which must outlive it and every object it returns. Each operation
/// is one request; what it returns is new, bound to the connection and the caller's. Failures
/// throw SoapException (the server's code reaching the caller unchanged) or VYRException, and
/// create nothing.
class KMSManager {
public:
    explicit KMSManager(Connection& connection) : connection_(connection) {}

    /// A new key made by the server.
    MAK* createMAK(const std::string& name);
    /// A new key of `size` bits made by the server: DSA for the DSA and ElGamal algorithms, RSA
    /// for the others. kVYRError_UnsupportedAlgorithm for the elliptic curves and the unknown
    /// (-1, 0x7FFFFFFF), kVYRError_BadParams for a size beyond 32 bits, before anything is sent.
    MAK* createMAKCustom(const std::string& name, unsigned long size,
                         VYRPublicKeyAlgorithm_ algorithm);
    /// Hands the key to the server, with its secret parts where the key object holds them.
    MAK* importMAK(const std::string& name, VYRKeyDBObj* key);
    /// Files a certificate signing request as a new MAK.
    MAK* requestCertificate(const std::string& request);

    MSD* createMSD(const std::string& name, const MAK& mak);
    /// The bytes go plain under an SKM MAK and encrypted to the MAK's key under any other.
    MSD* importMSD(const std::string& name, const MAK& mak, const unsigned char* data,
                   unsigned long length);
    MEKSeries* createMEKSeries(const std::string& name, const MAK& mak);

    /// Sends the public parts of the key and its certificates, never a secret, for a verdict.
    VerificationResult* verifyCertificate(VYRKeyDBObj* key);

private:
    Connection& connection_;
};

} // namespace VYR::qel::internal
