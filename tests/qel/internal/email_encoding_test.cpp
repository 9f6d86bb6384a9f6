// Encoding e-mail with managed keys found on the test key server for the message's addresses.

#include "qel/internal/KMSManager.h"
#include "qel/internal/VYRsdkUtil.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/message.h>

#include "tests/qel/internal/certifiedKeys.h"
#include "tests/qel/internal/keySession.h"
#include "tests/qel/internal/testKeys.h"
#include "tests/support/files.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

std::string textOf(const Data& data)
{
    // Built from pointer and size, so zero bytes in the data do not cut the text short.
    return std::string(reinterpret_cast<const char*>(data.peekData()), data.getSize());
}

std::vector<std::string> stringsOf(StringList& list)
{
    // Copies the entries out, so the result can be compared as a whole and does not depend on the
    // list living on.
    std::vector<std::string> strings;
    for (size_t i = 0; i < list.size(); ++i)
        strings.emplace_back(list.at(i));
    return strings;
}

// The one sentence that the tests look for: finding it in a mail means the body is readable, and
// not finding it in an encoded one means the body is hidden.
const std::string kPlan = "The plan for Monday.";

/// A session whose server holds MAKs named by the user IDs of their keys.
struct Mail {
    std::unique_ptr<MAK> make(const std::string& userID)
    {
        return std::unique_ptr<MAK>(session.kms().createMAK(userID));
    }

    std::unique_ptr<EncodeResult> encode(const EncodeOptions& options, const std::string& message)
    {
        return std::unique_ptr<EncodeResult>(session.kms().encodeData(
            options, reinterpret_cast<const unsigned char*>(message.data()), message.size()));
    }

    /// Recipients from the headers; an encode needs a signer or recipients of its own.
    std::unique_ptr<EncodeResult> encodeAuto(MAK& signer, const std::string& message)
    {
        // Sets no encryption MAK, so who can read the mail follows from the address headers alone.
        // The signer is the MAK given here, whatever the From header says.
        EncodeOptions options;
        options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailAuto);
        options.setSignatureCreationMAK(signer);
        return encode(options, message);
    }

    /// The signer from the headers.
    std::unique_ptr<EncodeResult> encodeTo(MAK& recipient, const std::string& message)
    {
        // The reverse of encodeAuto: the recipient is fixed and no signer is set, so an address in
        // From or Sender has to lead to one.
        EncodeOptions options;
        options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailAuto);
        options.addEncryptionMAK(recipient);
        return encode(options, message);
    }

    /// The decryption status of an entry's mail for one MAK, -1 when the decode refused it, and
    /// whether the decoded mail shows the body.
    int decryptionStatus(const EncodeEntry& entry, MAK& reader, MAK* signer = nullptr,
                         int* signature = nullptr, bool* readable = nullptr)
    {
        DecodeOptions options;
        options.setDecodeInputFormat(kVYRqelDecodeInputFormat_Email);
        options.addDecryptionMAK(reader);
        if (signer)
            options.addSignatureVerificationMAK(*signer);
        // A refused decode leaves this empty. The condition below asks for the code first and
        // looks into the result only when there was no error, so it never follows a null pointer.
        std::unique_ptr<DecodeResult> result;
        if (codeOf([&] {
                result.reset(
                    session.kms().decodeData(options, entry.data.peekData(), entry.data.getSize()));
            }) != kVYRError_NoErr ||
            result->empty())
            return -1;
        // The optional outputs are written only after a decode that gave an entry. On a return of
        // -1 they keep their old values, so callers must set them before each call.
        if (signature)
            *signature = result->at(0)->getSignatureVerificationStatus();
        if (readable)
            *readable = textOf(result->at(0)->data).find(kPlan) != std::string::npos;
        return result->at(0)->getDecryptionStatus();
    }

    Session session;
};

/// A MAK whose key holds a self-signed certificate for an address.
struct Certified {
    // The certificate is made on the client's key first and the key imported afterwards, so that
    // the certificate travels with it. The user ID and the certificate's address are separate
    // arguments, which lets a test make them differ.
    Certified(Mail& mail, const std::string& userID, const char* address) : key(makeKey(userID))
    {
        VYRContext* context = sharedContext();
        VYR::Owned<VYRX509Template, VYRFreeX509Template> subject;
        EXPECT_EQ(VYRNewX509Template(context, VYR::out(subject)), 0);
        VYR::Owned<VYRX509TemplateName, VYRFreeX509TemplateName> name;
        EXPECT_EQ(VYRNewX509TemplateName(VYR::out(name)), 0);
        EXPECT_EQ(VYRX509TemplateAddRDName(name.get(), kVYRX509RDN_CommonName, "Certified"), 0);
        EXPECT_EQ(VYRX509TemplateAddRDName(name.get(), kVYRX509RDN_EmailAddress, address), 0);
        // The name is attached once both of its parts are in it, and the template is used only
        // after that.
        EXPECT_EQ(VYRX509TemplateSetName(subject.get(), kVYRX509Name_Subject, name.get()), 0);
        VYRKeyDBObj* certificate = nullptr;
        EXPECT_EQ(VYRCreateSelfSignedX509Certificate(
                      key.key, &certificate, VYROX509Template(context, subject.get()),
                      VYROExpiration(context, 30), VYROLastOption(context)),
                  0);
        // Comes last, because the MAK is made from the key as it is at this moment, including the
        // certificate.
        mak.reset(mail.session.kms().importMAK(userID, key.key));
    }

    TestKey key;
    std::unique_ptr<MAK> mak;
};

/// The key IDs of a MAK's keys and subkeys.
std::set<std::string> keyIDsOf(const MAK& mak)
{
    std::set<std::string> ids;
    const VYR::Owned<VYRKeyDB, VYRFreeKeyDB> db(mak.getKeyDB());
    // One pass for keys and one for subkeys, each with a new iterator, since the first pass runs
    // its iterator to the end. The subkeys are needed because mail is often encrypted to a subkey
    // and names that one's ID.
    for (const uint32_t kind : {kVYRKeyDBObjKind_Key, kVYRKeyDBObjKind_Subkey}) {
        VYR::Owned<VYRKeyIter, VYRFreeKeyIter> iterator;
        EXPECT_EQ(VYRNewKeyIterFromKeyDB(db.get(), VYR::out(iterator)), 0);
        VYRKeyDBObj* key = nullptr;
        // Any code but kVYRError_NoErr ends the loop, the end of the list among them.
        while (VYRKeyIterNextKeyDBObj(iterator.get(), kind, &key) == kVYRError_NoErr)
            ids.insert(VYRsdkUtil::getKeyIDString(key));
    }
    return ids;
}

/// The key IDs that the session-key packets of an entry's mail name.
std::set<std::string> encryptedTo(const EncodeEntry& entry)
{
    VYR::Owned<VYRMailMessage, VYRMailDeleteMessage> message;
    EXPECT_EQ(VYRMailNewMessageFromData(
                  sharedContext(), reinterpret_cast<const char*>(entry.data.peekData()),
                  static_cast<uint32_t>(entry.data.getSize()), nullptr, 1, VYR::out(message)),
              0);
    // Allocated by the call below and released with its matching free function once the IDs have
    // been copied into strings. The count starts at 0, so a failed call leaves the loop without a
    // round.
    VYRKeyID* ids = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(VYRMailGetEncryptedRecipientKeyIDs(sharedContext(), message.get(), &ids, &count), 0);
    std::set<std::string> named;
    for (uint32_t i = 0; i < count; ++i)
        named.insert(VYRsdkUtil::getKeyIDString(ids[i]));
    VYRMailFreeEncryptedRecipientKeyIDs(ids);
    return named;
}

/// Whether an entry's mail is encrypted to one of the MAK's keys.
bool isEncryptedTo(const EncodeEntry& entry, const MAK& mak)
{
    // Read once from the mail and then compared with each key of the MAK. A single ID in common is
    // enough.
    const std::set<std::string> named = encryptedTo(entry);
    return std::ranges::any_of(keyIDsOf(mak),
                               [&](const std::string& id) { return named.contains(id); });
}

// Starts with a header field and the empty line that ends the header, so further headers can be
// put in front of it. Each of those has to bring its own line break.
const std::string kBody = "Content-Type: text/plain\r\n\r\n" + kPlan + "\r\n";

std::string mailWith(const std::string& headers)
{
    // The sender is alice here, so a test that needs another sender or none has to write the
    // header itself.
    return "From: Alice <alice@example.com>\r\nSubject: Plans\r\n" + headers + kBody;
}

} // namespace

TEST(EncodeEmail, EveryAddressOfToAndCcGroupsAndEachBccHasACopyOfItsOwn)
{
    Mail mail;
    const auto alice = mail.make("Alice <alice@example.com>");
    const auto bob = mail.make("Bob <bob@example.com>");
    const auto carol = mail.make("carol@example.com");
    const auto erin = mail.make("Erin <ERIN@Example.com>");
    const auto frank = mail.make("Frank <frank@example.com>");
    const auto jimbob = mail.make("Jim <jimbob@example.com>");
    const auto evil = mail.make("Bob <bob@example.com.evil.org>");

    const auto result =
        mail.encodeAuto(*alice, mailWith("To: Team: Bob <bob@example.com>, carol@example.com;\r\n"
                                         "To: dave@example.com\r\n"
                                         "Cc: undisclosed-recipients:;\r\n"
                                         "Bcc: erin@example.com, frank@example.com, "
                                         "carol@example.com\r\n"));
    // Maps each address to the entry that serves it. The loop also checks that no address is
    // served twice and that no copy shows a Bcc header, the encrypted ones included.
    std::map<std::string, EncodeEntry*> entryOf;
    for (size_t i = 0; i < result->size(); ++i) {
        EncodeEntry& entry = *result->at(i);
        EXPECT_EQ(entry.getStatus(), kVYRError_NoErr);
        EXPECT_TRUE(entry.wasSigned());
        EXPECT_EQ(entry.peekSignatureMAK()->getUUID(), alice->getUUID());
        EXPECT_EQ(textOf(entry.data).find("Bcc:"), std::string::npos) << textOf(entry.data);
        for (const std::string& address : stringsOf(*entry.peekRecipientList())) {
            EXPECT_EQ(entryOf.count(address), 0u) << address;
            entryOf[address] = &entry;
        }
    }
    // Asserted and not just expected, because the lookups below need these addresses.
    ASSERT_EQ(entryOf.size(), 5u);
    // Five addresses make four mails: bob and carol share one, dave has one without encryption,
    // and erin and frank have one each. carol is in To and in Bcc and gets no second copy. The
    // empty group adds nobody.
    ASSERT_EQ(result->size(), 4u);
    const EncodeEntry& secured = *entryOf.at("bob@example.com");
    EXPECT_EQ(entryOf.at("carol@example.com"), &secured);
    EXPECT_TRUE(secured.wasEncrypted());
    EXPECT_EQ(secured.encodingFormat, kVYRqelEncodeOutputFormat_EmailMIME);
    EXPECT_EQ(secured.recipientMAKs.size(), 2u);

    // No MAK exists for dave, so his copy is signed but not encrypted, in another format, and its
    // body can be read. It must not be the entry that bob and carol share.
    const EncodeEntry& plain = *entryOf.at("dave@example.com");
    EXPECT_NE(&plain, &secured);
    EXPECT_FALSE(plain.wasEncrypted());
    EXPECT_EQ(plain.encodingFormat, kVYRqelEncodeOutputFormat_EmailPartitioned);
    EXPECT_NE(textOf(plain.data).find("The plan for Monday."), std::string::npos);

    // Starts at a value that means no result. Each reader in the loop overwrites it, so the check
    // after the loop sees the status from the last one, carol.
    int signature = -1;
    // The signer is among the verification keys alone, which the decode offers only on a first
    // report without it; nothing beneath may complain of the missing key meanwhile.
    for (MAK* reader : {bob.get(), carol.get()})
        EXPECT_EQ(printedBy([&] {
                      EXPECT_EQ(mail.decryptionStatus(secured, *reader, alice.get(), &signature),
                                kVYRqelDecryptionStatus_Decrypted);
                  }),
                  "");
    EXPECT_EQ(signature, kVYRqelSignatureStatus_Good);
    EXPECT_EQ(textOf(secured.data).find(kPlan), std::string::npos);
    // Both lists are sorted before they are compared, since the order of the recipients' MAKs is
    // of no concern. The equality also rules out the two look-alikes.
    std::vector<std::string> holders;
    for (size_t i = 0; i < secured.recipientMAKs.size(); ++i)
        holders.push_back(secured.recipientMAKs.at(i)->getUUID());
    std::ranges::sort(holders);
    std::vector<std::string> addressed = {bob->getUUID(), carol->getUUID()};
    std::ranges::sort(addressed);
    EXPECT_EQ(holders, addressed);

    // A blind copy opens for its own recipient alone, and the shared copy not for it.
    const std::pair<MAK*, MAK*> blind[] = {{erin.get(), frank.get()}, {frank.get(), erin.get()}};
    // Each round opens one blind copy and uses the other blind recipient for the counter-check.
    for (const auto& [reader, other] : blind) {
        const std::string address = reader == erin.get() ? "erin@example.com" : "frank@example.com";
        EncodeEntry& copy = *entryOf.at(address);
        EXPECT_NE(&copy, &secured);
        // The list names this address alone, so neither the entry nor its recipient list gives
        // away who else was blind copied.
        EXPECT_EQ(stringsOf(*copy.peekRecipientList()), std::vector<std::string>{address});
        ASSERT_EQ(copy.recipientMAKs.size(), 1u);
        EXPECT_EQ(copy.recipientMAKs.at(0)->getUUID(), reader->getUUID());
        EXPECT_TRUE(copy.wasEncrypted());
        EXPECT_EQ(copy.encodingFormat, kVYRqelEncodeOutputFormat_EmailMIME);
        EXPECT_EQ(textOf(copy.data).find(kPlan), std::string::npos);
        bool readable = false;
        EXPECT_EQ(mail.decryptionStatus(copy, *reader, nullptr, nullptr, &readable),
                  kVYRqelDecryptionStatus_Decrypted);
        EXPECT_TRUE(readable);
        // Looks at the key IDs named in the mail itself and not at what the encoder reports. The
        // reader's key must be there, and neither the other blind recipient's nor bob's may be.
        EXPECT_TRUE(isEncryptedTo(copy, *reader));
        EXPECT_FALSE(isEncryptedTo(copy, *other));
        EXPECT_FALSE(isEncryptedTo(copy, *bob));
        EXPECT_FALSE(isEncryptedTo(secured, *reader));
    }
}

TEST(EncodeEmail, AKeyWhoseCertificateNamesTheAddressExactlyIsARecipient)
{
    Mail mail;
    const auto alice = mail.make("Alice <alice@example.com>");
    // Its user ID begins with the address in the To header but goes on after it, and it has no
    // certificate that could name the address.
    const auto lookAlike = mail.make("Bob <bob@example.com.evil.org>");
    // Both user IDs only contain the address; the certificate names it exactly.
    const Certified robert(mail, "Robert <bob@example.com.work.example.net>", "Bob@Example.com");
    const std::unique_ptr<MAK>& certified = robert.mak;

    const auto result = mail.encodeAuto(*alice, mailWith("To: bob@example.com\r\n"));
    ASSERT_EQ(result->size(), 1u);
    const EncodeEntry& entry = *result->at(0);
    EXPECT_TRUE(entry.wasEncrypted());
    ASSERT_EQ(entry.recipientMAKs.size(), 1u);
    EXPECT_EQ(entry.recipientMAKs.at(0)->getUUID(), certified->getUUID());
}

TEST(EncodeEmail, AddressHeadersThatDoNotParseAndMissingSendersAreRefused)
{
    Mail mail;
    const auto alice = mail.make("alice@example.com");
    struct Case {
        const char* name;
        std::string message;
        int32_t code;
    };
    // A semicolon may only close a group, so it cannot separate addresses. In the second case the
    // group is opened with a colon and never closed. Both must fail as header syntax and not be
    // read in part.
    const Case cases[] = {
        {"semicolons between addresses", mailWith("To: bob@example.com; carol@example.com\r\n"),
         kVYRError_MIMEHeaderSyntax},
        {"a group left open", mailWith("Cc: Team: bob@example.com\r\n"),
         kVYRError_MIMEHeaderSyntax},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.name);
        EXPECT_EQ(codeOf([&] { mail.encodeAuto(*alice, check.message); }), check.code);
    }
    // Taken before the next call, so that the equal count after it shows that a mail without any
    // sender is refused before a search is sent.
    const size_t searches = mail.session.count("MAKSearch");
    EXPECT_EQ(
        codeOf([&] { mail.encodeTo(*alice, "Subject: Plans\r\nTo: bob@example.com\r\n" + kBody); }),
        kVYRError_UnknownError);
    EXPECT_EQ(mail.session.count("MAKSearch"), searches);
    // A group without members is valid and names nobody. The result is empty and no error is
    // raised, unlike for the headers above.
    EXPECT_TRUE(mail.encodeAuto(*alice, mailWith("To: undisclosed-recipients:;\r\n"))->empty());

    // A message too long for the mail engine's 32-bit length is refused before it is read.
    EncodeOptions options;
    options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailAuto);
    options.setSignatureCreationMAK(*alice);
    const std::string message = mailWith("To: bob@example.com\r\n");
    EXPECT_EQ(codeOf([&] {
                  // The length is 2 to the power of 32, one more than 32 bits can hold, and would
                  // become 0 if it were cut. The buffer is far smaller than that, so the call has
                  // to refuse the length before it reads that far.
                  mail.session.kms().encodeData(
                      options, reinterpret_cast<const unsigned char*>(message.data()),
                      0x100000000ul);
              }),
              kVYRError_BadParams);
}

TEST(EncodeEmail, TextThatOtherReadersTakeForBodyOrAPartIsRefusedForEveryCopy)
{
    Mail mail;
    const auto alice = mail.make("alice@example.com");
    const auto bob = mail.make("bob@example.com");
    const auto erin = mail.make("erin@example.com");
    // One recipient of each sort: bob with a key, dave without one, and erin as a blind copy. The
    // error is expected for the whole encode, so none of the three may get a mail.
    const std::string recipients =
        "To: bob@example.com, dave@example.com\r\nBcc: erin@example.com\r\n";
    const std::string mixed =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n";
    // The first has a space inside a field name, the second a header line without a colon, and the
    // third a boundary line with text after the boundary. Readers may disagree on where the header
    // or the part ends in such mail.
    const std::string cases[] = {
        mailWith(recipients + "X Secret: Zq7Marker\r\n"),
        mailWith(recipients + "Secret Zq7Marker line\r\n"),
        "From: alice@example.com\r\n" + recipients + mixed + "\r\n--b Zq7Marker\r\n" + kBody +
            "--b--\r\n",
    };
    for (const std::string& message : cases)
        EXPECT_EQ(codeOf([&] { mail.encodeAuto(*alice, message); }), kVYRError_MIMEStructure)
            << message;
}

TEST(EncodeEmail, AFixedFormatSignsWithTheGivenSignerAlone)
{
    Mail mail;
    const auto alice = mail.make("alice@example.com");
    EncodeOptions options;
    options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailMIME);
    options.setSignatureCreationMAK(*alice);
    // The To header names bob, but with a fixed format the headers are not used to choose
    // recipients. The result is one mail, signed, not encrypted and with an empty recipient list.
    const auto result = mail.encode(options, mailWith("To: bob@example.com\r\n"));
    ASSERT_EQ(result->size(), 1u);
    const EncodeEntry& entry = *result->at(0);
    EXPECT_EQ(entry.encodingFormat, kVYRqelEncodeOutputFormat_EmailMIME);
    EXPECT_TRUE(entry.wasSigned());
    EXPECT_FALSE(entry.wasEncrypted());
    // stringsOf takes a list that is not const, though it only reads it. The cast changes nothing
    // in the entry.
    EXPECT_TRUE(stringsOf(const_cast<EncodeEntry&>(entry).recipients).empty());
}

TEST(EncodeEmail, WithoutASignerTheSmallestSenderAddressSignsWhenTheServerHasItsKey)
{
    Mail mail;
    const auto alice = mail.make("Alice <alice@example.com>");
    const auto zed = mail.make("Zed <zed@example.com>");
    const auto bob = mail.make("Bob <bob@example.com>");
    const std::string headers = "Subject: Plans\r\nTo: bob@example.com\r\n";

    const auto signedMail =
        mail.encodeTo(*bob, "From: Zed <zed@example.com>, alice@example.com\r\n" + headers + kBody);
    ASSERT_EQ(signedMail->size(), 1u);
    EncodeEntry& entry = *signedMail->at(0);
    EXPECT_TRUE(entry.wasSigned());
    EXPECT_TRUE(entry.wasEncrypted());
    EXPECT_EQ(entry.peekSignatureMAK()->getUUID(), alice->getUUID());
    // The recipient was given as a MAK and not found through an address, so no address is listed,
    // although the To header has one. The MAK itself is in recipientMAKs.
    EXPECT_EQ(entry.peekRecipientList()->size(), 0u);
    ASSERT_EQ(entry.recipientMAKs.size(), 1u);
    EXPECT_EQ(entry.recipientMAKs.at(0)->getUUID(), bob->getUUID());

    // A sender header that is no address list names nobody, and the next one is asked.
    for (const char* from : {"From: Alice <alice@example.com>; Zed <zed@example.com>\r\n",
                             "From: Team: alice@example.com\r\n"}) {
        SCOPED_TRACE(from);
        // The From header has semicolons in one case and an open group in the other, so zed from
        // the Sender header signs. The parentheses join a literal with a string first, since two
        // character pointers cannot be added.
        const auto fromSender =
            mail.encodeTo(*bob, from + ("Sender: zed@example.com\r\n" + headers) + kBody);
        ASSERT_EQ(fromSender->size(), 1u);
        EXPECT_EQ(fromSender->at(0)->peekSignatureMAK()->getUUID(), zed->getUUID());
    }
    // The same kind of broken From header, now with no Sender to fall back on: nobody is named,
    // and the encode fails.
    EXPECT_EQ(codeOf([&] {
                  mail.encodeTo(*bob,
                                "From: alice@example.com; zed@example.com\r\n" + headers + kBody);
              }),
              kVYRError_UnknownError);

    // Here the sender can be read but the server has no key for it. That is not an error: the mail
    // is encrypted and goes out unsigned, with no signature MAK in the entry.
    const auto unsignedMail =
        mail.encodeTo(*bob, "Sender: nobody@example.com\r\n" + headers + kBody);
    ASSERT_EQ(unsignedMail->size(), 1u);
    EXPECT_FALSE(unsignedMail->at(0)->wasSigned());
    EXPECT_TRUE(unsignedMail->at(0)->wasEncrypted());
    EXPECT_FALSE(unsignedMail->at(0)->signatureMAK);
}

namespace {

/// A mail with a body in text and HTML and two attachments, one of them in Base64.
const std::string kRichMail =
    "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: figures\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
    "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
    "--a\r\nContent-Type: text/plain\r\n\r\n" +
    kPlan +
    "\r\n--a\r\nContent-Type: text/html\r\n\r\n<p>The plan in HTML.</p>\r\n--a--\r\n"
    "--m\r\nContent-Type: application/pdf; name=\"first.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"first.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nVGhlIGZpcnN0IGF0dGFjaG1lbnQ=\r\n"
    "--m\r\nContent-Type: text/csv; name=\"second.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"second.csv\"\r\n\r\nsecond,attachment\r\n"
    "--m--\r\n";

/// What shows that each part of kRichMail is there and readable.
const char* const kRichPieces[] = {
    "The plan for Monday.", "<p>The plan in HTML.</p>", "first.pdf",
    "second.csv",           "second,attachment",        "multipart/alternative"};

/// Whether the first attachment is there as it was sent, or decoded for a 7-bit transfer.
bool holdsFirstAttachment(const std::string& text)
{
    // The decoded form must have an empty line before it and a line break after it, so it counts
    // only as the whole body of a part and not as a piece of other text.
    return text.find("VGhlIGZpcnN0IGF0dGFjaG1lbnQ=") != std::string::npos ||
           text.find("\r\n\r\nThe first attachment\r\n") != std::string::npos;
}

} // namespace

TEST(EncodeEmail, AnSMIMEMailWithBodyHTMLAndAttachmentsDecodesAgainAndOpensForOpenssl)
{
    Mail mail;
    // Set before the issuer and the two certified MAKs are made, so that the settings are in place
    // when the certificates are requested and approved.
    mail.session.server.setCertificateSettings(mailCertificateSettings());
    // Signs both certificates, so its own certificate is the one anchor that openssl needs at the
    // end.
    const Issuer issuer(mail.session);
    const CertifiedMAK alice = certifiedMAK(mail.session, issuer, "Alice <alice@example.com>",
                                            "/CN=Alice/emailAddress=alice@example.com");
    const CertifiedMAK bob = certifiedMAK(mail.session, issuer, "Bob <bob@example.com>",
                                          "/CN=Bob/emailAddress=bob@example.com");
    // The steps in certifiedMAK are checked without stopping. An empty PEM text means that no
    // certificate was made, and the rest of the test would have nothing to work with.
    ASSERT_FALSE(alice.certificatePem.empty());
    ASSERT_FALSE(bob.certificatePem.empty());

    EncodeOptions options;
    options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailSMIME);
    options.setSignatureCreationMAK(*alice.mak);
    options.addEncryptionMAK(*bob.mak);
    const auto result = mail.encode(options, kRichMail);
    ASSERT_EQ(result->size(), 1u);
    const EncodeEntry& entry = *result->at(0);
    EXPECT_EQ(entry.getStatus(), kVYRError_NoErr);
    EXPECT_TRUE(entry.wasEncrypted());
    EXPECT_TRUE(entry.wasSigned());
    EXPECT_EQ(entry.getEncodingFormat(), kVYRqelEncodeOutputFormat_EmailSMIME);
    const std::string sent = textOf(entry.data);
    // The type of the outer mail is visible, and nothing of the inner one may be: the loop below
    // also covers the file names and the inner multipart type.
    EXPECT_NE(sent.find("pkcs7-mime"), std::string::npos);
    for (const char* piece : kRichPieces)
        EXPECT_EQ(sent.find(piece), std::string::npos) << piece;

    DecodeOptions decode;
    decode.setDecodeInputFormat(kVYRqelDecodeInputFormat_Email);
    decode.setAnnotationType(kVYRqelAnnotationType_None);
    // bob's MAK opens the mail and alice's checks the signature. Each is added for its own role,
    // so the decode does not have to find either of them.
    decode.addDecryptionMAK(*bob.mak);
    decode.addSignatureVerificationMAK(*alice.mak);
    const std::unique_ptr<DecodeResult> decoded(mail.session.kms().decodeData(
        decode, entry.data.peekData(), static_cast<unsigned long>(entry.data.getSize())));
    ASSERT_EQ(decoded->size(), 1u);
    const DecodeEntry& opened = *decoded->at(0);
    EXPECT_TRUE(opened.wasEncrypted());
    EXPECT_EQ(opened.getDecryptionStatus(), kVYRqelDecryptionStatus_Decrypted);
    EXPECT_TRUE(opened.wasSigned());
    EXPECT_EQ(opened.getSignatureVerificationStatus(), kVYRqelSignatureStatus_Good);
    const std::string text = textOf(opened.data);
    for (const char* piece : kRichPieces)
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    EXPECT_TRUE(holdsFirstAttachment(text));
    // The encrypted and the signed layer must both be gone, so the data is the original mail and
    // not a further S/MIME part.
    EXPECT_EQ(text.find("pkcs7"), std::string::npos);

    // openssl opens it with bob's key and checks alice's signature up to the issuer.
    const ScratchFolder folder;
    // The signature lies inside the encryption, so openssl needs two runs: this one removes the
    // encryption and gives the signed mail, and the next one verifies that. The files are written
    // while the command is being put together, before it runs.
    const std::string inner =
        outputOf({"openssl", "smime", "-decrypt", "-in", folder.write("sent.eml", sent), "-inkey",
                  folder.write("bob.pem", rsaPrivateKeyPem(bob.own.key)), "-recip",
                  folder.write("bob.crt", bob.certificatePem)});
    const std::string anchor =
        folder.write("anchor.pem", VYRsdkUtil::exportCertificate(issuer.certificate));
    // With the issuer's certificate as the anchor, this checks alice's certificate as well as her
    // signature. The output is the signed content, in which each piece must be found again.
    const std::string verified = outputOf({"openssl", "smime", "-verify", "-CAfile", anchor, "-in",
                                           folder.write("inner.eml", inner)});
    for (const char* piece : kRichPieces)
        EXPECT_NE(verified.find(piece), std::string::npos) << piece;
    EXPECT_TRUE(holdsFirstAttachment(verified));
}

namespace {

// The name under which the recipient's self-signature carries its request. The value after the
// equals sign is the key ID of the key to add.
constexpr const char* kAdditionalRecipientNotation = "additional-recipient@vyr.invalid";

/// Two keys that gpg made: one to encrypt to as well, and one whose self-signature asks for that,
/// each as an armored secret key without a passphrase. Made once a run.
struct RequestingKeys {
    std::string added;
    std::string requesting;
};

const RequestingKeys& requestingKeys()
{
    // A local static is set up once, on the first call, so the slow key generation runs once for
    // all later callers. The object is never deleted, and the references given out hold until the
    // process ends.
    static const RequestingKeys* made = [] {
        // A home of its own keeps the keys out of the keyring of whoever runs the tests. It is
        // local to the lambda, so the keys must be exported before it ends.
        const ScratchFolder home;
        const auto gpg = [&](std::vector<std::string> arguments) {
            // The options shared by each call come before the command given in the arguments.
            // Batch mode, no terminal and the loopback entry keep gpg from waiting for somebody to
            // type.
            std::vector<std::string> command = {"gpg",      "--homedir",    home.path().string(),
                                                "--batch",  "--no-tty",     "--pinentry-mode",
                                                "loopback", "--passphrase", ""};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return outputOf(command);
        };
        const auto fingerprintOf = [&](const std::string& userID) {
            const std::string listed = gpg({"--with-colons", "--list-keys", userID});
            // Finds the first fingerprint record, which is that of the primary key. The search
            // text has five characters, so line + 5 is just behind it; the empty fields are
            // skipped and the text up to the next colon is taken. From a line fpr:::::::::ABCD:
            // this gives ABCD.
            const size_t line = listed.find("\nfpr:");
            const size_t start = listed.find_first_not_of(':', line + 5);
            return listed.substr(start, listed.find(':', start) - start);
        };
        const auto makeKey = [&](const std::string& userID, std::vector<std::string> extra) {
            // Appended behind the extra options, because gpg wants its options before the command.
            // The primary key can sign only, so a subkey for encryption has to be added by
            // fingerprint afterwards.
            extra.insert(extra.end(), {"--quick-gen-key", userID, "rsa1024", "sign", "never"});
            gpg(extra);
            std::string fingerprint = fingerprintOf(userID);
            gpg({"--quick-add-key", fingerprint, "rsa1024", "encr", "never"});
            return fingerprint;
        };
        const std::string added = makeKey("Escrow <escrow@example.com>", {});
        // The key ID is the end of the fingerprint: of 40 hexadecimal digits, the last 16 are
        // kept, from position 24 on. This key has to be made first, because the next one names its
        // ID.
        const std::string addedKeyID = added.substr(added.size() - 16);
        makeKey("Bob <bob@example.com>",
                {"--cert-notation", std::string(kAdditionalRecipientNotation) + "=" + addedKeyID});
        auto* keys =
            new RequestingKeys{gpg({"--armor", "--export-secret-keys", "escrow@example.com"}),
                               gpg({"--armor", "--export-secret-keys", "bob@example.com"})};
        // gpg starts an agent for this home and leaves it running. It is stopped once both keys
        // are exported and before the folder goes out of scope.
        run({"gpgconf", "--homedir", home.path().string(), "--kill", "gpg-agent"});
        return keys;
    }();
    return *made;
}

} // namespace

TEST(EncodeEmail, TheAdditionalDecryptionKeyThatARecipientAsksForCanReadTheMailAndNoLookAlike)
{
    Mail mail;
    const auto alice = mail.make("Alice <alice@example.com>");
    const TestKey addedKey = importedKey(requestingKeys().added);
    const TestKey bobKey = importedKey(requestingKeys().requesting);
    // The client holds both secrets, so that the server cannot open the mail for anybody.
    const std::unique_ptr<MAK> escrow(
        mail.session.kms().importMAK("escrow", publicOnly(addedKey.key).key));
    const std::unique_ptr<MAK> bob(mail.session.kms().importMAK("bob", publicOnly(bobKey.key).key));
    // The MAKs were imported without their secrets, so both are unlocked with the client's keys
    // before they can decrypt anything.
    escrow->unlock(nullptr, addedKey.key);
    bob->unlock(nullptr, bobKey.key);
    // Has the same user ID as the escrow key but is another key. The request names a key ID, so a
    // choice by address or name would wrongly let this one read the mail.
    const auto lookAlike = mail.make("Escrow <escrow@example.com>");
    const auto jimbob = mail.make("Jim <jimbob@example.com>");

    // A blind copy gets the key its recipient asks for as the others do.
    for (const char* header : {"To", "Bcc"}) {
        // Only bob is addressed, once openly and once blind. In both cases the one mail must open
        // for two MAKs, his and the one that his key asks for.
        const auto result =
            mail.encodeAuto(*alice, mailWith(std::string(header) + ": Bob <bob@example.com>\r\n"));
        ASSERT_EQ(result->size(), 1u);
        const EncodeEntry& entry = *result->at(0);
        ASSERT_TRUE(entry.wasEncrypted());
        ASSERT_EQ(entry.recipientMAKs.size(), 1u) << "an added key's MAK is not listed";
        EXPECT_EQ(entry.recipientMAKs.at(0)->getUUID(), bob->getUUID());

        bool readable = false;
        EXPECT_EQ(mail.decryptionStatus(entry, *bob, nullptr, nullptr, &readable),
                  kVYRqelDecryptionStatus_Decrypted);
        EXPECT_TRUE(readable);
        // Reset before each decode, since decryptionStatus leaves it alone when the decode is
        // refused. Otherwise the true from the reader before would stand and hide a failure.
        readable = false;
        EXPECT_EQ(mail.decryptionStatus(entry, *escrow, nullptr, nullptr, &readable),
                  kVYRqelDecryptionStatus_Decrypted);
        EXPECT_TRUE(readable);
        for (MAK* stranger : {lookAlike.get(), jimbob.get()}) {
            readable = false;
            // Accepts a refused decode, reported as -1, as well as an entry with another status.
            // What counts is that the mail is not decrypted and the body does not show.
            EXPECT_NE(mail.decryptionStatus(entry, *stranger, nullptr, nullptr, &readable),
                      kVYRqelDecryptionStatus_Decrypted);
            EXPECT_FALSE(readable);
        }
    }
}
