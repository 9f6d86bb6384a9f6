// Public encode and decode with managed keys: options, results, their entries, views and
// iterators, and MSDs encoded in place, against the test key server.

#include "tests/qel/api/session.h"
#include "tests/qel/faces.h"

#include <vyr/qel/values.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

// Sends data through a KMSManager and checks what comes back, entry by entry. Tests start from a
// Coding session, fill in options, walk a result and often pass the data of an encoded entry on to
// a decode. Entries, and the data and keys they lend, depend on their result, so the result stays
// in a variable for as long as they are used. Refusals arrive as exceptions, which thrown turns
// into codes, while a bad signature or a missing key arrives as a status on an entry. Two tests
// leave this path: one runs a bare VYRDecode job to collect packets, the other changes an MSD in
// place.
static_assert(!std::is_copy_constructible_v<qel::EncodeOptions>);
static_assert(!std::is_copy_constructible_v<qel::DecodeResult::DecodeEntry>);
// Callers built against these numbers depend on them, so a moved enumerator stops the build here.
static_assert(qel::EncodeOptions::kVYRqelEncodeOutputFormat_EmailNone == 1005);
static_assert(qel::DecodeOptions::kVYRqelDecodeInputFormat_ESK == 2);
static_assert(qel::DecodeOptions::kVYRqelAnnotationType_ProblemsOnly == 3);
// Pins the enumeration to the width of int, which fixes how it is passed and stored.
static_assert(std::is_same_v<std::underlying_type_t<qel::EncodeOptions::EncodeOutputFormat>, int>);

// The mail tests search for its first words, and its final line break lets a boundary line follow
// it directly.
const std::string kDocument = "Quarterly figures, for the board's eyes only.\n";

// Only borrows the bytes: the string has to outlive the call that receives the pointer.
const unsigned char* bytesOf(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Copies by size, so zero bytes inside the data are kept and the text no longer depends on the
// view.
std::string textOf(const qel::Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.peekData()), data.getSize());
}

/// A logged-in connection, a KMS manager over it and a server-made MAK.
struct Coding : Served {
    // The comma makes logIn run before the connection is dereferenced. Then alice can be made,
    // because kms is declared ahead of it and so is already built.
    Coding() : kms((logIn(), *connection)), alice(kms.createMAK("alice")) {}

    // encodeData hands over a raw pointer that the caller has to delete; the wrapper does so even
    // when a check ends the test early.
    std::unique_ptr<qel::EncodeResult> encode(const qel::EncodeOptions& options)
    {
        return std::unique_ptr<qel::EncodeResult>(
            kms.encodeData(options, bytesOf(kDocument), kDocument.size()));
    }

    std::unique_ptr<qel::DecodeResult> decode(const qel::DecodeOptions& options,
                                              const qel::Data& data)
    {
        return std::unique_ptr<qel::DecodeResult>(
            kms.decodeData(options, data.peekData(), data.getSize()));
    }

    // Must stay declared before alice, which is created through it; members are destroyed in
    // reverse, so the manager also outlives the MAK.
    qel::KMSManager kms;
    std::unique_ptr<qel::MAK> alice;
};

/// The entries of a result, walked once; each walk makes new wrappers owned by the result.
template <class Iterator, class Result>
auto walked(const Result& result)
{
    // Holds plain pointers and deletes nothing. Losing this vector leaves the entries alive, but
    // losing the result does not.
    std::vector<decltype(std::declval<Iterator&>().next())> entries;
    Iterator at(result);
    while (at.hasNext())
        entries.push_back(at.next());
    // Moving past the last entry throws instead of returning null, and this is checked on every
    // walk.
    EXPECT_EQ(thrown<qel::VYRException>([&] { at.next(); }), kVYRError_EndOfIteration);
    return entries;
}

using EncodeWalk = qel::EncodeResult::EncodeResultIterator;
using DecodeWalk = qel::DecodeResult::DecodeResultIterator;

} // namespace

TEST(PublicCoding, SignedAndEncryptedDataComesBackWithItsKeysAndViews)
{
    Coding session;
    qel::EncodeOptions encode;
    encode.addEncryptionMAK(*session.alice);
    // The same MAK encrypts and signs, so one entry carries both the recipient list and the
    // signer.
    encode.setSignatureCreationMAK(*session.alice);
    encode.setEncodeOutputFormat(qel::EncodeOptions::kVYRqelEncodeOutputFormat_Armored);
    const auto encoded = session.encode(encode);

    const auto entries = walked<EncodeWalk>(*encoded);
    ASSERT_EQ(entries.size(), 1u);
    qel::EncodeResult::EncodeEntry& entry = *entries[0];
    EXPECT_EQ(entry.getStatus(), 0);
    EXPECT_TRUE(entry.wasEncrypted());
    EXPECT_TRUE(entry.wasSigned());
    EXPECT_EQ(entry.getEncodingFormat(), qel::EncodeOptions::kVYRqelEncodeOutputFormat_Armored);
    qel::Data* armored = entry.peekData();
    // An entry lends the same Data object on each call, so the pointer can be kept while the entry
    // lives.
    EXPECT_EQ(entry.peekData(), armored);
    // Searching backwards from position 0 can match only at the start, so the armor header must be
    // the first thing in the output.
    EXPECT_EQ(textOf(*armored).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
    EXPECT_EQ(text(entry.peekSignatureMAK()->getName()), "alice");
    qel::MAKList::MAKListIterator recipients(*entry.peekRecipientMAKList());
    ASSERT_TRUE(recipients.hasNext());
    // Keys are compared by UUID because the list may lend a different object for the same key.
    EXPECT_EQ(text(recipients.next()->getUUID()), text(session.alice->getUUID()));
    EXPECT_FALSE(recipients.hasNext());

    qel::DecodeOptions decode;
    decode.addDecryptionMAK(*session.alice);
    decode.addSignatureVerificationMAK(*session.alice);
    // The options name no input format, and the armored text is accepted as it is. The data still
    // belongs to the entry of encoded, which stays alive.
    const auto decoded = session.decode(decode, *armored);
    const auto first = walked<DecodeWalk>(*decoded);
    ASSERT_EQ(first.size(), 1u);
    qel::DecodeResult::DecodeEntry& opened = *first[0];
    EXPECT_EQ(textOf(*opened.peekData()), kDocument);
    EXPECT_TRUE(opened.wasEncrypted());
    EXPECT_FALSE(opened.wasSymmetricEncrypted());
    EXPECT_TRUE(opened.wasSigned());
    EXPECT_EQ(opened.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    // Decryption and verification report separate statuses, so a test that needs both has to check
    // both.
    EXPECT_EQ(opened.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);
    ASSERT_NE(opened.peekDecryptionMAK(), nullptr);
    EXPECT_EQ(text(opened.peekDecryptionMAK()->getUUID()), text(session.alice->getUUID()));
    ASSERT_NE(opened.peekSignatureVerificationMAK(), nullptr);
    EXPECT_EQ(opened.peekSignatureVerificationMAK(), opened.peekSignatureVerificationMAK());
    // Available because a MAK did the decrypting; for an entry that was only signed the same call
    // throws.
    EXPECT_NO_THROW(opened.getDecryptionSubkeyID());
    qel::KeyIDList::KeyIDListIterator keyIDs(*opened.peekEncryptedKeyIDs());
    EXPECT_TRUE(keyIDs.hasNext());
    // The two kinds of key differ when absent: asking for a MEK that was not used throws, while
    // asking for a MAK returns null.
    EXPECT_EQ(thrown<qel::VYRException>([&] { opened.peekDecryptionMEK(); }), kVYRError_BadParams);

    // A second walk makes new wrappers with views of their own over the same bytes.
    const auto second = walked<DecodeWalk>(*decoded);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_NE(second[0]->peekData(), opened.peekData());
    EXPECT_EQ(second[0]->peekData()->peekData(), opened.peekData()->peekData());
}

TEST(PublicCoding, AbsentKeysAndSignersAreNullOrRefused)
{
    Coding session;
    // Options with neither a key nor a signer ask for nothing, and the call is refused instead of
    // passing the data through.
    EXPECT_EQ(thrown<qel::VYRException>([&] { session.encode(qel::EncodeOptions()); }),
              kVYRError_BadParams);

    // Signed only: nothing decrypted, so no MAK lends itself, and each call asks again.
    qel::EncodeOptions signing;
    signing.setSignatureCreationMAK(*session.alice);
    const auto signedOnly = session.encode(signing);
    qel::DecodeOptions verify;
    verify.addSignatureVerificationMAK(*session.alice);
    // The vector from walked is gone after this statement, but signedOnly still owns the entry, so
    // its data remains readable during the call.
    const auto verified = session.decode(verify, *walked<EncodeWalk>(*signedOnly)[0]->peekData());
    // Using at makes an empty result an exception rather than a read outside the vector; the
    // reference stays good because verified owns the entry.
    qel::DecodeResult::DecodeEntry& entry = *walked<DecodeWalk>(*verified).at(0);
    EXPECT_EQ(textOf(*entry.peekData()), kDocument);
    EXPECT_FALSE(entry.wasEncrypted());
    EXPECT_EQ(entry.peekDecryptionMAK(), nullptr);
    EXPECT_EQ(entry.peekDecryptionMAK(), nullptr);
    // A subkey ID has no null value to return, so its absence is an exception.
    EXPECT_EQ(thrown<qel::VYRException>([&] { entry.getDecryptionSubkeyID(); }),
              kVYRError_BadParams);
    EXPECT_EQ(entry.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);

    // Encrypted only: the entry has no signer.
    qel::EncodeOptions sealing;
    sealing.addEncryptionMAK(*session.alice);
    const auto sealed = session.encode(sealing);
    // An encoded entry answers wasSigned without throwing, so callers can ask that before they ask
    // for the signer.
    qel::EncodeResult::EncodeEntry& unsignedEntry = *walked<EncodeWalk>(*sealed).at(0);
    EXPECT_FALSE(unsignedEntry.wasSigned());
    EXPECT_EQ(thrown<qel::VYRException>([&] { unsignedEntry.peekSignatureMAK(); }),
              kVYRError_BadParams);

    // An input format that no decoder reads gives no entries.
    qel::DecodeOptions unknown;
    unknown.setDecodeInputFormat(static_cast<qel::DecodeOptions::DecodeInputFormat>(3));
    const auto nothing = std::unique_ptr<qel::DecodeResult>(
        session.kms.decodeData(unknown, bytesOf(kDocument), kDocument.size()));
    // The decode succeeds and gives an empty result. Its iterator is at both ends at once, so a
    // step in either direction throws.
    DecodeWalk at(*nothing);
    EXPECT_FALSE(at.hasNext());
    EXPECT_FALSE(at.hasPrevious());
    EXPECT_EQ(thrown<qel::VYRException>([&] { at.next(); }), kVYRError_EndOfIteration);
    EXPECT_EQ(thrown<qel::VYRException>([&] { at.previous(); }), kVYRError_EndOfIteration);
}

TEST(PublicCoding, ADetachedSignatureIsCopiedAndChecksOnlyItsText)
{
    Coding session;
    qel::EncodeOptions detached;
    detached.setSignatureCreationMAK(*session.alice);
    // The output then holds just the signature. To verify it, the text goes in as the input and
    // the signature through the decode options.
    detached.setDetachedSignature(true);
    const auto signature = session.encode(detached);
    // Refers to data owned by signature, not by the vector that walked returned, so it outlives
    // this statement.
    const qel::Data& signatureData = *walked<EncodeWalk>(*signature).at(0)->peekData();

    std::vector<unsigned char> buffer(signatureData.peekData(),
                                      signatureData.peekData() + signatureData.getSize());
    qel::DecodeOptions check;
    check.addSignatureVerificationMAK(*session.alice);
    check.setDetachedSignatureData(buffer.data(), buffer.size());
    // Wiping the caller's buffer after the setter shows that the options keep their own copy; with
    // a kept pointer, the first case could not verify as good.
    std::memset(buffer.data(), 0, buffer.size());

    struct Case {
        std::string text;
        int status;
    };
    // One set of options serves both texts, so a decode must not use up the signature. Altered
    // text still produces an entry marked as signed, with a bad status instead of an exception.
    for (const Case& probe : {Case{kDocument, kVYRqelSignatureStatus_Good},
                              Case{kDocument + "altered", kVYRqelSignatureStatus_Bad}}) {
        const auto result = std::unique_ptr<qel::DecodeResult>(
            session.kms.decodeData(check, bytesOf(probe.text), probe.text.size()));
        const auto entries = walked<DecodeWalk>(*result);
        ASSERT_EQ(entries.size(), 1u) << probe.text;
        EXPECT_TRUE(entries[0]->wasSigned());
        EXPECT_EQ(entries[0]->getSignatureVerificationStatus(), probe.status) << probe.text;
    }
}

/// The session-key packets of an encrypted message, as a job without keys reports them.
std::string sessionKeyPackets(const qel::Data& message)
{
    struct Found {
        std::string packets;
        // Static, so that it can serve as a plain function pointer; the Found object comes in
        // through the user value.
        static int32_t record(VYRContext*, VYREvent* event, void* userValue)
        {
            auto& found = *static_cast<Found*>(userValue);
            // Only the first request that carries packets is kept, so a repeated event cannot
            // replace them.
            if (event->type == kVYREventType_Passphrase && found.packets.empty()) {
                const auto& data = event->data.passphrase;
                // Copies the packets while the event is being handled, so the string does not
                // depend on the job's memory.
                found.packets.assign(reinterpret_cast<const char*>(data.encryptedSessionKeys),
                                     data.encryptedSessionKeysLength);
            }
            // No passphrase is supplied; returning no error merely lets the job go on.
            return kVYRError_NoErr;
        }
    } found;
    VYRContext* context = sharedContext();
    void* output = nullptr;
    size_t size = 0;
    // The status is not examined, since only the event matters and the caller asserts that packets
    // were found. The largest size_t as the limit leaves the output practically unbounded.
    VYRDecode(context, VYROInputBuffer(context, message.peekData(), message.getSize()),
              VYROAllocatedOutputBuffer(context, &output, static_cast<size_t>(-1), &size),
              VYROEventHandler(context, &Found::record, &found), VYROLastOption(context));
    // The job allocates its output itself, so it is released here although its contents are not
    // used.
    VYRFreeData(output);
    return found.packets;
}

TEST(PublicCoding, SessionKeyPacketsAreOpenedByTheServer)
{
    Coding session;
    qel::EncodeOptions sealing;
    sealing.addEncryptionMAK(*session.alice);
    const auto encoded = session.encode(sealing);
    const std::string packets = sessionKeyPackets(*walked<EncodeWalk>(*encoded).at(0)->peekData());
    ASSERT_FALSE(packets.empty());

    qel::DecodeOptions onServer;
    // The input is the session-key packets alone, without the encrypted body they belong to.
    onServer.setDecodeInputFormat(qel::DecodeOptions::kVYRqelDecodeInputFormat_ESK);
    // No decryption MAK is added: the server finds the key, and the entry then names it.
    onServer.setDecryptOnServer(true);
    const auto opened = std::unique_ptr<qel::DecodeResult>(
        session.kms.decodeData(onServer, bytesOf(packets), packets.size()));
    const auto entries = walked<DecodeWalk>(*opened);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_TRUE(entries[0]->wasEncrypted());
    // With no body in the input there is no document to compare, so the data only has to be
    // present.
    EXPECT_GT(entries[0]->peekData()->getSize(), 0u);
    EXPECT_EQ(text(entries[0]->peekDecryptionMAK()->getUUID()), text(session.alice->getUUID()));
    // Exactly one request for one decode. The count is read before the second decode, which may
    // add to it.
    EXPECT_EQ(session.count("DecodeESK"), 1u);

    // Packets for a key the server does not hold are a status, not a failure.
    const std::string stranger = packets.substr(0, 3) + std::string(packets.size() - 3, '\x5A');
    const auto refused = std::unique_ptr<qel::DecodeResult>(
        session.kms.decodeData(onServer, bytesOf(stranger), stranger.size()));
    const auto none = walked<DecodeWalk>(*refused);
    // Even a refused decryption yields one entry, because that is where the status is found.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0]->getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
}

TEST(PublicCoding, MSDsAreEncodedAndDecodedInPlace)
{
    Coding session;
    const std::unique_ptr<qel::MSD> msd(session.kms.createMSD("figures", *session.alice));
    msd->setData(bytesOf(kDocument), kDocument.size());
    // Fetched once and used through all the steps: encoding and decoding change what this object
    // shows, not the object itself.
    qel::Data* view = msd->peekData();

    qel::EncodeOptions detached;
    detached.setSignatureCreationMAK(*session.alice);
    detached.setDetachedSignature(true);
    qel::EncodeOptions sealing;
    sealing.addEncryptionMAK(*session.alice);
    qel::DecodeOptions opening;
    opening.addDecryptionMAK(*session.alice);
    // Open and OpenPlain make the same call. They differ in what the MSD holds at that moment and
    // so in the code expected.
    const auto run = [&](faces::MSDStep step) {
        switch (step) {
        case faces::MSDStep::SignDetached:
            session.kms.encodeMSD(detached, *msd);
            break;
        case faces::MSDStep::Seal:
            session.kms.encodeMSD(sealing, *msd);
            break;
        case faces::MSDStep::Open:
        case faces::MSDStep::OpenPlain:
            session.kms.decodeMSD(opening, *msd);
            break;
        }
    };
    // The steps share one MSD and each starts from what the last one left, so the order of the
    // table matters.
    for (const faces::MSDCase& check : faces::kMSDSteps) {
        const faces::MSDStep step = check.step;
        const int32_t code = check.code;
        // A copy rather than a reference, since the view changes along with the MSD.
        const std::string before = textOf(*view);
        // An expected success runs bare, so an unexpected exception fails the test by itself.
        if (code == 0)
            run(step);
        else
            EXPECT_EQ(thrown<qel::VYRException>([&] { run(step); }), code);
        EXPECT_EQ(msd->peekData(), view);
        if (step == faces::MSDStep::Seal) {
            EXPECT_NE(textOf(*view), kDocument);
            // Differing from the document is not enough, as a cleared buffer would differ too: at
            // least one byte has to be nonzero.
            EXPECT_NE(textOf(*view).find_first_not_of('\0'), std::string::npos);
        } else {
            // A successful step other than sealing ends with the plain document, so a detached
            // signature leaves the data alone and opening restores it. A refused step must leave
            // exactly what was there before.
            EXPECT_EQ(textOf(*view), code == 0 ? kDocument : before);
        }
    }
}

TEST(PublicCoding, AMEKEncryptsAndIsLentByTheEntryThatItDecrypted)
{
    Coding session;
    const std::unique_ptr<qel::MEKSeries> series(
        session.kms.createMEKSeries("series", *session.alice));
    // The MEK comes from the series, and the series is declared first, so it is destroyed after
    // the MEK.
    const std::unique_ptr<qel::MEK> mek(series->createMEK());

    qel::EncodeOptions encode;
    // No MAK is named, so the MEK alone encrypts, and the decode below has to be given the same
    // one.
    encode.setEncryptionMEK(*mek);
    const auto encoded = session.encode(encode);
    qel::EncodeResult::EncodeEntry& entry = *walked<EncodeWalk>(*encoded).at(0);
    EXPECT_TRUE(entry.wasEncrypted());

    qel::DecodeOptions decode;
    decode.setDecryptionMEK(*mek);
    const auto decoded = session.decode(decode, *entry.peekData());
    qel::DecodeResult::DecodeEntry& opened = *walked<DecodeWalk>(*decoded).at(0);
    EXPECT_EQ(textOf(*opened.peekData()), kDocument);
    EXPECT_TRUE(opened.wasSymmetricEncrypted());
    // Symmetric decryption involves no MAK, so this is null even though the entry was decrypted.
    EXPECT_EQ(opened.peekDecryptionMAK(), nullptr);
    qel::MEK* lent = opened.peekDecryptionMEK();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(opened.peekDecryptionMEK(), lent);
    // Matching UUIDs show that the entry lends the key that was used, whichever object represents
    // it.
    EXPECT_EQ(text(lent->getUUID()), text(mek->getUUID()));
}

TEST(PublicCoding, AMailIsDecodedWholeWithItsProtectedPartOpened)
{
    Coding session;
    qel::EncodeOptions encode;
    encode.addEncryptionMAK(*session.alice);
    encode.setSignatureCreationMAK(*session.alice);
    encode.setEncodeOutputFormat(qel::EncodeOptions::kVYRqelEncodeOutputFormat_Armored);
    const auto encoded = session.encode(encode);
    const std::string armored = textOf(*walked<EncodeWalk>(*encoded).at(0)->peekData());
    // The armored block is the body of a plain text mail, so the decoder has to find it inside the
    // mail instead of receiving it as the whole input.
    const std::string mail =
        "From: alice@example.com\r\nTo: alice@example.com\r\nSubject: figures\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n" +
        armored + "\r\n";

    qel::DecodeOptions decode;
    decode.setDecodeInputFormat(qel::DecodeOptions::kVYRqelDecodeInputFormat_Email);
    decode.setAnnotationType(qel::DecodeOptions::kVYRqelAnnotationType_None);
    decode.addDecryptionMAK(*session.alice);
    decode.addSignatureVerificationMAK(*session.alice);
    const auto decoded = std::unique_ptr<qel::DecodeResult>(
        session.kms.decodeData(decode, bytesOf(mail), mail.size()));
    const auto entries = walked<DecodeWalk>(*decoded);
    // The mail comes back as a single entry that combines the statuses of its protected part with
    // the complete decoded text.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]->wasEncrypted());
    EXPECT_EQ(entries[0]->getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_EQ(entries[0]->getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);
    const std::string opened = textOf(*entries[0]->peekData());
    EXPECT_NE(opened.find("Quarterly figures"), std::string::npos);
    // The header survives and the armor is gone, so the plain text has replaced the block inside
    // the mail rather than being returned on its own.
    EXPECT_NE(opened.find("Subject: figures"), std::string::npos);
    EXPECT_EQ(opened.find("BEGIN PGP MESSAGE"), std::string::npos);
}

TEST(PublicCoding, AMailProtectedInEachOpenPGPLayoutDecodesAgainWithAllItsParts)
{
    Coding session;
    // Outer boundary "m" holds an alternative part with boundary "a", for plain text and HTML,
    // followed by two attachments, one in base64 and one as readable text. The subject avoids the
    // word "Quarterly", so a header left readable cannot trip the search in the protected mail.
    const std::string mail =
        "From: alice@example.com\r\nTo: alice@example.com\r\nSubject: figures\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
        "--a\r\nContent-Type: text/plain\r\n\r\n" +
        kDocument +
        "--a\r\nContent-Type: text/html\r\n\r\n<p>Quarterly html</p>\r\n--a--\r\n"
        "--m\r\nContent-Type: application/pdf; name=\"first.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"first.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nUXVhcnRlcmx5IGZpcnN0\r\n"
        "--m\r\nContent-Type: text/csv; name=\"second.csv\"\r\n"
        "Content-Disposition: attachment; filename=\"second.csv\"\r\n\r\nQuarterly,second\r\n"
        "--m--\r\n";
    // The same mail goes through each layout, and the format is added to the messages so that a
    // failure names the one concerned.
    for (const auto format : {qel::EncodeOptions::kVYRqelEncodeOutputFormat_EmailPartitioned,
                              qel::EncodeOptions::kVYRqelEncodeOutputFormat_EmailMIME,
                              qel::EncodeOptions::kVYRqelEncodeOutputFormat_EmailEML}) {
        qel::EncodeOptions encode;
        encode.addEncryptionMAK(*session.alice);
        encode.setSignatureCreationMAK(*session.alice);
        encode.setEncodeOutputFormat(format);
        const auto encoded = std::unique_ptr<qel::EncodeResult>(
            session.kms.encodeData(encode, bytesOf(mail), mail.size()));
        const auto sent = walked<EncodeWalk>(*encoded);
        ASSERT_EQ(sent.size(), 1u) << format;
        EXPECT_TRUE(sent[0]->wasEncrypted()) << format;
        const std::string protectedMail = textOf(*sent[0]->peekData());
        // The word stands readable in the text, the HTML and the CSV part, so one part left
        // unprotected is enough to fail.
        EXPECT_EQ(protectedMail.find("Quarterly"), std::string::npos) << format;

        qel::DecodeOptions decode;
        // The decode options are the same for all three layouts: the decoder has to recognise the
        // layout from the mail itself.
        decode.setDecodeInputFormat(qel::DecodeOptions::kVYRqelDecodeInputFormat_Email);
        decode.setAnnotationType(qel::DecodeOptions::kVYRqelAnnotationType_None);
        decode.addDecryptionMAK(*session.alice);
        decode.addSignatureVerificationMAK(*session.alice);
        const auto decoded = std::unique_ptr<qel::DecodeResult>(
            session.kms.decodeData(decode, bytesOf(protectedMail), protectedMail.size()));
        const auto entries = walked<DecodeWalk>(*decoded);
        // One entry stands for the whole mail, even where a layout protects its parts separately.
        ASSERT_EQ(entries.size(), 1u) << format;
        EXPECT_EQ(entries[0]->getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted) << format;
        EXPECT_EQ(entries[0]->getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good)
            << format;
        const std::string opened = textOf(*entries[0]->peekData());
        // Both bodies, both file names and the CSV text are looked for, so a part dropped on the
        // way is noticed.
        for (const char* piece : {"Quarterly figures", "<p>Quarterly html</p>", "first.pdf",
                                  "second.csv", "Quarterly,second"})
            EXPECT_NE(opened.find(piece), std::string::npos) << format << " " << piece;
        // The attachment comes back as it was sent, or decoded for a 7-bit transfer.
        EXPECT_TRUE(opened.find("UXVhcnRlcmx5IGZpcnN0") != std::string::npos ||
                    opened.find("\r\n\r\nQuarterly first\r\n") != std::string::npos)
            << format;
    }
}
