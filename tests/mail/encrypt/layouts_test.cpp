// Protecting messages in the OpenPGP/MIME, S/MIME and viewer layouts, read back by gpg and openssl.

#include "common/ascii.h"
#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VYR::test;

namespace {

// Plain text, HTML, a PNG, an empty file, UTF-16 text and a forwarded message, each marked.
const std::string kRichMessage = "From: Ann <ann@example.org>\r\n"
                                 "To: Bob <bob@example.org>\r\n"
                                 "Bcc: hidden@example.org\r\n"
                                 "Subject: Quarterly figures\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                                 "\r\n"
                                 "--outer\r\n"
                                 "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
                                 "\r\n"
                                 "--alt\r\n"
                                 "Content-Type: text/plain; charset=us-ascii\r\n"
                                 "\r\n"
                                 "Plain Zq7Marker text.\r\n"
                                 "--alt\r\n"
                                 "Content-Type: text/html; charset=us-ascii\r\n"
                                 "\r\n"
                                 "<html><body><p>Html Zq7Marker</p></body></html>\r\n"
                                 "--alt--\r\n"
                                 "--outer\r\n"
                                 "Content-Type: image/png; name=\"dot.png\"\r\n"
                                 "Content-Disposition: attachment; filename=\"dot.png\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "iVBORw0KGgpacTdNYXJrZXIAAA==\r\n" // holds the marker once decoded
                                 "--outer\r\n"
                                 "Content-Type: application/octet-stream; name=\"empty.bin\"\r\n"
                                 "Content-Disposition: attachment; filename=\"empty.bin\"\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "--outer\r\n"
                                 "Content-Type: text/plain; charset=utf-16le; name=\"wide.txt\"\r\n"
                                 "Content-Disposition: attachment; filename=\"wide.txt\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "WgBxADcATQBhAHIAawBlAHIA\r\n"
                                 "--outer\r\n"
                                 "Content-Type: message/rfc822\r\n"
                                 "\r\n"
                                 "From: Carl <carl@example.org>\r\n"
                                 "Subject: Forwarded\r\n"
                                 "\r\n"
                                 "Forwarded Zq7Marker body.\r\n"
                                 "--outer--\r\n";

// Feeds input to openssl on its standard input, since callers pass no -in, and returns what it
// printed. A failed run is recorded without stopping the test, because gtest's fatal ASSERT macros
// work only in functions that return void. The caller then goes on with whatever output there was,
// and its own checks usually fail after it.
std::string sOpenssl(const std::vector<std::string>& arguments, std::string_view input)
{
    std::vector<std::string> command = {"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const Outcome outcome = run(command, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

// Runs the layout encrypted only and then encrypted and signed. The outer shape must be the same
// in both rounds, because the signature travels inside the encrypted data and does not show as a
// part of its own.
TEST(EncryptMIME, GpgDecryptsAndVerifies)
{
    for (const bool sign : {false, true}) {
        const Protected done =
            protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_MIME, 1, sign));
        // Fatal, unlike the checks below it: without a protected message there is nothing to cut
        // or decrypt.
        ASSERT_EQ(done.code, kVYRError_NoErr);
        EXPECT_TRUE(done.result.changed && done.result.encrypted);
        EXPECT_EQ(done.result.signed_, sign);
        const Cut pieces = cut(done.text);
        // Guards the indexing that follows. parts and bodies share their index: 0 is the
        // container, 1 the version part and 2 the encrypted data. The dash in a label such as
        // "multipart/encrypted -" marks a part without a file name.
        ASSERT_GE(pieces.parts.size(), 3u);
        EXPECT_EQ(pieces.parts[0], "multipart/encrypted -");
        EXPECT_EQ(pieces.parts[1], "application/pgp-encrypted Version.txt");
        EXPECT_EQ(pieces.parts[2], "application/octet-stream Message.vyr");
        // OpenPGP/MIME wants this control part in front of the data. The comparison is exact, so
        // an extra line or a bare LF would fail it.
        EXPECT_EQ(pieces.bodies[1], "Version: 1\r\n");
        const std::string inner = gpgDecrypted(pieces.bodies[2], sign);
        // One text from the first part and one from the last, so a message cut short on its way
        // into the encryption is noticed.
        EXPECT_NE(inner.find("Plain Zq7Marker text."), std::string::npos);
        EXPECT_NE(inner.find("Forwarded Zq7Marker body."), std::string::npos);
        // The subject stays readable on the outer message. The inner copy is encrypted, so this
        // match can only come from the outer header.
        EXPECT_NE(done.text.find("Subject: Quarterly figures"), std::string::npos);
        EXPECT_NE(done.text.find("X-VYR-Encoding-Format: MIME"), std::string::npos);
        // The message holds its marker in text, HTML, base64, UTF-16 and a forwarded mail, so a
        // part that slipped through unencrypted in one of these forms would give itself away.
        expectNoMarker(done.text, sign ? "signed" : "encrypted");
    }
}

// With signing alone the content stays readable as the first child, and the signature follows it
// as a separate part. gpg therefore has to be given two files.
TEST(EncryptMIME, SignsWithADetachedSignatureGpgVerifies)
{
    const Protected done = protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_MIME, 0, 1));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    EXPECT_TRUE(done.result.signed_ && !done.result.encrypted);
    const Cut pieces = cut(done.text);
    EXPECT_EQ(pieces.parts[0], "multipart/signed -");
    EXPECT_NE(done.text.find("protocol=\"application/pgp-signature\""), std::string::npos);
    EXPECT_NE(done.text.find("micalg=\"pgp-sha256\""), std::string::npos);
    // Here bodyOf gets the type and the file name of the wanted part. Other tests pass a shorter
    // label where the name does not matter.
    const std::string signature = bodyOf(pieces, "application/pgp-signature VYR.sig");
    // Must stay in scope until gpg has run, since gpg reads the two files written into it.
    const ScratchFolder folder;
    // gpg takes the signature first and the signed data second. The data is the whole first
    // entity, its MIME headers included, because multipart/signed covers the headers of the child
    // as well as its body. Passing only the body would make the check fail.
    const Outcome verified = pgpPeer().gpg.run(
        {"--verify", folder.write("sig.asc", signature), folder.write("data", pieces.firstEntity)});
    EXPECT_EQ(verified.status, 0) << verified.errors;
}

// The hash is named in two places: the micalg parameter of the MIME layout and the Hash line of a
// clear-signed text. Both must name the hash the signature really uses, so the same key signs once
// in either layout.
TEST(EncryptAndSign, AKeyThatNeedsALongerHashNamesTheHashThatSigned)
{
    // A NIST P-384 key signs with SHA-384 at least, whatever hash was asked.
    const Gpg gpg;
    // The key lives in a Gpg of its own and not in the shared pgpPeer(), so the verification below
    // has to run through this gpg too. The passphrase is empty, and loopback mode keeps gpg from
    // opening a dialog for it.
    gpg.generate("Pat <pat@example.org>", "nistp384", "", {"--pinentry-mode", "loopback"});
    const KeyDB db = importKeys(gpg.exportKey("pat@example.org", true, ""));
    KeyIter iterator;
    VYRNewKeyIterFromKeyDB(db.get(), out(iterator));
    VYRKeyDBObj* key = nullptr;
    // The database has just the one imported key, so the first step of the iterator yields it. db
    // and iterator stay in scope past the last use of key, and the test does not release key
    // itself.
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key), kVYRError_NoErr);
    // Starts zeroed: no recipient, no passphrase, no skipping. With only the signing key and the
    // format filled in, both calls sign and do not encrypt.
    VYRMailEncryptAndSignOptions options{};
    options.signingKey = key;
    const ScratchFolder folder;

    options.format = kVYRMailSecurityFormat_MIME;
    const Protected detached = protect(kRichMessage, options);
    ASSERT_EQ(detached.code, kVYRError_NoErr);
    EXPECT_NE(detached.text.find("micalg=\"pgp-sha384\""), std::string::npos);
    const Cut pieces = cut(detached.text);
    const Outcome verified =
        gpg.run({"--verify", folder.write("sig.asc", bodyOf(pieces, "application/pgp-signature")),
                 folder.write("data", pieces.firstEntity)});
    EXPECT_EQ(verified.status, 0) << verified.errors;

    // Only the format changes between the two runs, so a different hash name could come only from
    // the layout code.
    options.format = kVYRMailSecurityFormat_Partitioned;
    const Protected clearSigned = protect(kRichMessage, options);
    ASSERT_EQ(clearSigned.code, kVYRError_NoErr);
    // The nameless text part is the plain alternative, which this layout clear-signs in place. The
    // UTF-16 attachment carries a name, so the dash in the label tells the two apart.
    const std::string body = bodyOf(cut(clearSigned.text), "text/plain -");
    EXPECT_NE(body.find("Hash: SHA384"), std::string::npos) << body;
    const Outcome read = gpg.run({"--verify"}, body);
    EXPECT_EQ(read.status, 0) << read.errors;
    // gpg reports a Hash line that disagrees with the signature as a digest conflict in its
    // messages. Looking for that word catches a wrong name even if the exit status is 0.
    EXPECT_EQ(read.errors.find("conflict"), std::string::npos) << read.errors;
}

// The header has to be repeated on the protected entity itself. Finding it only on the outer
// message would not do, so the test opens the content before it looks.
TEST(EncryptMIME, TheProtectedContentCarriesTheCorrelatorOfTheMessage)
{
    const std::string mail = "From: ann@example.org\r\nX-MS-TNEF-Correlator: <c7@example.org>\r\n"
                             "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHello\r\n";
    // The second flag is the negation of the first: one round only encrypts, the other only signs.
    for (const bool encrypt : {true, false}) {
        const Protected done =
            protect(mail, optionsFor(kVYRMailSecurityFormat_MIME, encrypt, !encrypt));
        ASSERT_EQ(done.code, kVYRError_NoErr) << encrypt;
        const Cut pieces = cut(done.text);
        // Both branches give the same thing, the protected entity with its own headers: decrypted
        // from the data part in one round, taken as the readable first child in the other.
        const std::string content =
            encrypt ? gpgDecrypted(bodyOf(pieces, "application/octet-stream Message.vyr"), false)
                    : pieces.firstEntity;
        // Keeps the search to the header block, which ends at the first empty line. A correlator
        // that had ended up in the body would not count.
        const std::string headers = content.substr(0, content.find("\r\n\r\n"));
        EXPECT_NE(headers.find("X-MS-TNEF-Correlator: <c7@example.org>"), std::string::npos)
            << encrypt << content;
        EXPECT_NE(content.find("Hello"), std::string::npos) << encrypt << content;
    }
}

// Peels the layers in the order a reader does: the envelope is opened first, and the signature, if
// there is one, is checked on what comes out.
TEST(EncryptSMIME, OpensslDecryptsAndVerifies)
{
    const CMSPeer& sam = cmsPeer();
    for (const bool sign : {false, true}) {
        const Protected done =
            protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_SMIME, 1, sign));
        ASSERT_EQ(done.code, kVYRError_NoErr);
        // This layout is stamped with the version only. The MIME and partitioned layouts carry the
        // format stamp as well.
        EXPECT_EQ(done.text.find("X-VYR-Encoding-Format"), std::string::npos);
        EXPECT_NE(done.text.find("X-VYR-Encoding-Version: 2.0.2"), std::string::npos);
        const Cut pieces = cut(done.text);
        // The message itself is the pkcs7-mime part, with no multipart around it, so its data is
        // at index 0.
        EXPECT_EQ(pieces.parts[0], "application/pkcs7-mime Message.p7m");
        expectNoMarker(done.text, sign ? "signed" : "enveloped");
        // cut has already undone the transfer encoding, so the body is raw DER, which is what
        // -inform DER expects. With -binary openssl leaves the line ends of the content alone,
        // which matters because the signature checked next covers those bytes.
        const std::string inner = sOpenssl({"cms", "-decrypt", "-inform", "DER", "-inkey",
                                            sam.keyFile, "-recip", sam.certificateFile, "-binary"},
                                           pieces.bodies[0]);
        // When signing, the signed multipart must be the content of the envelope, which shows that
        // signing came before encrypting. Without it the envelope holds the mixed multipart
        // directly.
        EXPECT_NE(inner.find(sign ? "multipart/signed" : "multipart/mixed"), std::string::npos);
        if (sign) {
            // -noverify drops only the check of the signer's certificate. The signature over the
            // content is still verified, and openssl fails if it does not match.
            const std::string verified =
                sOpenssl({"smime", "-verify", "-noverify", "-binary"}, inner);
            EXPECT_NE(verified.find("Plain Zq7Marker text."), std::string::npos);
        }
    }
}

// The detached form: the message stays readable as the first child, and the second child is a CMS
// signature in DER.
TEST(EncryptSMIME, SignsForOpenssl)
{
    const Protected done = protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_SMIME, 0, 1));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    EXPECT_NE(done.text.find("protocol=\"application/x-pkcs7-signature\""), std::string::npos);
    EXPECT_NE(done.text.find("micalg=\"sha256\""), std::string::npos);
    const Cut pieces = cut(done.text);
    const ScratchFolder folder;
    // Calls run directly since both inputs are files and only the status matters. -content
    // supplies the signed data, which the detached signature does not hold, and the copy that
    // openssl would print goes to /dev/null.
    const Outcome verified =
        run({"openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in",
             folder.write("sig.der", bodyOf(pieces, "application/x-pkcs7-signature SMIME.p7s")),
             "-content", folder.write("data", pieces.firstEntity), "-out", "/dev/null"});
    EXPECT_EQ(verified.status, 0) << verified.errors;
}

// A very short text comes out of the envelope longer than it went in, with the extra length made
// of line ends, which a mail reader shows as blank lines at most.
TEST(EncryptSMIME, ATinyPartIsPaddedWithLineEnds)
{
    const CMSPeer& sam = cmsPeer();
    const Protected done = protect("From: ann@example.org\r\n\r\nHi\r\n",
                                   optionsFor(kVYRMailSecurityFormat_SMIME, 1, 0));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    // at(0) throws if nothing was cut, which gtest reports as a failure, where plain indexing of
    // an empty vector would be undefined.
    const std::string inner = sOpenssl({"cms", "-decrypt", "-inform", "DER", "-inkey", sam.keyFile,
                                        "-recip", sam.certificateFile, "-binary"},
                                       cut(done.text).bodies.at(0));
    // CR LF adds two bytes at a time, so a length that first passes 32 lands on 33 when it started
    // odd and on 34 when it started even. Both are accepted, so the test does not depend on the
    // exact headers in front of the text.
    EXPECT_TRUE(inner.size() == 33 || inner.size() == 34) << inner.size();
    EXPECT_NE(inner.find("Hi\r\n"), std::string::npos);
    // The text ends in a single CR LF of its own. Two in a row at the very end show that the
    // padding comes after the text and not in front of it.
    EXPECT_EQ(inner.substr(inner.size() - 4), "\r\n\r\n");
}

// The whole message, headers included, goes into the encrypted block, so its blind recipients
// would become visible to whoever opens it. The test plants three such headers and expects none of
// their addresses inside.
TEST(EncryptViewer, SealsTheMessageWithoutItsBcc)
{
    VYRMailEncryptAndSignOptions options = optionsFor(kVYRMailSecurityFormat_EML, 1, 1);
    for (const bool passphrase : {false, true}) {
        // One round encrypts to the recipients that optionsFor set, the other with a passphrase.
        // The pointer refers to a string literal, so it stays valid for the call.
        options.passphrase = passphrase ? "open sesame" : nullptr;
        // The two extra fields end in CR LF and stand before the first header of the message, so
        // they become part of its header block. They cover the Resent- form and a name in
        // capitals.
        const Protected done =
            protect("Resent-Bcc: resent@example.org\r\nBCC: shouted@example.org\r\n" + kRichMessage,
                    options);
        ASSERT_EQ(done.code, kVYRError_NoErr);
        EXPECT_TRUE(done.result.encrypted && done.result.changed);
        expectNoMarker(done.text, passphrase ? "passphrase" : "recipients");
        // The outer message does keep its Bcc, which the mail system needs to deliver to the
        // hidden recipient. Only the sealed copy loses it.
        EXPECT_NE(done.text.find("Bcc: hidden@example.org"), std::string::npos);
        const Cut pieces = cut(done.text);
        const std::string armored = bodyOf(pieces, "application/octet-stream Message.vyr");
        // This line is an armor header, so the kind of content can be read without decrypting the
        // block.
        EXPECT_NE(armored.find("Content: VYR-EML\r\n"), std::string::npos);
        // The passphrase differs by round: "open sesame" opens the block itself, while "correct
        // horse" unlocks the peer's secret key, which then opens it.
        const Outcome opened = pgpPeer().gpg.run(
            {"--passphrase", passphrase ? "open sesame" : "correct horse", "--decrypt"}, armored);
        ASSERT_EQ(opened.status, 0) << opened.errors;
        EXPECT_NE(opened.output.find("Subject: Quarterly figures"), std::string::npos);
        EXPECT_NE(opened.output.find("Plain Zq7Marker text."), std::string::npos);
        // Searches for the start of the addresses and not for header names, so a field that
        // survived under another name or spelling is found too.
        for (const char* blind : {"hidden@", "resent@", "shouted@"})
            EXPECT_EQ(opened.output.find(blind), std::string::npos) << blind;
    }
}

// Two single means of protection: a passphrase with no public key involved, then a signature with
// no encryption.
TEST(EncryptViewer, APassphraseAloneProtectsAndASigningKeyAloneSigns)
{
    VYRMailEncryptAndSignOptions conventional = optionsFor(kVYRMailSecurityFormat_EML, 1, 0);
    // The options already ask for encryption to recipients. The passphrase takes their place,
    // which the packet listing below confirms: were both in use, gpg would also list a packet for
    // the public key.
    conventional.passphrase = "open sesame";
    const Protected sealed = protect(kRichMessage, conventional);
    ASSERT_EQ(sealed.code, kVYRError_NoErr);
    const std::string armored = bodyOf(cut(sealed.text), "application/octet-stream Message.vyr");
    // Lists the packets in place of decrypting, since a successful decryption would not tell
    // whether a recipient's key could open the message as well.
    const Outcome packets = pgpPeer().gpg.run(
        {"--passphrase", "open sesame", "--list-packets", "--pinentry-mode", "loopback"}, armored);
    EXPECT_NE(packets.output.find(":symkey enc packet: version 4, cipher 9"), std::string::npos)
        << packets.output;
    EXPECT_EQ(packets.output.find(":pubkey enc packet:"), std::string::npos) << packets.output;

    const Protected signedOnly =
        protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_EML, 0, 1));
    ASSERT_EQ(signedOnly.code, kVYRError_NoErr);
    EXPECT_TRUE(signedOnly.result.signed_ && !signedOnly.result.encrypted);
    const std::string signedArmor =
        bodyOf(cut(signedOnly.text), "application/octet-stream Message.vyr");
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. It
    // also tells the result from a clear-signed text, whose first line reads BEGIN PGP SIGNED
    // MESSAGE.
    EXPECT_EQ(signedArmor.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u) << signedArmor;
    // For a block that is only signed, --decrypt checks the signature and also prints the content.
    // --verify would check it but give no text for the next line to search.
    const Outcome verified = pgpPeer().gpg.run({"--decrypt"}, signedArmor);
    EXPECT_EQ(verified.status, 0) << verified.errors;
    EXPECT_NE(verified.output.find("Subject: Quarterly figures"), std::string::npos);
}

// Inputs that once passed for protected and left with their content in the clear.
TEST(EncryptAndSign, ContentTakenForProtectedIsEncrypted)
{
    // A file name that suggests armor, over text that holds none: the name alone must not count as
    // protection.
    const std::string asc = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/plain; name=\"notes.asc\"\r\n"
                            "Content-Disposition: attachment; filename=\"notes.asc\"\r\n\r\n"
                            "Readable Zq7Marker notes.\r\n";
    // The declared boundary does not occur in the body, so the multipart has no child. An empty
    // list of children must not pass for children that are all protected.
    const std::string childless = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                                  "Content-Type: multipart/mixed; boundary=\"never\"\r\n\r\n"
                                  "Text Zq7Marker without any delimiter.\r\n";
    // Signed data can be read by anyone, so neither the smime-type nor the .sig name may stand for
    // encryption.
    const std::string signedData =
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: application/pkcs7-mime; smime-type=signed-data; name=\"x.p7m\"\r\n"
        "Content-Disposition: attachment; filename=\"x.sig\"\r\n\r\n"
        "Signed Zq7Marker data.\r\n";
    VYRMailEncryptAndSignOptions options = optionsFor(kVYRMailSecurityFormat_MIME, 1, 0);
    // Skipping is what makes these inputs interesting: with it on, a message judged to be
    // encrypted already is sent on as it is.
    options.skipIfSecured = 1;
    for (const std::string& input : {asc, childless, signedData}) {
        const Protected done = protect(input, options);
        ASSERT_EQ(done.code, kVYRError_NoErr) << input;
        EXPECT_TRUE(done.result.encrypted) << input;
        expectNoMarker(done.text, input);
    }
}

// The header lines end in bare LF and so does the empty line after them, while the body ends in CR
// LF. The call has to report the unclear structure and not return a message in which the split
// between header and body was guessed.
TEST(EncryptAndSign, HeaderHoldingABareEmptyLineFails)
{
    const std::string mixed = "From: a@example.org\nSubject: mixed\n\nBody Zq7Marker text.\r\n";
    const Protected done = protect(mixed, optionsFor(kVYRMailSecurityFormat_MIME, 1, 0));
    EXPECT_EQ(done.code, kVYRError_MIMEStructure);
    // The error shows both as the return value and in the result, and the result must not claim
    // encryption after a failure.
    EXPECT_EQ(done.result.error, kVYRError_MIMEStructure);
    EXPECT_FALSE(done.result.encrypted);
}

// Encrypts a message, hands the result in again with skipping on, and expects the same bodies
// back. A second layer of encryption would change them.
TEST(EncryptAndSign, SkipsWhatIsProtectedAndCleansUp)
{
    for (VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_SMIME}) {
        const Protected once = protect(kRichMessage, optionsFor(format, 1, 0));
        ASSERT_EQ(once.code, kVYRError_NoErr);
        VYRMailEncryptAndSignOptions options = optionsFor(format, 1, 0);
        options.skipIfSecured = 1;
        // Added to the finished message, as a mail program would leave them. They are removed even
        // though the encryption is skipped.
        const std::string buttons =
            "X-VYR-Sign-Button: 1\r\nX-VYR-Encrypt-Button: 1\r\n" + once.text;
        const Protected twice = protect(buttons, options);
        EXPECT_EQ(twice.code, kVYRError_NoErr);
        // changed stays false although the two button headers have gone: it tells of protection,
        // not of the clean-up. The format values are printable characters, so the cast puts a
        // readable letter into the failure text.
        EXPECT_FALSE(twice.result.changed || twice.result.encrypted) << static_cast<char>(format);
        EXPECT_EQ(twice.text.find("Button"), std::string::npos);
        EXPECT_EQ(cut(twice.text).bodies, cut(once.text).bodies);
    }
}

// With no recipient, key or passphrase the call succeeds, and its only effect is to drop headers.
TEST(EncryptAndSign, NothingToDoOnlyCleansUp)
{
    VYRMailEncryptAndSignOptions options{};
    options.format = kVYRMailSecurityFormat_None;
    options.deleteDecryptedHeader = 1;
    // The first header goes because deleteDecryptedHeader is set. The exact comparison below also
    // shows that neither a stamp nor a MIME-Version field is added to a message that was not
    // protected.
    const Protected done = protect("X-VYR-Korvanthe-Decrypted: yes\r\nX-VYR-Initialized-Buttons: "
                                   "1\r\nSubject: s\r\n\r\nhi\r\n",
                                   options);
    EXPECT_EQ(done.code, kVYRError_NoErr);
    EXPECT_EQ(done.text, "Subject: s\r\n\r\nhi\r\n");
    // The signing key now asks for real work, and a format that is none of the known ones is
    // refused.
    options.format = 'x';
    options.signingKey = pgpPeer().key;
    EXPECT_EQ(protect("Subject: s\r\n\r\nhi\r\n", options).code, kVYRError_BadParams);
    VYRMailEncryptAndSignResult result{};
    // The other arguments are valid here, so the missing message alone accounts for the error.
    EXPECT_EQ(VYRMailEncryptAndSignMessage(sharedContext(), nullptr, &options, &result),
              kVYRError_BadParams);
}

// The caller asks for the partitioned layout, but with host type 1 a mail that already has a
// protected part comes out as MIME, in its shape and in its stamp.
TEST(EncryptAndSign, AHostOfTheSecondTypeLaysProtectedMailOutAsMIME)
{
    const std::string armored =
        "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n";
    const std::string mail = "From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                             "--m\r\nContent-Type: text/plain\r\n\r\n" +
                             armored + "--m\r\nContent-Type: text/plain\r\n\r\nPlain\r\n--m--\r\n";
    // The setting takes no context or message, so it holds for later calls as well and has to be
    // undone by hand.
    ASSERT_EQ(VYRMailSetHostType(1), 0);
    const Protected done = protect(mail, optionsFor(kVYRMailSecurityFormat_Partitioned, 1, 0));
    // Put back before the result is checked. A failing ASSERT leaves the test at once, and the
    // tests after it would then run with the other host type.
    ASSERT_EQ(VYRMailSetHostType(0), 0);
    ASSERT_EQ(done.code, kVYRError_NoErr);
    EXPECT_EQ(cut(done.text).parts.at(0), "multipart/encrypted -") << done.text;
    EXPECT_NE(done.text.find("X-VYR-Encoding-Format: MIME\r\n"), std::string::npos);
}

// Signs a message and then signs the result again. The stamps describe the last run, so the old
// ones have to be replaced and not joined by a second pair.
TEST(EncryptAndSign, ASecondRunReplacesTheStamps)
{
    const VYRMailEncryptAndSignOptions options = optionsFor(kVYRMailSecurityFormat_MIME, 0, 1);
    const Protected first = protect(kRichMessage, options);
    ASSERT_EQ(first.code, kVYRError_NoErr);
    const Protected second = protect(first.text, options);
    ASSERT_EQ(second.code, kVYRError_NoErr);
    // Only the outer header block is searched, since the first signed message is now content of
    // the second.
    const std::string headers = second.text.substr(0, second.text.find("\r\n\r\n"));
    for (const std::string stamp : {"X-VYR-Encoding-Format: ", "X-VYR-Encoding-Version: "}) {
        // The search from at + 1 must find no second copy. If the stamp is missing altogether, at
        // is npos and at + 1 wraps to 0, so the second search merely runs from the start and finds
        // nothing.
        const size_t at = headers.find(stamp);
        EXPECT_NE(at, std::string::npos) << stamp;
        EXPECT_EQ(headers.find(stamp, at + 1), std::string::npos) << stamp << headers;
    }
}

// A message that gpg clear-signed keeps a signature that verifies through every layout.
TEST(EncryptAndSign, ClearSignedMailStillVerifies)
{
    // Four lines of 78 characters, the longest length that the mail format recommends. A layout
    // that wrapped such lines again would change the signed text and break gpg's signature.
    std::string text;
    for (int line = 0; line < 4; ++line)
        text += std::string(78, static_cast<char>('a' + line)) + "\n";
    const Outcome signedText = pgpPeer().gpg.run(
        {"--passphrase", "correct horse", "--clearsign", "--local-user", keyIDText(pgpPeer().key)},
        text);
    ASSERT_EQ(signedText.status, 0) << signedText.errors;
    std::string body;
    // gpg writes LF here, and mail needs CR LF. The change does not harm the signature, because a
    // clear-text signature is computed over lines ended by CR LF whatever the file uses.
    for (char c : signedText.output)
        body += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string mail =
        "From: a@example.org\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n" + body;
    for (VYRMailSecurityFormat format : {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_SMIME,
                                         kVYRMailSecurityFormat_Partitioned}) {
        const Protected done = protect(mail, optionsFor(format, 0, 1));
        ASSERT_EQ(done.code, kVYRError_NoErr);
        const Cut pieces = cut(done.text);
        // In the two multipart layouts index 0 is the container and 1 the signed text. The
        // partitioned layout leaves a single text part, whose body is at 0.
        std::string inner = pieces.bodies.at(pieces.bodies.size() > 1 ? 1 : 0);
        if (format == kVYRMailSecurityFormat_Partitioned) {
            // The body is signed again in place: both signatures verify.
            const Outcome outer = pgpPeer().gpg.run({"--decrypt"}, inner);
            EXPECT_EQ(outer.status, 0) << outer.errors;
            // The outer signature put "- " before the dashed lines of the inner block. gpg takes
            // these escapes out when it prints the content, so what is left is the first block
            // again, ready to be verified.
            inner = outer.output;
        }
        const Outcome verified = pgpPeer().gpg.run({"--verify"}, inner);
        EXPECT_EQ(verified.status, 0) << static_cast<char>(format) << verified.errors;
    }
}

// A message that gpg signed as a whole keeps its alternatives, and a signature that verifies,
// when it is encrypted: no alternative is pruned from a signed entity.
TEST(EncryptAndSign, AnEntitySignedByGpgKeepsItsAlternativesWhenEncrypted)
{
    // Makes an armored block that will serve as one of two alternatives. The trust model lets gpg
    // encrypt to the key without asking whether it is really the owner's.
    const Outcome sealed = pgpPeer().gpg.run(
        {"--trust-model", "always", "--armor", "--recipient", "rita@example.org", "--encrypt"},
        "Earlier text.\r\n");
    ASSERT_EQ(sealed.status, 0) << sealed.errors;
    std::string block;
    for (char c : sealed.output)
        block += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // One readable alternative beside one that is already encrypted. Dropping either would be
    // tempting when encrypting, but it would change bytes that the signature covers.
    const std::string entity = "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                               "--alt\r\nContent-Type: text/plain\r\n\r\nPlain Zq7Marker text.\r\n"
                               "--alt\r\nContent-Type: text/plain\r\n\r\n" +
                               block + "--alt--\r\n";
    const Outcome signature =
        pgpPeer().gpg.run({"--passphrase", "correct horse", "--armor", "--detach-sign",
                           "--local-user", keyIDText(pgpPeer().key)},
                          entity);
    ASSERT_EQ(signature.status, 0) << signature.errors;
    // entity goes in exactly as it was signed. The CR LF written after it belongs to the delimiter
    // "--s" and is not part of the signed data.
    const std::string mail = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/signed; boundary=\"s\";\r\n"
                             " protocol=\"application/pgp-signature\"; micalg=pgp-sha256\r\n\r\n"
                             "--s\r\n" +
                             entity + "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\n" +
                             signature.output + "\r\n--s--\r\n";
    for (VYRMailSecurityFormat format : {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_SMIME,
                                         kVYRMailSecurityFormat_Partitioned}) {
        VYRMailEncryptAndSignOptions options = optionsFor(format, 1, 0);
        // The message is signed but not encrypted, so skipping must not apply. The check on
        // encrypted below confirms it.
        options.skipIfSecured = 1;
        const Protected done = protect(mail, options);
        ASSERT_EQ(done.code, kVYRError_NoErr) << static_cast<char>(format);
        ASSERT_TRUE(done.result.encrypted);
        const Cut pieces = cut(done.text);
        // Will hold the signed multipart as it was before encryption. All three layouts wrap it
        // whole, the partitioned one too, since encrypting its parts one by one would break the
        // signature.
        std::string opened;
        if (format == kVYRMailSecurityFormat_SMIME) {
            // smime reads a complete message with its headers by default, so it gets done.text and
            // not the cut body in DER that the cms calls use.
            opened = sOpenssl({"smime", "-decrypt", "-recip", cmsPeer().certificateFile, "-inkey",
                               cmsPeer().keyFile},
                              done.text);
        } else {
            // gpg writes text with its own line ends: a reader of MIME reads them as CR LF.
            for (char c : gpgDecrypted(bodyOf(pieces, "application/octet-stream"), false))
                opened +=
                    c == '\n' && !opened.ends_with('\r') ? std::string("\r\n") : std::string(1, c);
        }
        EXPECT_NE(opened.find("Plain Zq7Marker text."), std::string::npos) << opened;
        // Cuts the decrypted entity in its turn. Its first child is the multipart with the
        // alternatives, and gpg accepts it only if both are there byte for byte.
        const Cut inner = cut(opened);
        const ScratchFolder folder;
        const Outcome verified = pgpPeer().gpg.run(
            {"--verify", folder.write("sig.asc", bodyOf(inner, "application/pgp")),
             folder.write("data", inner.firstEntity)});
        EXPECT_EQ(verified.status, 0) << static_cast<char>(format) << verified.errors;
    }
}

// A line end that is no CR LF becomes one on its way to a reader, which checks a signature over
// the entity in that form: a signed body keeps such bytes in an encoding, and a line end of
// other text of the entity is signed as CR LF.
TEST(EncryptAndSign, ASignedBodyWithBareLineEndsVerifiesAsReadersCanonicaliseIt)
{
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    // Each case is a whole message and a piece of text to find in its decoded bodies afterwards.
    // The cases vary where the bare line end stands: in the body, the preamble, between two
    // headers or inside a folded one.
    const struct {
        std::string text;
        std::string body; ///< what a body reads as
    } cases[] = {
        {head + "Content-Type: text/plain\r\n\r\nline one\nline two\n", "line one\nline two"},
        {head + "Content-Type: text/plain\r\n\r\nline one\rline two\r\n", "line one\rline two"},
        {head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/plain\r\n\r\nline one\nline two\r\n--b\r\n"
                "Content-Type: application/octet-stream\r\n\r\nbytes\nmore\r\n--b--\r\n",
         "bytes\nmore"},
        // Line ends outside the bodies: in a preamble, in a header and in a folded header.
        {head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\npre\nmore\r\n--b\r\n"
                "Content-Type: text/plain\r\n\r\nline one\r\n--b--\r\n",
         "line one"},
        {head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/plain\nX-Note: n\r\n\r\nline one\r\n--b--\r\n",
         "line one"},
        {head + "Content-Type: text/plain;\n charset=us-ascii\r\n\r\nline one\r\n", "line one"},
        {head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\npre\rmore\r\n--b\r\n"
                "Content-Type: text/plain;\r charset=us-ascii\r\n\r\nline one\r\n--b--\r\n",
         "line one"},
    };
    for (const VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_SMIME}) {
        for (size_t index = 0; index < std::size(cases); ++index) {
            // The letter of the format followed by the number of the case, which is all a failure
            // needs to be traced to its input.
            const std::string label = static_cast<char>(format) + std::to_string(index);
            const Protected done = protect(cases[index].text, optionsFor(format, 0, 1));
            ASSERT_EQ(done.code, kVYRError_NoErr) << label;
            const Cut pieces = cut(done.text);
            // What a reader checks: the entity with every line end CR LF.
            std::string entity;
            // Brings each line end inside the entity to CR LF. For example "a\nb\rc" becomes
            // "a\r\nb\r\nc": the LF gets a CR in front, and the CR gets its LF when c arrives and
            // turns out not to be one. An existing CR LF meets neither condition and is kept.
            for (const char c : pieces.firstEntity) {
                if (c == '\n' && !entity.ends_with('\r'))
                    entity += '\r';
                else if (entity.ends_with('\r') && c != '\n')
                    entity += '\n';
                entity += c;
            }
            const ScratchFolder folder;
            // Verifies against the converted entity and not against the bytes as sent. A signature
            // made over a bare LF would fail here, as it would for a reader who converts the line
            // ends first.
            const Outcome verified =
                format == kVYRMailSecurityFormat_MIME
                    ? pgpPeer().gpg.run({"--verify",
                                         folder.write("sig.asc", bodyOf(pieces, "application/pgp")),
                                         folder.write("data", entity)})
                    : run({"openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER",
                           "-in", folder.write("sig.der", bodyOf(pieces, "application/x-pkcs7")),
                           "-content", folder.write("data", entity), "-out", "/dev/null"});
            EXPECT_EQ(verified.status, 0) << label << verified.errors << done.text;
            // The bytes themselves come back as they were.
            EXPECT_TRUE(std::ranges::any_of(pieces.bodies,
                                            [&](const std::string& body) {
                                                // The bodies are decoded, so a line end that was
                                                // carried in a transfer encoding shows here as the
                                                // single byte it was. The search is for a part of
                                                // the body, which leaves the line end after it open.
                                                return body.find(cases[index].body) !=
                                                       std::string::npos;
                                            }))
                << label << done.text;
        }
    }
}

// Here the structure of the message survives and its bodies are encrypted one by one, so each is
// opened by a gpg run of its own.
TEST(EncryptPartitioned, EveryBodyLeavesEncryptedForGpg)
{
    for (const bool sign : {false, true}) {
        const Protected done =
            protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_Partitioned, 1, sign));
        ASSERT_EQ(done.code, kVYRError_NoErr) << sign;
        EXPECT_TRUE(done.result.changed && done.result.encrypted);
        EXPECT_NE(done.text.find("X-VYR-Encoding-Format: Partitioned"), std::string::npos);
        expectNoMarker(done.text, sign ? "signed" : "encrypted");
        const Cut pieces = cut(done.text);
        EXPECT_EQ(pieces.parts.at(0), "multipart/mixed -");
        const std::string plain = gpgDecrypted(bodyOf(pieces, "text/plain"), sign);
        // No line end follows the text: the CR LF before "--alt" belongs to the delimiter and must
        // not be encrypted with the body.
        EXPECT_EQ(plain, "Plain Zq7Marker text.");
        // The HTML body cannot stay HTML once it is armored, so it leaves as a file with a fixed
        // name.
        const std::string html =
            gpgDecrypted(bodyOf(pieces, "application/octet-stream VYRexch.htm.vyr"), sign);
        EXPECT_NE(html.find("Html Zq7Marker"), std::string::npos);
        // The image leaves under a numbered name, so dot.png does not show as the name of the
        // encrypted part.
        const std::string png =
            gpgDecrypted(bodyOf(pieces, "application/octet-stream Attachment1.vyr"), sign);
        EXPECT_NE(png.find("Zq7Marker"), std::string::npos);
        // The former type is kept in a saved header, so that the part can be restored as an image.
        // The name in that copy is the new one too, which keeps the saved header from giving away
        // the old name.
        EXPECT_NE(done.text.find("X-Content-VYR-Korvanthe-Saved-Content-Type: image/png; "
                                 "name=\"Attachment1.vyr\""),
                  std::string::npos);
    }
}

// Signing treats the parts in two ways: the plain text is clear-signed in place, while an
// attachment stays as it is and gets a detached signature as a further part.
TEST(EncryptPartitioned, SignsBodiesAndAttachmentsForGpg)
{
    const Protected done =
        protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_Partitioned, 0, 1));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    const Cut pieces = cut(done.text);
    const Outcome clear = pgpPeer().gpg.run({"--verify"}, bodyOf(pieces, "text/plain"));
    EXPECT_EQ(clear.status, 0) << clear.errors;
    const ScratchFolder folder;
    // The signature covers the decoded bytes of the image, as a recipient would save them, and not
    // their base64 form. bodyOf returns the decoded content for both files.
    const Outcome detached = pgpPeer().gpg.run(
        {"--verify",
         folder.write("png.sig", bodyOf(pieces, "application/octet-stream dot.png.sig")),
         folder.write("png", bodyOf(pieces, "image/png dot.png"))});
    EXPECT_EQ(detached.status, 0) << detached.errors;
    // The signature of an HTML body names the body's charset; that of an image names none.
    EXPECT_NE(bodyOf(pieces, "application/octet-stream VYRexch.htm.sig").find("Charset: us-ascii"),
              std::string::npos);
    EXPECT_EQ(bodyOf(pieces, "application/octet-stream dot.png.sig").find("Charset:"),
              std::string::npos);
}

// The former content headers are kept under saved names in front of the new ones. Their order is
// checked too, because it is part of what a reader that restores them will find.
TEST(EncryptPartitioned, ATextBodyKeepsItsHeadersAsSavedCopies)
{
    const std::string head = "From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/plain; charset=us-ascii\r\n"
                             "Content-Transfer-Encoding: 7bit\r\n\r\n";
    const struct {
        const char* label;
        bool encrypt;
        std::string body, opened;
    } cases[] = {
        // An encrypted body is literal text, which gpg gives out with the line ends of its system.
        {"encrypted", true, "Hello\r\n", "Hello\n"},
        {"empty", true, "", "\n"},
        {"signed", false, "Hello\r\n", "Hello\r\n"},
    };
    for (const auto& c : cases) {
        const Protected done = protect(
            head + c.body, optionsFor(kVYRMailSecurityFormat_Partitioned, c.encrypt, !c.encrypt));
        ASSERT_EQ(done.code, kVYRError_NoErr) << c.label;
        const std::string& text = done.text;
        // The former headers, last first, then the new ones.
        const size_t savedEncoding =
            text.find("X-Content-VYR-Korvanthe-Saved-Content-Transfer-Encoding: 7bit\r\n");
        const size_t savedType =
            text.find("X-Content-VYR-Korvanthe-Saved-Content-Type: text/plain; charset=us-ascii");
        // The line end in front ties the match to the start of a header, so the saved copy, whose
        // name merely ends in Content-Type, is not taken for the new field. The quotes round the
        // charset differ from the input as well.
        const size_t type = text.find("\r\nContent-Type: text/plain; charset=\"us-ascii\"");
        ASSERT_NE(savedEncoding, std::string::npos) << c.label << text;
        // npos is the largest value of its type, so being less than a position that was found also
        // proves that the header is there. This is why type has an ASSERT of its own: had it been
        // npos, the comparison with it would prove nothing.
        EXPECT_LT(savedEncoding, savedType) << c.label << text;
        EXPECT_LT(savedType, type) << c.label << text;
        ASSERT_NE(type, std::string::npos) << c.label << text;
        // No transfer encoding header, which means 7bit, or one that says 7bit.
        const std::string lower = VYR::ascii::lowered(text);
        // Searches the lowered copy, since the case of a header name is free. Lowering ASCII
        // letters keeps the length, so the offset found in text holds here too.
        const size_t encoding = lower.find("\r\ncontent-transfer-encoding: ", type);
        if (encoding != std::string::npos) {
            // 29 is the length of the search string: 2 for the line end, 25 for the header name
            // and 2 for the colon and the space. The 6 characters after it are "7bit" and its CR
            // LF, which rules out a longer value.
            EXPECT_EQ(lower.substr(encoding + 29, 6), "7bit\r\n") << c.label << text;
        }
        const std::string body = cut(text).bodies.at(0);
        if (c.encrypt) {
            EXPECT_EQ(gpgDecrypted(body, false), c.opened) << c.label;
        } else {
            EXPECT_NE(body.find("-----BEGIN PGP SIGNED MESSAGE-----"), std::string::npos);
            const Outcome verified = pgpPeer().gpg.run({"--verify"}, body);
            EXPECT_EQ(verified.status, 0) << verified.errors;
        }
    }
}

TEST(EncryptPartitioned, ProtectedPartsAreNamedInTurn)
{
    // Joins the children into one multipart. The CR LF added after a child belongs to the next
    // delimiter, so a child's own body ends without a line end.
    const auto mixed = [](const std::vector<std::string>& children) {
        std::string text = "From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
        for (const std::string& child : children)
            text += "--m\r\n" + child + "\r\n";
        return text + "--m--\r\n";
    };
    // A PDF attachment whose body is made from its name: file("a.pdf") holds "a.pdf data". Two
    // files thus differ in content as well as in name.
    const auto file = [](const std::string& name) {
        return "Content-Type: application/pdf; name=\"" + name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + name +
               " data";
    };
    const std::string html = "Content-Type: text/html\r\n\r\n<p>page</p>";
    // parts lists the full result in order, container first. A second HTML body gets "-2" in its
    // name, a lone attachment is wrapped in a new multipart to make room for its signature, and
    // signatures come after the last child, not each behind its file.
    const struct {
        const char* label;
        std::string text;
        bool encrypt;
        std::vector<std::string> parts;
    } cases[] = {
        {"two HTML bodies",
         mixed({html, html}),
         true,
         {"multipart/mixed -", "application/octet-stream VYRexch.htm.vyr",
          "application/octet-stream VYRexch-2.htm.vyr"}},
        {"signed single attachment",
         "From: ann@example.org\r\nMIME-Version: 1.0\r\n" + file("r.pdf"),
         false,
         {"multipart/mixed -", "application/pdf r.pdf", "application/octet-stream r.pdf.sig"}},
        // The signatures appended while the children are signed are not signed again.
        {"signed attachments",
         mixed({file("a.pdf"), file("b.pdf")}),
         false,
         {"multipart/mixed -", "application/pdf a.pdf", "application/pdf b.pdf",
          "application/octet-stream a.pdf.sig", "application/octet-stream b.pdf.sig"}},
    };
    for (const auto& c : cases) {
        const Protected done =
            protect(c.text, optionsFor(kVYRMailSecurityFormat_Partitioned, c.encrypt, !c.encrypt));
        ASSERT_EQ(done.code, kVYRError_NoErr) << c.label;
        // Compares the whole list, so a part too many, such as a signature of a signature, fails
        // as surely as a missing one.
        EXPECT_EQ(cut(done.text).parts, c.parts) << c.label << done.text;
    }
}

// "+AOk-" is the UTF-7 form of U+00E9. It must come out of gpg as the bytes C3 A9, its UTF-8 form,
// and the charset in the new header has to change along with the text.
TEST(EncryptPartitioned, Utf7TextIsEncryptedAsUtf8)
{
    const Protected done = protect("From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: text/plain; charset=utf-7\r\n\r\n"
                                   "Caf+AOk- Zq7Marker\r\n",
                                   optionsFor(kVYRMailSecurityFormat_Partitioned, 1, 0));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    EXPECT_NE(done.text.find("Content-Type: text/plain; charset=\"UTF-8\""), std::string::npos)
        << done.text;
    // Literal text, which gpg gives out with the line ends of its system.
    EXPECT_EQ(gpgDecrypted(cut(done.text).bodies.at(0), false), "Caf\xC3\xA9 Zq7Marker\n");
}

// gpg gives out literal text without its carriage returns: a lone one, a line end to readers
// of the text, goes in as CR LF and comes out a line end too, signed or not.
TEST(EncryptPartitioned, ALoneCarriageReturnStaysALineEndForGpg)
{
    for (const bool sign : {false, true}) {
        const Protected done = protect("From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: text/plain\r\n\r\none\rtwo\r\n\r\rthree\r\n",
                                       optionsFor(kVYRMailSecurityFormat_Partitioned, 1, sign));
        ASSERT_EQ(done.code, kVYRError_NoErr);
        // Traced through the input: the lone CR after "one" becomes a line end, CR LF ends "two",
        // the two lone CRs give two empty lines, and CR LF ends "three". Had the lone ones gone in
        // unchanged, gpg would have dropped them and joined the words.
        EXPECT_EQ(gpgDecrypted(cut(done.text).bodies.at(0), sign), "one\ntwo\n\n\nthree\n");
    }
}

// Text in two or four bytes a character is full of zero bytes and cannot stand in an armored or
// clear-signed body as it is. It is converted to UTF-8 first, and the header has to say so.
TEST(EncryptPartitioned, WideTextIsArmoredAsUtf8)
{
    const struct {
        const char* charset;
        const char* base64; // "Wide Zq7Marker" and CR LF
    } cases[] = {
        {"utf-16le", "VwBpAGQAZQAgAFoAcQA3AE0AYQByAGsAZQByAA0ACgA="},
        {"utf-16", "//5XAGkAZABlACAAWgBxADcATQBhAHIAawBlAHIADQAKAA=="},
        {"utf-32le", "VwAAAGkAAABkAAAAZQAAACAAAABaAAAAcQAAADcAAABNAAAAYQAAAHIAAABrAAAAZQAAAHIAAAANA"
                     "AAACgAAAA=="},
    };
    for (const auto& [charset, base64] : cases) {
        const std::string input = std::string("From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                                              "Content-Type: text/plain; charset=") +
                                  charset + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                  base64 + "\r\n";
        // Both ways of protecting go through the same conversion, so the check of the charset is
        // shared and only the reading back differs.
        for (const bool encrypt : {true, false}) {
            const Protected done =
                protect(input, optionsFor(kVYRMailSecurityFormat_Partitioned, encrypt, !encrypt));
            ASSERT_EQ(done.code, kVYRError_NoErr) << charset;
            EXPECT_NE(done.text.find("Content-Type: text/plain; charset=\"UTF-8\""),
                      std::string::npos)
                << done.text;
            const std::string body = cut(done.text).bodies.at(0);
            if (encrypt) {
                EXPECT_EQ(gpgDecrypted(body, false), "Wide Zq7Marker\n") << charset;
                continue;
            }
            // The line ends on both sides show that the text stands on a line of its own in the
            // signed block, readable and not in base64.
            EXPECT_NE(body.find("\r\nWide Zq7Marker\r\n"), std::string::npos) << body;
            const Outcome verified = pgpPeer().gpg.run({"--verify"}, body);
            EXPECT_EQ(verified.status, 0) << verified.errors;
        }
    }
}

// Guards against a walk through the parts that stops at some depth and lets what lies below leave
// in the clear.
TEST(EncryptAndSign, AnAttachmentNestedDeeplyIsProtected)
{
    constexpr int kDepth = 24;
    std::string mail = "From: ann@example.org\r\nMIME-Version: 1.0\r\n";
    // Each level writes its header and opens its first part at once, so the header of the next
    // level becomes that part's header. The attachment ends up in the 24th multipart.
    for (int level = 0; level < kDepth; ++level)
        mail += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(level) +
                "\"\r\n\r\n--b" + std::to_string(level) + "\r\n";
    mail += "Content-Type: application/octet-stream; name=\"deep.bin\"\r\n"
            "Content-Disposition: attachment; filename=\"deep.bin\"\r\n\r\nDeep Zq7Marker\r\n";
    // Closes from the innermost boundary, b23, out to b0. In the other order the close of an outer
    // multipart would end the inner ones early.
    for (int level = kDepth - 1; level >= 0; --level)
        mail += "--b" + std::to_string(level) + "--\r\n";
    for (const VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_Partitioned, kVYRMailSecurityFormat_MIME}) {
        for (const bool encrypt : {true, false}) {
            const Protected done = protect(mail, optionsFor(format, encrypt, !encrypt));
            ASSERT_EQ(done.code, kVYRError_NoErr) << static_cast<char>(format) << encrypt;
            EXPECT_TRUE(done.result.changed);
            if (encrypt)
                expectNoMarker(done.text, "encrypted");
        }
    }
    // Signed part by part, the attachment gets its signature beside it, which gpg accepts.
    const Protected done = protect(mail, optionsFor(kVYRMailSecurityFormat_Partitioned, 0, 1));
    const Cut pieces = cut(done.text);
    const ScratchFolder folder;
    const Outcome verified = pgpPeer().gpg.run(
        {"--verify",
         folder.write("sig.asc", bodyOf(pieces, "application/octet-stream deep.bin.sig")),
         folder.write("data", bodyOf(pieces, "application/octet-stream deep.bin"))});
    EXPECT_EQ(verified.status, 0) << verified.errors;
}

// A multipart that is already signed cannot be encrypted part by part without breaking its
// signature. The partitioned layout therefore falls back to the MIME one, and the stamp names the
// layout really used.
TEST(EncryptPartitioned, ProtectedMultipartsAreWrappedWhole)
{
    const Protected once = protect(kRichMessage, optionsFor(kVYRMailSecurityFormat_MIME, 0, 1));
    ASSERT_EQ(once.code, kVYRError_NoErr);
    const Protected again =
        protect(once.text, optionsFor(kVYRMailSecurityFormat_Partitioned, 1, 0));
    ASSERT_EQ(again.code, kVYRError_NoErr);
    EXPECT_NE(again.text.find("X-VYR-Encoding-Format: MIME"), std::string::npos);
    // Index 2 is the data part, after the container and the version part. The signed multipart
    // must still be whole inside it.
    const std::string inner = gpgDecrypted(cut(again.text).bodies.at(2), false);
    EXPECT_NE(inner.find("multipart/signed"), std::string::npos);

    // A multipart without parts holds its text before a close delimiter or after it.
    for (const char* body : {"Text\r\n", "\r\n--never--\r\nText\r\n"}) {
        // Working part by part, this layout finds no part to encrypt and reports an error, so the
        // text does not leave in the clear. The MIME layout can take such a message, as it
        // encrypts the content as one piece.
        const Protected childless = protect(
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"never\"\r\n\r\n" +
                std::string(body),
            optionsFor(kVYRMailSecurityFormat_Partitioned, 1, 0));
        EXPECT_EQ(childless.code, kVYRError_MIMEStructure) << body;
    }
}

} // namespace

namespace {

TEST(EncryptViewer, PutsACopyOfTheCoverFirst)
{
    // Owns the cover part used below, so it has to outlive the call to protect.
    Message coverMessage = parse("Content-Type: text/plain\r\n\r\nOpen the attachment.\r\n");
    VYRMailPart* cover = VYRMailPeekMessageTopPart(coverMessage.get());
    // Written out before and after the call to show that the cover is copied into the result.
    // Moving the part out of its message would leave that message changed.
    const std::string coverBefore = written(coverMessage.get());
    // Asks for neither recipients nor a signing key, so the passphrase set next is the only
    // protection.
    VYRMailEncryptAndSignOptions options = optionsFor(kVYRMailSecurityFormat_EML, 0, 0);
    options.passphrase = "open sesame";
    options.viewerOptions.coverPart = cover;
    options.viewerOptions.armorHeader6 = "Quarterly figures";
    const Protected done = protect(kRichMessage, options);
    ASSERT_EQ(done.code, kVYRError_NoErr);
    const Cut pieces = cut(done.text);
    // The container, the cover and the sealed message. The cover comes first so that a reader
    // without the means to decrypt sees its text.
    ASSERT_EQ(pieces.parts.size(), 3u);
    EXPECT_EQ(pieces.parts[1], "text/plain -");
    EXPECT_EQ(pieces.bodies[1], "Open the attachment.\r\n");
    // The message's own subject is encrypted, so this readable line can only be the armor header
    // set through armorHeader6.
    EXPECT_NE(pieces.bodies[2].find("Subject: Quarterly figures\r\n"), std::string::npos);
    EXPECT_EQ(written(coverMessage.get()), coverBefore);

    Message message = parse(kRichMessage);
    VYRMailPart* inner =
        VYRMailPeekPartMultipartSubPart(VYRMailPeekMessageTopPart(message.get()), 1);
    // Given a child of the multipart in place of the message's top part, the call answers with
    // kVYRError_BadParams.
    EXPECT_EQ(VYRMailEncryptAndSignPartViewer(sharedContext(), nullptr, "x", nullptr, nullptr,
                                              nullptr, &options.viewerOptions, &inner),
              kVYRError_BadParams);
}

} // namespace

// The attachment's name is an encoded word in ISO-8859-1. The name of its signature is built from
// it and must keep that charset and not move to UTF-8.
TEST(EncryptPartitioned, ASignatureIsNamedInTheCharsetOfTheSignedName)
{
    const std::string message = "From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                "--b\r\nContent-Type: text/plain\r\n\r\nSee the menu.\r\n--b\r\n"
                                "Content-Type: application/octet-stream\r\n"
                                "Content-Disposition: attachment; "
                                "filename=\"=?ISO-8859-1?Q?caf=E9.bin?=\"\r\n\r\n"
                                "menu\r\n--b--\r\n";
    const Protected done = protect(message, optionsFor(kVYRMailSecurityFormat_Partitioned, 0, 1));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    // The attachment and its signature have the same type, and signatures are appended after the
    // attachments, so the last match is the signature's.
    const size_t signature = done.text.rfind("Content-Type: application/octet-stream");
    ASSERT_NE(signature, std::string::npos);
    // Stops at the empty line that ends the header block, which keeps the armored signature out of
    // the search. The comparisons below ignore case, since charset names may be written either
    // way.
    const std::string headers =
        done.text.substr(signature, done.text.find("\r\n\r\n", signature) - signature);
    EXPECT_NE(VYR::ascii::ifind(headers, "iso-8859-1"), std::string::npos) << headers;
    EXPECT_EQ(VYR::ascii::ifind(headers, "utf-8"), std::string::npos) << headers;
}
