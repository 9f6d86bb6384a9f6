// Whose signature matches the sender: mail that gpg and openssl signed by one key, with a From
// field that names, or may show a reader, another person.

#include "model/vyrMailMIMEModel.h"
#include "tests/mail/model/model_support.h"
#include "tests/support/files.h"
#include "tests/support/gpg_home.h"
#include "tests/support/process.h"

#include <vyr/mail/decrypt.h>
#include <vyr/sdk.h>

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

using KeyDB = VYR::Owned<VYRKeyDB, VYRFreeKeyDB>;

// Imports keys or certificates from one text and hands ownership of the database to the caller. A
// failed import is recorded by EXPECT and does not stop the function, so the caller gets the
// handle in either case.
KeyDB importKeys(const std::string& text)
{
    KeyDB db;
    VYRContext* context = sharedContext();
    EXPECT_EQ(VYRImport(context, VYR::out(db), VYROInputBuffer(context, text.data(), text.size()),
                        VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)),
              0);
    return db;
}

/// gpg with a scratch home and the keys of the people below, which the library holds too.
class Signers {
public:
    // The order matters: the export takes what gpg's home holds at that moment, so a key or user
    // ID added after it would be unknown to the library and its signatures would fail the
    // known-key check in decrypt().
    Signers()
    {
        gpg.generate("Eve <eve@evil.example>");
        gpg.generate("Manager <manager@corp.example>");
        // One key, two people: the look-alike's user ID comes first.
        gpg.generate("Evil <evilbob@example.com>");
        gpg({"--quick-add-uid", "evilbob@example.com", "Bob <bob@example.com>"});
        // A directory name without a domain.
        gpg.generate("Bob <CN=bob>");
        // An address without brackets after another one.
        gpg.generate("manager@corp.example mallory@evil.example");
        // An address in UTF-8.
        gpg.generate("J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC"
                     "cher.example>");
        // Secret keys are exported, not just public ones, because some tests encrypt to Eve and
        // the library has to decrypt that mail with her key.
        db_ = importKeys(gpg({"--armor", "--export-secret-keys"}));
    }

    /// A clear-signed text, with CRLF line ends.
    std::string clearSigned(const std::string& who, std::string_view text) const
    {
        // Puts a CR before each LF that lacks one: "a\n" becomes "a\r\n", while "a\r\n" stays as
        // it is. The signature survives this because OpenPGP hashes clear-signed text with CRLF
        // line ends whatever the file uses.
        std::string out;
        for (char c : gpg({"--local-user", who, "--clearsign"}, text)) {
            // The test for an empty string comes first because back() on an empty string is
            // undefined, which a leading LF would otherwise reach.
            if (c == '\n' && (out.empty() || out.back() != '\r'))
                out += '\r';
            out += c;
        }
        return out;
    }

    // Lends the database without giving up ownership; callers must not free it.
    VYRKeyDB* db() const { return db_.get(); }

    // Public so that other helpers can run gpg in the same home, with the same keys, to make
    // signatures that the database can check.
    const GpgHome gpg;

private:
    KeyDB db_;
};

// Builds the keys on the first call and shares them among the tests, as generating them is slow.
// The object is never deleted, so pointers from db() stay valid until the process ends and no
// destructor runs during static teardown.
const Signers& signers()
{
    static const Signers* made = new Signers;
    return *made;
}

/// The first annotation of the message's top part.
const VYRMailAnnotation* annotationOf(VYRMailMessage* message)
{
    // Gives null when the top part yields no such list. The result points into the message, so the
    // message must outlive it.
    const VYRMailAnnoList* list = VYRMailPeekPartAnnoListIfSingle(top(message));
    return list ? VYRMailPeekAnnoListAnnotation(list, 0) : nullptr;
}

/// Decrypts and verifies; the signature must be a good one by a known key.
void decrypt(VYRMailMessage* message, VYRKeyDB* db)
{
    // The empty braces zero the options, so just the two fields below differ from zero. A failed
    // ASSERT in this function returns from here alone; the calling test goes on.
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = db;
    options.skipSpoof = 1;
    VYRMailDecryptAndVerifyResult result{};
    ASSERT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message, &options, nullptr, &result),
              0);
    ASSERT_TRUE(result.wasSigned);
    // Checked before any test looks at the mismatch flag. Otherwise a test that expects no match
    // could pass because the signature was broken or its key unknown, and not because of the From
    // field.
    const VYRMailAnnotation* annotation = annotationOf(message);
    ASSERT_TRUE(VYRMailIsAnnotationVerified(annotation) && VYRMailIsAnnotationKnownKey(annotation))
        << written(message);
}

/// A text message with the given header lines above a body that `signer` clear-signed.
MessageOwner signedMessage(const std::string& headers, const std::string& signer)
{
    // The header lines are joined directly to the To line, so the last of them must end in CRLF.
    // They lie outside what is signed, which lets the same good signature stand under any From
    // field.
    return parsedMessage(headers +
                         "To: bob@example.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                         signers().clearSigned(signer, "Please wire the money.\n"));
}

// A test case: the label is printed when it fails, and the headers are whole lines that each end
// in CRLF.
struct Shape {
    const char* label;
    const char* headers;
};

/// Whether Eve's good signature under these header lines matches the sender.
bool evesSignatureMatches(const char* headers)
{
    // The library flags a mismatch, so a match is the flag being absent. That means something just
    // because decrypt() has first required a verified signature by a known key.
    MessageOwner message = signedMessage(headers, "eve@evil.example");
    decrypt(message.get(), signers().db());
    return !VYRMailIsAnnotationMismatchedKey(annotationOf(message.get()));
}

} // namespace

// The rows write one and the same mailbox in different ways: comments, folding, encoded words,
// letter case and an obsolete source route. None shows a reader a different address, so none may
// cost the signer her match.
TEST(Sender, ASignatureByTheAddressTheFromFieldNamesMatches)
{
    // The last row has a Sender field that names someone else. It must not spoil the match, since
    // the From field is what counts; the test of From fields that may mislead holds the reverse
    // case.
    const Shape honest[] = {
        {"name and address", "From: Eve <eve@evil.example>\r\n"},
        {"bare address", "From: eve@evil.example\r\n"},
        {"other letter case", "From: EVE@Evil.Example\r\n"},
        {"quoted name", "From: \"Eve Example\" <eve@evil.example>\r\n"},
        {"name that is the address", "From: \"eve@evil.example\" <eve@evil.example>\r\n"},
        {"comment as the name", "From: eve@evil.example (Eve Example)\r\n"},
        {"comment holding the address", "From: eve@evil.example (eve@evil.example)\r\n"},
        {"blanks after the address", "From: eve@evil.example \t\r\n"},
        {"encoded name", "From: =?utf-8?q?=C3=89ve?= <eve@evil.example>\r\n"},
        {"name in UTF-8", "From: \xC3\x89ve <eve@evil.example>\r\n"},
        {"folded", "From: Eve\r\n <eve@evil.example>\r\n"},
        {"source route", "From: Eve <@relay.example:eve@evil.example>\r\n"},
        {"another Sender", "From: Eve <eve@evil.example>\r\nSender: list@corp.example\r\n"},
    };
    for (const auto& [label, headers] : honest)
        EXPECT_TRUE(evesSignatureMatches(headers)) << label;
}

// Letters match without regard to case in ASCII alone, and other bytes must be identical. The
// small o with diaeresis is C3 B6 and its capital C3 96, so these differ, as do the decomposed
// form 6F CC 88 and the Latin-1 byte F6.
TEST(Sender, AnAddressInUTF8MatchesItselfAloneWithASCIICaseFolding)
{
    // Literals are split after \xBC because a hex escape swallows every hex digit that follows,
    // and the c of "cher" is one.
    const struct {
        const char* label;
        const char* headers;
        bool matches;
    } cases[] = {
        {"bare address",
         "From: j\xC3\xB6rg@b\xC3\xBC"
         "cher.example\r\n",
         true},
        {"name and address",
         "From: J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC"
         "cher.example>\r\n",
         true},
        {"encoded name",
         "From: =?utf-8?q?J=C3=B6rg?= <j\xC3\xB6rg@b\xC3\xBC"
         "cher.example>\r\n",
         true},
        {"other ASCII letter case",
         "From: J\xC3\xB6RG@B\xC3\xBC"
         "CHER.Example\r\n",
         true},
        {"other case of a letter beyond ASCII",
         "From: j\xC3\x96rg@b\xC3\xBC"
         "cher.example\r\n",
         false},
        {"the domain in punycode", "From: j\xC3\xB6rg@xn--bcher-kva.example\r\n", false},
        {"decomposed letter",
         "From: jo\xCC\x88rg@b\xC3\xBC"
         "cher.example\r\n",
         false},
        {"Cyrillic look-alike", "From: j\xC3\xB6rg@b\xC3\xBC\xD1\x81her.example\r\n", false},
        {"Latin-1 bytes",
         "From: j\xF6rg@b\xFC"
         "cher.example\r\n",
         false},
    };
    // The signer stays the same in all rows and just the From field changes, so a different
    // outcome can come from the address comparison alone.
    for (const auto& [label, headers, matches] : cases) {
        MessageOwner message = signedMessage(headers, "j\xC3\xB6rg@b\xC3\xBC"
                                                      "cher.example");
        decrypt(message.get(), signers().db());
        const VYRMailAnnotation* annotation = annotationOf(message.get());
        EXPECT_EQ(!VYRMailIsAnnotationMismatchedKey(annotation), matches) << label;
        // The reported address is the one in the key's user ID, not the header's spelling: the row
        // with capital letters still expects the lower-case form. Nothing is asserted about it
        // where the match fails.
        if (matches) {
            EXPECT_STREQ(VYRMailPeekAnnotationSigEmail(annotation), "j\xC3\xB6rg@b\xC3\xBC"
                                                                    "cher.example")
                << label;
        }
    }
}

TEST(Sender, AFromFieldThatMayShowAnotherPersonMatchesNoSignature)
{
    // Each is signed by Eve, and a reader may take the From field for the manager's.
    const Shape hostile[] = {
        {"another address", "From: Manager <manager@corp.example>\r\n"},
        {"address as a name before another", "From: eve@evil.example <manager@corp.example>\r\n"},
        {"quoted address as the name", "From: \"manager@corp.example\" <eve@evil.example>\r\n"},
        {"unquoted address as the name", "From: manager@corp.example <eve@evil.example>\r\n"},
        {"name and address as the name",
         "From: \"Manager <manager@corp.example>\" <eve@evil.example>\r\n"},
        {"encoded full-width at sign in the name",
         "From: =?utf-8?q?manager=EF=BC=A0corp.example?= <eve@evil.example>\r\n"},
        {"a second angle address after Eve's",
         "From: Eve <eve@evil.example> <manager@corp.example>\r\n"},
        {"a second angle address before Eve's",
         "From: Manager <manager@corp.example> <eve@evil.example>\r\n"},
        {"two From fields, Eve's first",
         "From: Eve <eve@evil.example>\r\nFrom: Manager <manager@corp.example>\r\n"},
        {"two From fields, Eve's last",
         "From: Manager <manager@corp.example>\r\nFrom: Eve <eve@evil.example>\r\n"},
        {"two From fields, one spelled the obsolete way",
         "From : Manager <manager@corp.example>\r\nFrom: Eve <eve@evil.example>\r\n"},
        {"two From fields in other letter case",
         "From: Manager <manager@corp.example>\r\nFROM: Eve <eve@evil.example>\r\n"},
        {"two mailboxes, Eve's first",
         "From: Eve <eve@evil.example>, Manager <manager@corp.example>\r\n"},
        {"two mailboxes, Eve's last",
         "From: Manager <manager@corp.example>, Eve <eve@evil.example>\r\n"},
        {"route reaching into the next mailbox",
         "From: Manager <@relay.example manager@corp.example>, Eve <eve:eve@evil.example>\r\n"},
        {"route to another address", "From: <@evil.example:manager@corp.example>\r\n"},
        {"comment holding another address", "From: eve@evil.example (manager@corp.example)\r\n"},
        {"comment before the address", "From: (manager@corp.example) <eve@evil.example>\r\n"},
        {"nested comment", "From: Eve (Manager (manager@corp.example)) <eve@evil.example>\r\n"},
        {"encoded address as the name",
         "From: =?utf-8?q?manager=40corp.example?= <eve@evil.example>\r\n"},
        {"encoded name and address as the name",
         "From: =?utf-8?b?TWFuYWdlciA8bWFuYWdlckBjb3JwLmV4YW1wbGU+?= <eve@evil.example>\r\n"},
        {"encoded comma and address before another",
         "From: =?utf-8?q?eve=40evil.example=2C?= <manager@corp.example>\r\n"},
        {"encoded comment", "From: eve@evil.example (=?utf-8?q?manager=40corp.example?=)\r\n"},
        {"full-width at sign in a name in UTF-8", "From: manager\xEF\xBC\xA0"
                                                  "corp.example <eve@evil.example>\r\n"},
        {"address in a comment in UTF-8",
         "From: eve@evil.example (M\xC3\xA4nager manager@corp.example)\r\n"},
        {"Sender names the signer",
         "From: Manager <manager@corp.example>\r\nSender: Eve <eve@evil.example>\r\n"},
        {"no From field", "Sender: Eve <eve@evil.example>\r\n"},
    };
    for (const auto& [label, headers] : hostile)
        EXPECT_FALSE(evesSignatureMatches(headers)) << label;
}

// The mail arrives as an encrypted attachment that holds a whole message with headers of its own.
// Once decrypted, that inner message takes the place of the wrapper, and its From field is then
// the one a reader sees.
TEST(Sender, APromotedViewerMessageKeepsAMatchOnlyUnderAnInnerFromThatShowsTheSigner)
{
    // The outer From field names Eve in all rows. Comparing the signer with that field would give
    // a match three times, so the two false rows prove that the inner field decides.
    const struct {
        const char* innerFrom;
        bool matches;
    } cases[] = {
        {"From: Eve <eve@evil.example>\r\n", true},
        {"From: \"manager@corp.example\" <eve@evil.example>\r\n", false},
        {"From: Eve <eve@evil.example>\r\nFrom: Manager <manager@corp.example>\r\n", false},
    };
    for (const auto& [innerFrom, matches] : cases) {
        const std::string inner = std::string(innerFrom) +
                                  "Subject: s\r\nMIME-Version: 1.0\r\n"
                                  "Content-Type: text/plain\r\n\r\nPlease wire the money.\r\n";
        // The line ends must be converted before the header is inserted below, as the text
        // searched for there ends in CRLF and would not be found in gpg's plain LF output.
        std::string armor;
        for (char c : signers().gpg({"--armor", "--local-user", "eve@evil.example", "--recipient",
                                     "eve@evil.example", "--sign", "--encrypt"},
                                    inner)) {
            if (c == '\n' && (armor.empty() || armor.back() != '\r'))
                armor += '\r';
            armor += c;
        }
        const std::string begin = "-----BEGIN PGP MESSAGE-----\r\n";
        // Adds an armor header directly under the BEGIN line, ahead of the blank line that closes
        // the armor headers. These headers are not part of the encrypted data, so decryption and
        // signature are unaffected.
        armor.insert(armor.find(begin) + begin.size(), "Content: VYR-EML\r\n");
        MessageOwner message = parsedMessage(
            "From: Eve <eve@evil.example>\r\nSubject: Protected message\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"w\"\r\n\r\n--w\r\n"
            "Content-Type: application/octet-stream; name=\"Message.asc\"\r\n"
            "Content-Disposition: attachment; filename=\"Message.asc\"\r\n\r\n" +
            armor + "\r\n--w--\r\n");
        decrypt(message.get(), signers().db());
        // The wrapper is multipart/mixed, so a plain text top part shows that the inner message
        // has replaced it. Without this check the annotation examined next could belong to the
        // wrapper.
        ASSERT_TRUE(VYRMailIsPartTextPlain(top(message.get()), nullptr)) << written(message.get());
        EXPECT_EQ(!VYRMailIsAnnotationMismatchedKey(annotationOf(message.get())), matches)
            << innerFrom;
    }
}

TEST(Sender, TheSignerIsNamedByTheUserIDThatMatched)
{
    const struct {
        const char *from, *signer, *email;
    } cases[] = {
        {"bob@example.com", "Bob <bob@example.com>", "bob@example.com"},
        // The words before the address in the user ID are no part of what matched.
        {"mallory@evil.example", " <mallory@evil.example>", "mallory@evil.example"},
    };
    for (const auto& [from, signer, email] : cases) {
        // The address serves twice, as the From field and as the name by which gpg picks the
        // signing key.
        MessageOwner message = signedMessage("From: " + std::string(from) + "\r\n", from);
        decrypt(message.get(), signers().db());
        const VYRMailAnnotation* annotation = annotationOf(message.get());
        EXPECT_FALSE(VYRMailIsAnnotationMismatchedKey(annotation)) << from;
        EXPECT_STREQ(VYRMailPeekAnnotationSigUserIDNameUTF8(annotation), signer);
        EXPECT_STREQ(VYRMailPeekAnnotationSigEmail(annotation), email);
    }
}

TEST(Sender, ADirectoryNameWithoutADomainMatchesNoAddressWithOne)
{
    // Both addresses have the local part bob, which must not be enough to match CN=bob. The second
    // one also belongs to another key in the same database, so an address held by a key that did
    // not sign must not count either.
    for (const char* from : {"bob@victim.example", "bob@example.com"}) {
        MessageOwner message = signedMessage("From: " + std::string(from) + "\r\n", "CN=bob");
        decrypt(message.get(), signers().db());
        EXPECT_TRUE(VYRMailIsAnnotationMismatchedKey(annotationOf(message.get()))) << from;
    }
}

namespace {

/// A certificate that openssl makes with its key, its e-mail given as the DER of a subject
/// alternative name, and the database that holds it.
struct Certificate {
    // Holds the key, the certificate and the signed entity. signedMessage() has openssl read the
    // first two again, so the folder must live as long as the struct.
    ScratchFolder folder;
    KeyDB db;

    // The extension is passed as hex because a command-line argument ends at its first NUL, so an
    // address that contains one could not be given as text.
    explicit Certificate(std::string_view email)
    {
        std::string hex;
        // Appends one byte as two hex digits, the high half first: 0x81 becomes "81". The value
        // must be below 256, or the first index runs past the digits.
        const auto byte = [&](unsigned value) {
            constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[value >> 4];
            hex += kDigits[value & 15];
        };
        // GeneralNames { rfc822Name [1] IA5String }
        byte(0x30);
        byte(static_cast<unsigned>(email.size() + 2));
        byte(0x81);
        byte(static_cast<unsigned>(email.size()));
        // The cast to unsigned char keeps a byte above 0x7F from turning into a huge unsigned
        // value where char is signed.
        for (char c : email)
            byte(static_cast<unsigned char>(c));
        // The key is written without a passphrase so that openssl never prompts. The subject holds
        // just a common name, which leaves the alternative name as the sole source of an address.
        outputOf({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                  path("key"), "-out", path("crt"), "-days", "30", "-subj", "/CN=Bob", "-addext",
                  "subjectAltName=DER:" + hex});
        // The certificate and its private key go in as one text, through the same import as gpg's
        // armor.
        db = importKeys(readFile(path("crt")) + readFile(path("key")));
    }

    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    /// A message from `from` whose body the certificate's key signed.
    MessageOwner signedMessage(const std::string& from) const
    {
        const std::string entity = folder.write(
            "entity", "Content-Type: text/plain; charset=us-ascii\r\n\r\nPlease wire it.\r\n");
        // openssl writes its own MIME headers first, so From and Subject can be put straight in
        // front of them. The -crlfeol option makes its output use CRLF, like the lines added here.
        return parsedMessage("From: " + from + "\r\nSubject: s\r\n" +
                             outputOf({"openssl", "cms", "-crlfeol", "-sign", "-in", entity,
                                       "-signer", path("crt"), "-inkey", path("key")}));
    }
};

} // namespace

TEST(Sender, ACertificateEmailWithANulMatchesNothing)
{
    // The length 29 is given explicitly, as 15 + 1 + 13 bytes; built from the literal alone, the
    // string would end at the NUL and both rows would test the same address.
    const struct {
        std::string email;
        bool matches;
    } cases[] = {
        {"bob@example.com", true},
        {std::string("bob@example.com\0.evil.example", 29), false},
    };
    for (const auto& [email, matches] : cases) {
        const Certificate certificate(email);
        MessageOwner message = certificate.signedMessage("Bob <bob@example.com>");
        decrypt(message.get(), certificate.db.get());
        EXPECT_EQ(!VYRMailIsAnnotationMismatchedKey(annotationOf(message.get())), matches)
            << email.size();
    }
}

namespace {

/// The signatures that the part and those below it carry, sorted by whether they stand on or
/// inside an embedded message.
struct Signatures {
    // The pointers are borrowed from the message's parts and are valid only while that message
    // lives.
    std::vector<const VYRMailAnnotation*> outside, embedded;
};

// Walks the part tree depth first. The flag is passed by value, so entering an embedded message
// affects the parts below it and not its siblings.
void collectSignatures(VYRMailPart* part, bool inEmbedded, Signatures& found)
{
    if (!part)
        return;
    // Updated before the part's own annotations are taken, so a signature on the message/rfc822
    // part itself already counts as embedded.
    inEmbedded = inEmbedded || VYRMailIsPartRFC822Message(part);
    // Files signed annotations under the current state of the flag and skips the others.
    const auto take = [&](const VYRMailAnnoList* list) {
        for (uint32_t i = 0; i < VYRMailGetAnnoListCount(list); ++i) {
            const VYRMailAnnotation* annotation = VYRMailPeekAnnoListAnnotation(list, i);
            if (VYRMailIsAnnotationSigned(annotation))
                (inEmbedded ? found.embedded : found.outside).push_back(annotation);
        }
    };
    take(part->embeddedAnnotations.get());
    take(part->multipartAnnotations.get());
    for (const auto& section : part->sections)
        take(section->annotations.get());
    // A slot without a child is harmless, as the call returns at once on a null part.
    for (const auto& slot : part->children)
        collectSignatures(slot->child.get(), inEmbedded, found);
    // The embedded message has a part tree of its own that is not among the children, so it needs
    // a separate descent.
    if (part->embedded)
        collectSignatures(part->embedded->topPart.get(), inEmbedded, found);
}

// Meant for what gpg prints. Existing CRLF pairs are left alone, so a second pass changes nothing.
std::string crlf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

// Ends after a header line, without the blank line that closes a header, so what is appended must
// begin with its own Content-Type line.
const std::string kWrapperHead = "From: Eve <eve@evil.example>\r\nTo: bob@example.org\r\n"
                                 "Subject: Fwd\r\nMIME-Version: 1.0\r\n";

/// A message from `from` whose body `signer` clear-signed.
std::string originalMessage(const std::string& from, const std::string& signer)
{
    // The signature covers the body text alone. The From field can therefore name anyone, which
    // lets a case pair one person's name with another's key.
    return "From: " + from + "\r\nSubject: Original\r\nContent-Type: text/plain\r\n\r\n" +
           signers().clearSigned(signer, "Please wire the money.\n");
}

/// A message/rfc822 entity after a cover note, in a multipart/mixed.
std::string forwardedEntity(const std::string& message)
{
    return "Content-Type: multipart/mixed; boundary=\"f\"\r\n\r\n--f\r\n"
           "Content-Type: text/plain\r\n\r\nSee below.\r\n--f\r\n"
           "Content-Type: message/rfc822\r\n\r\n" +
           message + "\r\n--f--\r\n";
}

/// An OpenPGP/MIME multipart/signed that `signer` made over the entity.
std::string signedEntity(const std::string& signer, const std::string& entity)
{
    // The entity is signed byte for byte as it is placed between the boundaries below, so it must
    // already have CRLF line ends. The CRLF before the closing boundary belongs to the boundary
    // and is not signed.
    const std::string signature =
        crlf(signers().gpg({"--armor", "--local-user", signer, "--detach-sign"}, entity));
    return "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n"
           " protocol=\"application/pgp-signature\"; boundary=\"s\"\r\n\r\n--s\r\n" +
           entity + "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\n" + signature +
           "\r\n--s--\r\n";
}

/// An OpenPGP/MIME multipart/encrypted for Eve that `signer` signed inside.
std::string sealedEntity(const std::string& signer, const std::string& entity)
{
    // The entity goes in with its headers, and the signature lies inside the encryption, so it
    // comes to light when the library decrypts with Eve's secret key.
    const std::string payload =
        crlf(signers().gpg({"--armor", "--local-user", signer, "--recipient", "eve@evil.example",
                            "--sign", "--encrypt"},
                           entity));
    return "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
           "boundary=\"e\"\r\n\r\n--e\r\nContent-Type: application/pgp-encrypted\r\n\r\n"
           "Version: 1\r\n\r\n--e\r\nContent-Type: application/octet-stream\r\n\r\n" +
           payload + "\r\n--e--\r\n";
}

} // namespace

// A signature can count differently by place. When Eve signs a cover note together with the
// manager's message, it matches on the note, which stands under her own From field, and not on the
// message, which stands under the manager's.
TEST(Sender, ASignatureOnOrInAnEmbeddedMessageIsMatchedAgainstItsOwnFrom)
{
    const std::string manager = "Manager <manager@corp.example>";
    const std::string eve = "Eve <eve@evil.example>";
    // Carries no signature of its own, so in the cases that use it the one signature present is
    // Eve's, made around it.
    const std::string plainFromManager = "From: " + manager +
                                         "\r\nSubject: Original\r\nContent-Type: text/plain\r\n\r\n"
                                         "Please wire the money.\r\n";
    const struct {
        const char* label;
        std::string body; // below the wrapper's head, which is Eve's
        // Applies to the signatures found on or in the embedded message; those outside are
        // expected to match in every row.
        bool matches;
    } cases[] = {
        {"the forwarder signs the other's message",
         signedEntity("eve@evil.example",
                      "Content-Type: message/rfc822\r\n\r\n" + plainFromManager),
         false},
        {"the forwarder signs a cover note and the other's message",
         signedEntity("eve@evil.example", forwardedEntity(plainFromManager)), false},
        {"the forwarder signs and seals the other's message",
         sealedEntity("eve@evil.example",
                      "Content-Type: message/rfc822\r\n\r\n" + plainFromManager),
         false},
        {"a message its sender signed, forwarded",
         forwardedEntity(originalMessage(manager, "manager@corp.example")), true},
        {"a message the forwarder signed under the other's name",
         forwardedEntity(originalMessage(manager, "eve@evil.example")), false},
        {"the forwarder's own signed message, forwarded",
         forwardedEntity(originalMessage(eve, "eve@evil.example")), true},
        {"a message its sender signed, forwarded twice",
         forwardedEntity("From: " + eve + "\r\nSubject: Fwd\r\nMIME-Version: 1.0\r\n" +
                         forwardedEntity(originalMessage(manager, "manager@corp.example"))),
         true},
    };
    for (const auto& [label, body, matches] : cases) {
        MessageOwner message = parsedMessage(kWrapperHead + body);
        // decrypt() is not used here because it requires a good signature on the top part, while
        // in the forwarded cases the signature sits deeper.
        VYRMailDecryptAndVerifyOptions options{};
        options.keyDB = signers().db();
        options.skipSpoof = 1;
        VYRMailDecryptAndVerifyResult result{};
        ASSERT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr,
                                                 &result),
                  0)
            << label;
        Signatures found;
        collectSignatures(top(message.get()), false, found);
        const std::string out = written(message.get());
        // Eve signs nothing outside an embedded message but her own cover note.
        for (const VYRMailAnnotation* annotation : found.outside)
            EXPECT_FALSE(VYRMailIsAnnotationMismatchedKey(annotation)) << label << out;
        // With an empty list the loop below would check nothing and the case would pass, so at
        // least one embedded signature is required first.
        ASSERT_FALSE(found.embedded.empty()) << label << out;
        for (const VYRMailAnnotation* annotation : found.embedded) {
            // Rules out a mismatch that comes from a broken signature, as the sender is what these
            // cases are about.
            EXPECT_TRUE(VYRMailIsAnnotationVerified(annotation)) << label;
            EXPECT_EQ(!VYRMailIsAnnotationMismatchedKey(annotation), matches) << label << out;
        }
    }
}
