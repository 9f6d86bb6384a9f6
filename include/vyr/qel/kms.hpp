// The KMS manager: has the key server create and import managed objects, and verify certificates.

#pragma once

#include <vyr/qel/certificates.hpp>
#include <vyr/qel/coding.hpp>
#include <vyr/qel/connection.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/qel/mekseries.hpp>
#include <vyr/qel/msd.hpp>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class KMSManager;
}

/// Holds nothing but its connection, which must outlive it and every object it returns. Each
/// method returns a new object that the caller deletes. Server failures throw SoapException, checks
/// and the crypto layer's failures VYRException; a null UTF-8 text throws Exception
/// (kVYRError_UnknownError) before anything is sent, and a null UTF-16 text is the empty text.
class VYR_API KMSManager {
public:
    explicit KMSManager(const Connection& connection);
    KMSManager(const KMSManager&) = delete;
    KMSManager& operator=(const KMSManager&) = delete;
    ~KMSManager();

    /// A new key made by the server.
    MAK* createMAK(const char* name);
    MAK* createMAK(const unsigned short* name);
    /// A new key of `size` bits: DSA for the DSA and ElGamal algorithms, RSA for the others.
    /// kVYRError_UnsupportedAlgorithm for the elliptic curves and unknown values, before anything
    /// is sent.
    MAK* createMAKCustom(const char* name, unsigned long size, VYRPublicKeyAlgorithm_ algorithm);
    MAK* createMAKCustom(const unsigned short* name, unsigned long size,
                         VYRPublicKeyAlgorithm_ algorithm);
    /// Hands the key to the server, with its secret parts where it holds them.
    MAK* importMAK(const char* name, VYRKeyDBObj* key);
    MAK* importMAK(const unsigned short* name, VYRKeyDBObj* key);
    /// Files a certificate signing request as a new MAK.
    MAK* requestCertificate(const char* request);
    MAK* requestCertificate(const unsigned short* request);
    /// A new empty MSD under `mak`.
    MSD* createMSD(const char* name, const MAK& mak);
    MSD* createMSD(const unsigned short* name, const MAK& mak);
    /// A new MSD under `mak` holding the bytes: plain under an SKM MAK, encrypted to the MAK's key
    /// under any other.
    MSD* importMSD(const char* name, const MAK& mak, const unsigned char* bytes,
                   unsigned long size);
    MSD* importMSD(const unsigned short* name, const MAK& mak, const unsigned char* bytes,
                   unsigned long size);
    /// A new MEK series under `mak`.
    MEKSeries* createMEKSeries(const char* name, const MAK& mak);
    MEKSeries* createMEKSeries(const unsigned short* name, const MAK& mak);
    /// The server's verdict on the key's certificate; only public parts are sent.
    VerificationResult* verifyCertificate(VYRKeyDBObj* key);

    /// Encodes the bytes as the options say. VYRException with the code of any option or key
    /// that cannot be used; a failure of the encode itself is an entry's status. Under
    /// kVYRqelEncodeOutputFormat_EmailAuto a recipient for whom no key was found gets an entry
    /// that is not encrypted: check wasEncrypted, and send each entry only to its recipients.
    EncodeResult* encodeData(const EncodeOptions& options, const unsigned char* data,
                             unsigned long size);
    /// Decodes the bytes with the keys the options name. VYRException when nothing could be
    /// decoded or the decode had to stop. An e-mail gives one entry for the whole message, with
    /// the decryption of its worst encrypted section and the status, signer and key IDs of its
    /// worst signature; Good may cover only part of the mail (the notices written into it, and
    /// the mail engine's summary, tell which). The e-mail decode runs no spoof detection.
    DecodeResult* decodeData(const DecodeOptions& options, const unsigned char* data,
                             unsigned long size);
    /// Puts the encoded form in place of the MSD's data, in memory; saving the MSD's changes
    /// sends it. Throws as encodeData, with the status of a failed encode, and VYRException
    /// (kVYRError_BadParams) for a detached signature; on failure the data stays as it was.
    void encodeMSD(const EncodeOptions& options, const MSD& msd);
    /// Puts the decoded form in place of the MSD's data, in memory. Throws as decodeData, and
    /// VYRException when nothing in the data was encrypted or signed; the data then stays.
    void decodeMSD(const DecodeOptions& options, const MSD& msd);

    internal::KMSManager* getImpl() const { return impl; }

private:
    internal::KMSManager* impl;
};

} // namespace VYR::qel
