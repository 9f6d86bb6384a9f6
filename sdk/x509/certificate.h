// X.509 certificates in key databases: what the database needs to know of one.

#pragma once

#include "sdk/keys/key_db.h"
#include "sdk/keys/openssl_bridge.h"

#include <string>
#include <vector>

namespace VYR::sdk {

struct CertificateFacts {
    Certificate x509;
    std::vector<uint8_t> fingerprint; ///< SHA-1 of the public key's DER: a certificate-only key's
    std::string address;              ///< the first e-mail address, or empty
    std::string userID;               ///< "<address>", or the subject's common name
};

/// Parses a certificate; kVYRError_CorruptData when it is none.
CertificateFacts certificateFacts(const CertificateData& certificate);

/// Tells whether an OpenPGP key or subkey has the certificate's public key.
bool holdsPublicKey(const VYRKeyDBObj& keyOrSubkey, const CertificateFacts& facts);

/// The public key of an OpenPGP key or subkey as OpenSSL holds it; null for one it cannot hold.
EvpKey publicKeyOf(const VYRKeyDBObj& keyOrSubkey);

/// Every e-mail address of a certificate: subject e-mail attributes and alternative names.
std::vector<std::string> emailsOf(X509* certificate);

/// Whether a certificate is outside its dates now: expired, or not valid yet.
bool isOutOfDate(X509* certificate);

/// The first certificate of a key, or null.
VYRKeyDBObj* firstCertificate(VYRKeyDBObj& key);

} // namespace VYR::sdk

namespace VYR::sdk {

/// Tells whether a certificate's own private key (PEM, unencrypted) belongs to its public key.
/// An encrypted private key is taken on trust until it is unlocked.
bool privateKeyMatches(const CertificateData& certificate);

} // namespace VYR::sdk
