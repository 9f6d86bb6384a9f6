// The annotation record and the annotation list, as the rest of the engine holds and reads them.

#pragma once

#include "common/owned.h"
#include "support/vyrMailSerializer.h"

#include <vyr/mail/annotations.h>
#include <vyr/sdk/keys.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct VYRMailAnnotation {
    static constexpr size_t kKeyIDTextSize = 129;
    static constexpr size_t kQualifiedKeyIDTextSize = 258;

    // The encryption half.
    bool encrypted = false;
    uint32_t encodingFormat = 0; // a security format letter of the layer; 0 while unknown
    VYRKeyID encryptionKeyID{};
    uint32_t cipherAlgorithm = 0;

    // The signature half, with the format.
    bool isSigned = false;
    bool mismatchedKey = false;
    bool knownKey = false;
    bool sigSkipped = false;
    VYR::Malloced<char> sigUserIDName;
    VYR::Malloced<char> issuer;
    VYR::Malloced<char> sigEmail;
    char keyIDString[kKeyIDTextSize]{};
    char qualifiedKeyIDString[kQualifiedKeyIDTextSize]{};
    char fullKeyIDString[kKeyIDTextSize]{};
    int32_t version = 0;
    int32_t algorithm = 0;
    int32_t hashAlgorithm = 0;
    VYRKeyID signingKeyID{};
    bool checked = false;
    bool verified = false;
    bool keyRevoked = false;
    bool keyDisabled = false;
    bool keyExpired = false;
    uint8_t keyMeetsValidityThreshold = 0;
    uint32_t keyValidity = 0;
    uint32_t creationTime = 0;
    uint32_t expirationPeriod = 0;

    /// Writes the record in its stored form; throws on failure.
    void Serialize(VYRMail::Serializer& out) const;
    /// Clears the record and reads every field; throws kVYRError_BufferTooSmall when cut off.
    void Deserialize(VYRMail::Deserializer& in);
};

using VYRMailAnnotationRef = std::shared_ptr<VYRMailAnnotation>;

struct VYRMailAnnoList {
    std::vector<VYRMailAnnotationRef> annotations;
    /// Set on the list that stands for a whole part: the summary leaves that part out.
    bool excludeFromAnnotation = false;

    /// Appends a clone of the annotation; NULL adds nothing. Throws kVYRError_OutOfMemory.
    void AddOuterClone(const VYRMailAnnotation* annotation);

    /// Appends clones of all annotations of the other list, in order; NULL adds nothing.
    void AddOuterClone(const VYRMailAnnoList* other);

    /// A new list of clones with the same flag, which the caller owns.
    std::unique_ptr<VYRMailAnnoList> Clone() const;

    /// Annotation `index`, or an empty reference at or past the count.
    VYRMailAnnotationRef Get(size_t index) const;

    /// Whether any annotation of the list is signed.
    bool IsSigned() const;

    /// Whether a signature of `other` is missing, in order, among the signatures of this list.
    bool IsLessProtectedThan(const VYRMailAnnoList& other) const;
};

namespace VYRMail {

using AnnoListOwner = std::unique_ptr<VYRMailAnnoList>;

/// The clone of a record, or an exception with kVYRError_OutOfMemory.
VYRMailAnnotationRef cloneAnnotation(const VYRMailAnnotation& annotation);

/// The signature status of one annotation: a group in the high nibble (good, bad, unsigned; 0
/// when there is nothing to report) and the index of a warning in the low three bits.
uint8_t signatureStatusFlags(const VYRMailAnnotation* annotation);

enum SignatureStatus : uint8_t {
    kSignatureStatus_Good = 0x10,
    kSignatureStatus_Bad = 0x20,
    kSignatureStatus_Unsigned = 0x30,
    kSignatureStatus_GroupMask = 0xF0,
    kSignatureStatus_WarningMask = 0x07,
};

enum SignatureWarning : uint8_t {
    kSignatureWarning_None = 0,
    kSignatureWarning_RevokedKey = 1,
    kSignatureWarning_ExpiredKey = 2,
    kSignatureWarning_UnverifiedKey = 3,
    kSignatureWarning_UnmatchedAddress = 4,
    kSignatureWarning_UnknownKey = 5,
};

/// Writes an annotation that may be absent: a presence byte, then the record.
void VYRMailSerializeAnnotationRef(const VYRMailAnnotation* annotation, Serializer& out);

/// Reads an annotation that may be absent; an empty reference when it is.
VYRMailAnnotationRef VYRMailDeserializeAnnotationRef(Deserializer& in);

/// Replaces in place every control byte of a name that is shown to the reader with a blank.
void sanitizeName(char* text);

} // namespace VYRMail
