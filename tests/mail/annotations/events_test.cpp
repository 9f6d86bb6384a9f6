// Filling annotations from the events of a decode, with real keys.

#include "annotations/vyrMailAnnotations.h"
#include "tests/support/context.h"

#include <vyr/sdk/jobs.h>
#include <vyr/sdk/options.h>

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

using AnnotationOwner = std::unique_ptr<VYRMailAnnotation, decltype(&VYRMailFreeAnnotation)>;

// A key database with one generated key. The constructor cannot use ASSERT, so it leaves its error
// in result for the test to look at. The database is the member that owns something; key is a
// plain pointer that nothing here frees.
struct Signer {
    VYR::Owned<VYRKeyDB, VYRFreeKeyDB> db;
    VYRKeyDBObj* key = nullptr;
    int32_t result = 0;

    explicit Signer(const char* userID)
    {
        VYRContext* context = sharedContext();
        result = VYRNewKeyDB(context, VYR::out(db));
        // No key is generated without a database: result then keeps the first error and key stays
        // null.
        if (result == 0)
            result =
                VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                               VYROUserID(context, userID), VYROLastOption(context));
    }
};

// Builds the event of a good signature. A null key stands for a signer that is not known: the key
// ID then stays zero, while the checked and verified flags are set all the same. The event borrows
// the key, so its Signer must outlive it.
VYREvent signatureEvent(VYRKeyDBObj* key)
{
    VYREvent event{};
    event.type = kVYREventType_Signature;
    auto& signature = event.data.signature;
    signature.signingKey = key;
    if (key)
        VYRGetKeyID(key, &signature.signingKeyID);
    signature.checked = signature.verified = 1;
    signature.keyValidity = kVYRValidity_Complete;
    signature.creationTime = 1700000000;
    return event;
}

AnnotationOwner annotation()
{
    AnnotationOwner made(VYRMailNewAnnotation(), &VYRMailFreeAnnotation);
    // The functions under test refuse a record that has no format, so this helper sets one.
    made->encodingFormat = kVYRMailSecurityFormat_MIME;
    return made;
}

} // namespace

TEST(AnnotationEvents, ASignatureNamesTheSenderOnlyWhenTheKeyCarriesTheAddress)
{
    const Signer bob("Bob <bob@example.com>");
    ASSERT_EQ(bob.result, 0);
    const Signer evil("Evil <evilbob@example.com>");

    auto good = annotation();
    const VYREvent event = signatureEvent(bob.key);
    ASSERT_EQ(VYRMailSetAnnotationFromSignatureEvent(sharedContext(), &event, "bob@example.com",
                                                     good.get()),
              0);
    EXPECT_EQ(VYRMail::signatureStatusFlags(good.get()), 0x10);
    EXPECT_STREQ(good->sigEmail.get(), "bob@example.com");
    EXPECT_STREQ(good->sigUserIDName.get(), "Bob <bob@example.com>");
    EXPECT_NE(good->keyIDString[0], '\0');

    auto impostor = annotation();
    const VYREvent other = signatureEvent(evil.key);
    ASSERT_EQ(VYRMailSetAnnotationFromSignatureEvent(sharedContext(), &other, "bob@example.com",
                                                     impostor.get()),
              0);
    // The flags differ from those of the good signature by the bit 0x04 alone: the signature
    // verifies, but the key does not carry the sender's address.
    EXPECT_EQ(VYRMail::signatureStatusFlags(impostor.get()), 0x14);
    EXPECT_EQ(impostor->sigEmail, nullptr);

    // The same record, signed again by a key that is not known, keeps nothing of "good".
    const VYREvent unknown = signatureEvent(nullptr);
    ASSERT_EQ(VYRMailSetAnnotationFromSignatureEvent(sharedContext(), &unknown, "bob@example.com",
                                                     good.get()),
              0);
    EXPECT_EQ(VYRMail::signatureStatusFlags(good.get()), 0x25);
    EXPECT_STREQ(good->sigUserIDName.get(), "Unknown Key");
    // The first call had filled in the address, so null here shows that a second call clears old
    // fields.
    EXPECT_EQ(good->sigEmail, nullptr);
}

TEST(AnnotationEvents, AreRefusedForRecordsWithoutFormat)
{
    // Made without the helper, which would set the format whose absence is tested here.
    AnnotationOwner blank(VYRMailNewAnnotation(), &VYRMailFreeAnnotation);
    const VYREvent event = signatureEvent(nullptr);
    EXPECT_EQ(VYRMailSetAnnotationFromSignatureEvent(sharedContext(), &event, nullptr, blank.get()),
              kVYRError_BadParams);
    VYREvent decryption{};
    decryption.type = kVYREventType_Decryption;
    VYRKeyID id{};
    id.bytes[0] = 0x42;
    decryption.data.decryption.keyIDCount = 1;
    // The event points at the local id, which has to live until the last call that takes the
    // event.
    decryption.data.decryption.keyIDs = &id;
    decryption.data.decryption.cipherAlgorithm = static_cast<VYRCipherAlgorithm_>(9);
    EXPECT_EQ(VYRMailSetAnnotationFromDecryptEvent(sharedContext(), &decryption, blank.get()),
              kVYRError_BadParams);
    auto record = annotation();
    // This record has a format, so the refusal comes from the event's type: a signature event is
    // no decryption.
    EXPECT_EQ(VYRMailSetAnnotationFromDecryptEvent(sharedContext(), &event, record.get()),
              kVYRError_BadParams);
    // The event that the blank record refused is accepted once the record has a format.
    ASSERT_EQ(VYRMailSetAnnotationFromDecryptEvent(sharedContext(), &decryption, record.get()), 0);
    EXPECT_TRUE(record->encrypted);
    EXPECT_EQ(record->cipherAlgorithm, 9u);
    EXPECT_EQ(VYRMailGetAnnotationEncryptionKeyID(record.get()).bytes[0], 0x42);
}
