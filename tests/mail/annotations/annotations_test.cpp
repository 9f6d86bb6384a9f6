// Annotation records and lists: signature status, comparison, merging, copies and stored form.

#include "annotations/vyrMailAnnotations.h"
#include "support/vyrMailException.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VYRMail;

namespace {

using AnnotationOwner = std::unique_ptr<VYRMailAnnotation, decltype(&VYRMailFreeAnnotation)>;

// The deleter is part of the owner's type, so a record made by the library is also released by it,
// even when a failed assertion ends the test early.
AnnotationOwner newAnnotation()
{
    return {VYRMailNewAnnotation(), &VYRMailFreeAnnotation};
}

/// A good signature by a known, valid key that matched the sender.
AnnotationOwner goodSignature()
{
    auto annotation = newAnnotation();
    annotation->encodingFormat = kVYRMailSecurityFormat_MIME;
    annotation->isSigned = annotation->knownKey = annotation->verified = true;
    annotation->keyValidity = 3;
    annotation->creationTime = 1000;
    std::strcpy(annotation->fullKeyIDString, "0x0123456789ABCDEF");
    annotation->sigUserIDName.reset(strdup("Alice <alice@example.com>"));
    return annotation;
}

} // namespace

// The high digit of the status is the group: 1 good, 2 bad, 3 unsigned, 0 nothing to report. The
// low digit is the warning: 1 revoked, 2 expired, 3 key not verified, 4 no match with the sender,
// 5 unknown key. A bad signature by a revoked key is thus 0x21.
TEST(SignatureStatus, GroupAndWarning)
{
    const struct {
        const char* what;
        void (*change)(VYRMailAnnotation&);
        uint8_t status;
    } cases[] = {
        {"good", [](VYRMailAnnotation&) {}, 0x10},
        {"bad", [](VYRMailAnnotation& a) { a.verified = false; }, 0x20},
        {"revoked", [](VYRMailAnnotation& a) { a.keyRevoked = true; }, 0x11},
        {"bad and revoked",
         [](VYRMailAnnotation& a) {
             a.verified = false;
             a.keyRevoked = true;
         },
         0x21},
        {"expired", [](VYRMailAnnotation& a) { a.keyExpired = true; }, 0x12},
        {"unverified key", [](VYRMailAnnotation& a) { a.keyValidity = 1; }, 0x13},
        {"unmatched", [](VYRMailAnnotation& a) { a.mismatchedKey = true; }, 0x14},
        {"bad unmatched",
         [](VYRMailAnnotation& a) {
             a.mismatchedKey = true;
             a.verified = false;
         },
         0x24},
        {"unknown key",
         [](VYRMailAnnotation& a) {
             a.knownKey = false;
             a.verified = false;
         },
         0x25},
        {"skipped",
         [](VYRMailAnnotation& a) {
             // A skipped check outweighs the rest: neither the failed verification nor the revoked
             // key shows, and the status is that of a good signature without a warning.
             a.sigSkipped = true;
             a.verified = false;
             a.keyRevoked = true;
         },
         0x10},
        {"unsigned", [](VYRMailAnnotation& a) { a.isSigned = false; }, 0x30},
        {"format unknown", [](VYRMailAnnotation& a) { a.encodingFormat = 0; }, 0},
        {"unprotected but encrypted",
         [](VYRMailAnnotation& a) {
             // Encryption alone does not count here; with no security format the status stays 0.
             a.encodingFormat = kVYRMailSecurityFormat_None;
             a.isSigned = false;
             a.encrypted = true;
         },
         0},
    };
    for (const auto& [what, change, status] : cases) {
        // Each case changes a fresh record, so no change carries over into the next one.
        auto annotation = goodSignature();
        change(*annotation);
        EXPECT_EQ(signatureStatusFlags(annotation.get()), status) << what;
    }
    EXPECT_EQ(signatureStatusFlags(nullptr), 0);
}

TEST(Annotations, SignaturesCompareWithinTheTolerance)
{
    auto a = goodSignature();
    auto b = goodSignature();
    // The times are 1000 and 1121. The limit is inclusive: a gap of 121 fails at 120 and passes at
    // 121. Both orders are tried because 1000 - 1121 would wrap around to a huge number in
    // unsigned arithmetic.
    b->creationTime = a->creationTime + 121;
    EXPECT_FALSE(VYRMailCompareAnnotationSigs(a.get(), b.get(), 120));
    EXPECT_FALSE(VYRMailCompareAnnotationSigs(b.get(), a.get(), 120));
    EXPECT_TRUE(VYRMailCompareAnnotationSigs(a.get(), b.get(), 121));
    EXPECT_TRUE(VYRMailCompareAnnotationSigs(a.get(), b.get(), 0xFFFFFFFF));

    b->creationTime = a->creationTime;
    // A name on one side only is a difference that even the widest time tolerance does not excuse.
    b->sigUserIDName.reset();
    EXPECT_FALSE(VYRMailCompareAnnotationSigs(a.get(), b.get(), 0xFFFFFFFF));

    // Neither record is signed, so their signatures compare equal; encryption and cipher matter
    // just to the full comparison.
    auto c = newAnnotation(), d = newAnnotation();
    c->encrypted = true;
    d->cipherAlgorithm = 9;
    EXPECT_TRUE(VYRMailCompareAnnotationSigs(c.get(), d.get(), 0));
    EXPECT_FALSE(VYRMailCompareAnnotations(c.get(), d.get(), 0));
    EXPECT_FALSE(VYRMailCompareAnnotationSigs(a.get(), nullptr, 0));
}

// An encryption layer can be added to a signed record without disturbing the signature. Two
// different signatures cannot share one record, so that merge is refused and the outer record
// keeps its own result.
TEST(Annotations, MergeFoldsAnInnerLayerIntoAnOuterOne)
{
    auto outer = goodSignature();
    auto inner = newAnnotation();
    inner->encrypted = true;
    inner->cipherAlgorithm = 9;
    inner->encryptionKeyID.bytes[0] = 0xAB;
    EXPECT_TRUE(VYRMailMergeAnnotation(outer.get(), inner.get()));
    EXPECT_TRUE(outer->encrypted && outer->isSigned && outer->verified);
    EXPECT_EQ(outer->cipherAlgorithm, 9u);
    EXPECT_EQ(outer->encryptionKeyID.bytes[0], 0xAB);

    auto other = goodSignature();
    other->verified = false;
    EXPECT_FALSE(VYRMailMergeAnnotation(outer.get(), other.get()));
    EXPECT_TRUE(outer->verified);

    auto plain = newAnnotation();
    EXPECT_TRUE(VYRMailMergeAnnotation(plain.get(), outer.get()));
    EXPECT_TRUE(plain->isSigned && plain->verified && plain->encrypted);
    EXPECT_STREQ(plain->sigUserIDName.get(), "Alice <alice@example.com>");
    // The name must be a separate copy, since both records own their strings and will each release
    // them.
    EXPECT_NE(plain->sigUserIDName.get(), outer->sigUserIDName.get());
}

// The signature stays marked as present, but the time, validity, address and check results of the
// earlier one are cleared and the names replaced by placeholders. Otherwise details of a known
// signer would appear beside an unknown key. The encoding format is kept, and without it the
// status would be 0 rather than 0x25.
TEST(Annotations, AnUnknownKeyInheritsNothingOfAnEarlierSignature)
{
    auto annotation = goodSignature();
    annotation->sigEmail.reset(strdup("alice@example.com"));
    ASSERT_EQ(VYRMailSetAnnotationToUnknownKey(annotation.get()), 0);
    EXPECT_TRUE(annotation->isSigned);
    EXPECT_FALSE(annotation->verified || annotation->knownKey || annotation->checked);
    EXPECT_EQ(annotation->creationTime, 0u);
    EXPECT_EQ(annotation->keyValidity, 0u);
    EXPECT_EQ(annotation->sigEmail, nullptr);
    EXPECT_STREQ(annotation->sigUserIDName.get(), "Unknown Key");
    EXPECT_STREQ(annotation->issuer.get(), "Unknown");
    EXPECT_EQ(annotation->encodingFormat, uint32_t{kVYRMailSecurityFormat_MIME});
    EXPECT_EQ(signatureStatusFlags(annotation.get()), 0x25);
    EXPECT_EQ(VYRMailSetAnnotationToUnknownKey(nullptr), -12000);
}

// Adding a null annotation succeeds but leaves the count at 2, while a null list is an error. The
// list stores copies, so the caller still owns what it passed in.
TEST(AnnotationLists, HoldClonesAndCopyThemInOrder)
{
    VYRMailAnnoList* list = VYRMailNewAnnoList();
    auto first = goodSignature();
    auto second = newAnnotation();
    second->encrypted = true;
    ASSERT_EQ(VYRMailAddAnnotationToList(first.get(), list), 0);
    ASSERT_EQ(VYRMailAddAnnotationToList(second.get(), list), 0);
    ASSERT_EQ(VYRMailAddAnnotationToList(nullptr, list), 0);
    EXPECT_EQ(VYRMailAddAnnotationToList(first.get(), nullptr), -12000);
    ASSERT_EQ(VYRMailGetAnnoListCount(list), 2u);
    EXPECT_NE(VYRMailPeekAnnoListAnnotation(list, 0), first.get());
    EXPECT_EQ(VYRMailPeekAnnoListAnnotation(list, 2), nullptr);
    EXPECT_TRUE(list->IsSigned());

    list->excludeFromAnnotation = true;
    VYRMailAnnoList* clone = nullptr;
    ASSERT_EQ(VYRMailCloneAnnoList(list, &clone), 0);
    ASSERT_EQ(VYRMailGetAnnoListCount(clone), 2u);
    EXPECT_TRUE(clone->excludeFromAnnotation);
    EXPECT_TRUE(VYRMailCompareAnnotations(VYRMailPeekAnnoListAnnotation(clone, 0),
                                          VYRMailPeekAnnoListAnnotation(list, 0), 0));
    EXPECT_TRUE(VYRMailIsAnnotationEncrypted(VYRMailPeekAnnoListAnnotation(clone, 1)));

    // Adding a list to itself must copy just the entries that were there at the start: 2 become 4,
    // although the list grows meanwhile.
    list->AddOuterClone(list);
    EXPECT_EQ(VYRMailGetAnnoListCount(list), 4u);

    // Starts out non-null, so that the null found afterwards must have been written by the call.
    VYRMailAnnoList* none = list;
    EXPECT_EQ(VYRMailCloneAnnoList(nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    VYRMailFreeAndNullifyAnnoList(&list);
    VYRMailFreeAndNullifyAnnoList(&clone);
    EXPECT_EQ(list, nullptr);
}

// The question is whether the other list has a signature that this one lacks. The extra unsigned
// record in inner makes no difference, and an empty list lacks the one in outer. A second
// signature, 500 later, then makes inner the less protected.
TEST(AnnotationLists, AreLessProtectedWhenASignatureIsMissing)
{
    VYRMailAnnoList outer, inner;
    auto signature = goodSignature();
    auto plain = newAnnotation();
    inner.AddOuterClone(plain.get());
    inner.AddOuterClone(signature.get());
    outer.AddOuterClone(signature.get());
    EXPECT_FALSE(inner.IsLessProtectedThan(outer));
    EXPECT_TRUE(VYRMailAnnoList().IsLessProtectedThan(outer));

    auto later = goodSignature();
    later->creationTime += 500;
    outer.AddOuterClone(later.get());
    EXPECT_TRUE(inner.IsLessProtectedThan(outer));
}

TEST(AnnotationStore, RoundTripsEveryField)
{
    auto annotation = goodSignature();
    annotation->encrypted = true;
    // The last byte of the 36-byte key ID; together with a negative algorithm and a period with
    // all 32 bits set, it would expose a field that was cut short.
    annotation->encryptionKeyID.bytes[35] = 7;
    annotation->issuer.reset(strdup("CN=Issuer"));
    std::strcpy(annotation->qualifiedKeyIDString, "0x01:0x02");
    annotation->hashAlgorithm = -2;
    annotation->expirationPeriod = 0xFFFFFFFF;

    Serializer out;
    VYRMailSerializeAnnotationRef(annotation.get(), out);
    VYRMailSerializeAnnotationRef(nullptr, out);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    out.Finish(data, size);
    const VYR::Malloced<unsigned char> owner(data);
    // Three strings take one byte each when null, hence 634 - 3. A present string takes 5 bytes
    // plus its text: 5 + 25 for the name, 5 + 9 for the issuer and 1 for the missing address, 45
    // in all. With one byte for each of the two references the total is 678.
    const size_t strings = 5 + std::strlen(annotation->sigUserIDName.get()) + 5 +
                           std::strlen(annotation->issuer.get()) + 1;
    EXPECT_EQ(size, 1 + (634 - 3 + strings) + 1);

    Deserializer in(data, size);
    const VYRMailAnnotationRef back = VYRMailDeserializeAnnotationRef(in);
    ASSERT_TRUE(back);
    EXPECT_TRUE(VYRMailCompareAnnotations(back.get(), annotation.get(), 0));
    EXPECT_EQ(std::memcmp(back->encryptionKeyID.bytes, annotation->encryptionKeyID.bytes, 36), 0);
    EXPECT_STREQ(back->qualifiedKeyIDString, "0x01:0x02");
    EXPECT_EQ(back->sigEmail, nullptr);
    // The second reference was stored as null and comes back empty, which also shows that the
    // first read stopped exactly at its end.
    EXPECT_FALSE(VYRMailDeserializeAnnotationRef(in));

    // With 339 of the 678 bytes, reading must throw rather than return a half-filled record.
    Deserializer cut(data, size / 2);
    EXPECT_THROW(VYRMailDeserializeAnnotationRef(cut), VYRException);
}

// Pins the size of the stored form, on which the sum in the test above also relies. A field added
// to the record changes both.
TEST(AnnotationStore, AnEmptyRecordTakes634Bytes)
{
    auto annotation = newAnnotation();
    Serializer out;
    annotation->Serialize(out);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    out.Finish(data, size);
    std::free(data);
    EXPECT_EQ(size, 634u);
}

TEST(Annotations, SanitizedNamesLoseTheirControlBytes)
{
    // An array rather than a pointer to a literal, because the name is changed in place. Tab, 0x7F
    // and 0x01 each become one space, so the length stays the same, and the last two join the
    // existing space to make three. The UTF-8 bytes C3 A9 are not control bytes and remain.
    char name[] = "Bob\tthe\x7F\x01 \xC3\xA9";
    sanitizeName(name);
    EXPECT_STREQ(name, "Bob the   \xC3\xA9");
}
