// The create, import and verify operations: one request each.

#include "qel/internal/KMSManager.h"

#include "qel/internal/Connection.h"
#include "qel/internal/Exception.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/VYRsdkUtil.h"
#include "qel/protocol/stubs.h"

#include <memory>

namespace VYR::qel::internal {

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// Algorithm numbers that no server key can have.
constexpr VYRPublicKeyAlgorithm_ kNoAlgorithm = -1;
constexpr VYRPublicKeyAlgorithm_ kUnknownAlgorithm = 0x7FFFFFFF;

// Numbers without a case of their own come out as RSA, so an algorithm that the server must treat
// otherwise needs a case here. By example, DSA and ElGamal both give the DSA kind, while -1 throws
// before any request exists.
qel__MAKPublicKeyAlgorithm sWireAlgorithm(VYRPublicKeyAlgorithm_ algorithm)
{
    switch (algorithm) {
    case kNoAlgorithm:
    case kUnknownAlgorithm:
    case kVYRPublicKeyAlgorithm_ECDH:
    case kVYRPublicKeyAlgorithm_ECDSA:
        throw VYRException(kVYRError_UnsupportedAlgorithm);
    case kVYRPublicKeyAlgorithm_ElGamal:
    case kVYRPublicKeyAlgorithm_DSA:
        return kVYRqelMAKPublicKeyAlgorithm_DSA;
    default:
        return kVYRqelMAKPublicKeyAlgorithm_RSA;
    }
}

} // namespace

// Folds the server's list into flags. Order and repeats make no difference, an entry of an unknown
// kind is passed over, and a flag without an entry stays false, so an empty response reads as not
// verified. Trusted together with Revoked sets both flags, and wasVerified() is then false.
VerificationResult::VerificationResult(Connection&, const qel__VerificationResponse& response)
{
    for (const auto entry : response.entry) {
        switch (entry) {
        case kVYRqelVerificationResponseEntry_Expired:
            expired_ = true;
            break;
        case kVYRqelVerificationResponseEntry_Revoked:
            revoked_ = true;
            break;
        case kVYRqelVerificationResponseEntry_RevocationStatusKnown:
            revocationStatusKnown_ = true;
            break;
        case kVYRqelVerificationResponseEntry_Trusted:
            trusted_ = true;
            break;
        default:
            break;
        }
    }
}

// The other requests follow this shape: the call fills the answer or throws, so an object is made
// only from a completed answer.
MAK* KMSManager::createMAK(const std::string& name)
{
    qel__CreateMAKResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__CreateMAK, name, answer);
    return new MAK(connection_, answer.mak);
}

MAK* KMSManager::createMAKCustom(const std::string& name, unsigned long size,
                                 VYRPublicKeyAlgorithm_ algorithm)
{
    // Both conversions come before the call, so that a refused argument throws with nothing sent.
    // The algorithm is judged first.
    const qel__MAKPublicKeyAlgorithm wireAlgorithm = sWireAlgorithm(algorithm);
    const int sizeOnWire = wireSize(size);
    qel__CreateMAKCustomResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__CreateMAKCustom, name, sizeOnWire, wireAlgorithm, answer);
    return new MAK(connection_, answer.mak);
}

MAK* KMSManager::importMAK(const std::string& name, VYRKeyDBObj* key)
{
    // The flag asks for the secret parts as well; verifyCertificate passes false for the same
    // parameter.
    std::string keyblock = VYRsdkUtil::exportKey(key, true);
    qel__ImportMAKResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__ImportMAK, name, std::move(keyblock), answer);
    return new MAK(connection_, answer.mak);
}

// Uses the import operation with an empty name, the request text standing where importMAK puts its
// key block. The text is passed on unexamined.
MAK* KMSManager::requestCertificate(const std::string& request)
{
    qel__ImportMAKResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__ImportMAK, std::string(), request, answer);
    return new MAK(connection_, answer.mak);
}

MSD* KMSManager::createMSD(const std::string& name, const MAK& mak)
{
    qel__CreateMSDResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__CreateMSD, name, mak.getUUID(), answer);
    return new MSD(connection_, answer.msd);
}

MSD* KMSManager::importMSD(const std::string& name, const MAK& mak, const unsigned char* data,
                           unsigned long length)
{
    requireBytes(data, length);
    // Taken from the plain length, whatever form is sent, and ahead of the encryption, so a length
    // that does not fit is refused before that work.
    const int plainSize = wireSize(length);
    // Stays null under an SKM MAK, and that null later selects the plain bytes. It is declared
    // outside the block so that the encrypted bytes live until the request is over.
    std::unique_ptr<Data> encrypted;
    if (mak.getKeyMode() != kVYRqelKeyMode_SKM) {
        const KeyDB db(mak.getKeyDB());
        encrypted.reset(VYRsdkUtil::encryptData(VYRPeekKeyDBRootKeySet(db.get()), data, length));
    }
    const xsd__base64Binary wire = encrypted
                                       ? lentToWire(encrypted->peekData(), encrypted->getSize())
                                       : lentToWire(data, length);
    qel__ImportMSDResponse answer;
    SoapCall call(connection_);
    // The server is told the form as well as the bytes: 100 plain bytes under a MAK of another
    // mode than SKM go as the encrypted bytes, a plain size of 100 and a true flag.
    call(soap_call_qel__ImportMSD, name, mak.getUUID(), wire, plainSize, encrypted != nullptr,
         answer);
    return new MSD(connection_, answer.msd);
}

MEKSeries* KMSManager::createMEKSeries(const std::string& name, const MAK& mak)
{
    qel__CreateMEKSeriesResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__CreateMEKSeries, name, mak.getUUID(), answer);
    return new MEKSeries(connection_, answer.mek_series);
}

VerificationResult* KMSManager::verifyCertificate(VYRKeyDBObj* key)
{
    // A check needs no secret: only the public parts leave the client.
    std::string keyblock = VYRsdkUtil::exportKey(key, false);
    qel__VerificationResponse answer;
    SoapCall call(connection_);
    call(soap_call_qel__VerifyCertificate, std::move(keyblock), answer);
    return new VerificationResult(connection_, answer);
}

} // namespace VYR::qel::internal
