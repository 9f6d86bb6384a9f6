// The annotation record: copies, clearing, merging, comparison and the signature status.

#include "annotations/vyrMailAnnotations.h"
#include "support/vyrMailFailure.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>

namespace VYRMail {

namespace {

constexpr uint32_t kCompleteValidity = 3;
constexpr char kUnknownKeyName[] = "Unknown Key";
constexpr char kUnknownIssuer[] = "Unknown";

/// A malloc copy of a text, NULL for NULL; throws when memory runs out.
VYR::Malloced<char> sDuplicate(const char* text)
{
    if (!text)
        return nullptr;
    VYR::Malloced<char> copy(strdup(text));
    if (!copy)
        fail(kVYRError_OutOfMemory, "text not copied");
    return copy;
}

bool sSameText(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

/// Both texts absent, or both present and equal.
bool sSameText(const VYR::Malloced<char>& a, const VYR::Malloced<char>& b)
{
    return a ? b && sSameText(a.get(), b.get()) : !b;
}

using A = VYRMailAnnotation;

/// What a check of one signature found: two annotations of the same signature agree on these.
constexpr auto kSignatureResult = std::tuple{&A::mismatchedKey,
                                             &A::knownKey,
                                             &A::sigSkipped,
                                             &A::algorithm,
                                             &A::hashAlgorithm,
                                             &A::checked,
                                             &A::verified,
                                             &A::keyRevoked,
                                             &A::keyDisabled,
                                             &A::keyExpired,
                                             &A::keyMeetsValidityThreshold,
                                             &A::keyValidity,
                                             &A::expirationPeriod};

/// The rest of the plain fields of the signature half, with the format.
constexpr auto kSignatureOrigin =
    std::tuple{&A::encodingFormat, &A::isSigned, &A::version, &A::signingKeyID, &A::creationTime};

/// Calls `visit` with each member pointer of `fields`.
template <class Fields, class Visit>
void sEachField(const Fields& fields, Visit&& visit)
{
    std::apply([&](auto... field) { (visit(field), ...); }, fields);
}

bool sSameSignatureResult(const VYRMailAnnotation& a, const VYRMailAnnotation& b)
{
    return std::apply([&](auto... field) { return ((a.*field == b.*field) && ...); },
                      kSignatureResult) &&
           sSameText(a.fullKeyIDString, b.fullKeyIDString);
}

/// Every field of the signature half zero, the texts freed; the format stays.
void sZeroSignatureHalf(VYRMailAnnotation& annotation)
{
    VYRMailAnnotation zero;
    zero.encrypted = annotation.encrypted;
    zero.encodingFormat = annotation.encodingFormat;
    zero.encryptionKeyID = annotation.encryptionKeyID;
    zero.cipherAlgorithm = annotation.cipherAlgorithm;
    annotation = std::move(zero);
}

} // namespace

VYRMailAnnotationRef cloneAnnotation(const VYRMailAnnotation& source)
{
    auto clone = std::make_shared<VYRMailAnnotation>();
    VYRMailCloneAnnotationEncryptionData(&source, clone.get());
    clone->encodingFormat = source.encodingFormat;
    check(VYRMailCloneAnnotationSignatureData(&source, clone.get()), "annotation not cloned");
    return clone;
}

uint8_t signatureStatusFlags(const VYRMailAnnotation* annotation)
{
    if (!annotation || annotation->encodingFormat == 0)
        return 0;
    if (annotation->encodingFormat == kVYRMailSecurityFormat_None &&
        (annotation->encrypted || annotation->isSigned))
        return 0;
    if (!annotation->isSigned)
        return kSignatureStatus_Unsigned;
    if (annotation->sigSkipped)
        return kSignatureStatus_Good;

    const uint8_t group = annotation->verified ? kSignatureStatus_Good : kSignatureStatus_Bad;
    uint8_t warning = kSignatureWarning_None;
    if (!annotation->knownKey)
        warning = kSignatureWarning_UnknownKey;
    else if (annotation->keyRevoked)
        warning = kSignatureWarning_RevokedKey;
    else if (annotation->keyExpired)
        warning = kSignatureWarning_ExpiredKey;
    else if (annotation->keyValidity != kCompleteValidity)
        warning = kSignatureWarning_UnverifiedKey;
    else if (annotation->mismatchedKey)
        warning = kSignatureWarning_UnmatchedAddress;
    return group | warning;
}

void sanitizeName(char* text)
{
    for (; text && *text; ++text) {
        if (static_cast<unsigned char>(*text) < ' ' || *text == '\x7F')
            *text = ' ';
    }
}

} // namespace VYRMail

using namespace VYRMail;

VYRMailAnnotation* VYRMailNewAnnotation(void)
{
    return new (std::nothrow) VYRMailAnnotation();
}

void VYRMailFreeAnnotation(VYRMailAnnotation* annotation)
{
    delete annotation;
}

void VYRMailFreeAndNullifyAnnotation(VYRMailAnnotation** annotation)
{
    if (annotation)
        delete std::exchange(*annotation, nullptr);
}

VYRMailAnnotation* VYRMailCloneAnnotation(const VYRMailAnnotation* annotation)
{
    if (!annotation)
        return nullptr;
    std::unique_ptr<VYRMailAnnotation> clone(VYRMailNewAnnotation());
    if (!clone)
        return nullptr;
    VYRMailCloneAnnotationEncryptionData(annotation, clone.get());
    if (VYRMailCloneAnnotationSignatureData(annotation, clone.get()) != kVYRError_NoErr)
        return nullptr;
    return clone.release();
}

int32_t VYRMailCloneAnnotationEncryptionData(const VYRMailAnnotation* source,
                                             VYRMailAnnotation* target)
{
    if (!source || !target)
        return kVYRError_BadParams;
    target->encrypted = source->encrypted;
    target->encryptionKeyID = source->encryptionKeyID;
    target->cipherAlgorithm = source->cipherAlgorithm;
    return kVYRError_NoErr;
}

int32_t VYRMailCloneAnnotationSignatureData(const VYRMailAnnotation* source,
                                            VYRMailAnnotation* target)
{
    return guarded([&] {
        require(source && target);
        const auto copy = [&](auto field) { target->*field = source->*field; };
        sEachField(kSignatureOrigin, copy);
        sEachField(kSignatureResult, copy);
        std::memcpy(target->keyIDString, source->keyIDString, sizeof target->keyIDString);
        std::memcpy(target->qualifiedKeyIDString, source->qualifiedKeyIDString,
                    sizeof target->qualifiedKeyIDString);
        std::memcpy(target->fullKeyIDString, source->fullKeyIDString,
                    sizeof target->fullKeyIDString);
        if (source->sigUserIDName)
            target->sigUserIDName = sDuplicate(source->sigUserIDName.get());
        if (source->issuer)
            target->issuer = sDuplicate(source->issuer.get());
        if (source->sigEmail)
            target->sigEmail = sDuplicate(source->sigEmail.get());
    });
}

void VYRMailClearAnnotationEncryptionData(VYRMailAnnotation* annotation)
{
    if (!annotation)
        return;
    annotation->encrypted = false;
    annotation->encryptionKeyID = VYRKeyID{};
    annotation->cipherAlgorithm = 0;
}

void VYRMailClearAnnotationSignatureData(VYRMailAnnotation* annotation)
{
    if (!annotation)
        return;
    annotation->sigUserIDName.reset();
    annotation->issuer.reset();
    annotation->sigEmail.reset();
    std::memset(annotation->keyIDString, 0, sizeof annotation->keyIDString);
    std::memset(annotation->qualifiedKeyIDString, 0, sizeof annotation->qualifiedKeyIDString);
    std::memset(annotation->fullKeyIDString, 0, sizeof annotation->fullKeyIDString);
    annotation->signingKeyID = VYRKeyID{};
    annotation->isSigned = false;
}

void VYRMailClearAnnotation(VYRMailAnnotation* annotation)
{
    if (annotation)
        *annotation = VYRMailAnnotation();
}

unsigned char VYRMailMergeAnnotation(VYRMailAnnotation* target, const VYRMailAnnotation* source)
{
    if (!target || !source || (target->isSigned && source->isSigned))
        return 0;
    if (source->encrypted && !target->encrypted) {
        VYRMailClearAnnotationEncryptionData(target);
        VYRMailCloneAnnotationEncryptionData(source, target);
    }
    if (!source->isSigned)
        return 1;
    VYRMailClearAnnotationSignatureData(target);
    return VYRMailCloneAnnotationSignatureData(source, target) == kVYRError_NoErr;
}

unsigned char VYRMailCompareAnnotationSigs(const VYRMailAnnotation* a, const VYRMailAnnotation* b,
                                           uint32_t tolerance)
{
    if (!a || !b)
        return 0;
    if (a == b || (!a->isSigned && !b->isSigned))
        return 1;
    if (a->isSigned != b->isSigned)
        return 0;

    // Signature times are seconds of one clock, so their difference needs no conversion.
    const int64_t apart = int64_t{a->creationTime} - int64_t{b->creationTime};
    if (static_cast<uint64_t>(apart < 0 ? -apart : apart) > tolerance)
        return 0;

    return sSameSignatureResult(*a, *b) && sSameText(a->sigUserIDName, b->sigUserIDName) &&
           sSameText(a->issuer, b->issuer);
}

unsigned char VYRMailCompareAnnotations(const VYRMailAnnotation* a, const VYRMailAnnotation* b,
                                        uint32_t tolerance)
{
    return VYRMailCompareAnnotationSigs(a, b, tolerance) && a->encrypted == b->encrypted &&
           a->encodingFormat == b->encodingFormat;
}

int32_t VYRMailSetAnnotationToUnknownKey(VYRMailAnnotation* annotation)
{
    return guarded([&] {
        require(annotation);
        sZeroSignatureHalf(*annotation);
        annotation->isSigned = true;
        annotation->sigUserIDName = sDuplicate(kUnknownKeyName);
        annotation->issuer = sDuplicate(kUnknownIssuer);
    });
}

namespace {

template <auto field>
auto sRead(const VYRMailAnnotation* annotation)
{
    using Value = std::remove_cvref_t<decltype(annotation->*field)>;
    if constexpr (std::is_same_v<Value, bool>)
        return static_cast<unsigned char>(annotation && annotation->*field);
    else if constexpr (std::is_same_v<Value, VYR::Malloced<char>>)
        return annotation ? static_cast<const char*>((annotation->*field).get()) : nullptr;
    else if constexpr (std::is_array_v<Value>)
        return annotation ? static_cast<const char*>(annotation->*field) : nullptr;
    else
        return annotation ? annotation->*field : Value{};
}

} // namespace

unsigned char VYRMailIsAnnotationEncrypted(const A* a)
{
    return sRead<&A::encrypted>(a);
}

void VYRMailClearAnnotationEncrypted(A* a)
{
    if (a)
        a->encrypted = false;
}

uint32_t VYRMailGetAnnotationEncodingFormat(const A* a)
{
    return sRead<&A::encodingFormat>(a);
}

void VYRMailSetAnnotationEncodingFormat(A* a, uint32_t format)
{
    if (a)
        a->encodingFormat = format;
}

uint32_t VYRMailGetAnnotationCipherAlgorithm(const A* a)
{
    return sRead<&A::cipherAlgorithm>(a);
}

unsigned char VYRMailIsAnnotationSigned(const A* a)
{
    return sRead<&A::isSigned>(a);
}

unsigned char VYRMailIsAnnotationMismatchedKey(const A* a)
{
    return sRead<&A::mismatchedKey>(a);
}

unsigned char VYRMailIsAnnotationKnownKey(const A* a)
{
    return sRead<&A::knownKey>(a);
}

const char* VYRMailPeekAnnotationSigUserIDNameUTF8(const A* a)
{
    return sRead<&A::sigUserIDName>(a);
}

const char* VYRMailPeekAnnotationIssuerUTF8(const A* a)
{
    return sRead<&A::issuer>(a);
}

const char* VYRMailPeekAnnotationSigEmail(const A* a)
{
    return sRead<&A::sigEmail>(a);
}

const char* VYRMailPeekAnnotationKeyIDString(const A* a)
{
    return sRead<&A::keyIDString>(a);
}

const char* VYRMailPeekAnnotationQualifiedKeyIDString(const A* a)
{
    return sRead<&A::qualifiedKeyIDString>(a);
}

const char* VYRMailPeekAnnotationFullKeyIDString(const A* a)
{
    return sRead<&A::fullKeyIDString>(a);
}

int32_t VYRMailGetAnnotationVersion(const A* a)
{
    return sRead<&A::version>(a);
}

int32_t VYRMailGetAnnotationAlgorithm(const A* a)
{
    return sRead<&A::algorithm>(a);
}

int32_t VYRMailGetAnnotationHashAlgorithm(const A* a)
{
    return sRead<&A::hashAlgorithm>(a);
}

unsigned char VYRMailIsAnnotationChecked(const A* a)
{
    return sRead<&A::checked>(a);
}

unsigned char VYRMailIsAnnotationVerified(const A* a)
{
    return sRead<&A::verified>(a);
}

unsigned char VYRMailIsAnnotationKeyRevoked(const A* a)
{
    return sRead<&A::keyRevoked>(a);
}

unsigned char VYRMailIsAnnotationKeyDisabled(const A* a)
{
    return sRead<&A::keyDisabled>(a);
}

unsigned char VYRMailIsAnnotationKeyExpired(const A* a)
{
    return sRead<&A::keyExpired>(a);
}

unsigned char VYRMailIsAnnotationKeyMeetsValidityThreshold(const A* a)
{
    return sRead<&A::keyMeetsValidityThreshold>(a);
}

uint32_t VYRMailGetAnnotationKeyValidity(const A* a)
{
    return sRead<&A::keyValidity>(a);
}

uint32_t VYRMailGetAnnotationCreationTime(const A* a)
{
    return sRead<&A::creationTime>(a);
}

uint32_t VYRMailGetAnnotationExpirationPeriod(const A* a)
{
    return sRead<&A::expirationPeriod>(a);
}

void VYRMailSetAnnotationSigSkipped(A* a, unsigned char flag)
{
    if (a)
        a->sigSkipped = flag != 0;
}

unsigned char VYRMailIsAnnotationSigSkipped(const A* a)
{
    return sRead<&A::sigSkipped>(a);
}

VYRKeyID VYRMailGetAnnotationSigningKeyID(const A* a)
{
    return a ? a->signingKeyID : VYRKeyID{};
}

VYRKeyID VYRMailGetAnnotationEncryptionKeyID(const A* a)
{
    return a ? a->encryptionKeyID : VYRKeyID{};
}
