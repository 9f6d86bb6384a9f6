// Creating and importing managed objects on the key server, and asking it to verify certificates.

#pragma once

#include "qel/internal/DecodeOptions.h"
#include "qel/internal/DecodeResult.h"
#include "qel/internal/EncodeOptions.h"
#include "qel/internal/EncodeResult.h"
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

    /// Encrypts to MAKs or with a MEK's key bytes, and signs with a MAK, into a new result that
    /// the caller owns. Throws VYRException before anything is built for a combination of options
    /// that makes no sense (kVYRError_BadParams) and an expired MEK (kVYRError_KeyExpired), and
    /// with the code of any key or option that cannot be used; a failure of the encode itself is
    /// the status of the entry it made.
    /// For the e-mail formats the data is a whole message, and one entry is made per mail
    /// security format used. Under the automatic format the recipients are the MAKs whose user
    /// IDs name the addresses of To, Cc and Bcc exactly, without regard to case, and the sender's
    /// MAK signs when no signer is given; an address without a key gets an unencrypted entry, so
    /// callers check wasEncrypted and send each entry only to its recipients. An address header
    /// that does not parse throws kVYRError_MIMEHeaderSyntax; a message with neither a From nor a
    /// Sender address, when the sender must sign, throws Exception.
    EncodeResult* encodeData(const EncodeOptions& options, const unsigned char* data,
                             unsigned long length);
    /// Puts the encoded form in place of the MSD's data. Throws as encodeData, the status of a
    /// failed encode, and kVYRError_BadParams for a detached signature; the data then stays.
    void encodeMSD(const EncodeOptions& options, MSD& msd);

    /// Decrypts and verifies with the MAKs and the MEK of the options, into a new result that the
    /// caller owns; an input format it does not know gives an empty result. Throws VYRException
    /// with the crypto layer's code when nothing could be decoded, and kVYRError_CorruptData,
    /// kVYRError_SymmetricKeyRejected or the keys' codes when the decode had to stop.
    DecodeResult* decodeData(const DecodeOptions& options, const unsigned char* data,
                             unsigned long length);
    /// Puts the decoded form in place of the MSD's data. Throws as decodeData, and
    /// kVYRError_CorruptData when the data was neither decrypted nor verified, or was signed by a
    /// key that did not verify it; the data then stays.
    void decodeMSD(const DecodeOptions& options, MSD& msd);

private:
    void encodeNormalData(EncodeResult* result, const EncodeOptions& options,
                          const unsigned char* data, unsigned long length);
    void encodeEmailData(EncodeResult* result, const EncodeOptions& options,
                         const unsigned char* data, unsigned long length);
    void decodeNormalData(DecodeResult* result, const DecodeOptions& options,
                          const unsigned char* data, unsigned long length);
    void decodeSymmetricData(DecodeResult* result, MEK& mek, const unsigned char* data,
                             unsigned long length);
    void decodeEmailData(DecodeResult* result, const DecodeOptions& options,
                         const unsigned char* data, unsigned long length);
    void decodeESKData(DecodeResult* result, const DecodeOptions& options,
                       const unsigned char* data, unsigned long length);
    /// Whether the bytes are session-key packets that name their recipients.
    bool isValidESK(const unsigned char* data, unsigned long length);

    Connection& connection_;
};

} // namespace VYR::qel::internal
