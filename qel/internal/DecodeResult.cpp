// What a decode with managed keys found.

#include "qel/internal/DecodeResult.h"

#include "qel/internal/Exception.h"

namespace VYR::qel::internal {

const VYRKeyID& DecodeEntry::getDecryptionSubkeyID() const
{
    if (!encrypted || decryptionStatus != kVYRqelDecryptionStatus_Decrypted)
        throw VYRException(kVYRError_BadParams);
    return decryptionSubkeyID;
}

MEK* DecodeEntry::peekDecryptionMEK() const
{
    if (!symmetricEncrypted)
        throw VYRException(kVYRError_BadParams);
    return decryptionMEK.get();
}

void DecodeEntry::clearSignature()
{
    signatureStatus = kVYRqelSignatureStatus_Good;
    hashAlgorithm = 0;
    creationTime = 0;
    verificationMAK.reset();
    verificationKeyID = {};
    verificationSubkeyID = {};
}

void DecodeResult::addEntry(DecodeEntry* entry)
{
    if (!entry)
        throw VYRException(kVYRError_BadParams);
    add(std::unique_ptr<DecodeEntry>(entry));
}

} // namespace VYR::qel::internal
