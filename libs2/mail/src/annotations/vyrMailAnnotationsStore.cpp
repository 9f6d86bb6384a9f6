// The stored form of an annotation, in which hosts keep the annotations of a message.

#include "annotations/vyrMailAnnotations.h"

#include <cstring>

namespace {

void sWriteBytes(VYRMail::Serializer& out, const void* bytes, size_t size)
{
    out.Write(static_cast<const unsigned char*>(bytes), size);
}

/// Reads a text field of fixed width; it ends within its width whatever was stored.
template <size_t N>
void sReadText(VYRMail::Deserializer& in, char (&text)[N])
{
    in.Read(reinterpret_cast<unsigned char*>(text), N);
    text[N - 1] = '\0';
}

VYR::Malloced<char> sReadString(VYRMail::Deserializer& in)
{
    return VYR::Malloced<char>(in.ReadCString());
}

} // namespace

void VYRMailAnnotation::Serialize(VYRMail::Serializer& out) const
{
    out.WriteBool(encrypted);
    out.WriteVYRUInt32(encodingFormat);
    sWriteBytes(out, encryptionKeyID.bytes, sizeof encryptionKeyID.bytes);
    out.WriteVYRUInt32(cipherAlgorithm);
    for (const bool flag : {isSigned, mismatchedKey, knownKey, sigSkipped})
        out.WriteBool(flag);
    for (const auto* text : {&sigUserIDName, &issuer, &sigEmail})
        out.WriteCString(text->get());
    sWriteBytes(out, keyIDString, sizeof keyIDString);
    sWriteBytes(out, qualifiedKeyIDString, sizeof qualifiedKeyIDString);
    sWriteBytes(out, fullKeyIDString, sizeof fullKeyIDString);
    for (const int32_t number : {version, algorithm, hashAlgorithm})
        out.WriteVYRInt32(number);
    sWriteBytes(out, signingKeyID.bytes, sizeof signingKeyID.bytes);
    for (const bool flag : {checked, verified, keyRevoked, keyDisabled, keyExpired})
        out.WriteBool(flag);
    out.WriteBool(keyMeetsValidityThreshold != 0);
    for (const uint32_t number : {keyValidity, creationTime, expirationPeriod})
        out.WriteVYRUInt32(number);
}

void VYRMailAnnotation::Deserialize(VYRMail::Deserializer& in)
{
    *this = VYRMailAnnotation();
    encrypted = in.ReadBool();
    encodingFormat = in.ReadVYRUInt32();
    in.Read(encryptionKeyID.bytes, sizeof encryptionKeyID.bytes);
    cipherAlgorithm = in.ReadVYRUInt32();
    for (bool* flag : {&isSigned, &mismatchedKey, &knownKey, &sigSkipped})
        *flag = in.ReadBool();
    for (auto* text : {&sigUserIDName, &issuer, &sigEmail})
        *text = sReadString(in);
    sReadText(in, keyIDString);
    sReadText(in, qualifiedKeyIDString);
    sReadText(in, fullKeyIDString);
    for (int32_t* number : {&version, &algorithm, &hashAlgorithm})
        *number = in.ReadVYRInt32();
    in.Read(signingKeyID.bytes, sizeof signingKeyID.bytes);
    for (bool* flag : {&checked, &verified, &keyRevoked, &keyDisabled, &keyExpired})
        *flag = in.ReadBool();
    keyMeetsValidityThreshold = in.ReadBool();
    for (uint32_t* number : {&keyValidity, &creationTime, &expirationPeriod})
        *number = in.ReadVYRUInt32();
}

namespace VYRMail {

void VYRMailSerializeAnnotationRef(const VYRMailAnnotation* annotation, Serializer& out)
{
    out.WriteBool(annotation != nullptr);
    if (annotation)
        annotation->Serialize(out);
}

VYRMailAnnotationRef VYRMailDeserializeAnnotationRef(Deserializer& in)
{
    if (!in.ReadBool())
        return nullptr;
    auto annotation = std::make_shared<VYRMailAnnotation>();
    annotation->Deserialize(in);
    return annotation;
}

} // namespace VYRMail
