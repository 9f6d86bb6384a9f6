// Filling an annotation from the events of a decode: what opened a section, and who signed it.

#include "annotations/vyrMailAnnotations.h"
#include "model/vyrMailMIMEAddresses.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/jobs.h>
#include <vyr/sdk/memory.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace VYRMail;

namespace {

// Turns the signature and decryption events of a decode into the annotation fields that notice
// lines are later written from. A signature event first discards what an earlier signature left,
// then records the key ID and, if the event carries a key, its state, the signer's address and
// name, and for S/MIME the issuer. The order matters: the address match comes before the name, and
// the short key ID text before the qualified one. The caller must set encodingFormat beforehand,
// because both entry points refuse an annotation whose format is 0.
constexpr char kUnknownKeyName[] = "Unknown Key";

using SDKData = VYR::Owned<void, VYRFreeData>;
using KeySet = VYR::Owned<VYRKeySet, VYRFreeKeySet>;
using KeyIter = VYR::Owned<VYRKeyIter, VYRFreeKeyIter>;

// The copy is malloc'd to suit its owner type. An empty text gives a one-byte string rather than
// null, so a field set from it still counts as present.
VYR::Malloced<char> sDuplicate(std::string_view text)
{
    VYR::Malloced<char> copy(static_cast<char*>(std::malloc(text.size() + 1)));
    if (!copy)
        fail(kVYRError_OutOfMemory, "text not copied");
    std::memcpy(copy.get(), text.data(), text.size());
    copy.get()[text.size()] = '\0';
    return copy;
}

/// A data property as text, or nothing when it cannot be read.
std::optional<std::string> sTextProperty(VYRKeyDBObj* object, uint32_t property)
{
    size_t size = 0;
    if (VYRGetKeyDBObjDataProperty(object, property, nullptr, 0, &size) != 0)
        return std::nullopt;
    std::string text(size, '\0');
    if (VYRGetKeyDBObjDataProperty(object, property, text.data(), text.size(), &size) != 0)
        return std::nullopt;
    // The first call only measured and the second one filled the buffer. Its reported size is
    // capped at the buffer's, so that a larger answer cannot stretch the text beyond what was
    // read.
    text.resize(std::min(size, text.size()));
    return text;
}

std::optional<std::string> sPrimaryUserIDName(VYRKeyDBObj* key)
{
    size_t size = 0;
    if (VYRGetPrimaryUserIDName(key, nullptr, 0, &size) != 0)
        return std::nullopt;
    // One byte more than the reported size leaves room for a terminator, which the resize below
    // drops again: a reported 12 gives a 13-byte buffer and, if the size stays the same, a 12-byte
    // name.
    std::string text(size + 1, '\0');
    if (VYRGetPrimaryUserIDName(key, text.data(), text.size(), &size) != 0)
        return std::nullopt;
    text.resize(std::min(size, text.size()));
    return text;
}

int32_t sWriteKeyIDTexts(VYRMailAnnotation& annotation)
{
    if (const int32_t result = VYRGetKeyIDString(&annotation.signingKeyID, kVYRKeyIDForm_Short,
                                                 annotation.keyIDString))
        return result;
    return VYRGetKeyIDString(&annotation.signingKeyID, kVYRKeyIDForm_Full,
                             annotation.fullKeyIDString);
}

/// The primary key's key ID text before the signing key's, when a subkey made the signature.
void sQualify(VYRMailAnnotation& annotation, VYRKeyDBObj* keyObject)
{
    VYRKeyDBObj* primary = VYRPeekKeyDBObjKey(keyObject);
    // When the primary key itself signed, no qualified text is written, and the signer lines fall
    // back to keyIDString.
    if (!primary || primary == keyObject)
        return;
    VYRKeyID id{};
    char text[kVYRKeyIDStringSize] = {};
    if (VYRGetKeyID(primary, &id) != 0 || VYRGetKeyIDString(&id, kVYRKeyIDForm_Short, text) != 0)
        return;
    // keyIDString must already hold its text here. Primary A and signing subkey B give "A:B", cut
    // short if the field is too small.
    std::snprintf(annotation.qualifiedKeyIDString, sizeof annotation.qualifiedKeyIDString, "%s:%s",
                  text, annotation.keyIDString);
}

/// The issuer of the first certificate of the key, for S/MIME.
int32_t sFindIssuer(VYRMailAnnotation& annotation, VYRKeyDBObj* keyObject)
{
    KeySet set;
    KeyIter iterator;
    if (const int32_t result = VYRNewOneKeySet(keyObject, VYR::out(set)))
        return result;
    if (const int32_t result = VYRNewKeyIterFromKeySet(set.get(), VYR::out(iterator)))
        return result;
    set.reset();
    VYRKeyDBObj *key = nullptr, *userID = nullptr, *signature = nullptr;
    // The walk goes down from key to user ID to signature and ends at the first signature that is
    // a certificate, even when its issuer text cannot be read. A key without a certificate gives
    // success and no issuer.
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key) == 0) {
        while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &userID) == 0) {
            while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Signature, &signature) ==
                   0) {
                unsigned char isCertificate = 0;
                if (VYRGetKeyDBObjBooleanProperty(signature, kVYRSignatureProperty_IsCertificate,
                                                  &isCertificate) != 0 ||
                    !isCertificate)
                    continue;
                void* data = nullptr;
                size_t size = 0;
                const int32_t result = VYRGetKeyDBObjAllocatedDataProperty(
                    signature, kVYRCertificateProperty_IssuerText, &data, &size);
                // Ownership is taken before the result is looked at, so the data is released on
                // both paths and also when the copy throws.
                const SDKData owner(data);
                if (result == 0)
                    annotation.issuer = sDuplicate({static_cast<const char*>(data), size});
                return result;
            }
        }
    }
    return kVYRError_NoErr;
}

// Picks the name by how well the sender matched: the primary user ID when no user ID was found,
// the display name joined with the sender's address on a match, else the full text of the user ID.
// It must run after sigEmail is set. If the chosen text cannot be read, sigUserIDName stays unset.
void sSignerName(VYRMailAnnotation& annotation, VYRKeyDBObj* keyObject, const KeyMatch& match)
{
    std::optional<std::string> name;
    if (!match.userID) {
        VYRKeyDBObj* primary = VYRPeekKeyDBObjKey(keyObject);
        name = sPrimaryUserIDName(primary ? primary : keyObject);
    } else if (match.matched && annotation.sigEmail) {
        // A display name "Ann" gives "Ann <address>", the form in which sSignerDisplayName looks
        // for " <" to cut the name out again.
        if (auto display = sTextProperty(match.userID, kVYRUserIDProperty_Name))
            name = *display + " <" + annotation.sigEmail.get() + ">";
    } else {
        name = sTextProperty(match.userID, kVYRUserIDProperty_Text);
    }
    if (name)
        annotation.sigUserIDName = sDuplicate(*name);
}

int32_t sFromSignature(VYRMailAnnotation& annotation, const VYRSignatureEventData& event,
                       const char* senderEmail)
{
    // Nothing of an earlier signature may remain: an unknown key must not read as good.
    const uint32_t format = annotation.encodingFormat;
    VYRMailClearAnnotationSignatureData(&annotation);
    VYRMailAnnotation cleared;
    // Only the encryption data is carried over to a fresh record, which drops every signature
    // field. The format is put back by hand, since the S/MIME choice below depends on it.
    VYRMailCloneAnnotationEncryptionData(&annotation, &cleared);
    cleared.encodingFormat = format;
    annotation = std::move(cleared);

    // The address counts as mismatched until a match proves otherwise, so an unknown key or a
    // missing sender address leaves the flag set.
    annotation.isSigned = annotation.mismatchedKey = true;
    annotation.signingKeyID = event.signingKeyID;
    VYRKeyDBObj* keyObject = event.signingKey;
    // Without a key the event's checked and verified values are not taken over, and the key ID
    // alone identifies the signer.
    if (!keyObject) {
        annotation.sigUserIDName = sDuplicate(kUnknownKeyName);
        return sWriteKeyIDTexts(annotation);
    }
    annotation.knownKey = true;
    annotation.checked = event.checked != 0;
    annotation.verified = event.verified != 0;
    annotation.keyRevoked = event.keyRevoked != 0;
    annotation.keyDisabled = event.keyDisabled != 0;
    annotation.keyExpired = event.keyExpired != 0;
    annotation.keyMeetsValidityThreshold = event.keyMeetsValidityThreshold;
    annotation.keyValidity = event.keyValidity;
    annotation.creationTime = event.creationTime;
    annotation.expirationPeriod = event.expirationPeriod;
    annotation.hashAlgorithm = static_cast<int32_t>(event.hashAlgorithm);
    VYRGetKeyIDString(&annotation.signingKeyID, kVYRKeyIDForm_Short, annotation.keyIDString);
    VYRGetKeyIDString(&annotation.signingKeyID, kVYRKeyIDForm_Full, annotation.fullKeyIDString);
    sQualify(annotation, keyObject);

    const bool smime = annotation.encodingFormat == kVYRMailSecurityFormat_SMIME;
    KeyMatch match;
    if (senderEmail) {
        match = matchEmailToKey(senderEmail, keyObject, smime);
        if (match.matched && match.text) {
            annotation.sigEmail = sDuplicate(*match.text);
            annotation.mismatchedKey = false;
        }
    }
    sSignerName(annotation, keyObject, match);

    int32_t algorithm = 0, version = 0;
    if (VYRGetKeyDBObjNumericProperty(keyObject, kVYRKeyProperty_Algorithm, &algorithm) == 0) {
        annotation.algorithm = algorithm;
        if (VYRGetKeyDBObjNumericProperty(keyObject, kVYRKeyProperty_Version, &version) == 0)
            annotation.version = version;
    }
    const int32_t issuerResult = smime ? sFindIssuer(annotation, keyObject) : kVYRError_NoErr;
    // The issuer stands in for the key ID in S/MIME signer lines. If none was found or it could
    // not be read, the key ID texts are what remains, and their result is the one returned.
    return annotation.issuer ? issuerResult : sWriteKeyIDTexts(annotation);
}

} // namespace

int32_t VYRMailSetAnnotationFromSignatureEvent(VYRContext*, const VYREvent* event,
                                               const char* senderEmail,
                                               VYRMailAnnotation* annotation)
{
    return guarded([&] {
        // An event of another type must be turned away before the union member for signatures is
        // read.
        require(annotation && annotation->encodingFormat != 0 && event &&
                event->type == kVYREventType_Signature);
        return sFromSignature(*annotation, event->data.signature, senderEmail);
    });
}

int32_t VYRMailSetAnnotationFromDecryptEvent(VYRContext*, const VYREvent* event,
                                             VYRMailAnnotation* annotation)
{
    if (!annotation || !event || event->type != kVYREventType_Decryption ||
        annotation->encodingFormat == 0)
        return kVYRError_BadParams;
    const VYRDecryptionEventData& decryption = event->data.decryption;
    VYRMailClearAnnotationEncryptionData(annotation);
    annotation->encrypted = true;
    annotation->cipherAlgorithm = static_cast<uint32_t>(decryption.cipherAlgorithm);
    // A message may be encrypted to several keys, but the annotation has room for one, so the
    // first is kept.
    if (decryption.keyIDCount > 0 && decryption.keyIDs)
        annotation->encryptionKeyID = decryption.keyIDs[0];
    return kVYRError_NoErr;
}
