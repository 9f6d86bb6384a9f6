// What a decode with managed keys found: one entry per decoded section.

#pragma once

#include "qel/internal/Data.h"
#include "qel/internal/Iterator.h"
#include "qel/internal/IteratorListManager.h"
#include "qel/internal/KeyIDList.h"
#include "qel/internal/MAK.h"
#include "qel/internal/MEKSeries.h"

#include <vyr/qel/values.h>
#include <vyr/sdk.h>

#include <memory>
#include <string>
#include <vector>

namespace VYR::qel::internal {

/// One decoded section. It owns its bytes and the MAK and MEK copies it names; the views it hands
/// out are valid while it lives.
struct DecodeEntry {
    /// The decoded bytes: the plain data, a session key, or a whole rewritten message.
    Data* peekData() { return &data; }
    KeyIDList* peekEncryptedKeyIDs() { return &encryptedKeyIDs; }
    bool wasEncrypted() const { return encrypted; }
    bool wasSymmetricEncrypted() const { return symmetricEncrypted; }
    int getDecryptionStatus() const { return decryptionStatus; }
    int getEncryptionCipherAlgorithm() const { return cipher; }
    /// Taken from the data as it stands: outside input, never a safe path of its own.
    const std::string& getSuggestedOutputFilename() const { return suggestedFileName; }
    MAK* peekDecryptionMAK() const { return decryptionMAK.get(); }
    const VYRKeyID& getDecryptionKeyID() const { return decryptionKeyID; }
    /// The key that decrypted; VYRException(kVYRError_BadParams) unless the entry was decrypted.
    const VYRKeyID& getDecryptionSubkeyID() const;
    /// The MEK that decrypted; VYRException(kVYRError_BadParams) unless a MEK did.
    MEK* peekDecryptionMEK() const;
    bool wasSigned() const { return signedEntry; }
    int getSignatureVerificationStatus() const { return signatureStatus; }
    int getSignatureHashAlgorithm() const { return hashAlgorithm; }
    long getSignatureCreationTime() const { return creationTime; }
    MAK* peekSignatureVerificationMAK() const { return verificationMAK.get(); }
    const VYRKeyID& getSignatureVerificationKeyID() const { return verificationKeyID; }
    const VYRKeyID& getSignatureVerificationSubkeyID() const { return verificationSubkeyID; }

    /// Forgets what an earlier signature of the section left.
    void clearSignature();

    Data data;
    bool encrypted = false;
    bool symmetricEncrypted = false;
    KeyIDList encryptedKeyIDs;
    /// The text form of each encrypted key ID, for a request to the server.
    std::vector<std::string> encryptedKeyIDTexts;
    int decryptionStatus = kVYRqelDecryptionStatus_NotDecrypted;
    int cipher = 0;
    std::string suggestedFileName;
    std::unique_ptr<MAK> decryptionMAK;
    VYRKeyID decryptionKeyID{};
    VYRKeyID decryptionSubkeyID{};
    std::unique_ptr<MEK> decryptionMEK;
    bool signedEntry = false;
    int signatureStatus = kVYRqelSignatureStatus_Good;
    int hashAlgorithm = 0;
    long creationTime = 0;
    std::unique_ptr<MAK> verificationMAK;
    VYRKeyID verificationKeyID{};
    VYRKeyID verificationSubkeyID{};
};

/// The entries of one decode, owned, in the order they were closed; the caller of the decode
/// owns the result.
class DecodeResult : public OwnedList<DecodeEntry> {
public:
    /// Takes the entry; VYRException(kVYRError_BadParams) for null.
    void addEntry(DecodeEntry* entry);
};

class DecodeResultIterator : public Iterator<DecodeResult, DecodeEntry*> {
public:
    using Iterator::Iterator;
};

} // namespace VYR::qel::internal
