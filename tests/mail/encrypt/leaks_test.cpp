// Shapes of mail that try to leave content in the clear when encryption is asked for: each either
// leaves encrypted, where gpg and python3's email package find its content again, or fails.

#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/support/context.h"

#include <vyr/mail/options.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VYR::test;

namespace {

// Tests that must hold in every layout loop over this array. Those whose expectations were set for
// fewer layouts write their own shorter list in the loop instead, so a format added here does not
// reach them.
constexpr VYRMailSecurityFormat kLayouts[] = {
    kVYRMailSecurityFormat_Partitioned, kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_SMIME,
    kVYRMailSecurityFormat_EML};

// The format's value itself becomes the first character of the label, so a failure inside nested
// loops shows which layout and which input it belongs to.
std::string sLabel(VYRMailSecurityFormat format, const std::string& what)
{
    return std::string(1, static_cast<char>(format)) + ": " + what;
}

/// Options as the client core passes them: skip what is protected already.
VYRMailEncryptAndSignOptions sSkipping(VYRMailSecurityFormat format)
{
    // The two flags after the format are encrypt and sign, in that order; calls that only sign
    // pass 0 and 1.
    VYRMailEncryptAndSignOptions options = optionsFor(format, true, false);
    // With skipping on, a mail wrongly taken for protected comes back with `encrypted` false,
    // which is what makes such a mistake visible to the tests below.
    options.skipIfSecured = 1;
    return options;
}

/// Armored OpenPGP text that gpg makes for the peer's key (or, `signOnly`, signs with it).
std::string sGpgArmored(std::string_view text, bool signOnly = false)
{
    // Without this trust model gpg would question a recipient key that nobody has certified, and
    // an unattended run could not answer.
    std::vector<std::string> arguments = {"--trust-model", "always", "--armor"};
    // A signed message made with `--sign` gets the same BEGIN PGP MESSAGE armor as an encrypted
    // one, which makes it a good lookalike. Loopback mode takes the passphrase from the command
    // line with no prompt, and leaving compression off keeps the text verbatim inside the packets.
    if (signOnly)
        arguments.insert(arguments.end(), {"--passphrase", "correct horse", "--pinentry-mode",
                                           "loopback", "--compress-algo", "none", "--sign"});
    else
        arguments.insert(arguments.end(), {"--recipient", "rita@example.org", "--encrypt"});
    const Outcome outcome = pgpPeer().gpg.run(arguments, text);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. After a failure the caller goes on with whatever gpg printed.
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

/// Text whose line ends are all CR LF.
std::string sWithCRLF(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        // Looking at the end of the result, not of the input, keeps a CR LF that is already there
        // from becoming CR CR LF: "a\nb\r\n" turns into "a\r\nb\r\n". A line feed at the very
        // start gets its carriage return too, and a lone carriage return is kept as it is.
        if (c == '\n' && !result.ends_with('\r'))
            result += '\r';
        result += c;
    }
    return result;
}

/// The text of every armored OpenPGP message in a text, each decrypted by gpg.
std::string sGpgOpenedBlocks(std::string_view text)
{
    std::string opened;
    constexpr std::string_view kBegin = "-----BEGIN PGP MESSAGE-----";
    constexpr std::string_view kEnd = "-----END PGP MESSAGE-----";
    for (size_t at = text.find(kBegin); at != std::string_view::npos;
         at = text.find(kBegin, at + 1)) {
        // An END line is looked for only behind its BEGIN line. When none follows, the scan stops,
        // and what was opened up to there is returned.
        const size_t end = text.find(kEnd, at);
        if (end == std::string_view::npos)
            break;
        // The length has to take in the END line itself. With BEGIN at 10 and END at 100, the 25
        // characters of the END line make it 100 + 25 - 10 = 115.
        opened += gpgDecrypted(text.substr(at, end + kEnd.size() - at), false);
    }
    return opened;
}

/// What openssl decrypts from an S/MIME message, or nothing for another.
std::string sOpensslOpened(const std::string& text)
{
    // The early return matters because openssl fails on a message that is not S/MIME, and the
    // status check below would then fail the tests of the other layouts.
    if (text.find("application/pkcs7-mime") == std::string::npos)
        return {};
    const Outcome outcome = run({"openssl", "smime", "-decrypt", "-recip",
                                 cmsPeer().certificateFile, "-inkey", cmsPeer().keyFile},
                                text);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

/// Everything a reader with the keys finds: the text, what openssl and what gpg open of it, one
/// level of nesting opened too.
std::string sReadWithKey(const Protected& done)
{
    // The unopened text is part of the result, so finding a string here shows that it survived,
    // not that it was encrypted. Tests that need both also check `done.text` by itself.
    std::string found = done.text + sOpensslOpened(done.text);
    // Armor may sit inside the body of a part, so the bodies are searched as well as the raw text.
    // A block found in both is opened twice, which does no harm to a substring search.
    for (const std::string& body : cut(done.text).bodies)
        found += body;
    const std::string inner = sGpgOpenedBlocks(found);
    // The second round opens a block that was encrypted before the mail was, and so shows up only
    // once the outer encryption is off.
    return found + inner + sGpgOpenedBlocks(inner);
}

} // namespace

// A carriage return with no line feed ends a line for some readers and not for others. Where they
// disagree on the end of the headers, text in a header value for one is body text for another, so
// the call has to refuse the mail in every layout.
TEST(Leaks, AHeaderBlockCutByABareCarriageReturnFails)
{
    // In the first case "\r\r" reads as an empty line if a lone carriage return ends lines, which
    // would start the body at "Secret". The second mixes a line feed with a carriage return to the
    // same effect, and the last puts the pair into the headers of a nested part.
    const std::string cases[] = {
        "From: a@example.org\r\nX-Mailer: m\r\rSecret Zq7Marker text.\r\nSubject: "
        "s\r\n\r\nBody\r\n",
        "From: a@example.org\r\nX-Mailer: m\n\rSecret Zq7Marker text.\r\n\r\nBody\r\n",
        // No empty line, but other readers take the line for the first of the body.
        "From: a@example.org\r\nX-Mailer: m\rSecret Zq7Marker text.\r\nSubject: s\r\n\r\nBody\r\n",
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\rSecret Zq7Marker text.\r\n\r\nBody\r\n--b--\r\n",
    };
    // A field or a fold after a bare line end is a header to every reader: no body leaks.
    const std::string folded =
        "From: a@example.org\r\nX-Mailer: m\rX-Other: n\r\nSubject: s\n more\r\n\r\nBody\r\n";
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (const std::string& input : cases) {
            // Skipping is on here, yet these mails hold nothing encrypted, so the refusal comes
            // from their structure alone.
            const Protected done = protect(input, sSkipping(format));
            EXPECT_EQ(done.code, kVYRError_MIMEStructure) << sLabel(format, input);
            EXPECT_FALSE(done.result.encrypted) << sLabel(format, input);
        }
        // The counterpart that keeps the rule from growing too strict: bare line ends by
        // themselves are accepted as long as the next line is a field, such as "X-Other: n", or a
        // fold, such as " more".
        const Protected done = protect(folded, sSkipping(format));
        EXPECT_EQ(done.code, kVYRError_NoErr) << sLabel(format, folded);
        EXPECT_TRUE(done.result.encrypted);
    }
}

// Text before the first delimiter and after the closing one belongs to no part, and mail readers
// usually hide it. Encryption that goes part by part would therefore miss it unless it is handled
// separately.
TEST(Leaks, APreambleAndEpilogueLeavePartitionedMailEncrypted)
{
    const std::string framed = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                               "Preamble Zq7Marker one.\r\n"
                               "--b\r\nContent-Type: text/plain\r\n\r\nBody two.\r\n"
                               "--b--\r\nEpilogue Zq7Marker three.\r\n";
    const Protected done = protect(framed, sSkipping(kVYRMailSecurityFormat_Partitioned));
    ASSERT_EQ(done.code, kVYRError_NoErr);
    EXPECT_TRUE(done.result.encrypted);
    // Being absent from the output is only half of the proof, since dropping the preamble and
    // epilogue would pass this check as well. The searches below, made with the keys, show that
    // both still arrive.
    expectNoMarker(done.text, framed);
    const std::string read = sReadWithKey(done);
    EXPECT_NE(read.find("Zq7Marker one."), std::string::npos) << done.text;
    EXPECT_NE(read.find("two."), std::string::npos) << done.text;
    EXPECT_NE(read.find("Epilogue Zq7Marker three."), std::string::npos);
}

// Deciding that a leaf is already encrypted must rest on its whole content. Armor lines, a file
// name, a content type or one real block in it are not enough when readable text sits anywhere
// beside the ciphertext.
TEST(Leaks, ALeafThatOnlyLooksEncryptedIsEncrypted)
{
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    // gpg ends its armor lines with a bare line feed here, so `find('\n') + 1` in the cases below
    // is the start of the line after BEGIN, the place where armor headers such as Comment and
    // Charset go.
    const std::string realBlock = sGpgArmored("Inner text.\r\n");
    const std::string leaves[] = {
        // Armor lines around plain text.
        head + "Content-Type: text/plain\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n\r\n"
               "Secret Zq7Marker text.\r\n-----END PGP MESSAGE-----\r\n",
        // A real block whose armor carries a comment.
        head + "Content-Type: text/plain\r\n\r\n" +
            std::string(realBlock).insert(realBlock.find('\n') + 1, "Comment: Zq7Marker\n"),
        // Signed, not encrypted: anyone reads it.
        head + "Content-Type: text/plain\r\n\r\n" + sGpgArmored("Signed Zq7Marker text.\r\n", true),
        // A real block in the body element, text in the title and after the body.
        head +
            "Content-Type: text/html\r\n\r\n<html><head><title>Title Zq7Marker</title></head>"
            "<body>" +
            realBlock + "</body>After Zq7Marker</html>\r\n",
        // A real block with text after it, and with text before it.
        head +
            "Content-Type: application/octet-stream; name=\"notes.gpg\"\r\n"
            "Content-Disposition: attachment; filename=\"notes.gpg\"\r\n\r\n" +
            realBlock + "Trailing Zq7Marker text.\r\n",
        head +
            "Content-Type: application/octet-stream; name=\"notes.gpg\"\r\n"
            "Content-Disposition: attachment; filename=\"notes.gpg\"\r\n\r\n"
            "Leading Zq7Marker text.\r\n" +
            realBlock,
    };
    // Encrypted data beside fields that the encryption leaves out, holding text.
    const Outcome binary = pgpPeer().gpg.run(
        {"--trust-model", "always", "--recipient", "rita@example.org", "--encrypt"}, "Inner.\r\n");
    // DER output gives the bare enveloped structure without mail headers, so that an attribute can
    // be added to its bytes before the Base64 step. `-binary` keeps openssl from rewriting the
    // line ends of the input.
    const Outcome enveloped = run(
        {"openssl", "smime", "-encrypt", "-binary", "-outform", "DER", cmsPeer().certificateFile},
        "Content-Type: text/plain\r\n\r\nInner.\r\n");
    // The cases below are built from both outputs, so a run that failed has to end the test here.
    ASSERT_EQ(binary.status + enveloped.status, 0);
    const std::string text = "Secret Zq7Marker text.";
    // openssl breaks its Base64 into lines that end in a bare line feed; they are turned into CR
    // LF so that line ends play no part in the outcome.
    const auto attachment = [&](const std::string& type, const std::string& bytes) {
        const Outcome encoded = run({"openssl", "base64"}, bytes);
        return head + "Content-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               sWithCRLF(encoded.output);
    };
    // In the first case the text travels in a packet of its own ahead of real ciphertext. Its
    // length goes into a single byte, here 22 for "Secret Zq7Marker text.", so a longer text must
    // stay below 256. The second case has a packet byte followed by the plain text and no
    // ciphertext at all.
    const std::string fields[] = {
        attachment("application/octet-stream; name=\"notes.gpg\"",
                   "\xA8" + std::string(1, static_cast<char>(text.size())) + text + binary.output),
        attachment("application/octet-stream; name=\"notes.gpg\"", "\xA7" + text),
        attachment("application/pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\"",
                   withUnprotectedAttribute(enveloped.output, text)),
        head + "Content-Type: text/plain\r\n\r\n" +
            std::string(realBlock).insert(realBlock.find('\n') + 1, "Charset: Zq7Marker\n"),
        // Markup whose names are free text.
        head + "Content-Type: text/html\r\n\r\n<!DOCTYPE Zq7Marker><html><body>" + realBlock +
            "</body></html>\r\n",
        head + "Content-Type: text/html\r\n\r\n<html><Zq7Marker>" + realBlock +
            "</Zq7Marker></html>\r\n",
    };
    // Six leaves and six field cases share one loop: with three layouts that makes 36 calls, each
    // held to the same three conditions.
    std::vector<std::string> all(std::begin(leaves), std::end(leaves));
    all.insert(all.end(), std::begin(fields), std::end(fields));
    for (const VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_Partitioned,
          kVYRMailSecurityFormat_SMIME}) {
        for (const std::string& input : all) {
            const Protected done = protect(input, sSkipping(format));
            // A fatal check, so the first input that is refused ends the test, and the inputs
            // after it are not tried.
            ASSERT_EQ(done.code, kVYRError_NoErr) << sLabel(format, input);
            EXPECT_TRUE(done.result.encrypted) << sLabel(format, input);
            expectNoMarker(done.text, sLabel(format, input));
        }
    }
    // A leaf that is all one encrypted block is left as it is, also in plain markup.
    const std::string sealed[] = {
        head + "Content-Type: text/plain\r\n\r\n" + realBlock,
        head + "Content-Type: text/html\r\n\r\n<!DOCTYPE html><html><body><pre>" + realBlock +
            "</pre></body></html>\r\n",
    };
    // The reverse direction: if the detection became so strict that it refused genuine blocks,
    // these mails would be encrypted a second time. `changed` has to stay false, and the old block
    // must still open to its text.
    for (const std::string& input : sealed) {
        const Protected skipped = protect(input, sSkipping(kVYRMailSecurityFormat_MIME));
        EXPECT_EQ(skipped.code, kVYRError_NoErr);
        EXPECT_FALSE(skipped.result.changed) << input;
        EXPECT_NE(sReadWithKey(skipped).find("Inner text."), std::string::npos);
    }
}

// Here the structure of the mail, not a single leaf, claims that it is protected. Headers of an
// encrypted message do not count unless the payload is ciphertext, and one encrypted part does not
// cover its readable siblings.
TEST(Leaks, AShapeOfProtectionAroundReadableContentIsEncrypted)
{
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    const std::string realBlock = sGpgArmored("Earlier text.\r\n");
    // This is a correct control part, so in the first input the plain payload is the one thing
    // that gives the false claim away.
    const std::string control = "Content-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n";
    const std::string fakePayload =
        head +
        "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
        "boundary=\"b\"\r\n\r\n--b\r\n" +
        control +
        "--b\r\nContent-Type: application/octet-stream\r\n\r\nPlain Zq7Marker payload.\r\n"
        "--b--\r\n";
    // The control part and a real encrypted payload sit in a multipart/mixed between a new
    // readable reply and a readable attachment. Skipping the mail because of the payload would
    // send both of those in the clear.
    const std::string exchange =
        head +
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nNew Zq7Marker reply.\r\n--b\r\n" +
        control + "--b\r\nContent-Type: application/octet-stream\r\n\r\n" + realBlock +
        "--b\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"r.pdf\"\r\n\r\n%PDF Zq7Marker\r\n--b--\r\n";
    for (const VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_Partitioned,
          kVYRMailSecurityFormat_SMIME}) {
        for (const std::string& input : {fakePayload, exchange}) {
            const Protected done = protect(input, sSkipping(format));
            ASSERT_EQ(done.code, kVYRError_NoErr) << sLabel(format, input);
            EXPECT_TRUE(done.result.encrypted) << sLabel(format, input);
            expectNoMarker(done.text, sLabel(format, input));
            // Both inputs carry the marker in readable content, so it has to turn up again once
            // the keys are used; otherwise the text was lost rather than encrypted.
            const std::string read = sReadWithKey(done);
            EXPECT_NE(read.find("Zq7Marker"), std::string::npos) << sLabel(format, input);
        }
    }

    // A viewer attachment beside a plain part, for a host of the second type.
    const Protected viewer = protect(head + "Content-Type: text/plain\r\n\r\nInside.\r\n",
                                     optionsFor(kVYRMailSecurityFormat_EML, true, false));
    // The viewer part comes from a real call in the EML layout instead of a literal, so it keeps
    // the form the library itself writes. The search for its Content-Type below relies on this
    // call having succeeded.
    ASSERT_EQ(viewer.code, kVYRError_NoErr);
    const size_t attachment = viewer.text.find("Content-Type: application/octet-stream");
    ASSERT_NE(attachment, std::string::npos);
    // `substr` runs from the part's Content-Type to the end of the viewer mail, so whatever
    // follows the part there is carried along. The outer boundary "vb" is its own, and its
    // delimiters alone divide the new mail.
    const std::string beside =
        head +
        "Content-Type: multipart/mixed; boundary=\"vb\"\r\n\r\n"
        "--vb\r\nContent-Type: text/plain\r\n\r\nBeside Zq7Marker text.\r\n--vb\r\n" +
        viewer.text.substr(attachment) + "\r\n--vb--\r\n";
    // The host type is set without a context, so it holds beyond this test. The old value is kept
    // here and put back at the end, or later tests in the same process would run as host type 1.
    const int32_t host = VYRMailGetHostType();
    VYRMailSetHostType(1);
    for (const VYRMailSecurityFormat format :
         {kVYRMailSecurityFormat_MIME, kVYRMailSecurityFormat_Partitioned}) {
        const Protected done = protect(beside, sSkipping(format));
        // Unlike the loops above, this one uses EXPECT: a fatal failure would leave the function
        // before the host type is restored.
        EXPECT_EQ(done.code, kVYRError_NoErr);
        EXPECT_TRUE(done.result.encrypted) << sLabel(format, "viewer beside plain");
        expectNoMarker(done.text, sLabel(format, "viewer beside plain"));
    }
    VYRMailSetHostType(host);
}

// Encrypting the bytes of an attachment is not enough if its name stays in a saved header. The
// inputs spell the same name in the ways mail allows: plain, repeated, split into numbered
// segments, percent-encoded and as an encoded word.
TEST(Leaks, NoSavedHeaderOfAnEncryptedAttachmentNamesItsFile)
{
    const std::string mail =
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
        "--b\r\nContent-Type: application/pdf; name=\"Plan Zq7Marker.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"Plan Zq7Marker.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"Plan Zq7Marker.pdf\"\r\n"
        "Content-Description: Plan Zq7Marker.pdf\r\n"
        "X-Attachment: inline; filename*0=\"Plan Zq7\"; filename*1=\"Marker.pdf\"\r\n"
        "X-Other: attachment; filename*=utf-8''Plan%20Zq7Marker.pdf\r\n\r\n"
        "%PDF-1.4 data\r\n--b--\r\n";
    // The segments join to "Plan%20Zq7" and "Marker.pdf", which give "Plan Zq7Marker.pdf". Only
    // the first is percent-encoded, so a reader of this header has to treat each segment by its
    // own mark.
    const std::string segmented =
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: application/pdf; name=\"=?utf-8?q?Plan_Zq7Marker.pdf?=\"\r\n"
        "Content-Disposition: attachment; filename*0*=utf-8''Plan%20Zq7;\r\n"
        " filename*1=\"Marker.pdf\"\r\n\r\n"
        "%PDF-1.4 data\r\n--b--\r\n";
    // The image holds the same "%PDF-1.4 data" line as the other inputs, and so does the calendar
    // below; that lets a single search at the end cover them all.
    const std::string inlineImage =
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n<p>Look</p>\r\n"
        "--b\r\nContent-Type: image/png; name=\"Plan Zq7Marker.png\"\r\n"
        "Content-Disposition: inline; filename=\"Plan Zq7Marker.png\"\r\n\r\n"
        "%PDF-1.4 data\r\n--b--\r\n";
    // Parts that are no attachments to the model, named all the same.
    const std::string otherDisposition =
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: application/pdf\r\n"
        "Content-Disposition: x-attach; filename=\"Plan Zq7Marker.pdf\"\r\n\r\n"
        "%PDF-1.4 data\r\n--b--\r\n";
    const std::string calendar =
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSee the invitation.\r\n"
        "--b\r\nContent-Type: text/calendar; method=REQUEST; name=\"Plan Zq7Marker.ics\"\r\n"
        "Content-Disposition: inline\r\n\r\n"
        "BEGIN:VCALENDAR\r\n%PDF-1.4 data\r\nEND:VCALENDAR\r\n--b--\r\n";
    std::string textDisposition = otherDisposition;
    // 15 is the length of "application/pdf". The first match is the header of the part, since the
    // outer Content-Type is multipart/mixed.
    textDisposition.replace(textDisposition.find("application/pdf"), 15, "text/plain");
    for (const std::string& input : {otherDisposition, textDisposition, calendar}) {
        const Protected done = protect(input, sSkipping(kVYRMailSecurityFormat_Partitioned));
        ASSERT_EQ(done.code, kVYRError_NoErr);
        // The name travels inside the encryption.
        const std::string armored = bodyOf(cut(done.text), "application/octet-stream");
        // `--status-fd 1` mixes gpg's status lines into the captured output. One of them reports
        // the file name stored with the encrypted data, with blanks written as %20, which is why
        // the search is for "%20Zq7Marker." and stops before the extension that differs between
        // the inputs.
        const Outcome listed = pgpPeer().gpg.run(
            {"--passphrase", "correct horse", "--status-fd", "1", "--decrypt"}, armored);
        EXPECT_NE(listed.output.find("%20Zq7Marker."), std::string::npos) << listed.output;
    }
    for (const std::string& input :
         {mail, segmented, inlineImage, otherDisposition, textDisposition, calendar}) {
        const Protected done = protect(input, sSkipping(kVYRMailSecurityFormat_Partitioned));
        ASSERT_EQ(done.code, kVYRError_NoErr);
        expectNoMarker(done.text, done.text);
        // The content must still be there behind the keys: an attachment that was simply dropped
        // would hide its name just as well.
        EXPECT_NE(sReadWithKey(done).find("%PDF-1.4 data"), std::string::npos);
    }
    const Protected done = protect(mail, sSkipping(kVYRMailSecurityFormat_Partitioned));
    // A numbered neutral name takes the place of the real one, so the recipient still gets a named
    // attachment.
    EXPECT_NE(done.text.find("filename=\"Attachment1.vyr\""), std::string::npos) << done.text;
}

// Readers differ on whether a line that starts with the boundary but holds more, or ends in a bare
// line feed, divides parts. The model has no place for such text, so the call must fail instead of
// losing it or passing it on.
TEST(Leaks, ADelimiterLineThatHoldsTextFails)
{
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    // Ends with the empty line after the headers, so each case begins at its first delimiter with
    // no preamble.
    const std::string mixed = head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    // Used on both sides of a bad delimiter, this part leaves nothing else to encrypt. A call that
    // skips what is protected could then return the mail unchanged, with the text on the delimiter
    // line still readable.
    const std::string sealed =
        "Content-Type: text/plain\r\n\r\n" + sWithCRLF(sGpgArmored("Inner.\r\n"));
    // Nested in an alternative that the partitioned layout rewrites.
    const std::string alternative =
        mixed + "--b\r\nContent-Type: multipart/alternative; boundary=\"c\"\r\n\r\n"
                "--c Zq7Marker\r\nContent-Type: text/plain\r\n\r\nPlain.\r\n"
                "--c\r\nContent-Type: text/html\r\n\r\n<p>Rich.</p>\r\n--c--\r\n--b--\r\n";
    const std::string cases[] = {
        // A first delimiter ending in a bare line feed, before a part whose lines all end so, or
        // that other readers take for a part of its own.
        mixed + "--b\nContent-Type: text/plain\r\n\r\nFirst Zq7Marker one.\r\n"
                "--b\r\nContent-Type: text/plain\r\n\r\nSecond two.\r\n--b--\r\n",
        mixed + "--b\nContent-Type: text/plain\n\nFirst Zq7Marker one.\n"
                "--b\r\nContent-Type: text/plain\r\n\r\nSecond two.\r\n--b--\r\n",
        // Text after the boundary on a delimiter line.
        mixed + "--b Zq7Marker\r\nContent-Type: text/plain\r\n\r\nOne.\r\n--b--\r\n",
        mixed + "--bZq7Marker\r\nContent-Type: text/plain\r\n\r\nOne.\r\n--b--\r\n",
        // A middle delimiter ending in a bare line feed: a part of its own to other readers.
        mixed + "--b\r\nContent-Type: text/plain\r\n\r\nOne.\r\n--b\n"
                "Content-Type: text/plain\n\nMiddle Zq7Marker.\r\n--b\r\n"
                "Content-Type: text/plain\r\n\r\nThree.\r\n--b--\r\n",
        // The same text between two parts that are encrypted already.
        mixed + "--b\r\n" + sealed + "--b Zq7Marker\r\n" + sealed + "--b--\r\n",
        mixed + "--b\r\n" + sealed + "--b\n\nZq7Marker\r\n--b\r\n" + sealed + "--b--\r\n",
        alternative,
        // Inside an embedded message.
        mixed + "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"c\"\r\n\r\n"
                "--c\r\nContent-Type: text/plain\r\n\r\nOne.\r\n--c Zq7Marker\r\n\r\nTwo.\r\n"
                "--c--\r\n--b--\r\n",
    };
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (size_t index = 0; index < std::size(cases); ++index) {
            // Each case is tried with skipping on and off, so the refusal cannot hang on the check
            // for earlier protection. Nine cases, four layouts and two settings make 72 calls.
            for (const bool skipping : {true, false}) {
                VYRMailEncryptAndSignOptions options = sSkipping(format);
                options.skipIfSecured = skipping;
                const Protected done = protect(cases[index], options);
                const std::string label =
                    sLabel(format, "case " + std::to_string(index) + (skipping ? " skipping" : ""));
                EXPECT_EQ(done.code, kVYRError_MIMEStructure) << label;
                EXPECT_FALSE(done.result.encrypted) << label;
            }
        }
    }
    // Signing in the partitioned layout rewrites an alternative, and would lose the text.
    const Protected signing =
        protect(alternative, optionsFor(kVYRMailSecurityFormat_Partitioned, 0, 1));
    // The same structure is refused with encryption off, so the check is not tied to encrypting.
    EXPECT_EQ(signing.code, kVYRError_MIMEStructure);
    // Blanks after the boundary are padding: every reader finds the same parts.
    const std::string padded = mixed +
                               "--b \t\r\nContent-Type: text/plain\r\n\r\nOne Zq7Marker.\r\n"
                               "--b  \r\nContent-Type: text/plain\r\n\r\nTwo.\r\n--b--\r\n";
    // Guards against refusing too much: "--b \t" and "--b  " must count as plain delimiters. Both
    // parts are looked for afterwards, since a delimiter that went unnoticed could swallow the
    // part behind it.
    for (const VYRMailSecurityFormat format : kLayouts) {
        const Protected done = protect(padded, sSkipping(format));
        ASSERT_EQ(done.code, kVYRError_NoErr) << sLabel(format, padded);
        EXPECT_TRUE(done.result.encrypted);
        expectNoMarker(done.text, sLabel(format, padded));
        const std::string read = sReadWithKey(done);
        EXPECT_NE(read.find("One Zq7Marker."), std::string::npos) << sLabel(format, done.text);
        EXPECT_NE(read.find("Two."), std::string::npos) << sLabel(format, done.text);
    }
}

// A header name may not hold blanks or 8-bit bytes. Some readers accept such a line as a field,
// others end the headers there and show the rest as body, so the mail is refused.
TEST(Leaks, AHeaderLineThatOtherReadersTakeForBodyFails)
{
    // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
    // and the "c" of "cret" is one. The last case puts the bad name into the headers of a nested
    // part.
    const std::string cases[] = {
        // A name with a blank in it, or blanks before the colon.
        "From: a@example.org\r\nX Secret: Zq7Marker\r\nSubject: s\r\n\r\nBody\r\n",
        "From: a@example.org\r\nSubject : Zq7Marker\r\n\r\nBody\r\n",
        "From: a@example.org\r\nS\xE9"
        "cret: Zq7Marker\r\n\r\nBody\r\n",
        "From: a@example.org\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\nX Secret: Zq7Marker\r\n\r\nBody\r\n--b--\r\n",
    };
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (const std::string& input : cases) {
            const Protected done = protect(input, sSkipping(format));
            EXPECT_EQ(done.code, kVYRError_MIMEStructure) << sLabel(format, input);
            EXPECT_FALSE(done.result.encrypted) << sLabel(format, input);
        }
    }
    // A line that is no field at all, also after a line of blanks, is left out of the model: no
    // call may pass the message on without it, not even one with nothing to do.
    const std::string dropped[] = {
        "From: a@example.org\r\nSecret Zq7Marker text\r\nSubject: s\r\n\r\nBody\r\n",
        "From: a@example.org\r\nX-Mailer: m\r\n \t\r\nSecret Zq7Marker text\r\n\r\nBody\r\n",
    };
    for (const std::string& input : dropped) {
        for (const VYRMailSecurityFormat format : kLayouts) {
            const Protected done = protect(input, sSkipping(format));
            EXPECT_EQ(done.code, kVYRError_MIMEStructure) << sLabel(format, input);
        }
        // Zeroed options ask for neither encryption nor signing, and still the call has to report
        // the lost line instead of success.
        const Protected idle = protect(input, VYRMailEncryptAndSignOptions{});
        EXPECT_EQ(idle.code, kVYRError_MIMEStructure) << input;
        const Protected signing = protect(input, optionsFor(kVYRMailSecurityFormat_MIME, 0, 1));
        EXPECT_EQ(signing.code, kVYRError_MIMEStructure) << input;
        // A copy lacks the line too, and says so.
        const Message original = parse(input);
        Message copy;
        // Cloning itself succeeds; the error comes from the next call. The copy must therefore
        // carry over the fact that its source had a line left out, since nothing in its fields
        // shows it.
        ASSERT_EQ(VYRMailCloneMessage(sharedContext(), original.get(), out(copy)), kVYRError_NoErr);
        VYRMailEncryptAndSignOptions options = sSkipping(kVYRMailSecurityFormat_MIME);
        VYRMailEncryptAndSignResult result{};
        EXPECT_EQ(VYRMailEncryptAndSignMessage(sharedContext(), copy.get(), &options, &result),
                  kVYRError_MIMEStructure);
    }
}

// Many Base64 decoders stop at the padding or pass over characters they do not know, so text
// placed there is missing from the decoded data. Judging a leaf by its decoded bytes alone would
// call it encrypted while the text goes out readable.
TEST(Leaks, TextAfterBase64PaddingLeavesEncrypted)
{
    // Marker packets before the encrypted data set its length, and so the padding of its Base64.
    const std::string marker("\xA8\x03PGP", 5);
    const Outcome sealed = pgpPeer().gpg.run(
        {"--trust-model", "always", "--recipient", "rita@example.org", "--encrypt"}, "Inner.\r\n");
    ASSERT_EQ(sealed.status, 0) << sealed.errors;
    std::vector<std::string> bodies;
    // Each round puts five more bytes in front, which moves the length by 2 modulo 3, so three
    // rounds meet every remainder once. Lengths of 100, 105 and 110 leave 1, 0 and 2, and so end
    // in "==", no padding and "=".
    for (std::string packets = sealed.output; bodies.size() < 3; packets.insert(0, marker)) {
        const Outcome encoded = run({"openssl", "base64"}, packets);
        ASSERT_EQ(encoded.status, 0);
        bodies.push_back(sWithCRLF(encoded.output));
    }
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: application/octet-stream; name=\"notes.gpg\"\r\n"
                             "Content-Disposition: attachment; filename=\"notes.gpg\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n";
    std::vector<std::string> cases;
    for (const std::string& body : bodies) {
        // A body without padding has no place for text after it. One of the three is passed over
        // here, whichever it is.
        if (!body.ends_with("=\r\n"))
            continue;
        cases.push_back(head + body + "Secret Zq7Marker text.\r\n");
        // Cutting the last two characters removes the final CR LF, so the marker stands directly
        // behind the "=" on the same line; the case before puts it on a line of its own.
        cases.push_back(head + body.substr(0, body.size() - 2) + "Zq7Marker\r\n");
    }
    // Bytes outside the alphabet, and a second run after padding.
    cases.push_back(head + bodies[0] + "Zq7Marker==\r\n");
    // Here the text comes ahead of the data, and the dots are not Base64 characters, so a lenient
    // decoder would pass over them.
    cases.push_back(head + "Zq7Marker...\r\n" + bodies[0]);
    // Quoted-printable keeps every byte that is not white space: text after the data counts.
    const Outcome quoted = run({"python3", "-c",
                                "import quopri, sys; sys.stdout.buffer.write("
                                "quopri.encodestring(sys.stdin.buffer.read()))"},
                               sealed.output);
    ASSERT_EQ(quoted.status, 0);
    std::string qpHead = head;
    // 6 is the length of "base64"; the rest of the header block stays the same, so only the
    // encoding differs from the cases above.
    qpHead.replace(qpHead.find("base64"), 6, "quoted-printable");
    cases.push_back(qpHead + sWithCRLF(quoted.output) + "\r\nSecret Zq7Marker text.\r\n");
    // Two padded bodies give two cases each, and three more follow: 2 * 2 + 3 = 7. Any other count
    // means that the bodies did not cover both paddings.
    ASSERT_EQ(cases.size(), 7u) << "both paddings are tried";
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (size_t index = 0; index < cases.size(); ++index) {
            const std::string label = sLabel(format, "case " + std::to_string(index));
            const Protected done = protect(cases[index], sSkipping(format));
            ASSERT_EQ(done.code, kVYRError_NoErr) << label;
            EXPECT_TRUE(done.result.encrypted) << label;
            expectNoMarker(done.text, label);
        }
    }
    // Blanks after the padding change nothing: the body is left as it is.
    for (const std::string& body : bodies) {
        // All three bodies are tried, padded or not. White space carries no content, so these
        // mails still count as encrypted and must come back unchanged.
        const Protected skipped =
            protect(head + body + " \r\n\t\r\n", sSkipping(kVYRMailSecurityFormat_MIME));
        EXPECT_EQ(skipped.code, kVYRError_NoErr);
        EXPECT_FALSE(skipped.result.changed);
    }
}

// A charset that nobody knows must not become a reason to leave the text out of the encryption or
// to refuse the mail. The last case hides it inside an embedded message.
TEST(Leaks, TextInACharsetThatCannotBeConvertedIsEncryptedAsBytes)
{
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    const std::string cases[] = {
        head + "Content-Type: text/plain; charset=x-unknown-zz\r\n\r\nSecret Zq7Marker text.\r\n",
        head + "Content-Type: text/plain; charset=unknown-8bit\r\n"
               "Content-Transfer-Encoding: 8bit\r\n\r\nSecret Zq7Marker \xE9t\xE9.\r\n",
        head + "Content-Type: text/html; charset=x-unknown-zz\r\n\r\n<p>Secret Zq7Marker.</p>\r\n",
        head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
               "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=x-unknown-zz\r\n\r\nSecret Zq7Marker text.\r\n"
               "--b--\r\n",
    };
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (size_t index = 0; index < std::size(cases); ++index) {
            const std::string label = sLabel(format, "case " + std::to_string(index));
            const Protected done = protect(cases[index], sSkipping(format));
            ASSERT_EQ(done.code, kVYRError_NoErr) << label;
            EXPECT_TRUE(done.result.encrypted) << label;
            expectNoMarker(done.text, label);
            // The search stops at the marker because one case goes on with 8-bit bytes, whose form
            // after decryption is not fixed here.
            EXPECT_NE(sReadWithKey(done).find("Secret Zq7Marker"), std::string::npos) << label;
        }
    }
}

// Bytes that a charset cannot decode may vanish in conversion. If the check for earlier encryption
// looked at the converted text, it would see nothing but the block and let the bytes beside it out
// in the clear.
TEST(Leaks, BytesThatTheCharsetCannotReadBesideAnEncryptedBlockLeaveEncrypted)
{
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    const std::string block = sWithCRLF(sGpgArmored("Inner text.\r\n"));
    // UTF-8 text, none of whose bytes a 7-bit charset reads, after the block; blanks keep the
    // share of 8-bit bytes too small for the charset to be guessed anew.
    const std::string secret = "\xD0\xA1\xD0\xB5\xD0\xBA\xD1\x80\xD0\xB5\xD1\x82";
    // The same twelve bytes as `secret`, each written as =XX.
    const std::string quotedSecret = "=D0=A1=D0=B5=D0=BA=D1=80=D0=B5=D1=82";
    // Twelve 8-bit bytes among more than 2000 others come to less than 0.6 percent.
    const std::string blanks = std::string(2000, ' ') + "\r\n";
    std::vector<std::string> cases;
    // The first two charsets switch alphabets with escape sequences and stay within 7 bits; the
    // other two are names for US-ASCII. None gives a meaning to a byte of 0x80 or above.
    for (const char* charset : {"iso-2022-jp", "iso-2022-kr", "ansi_x3.4-1968", "iso646-us"})
        cases.push_back(head + "Content-Type: text/plain; charset=" + charset +
                        "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + block + secret + "\r\n" +
                        blanks);
    cases.push_back(head +
                    "Content-Type: text/html; charset=iso-2022-jp\r\n"
                    "Content-Transfer-Encoding: 8bit\r\n\r\n<html><body><pre>" +
                    block + "</pre>" + secret + "</body></html>\r\n" + blanks);
    for (const VYRMailSecurityFormat format : kLayouts) {
        for (size_t index = 0; index < cases.size(); ++index) {
            const std::string label = sLabel(format, "case " + std::to_string(index));
            const Protected done = protect(cases[index], sSkipping(format));
            // Text that must go in as UTF-8 and cannot be converted is refused.
            if (done.code == kVYRError_CharsetConversionFailed &&
                format == kVYRMailSecurityFormat_Partitioned) {
                // A refusal is accepted in this one layout and with this one error, provided the
                // result does not claim encryption. Any other error, or this one in another
                // layout, fails at the assertion below.
                EXPECT_FALSE(done.result.encrypted) << label;
                continue;
            }
            ASSERT_EQ(done.code, kVYRError_NoErr) << label;
            EXPECT_TRUE(done.result.encrypted) << label;
            // These inputs carry no marker word, so the raw bytes are searched for directly, first
            // in the whole output and then in the body of each part.
            EXPECT_EQ(done.text.find(secret), std::string::npos) << label;
            for (const std::string& body : cut(done.text).bodies)
                EXPECT_EQ(body.find(secret), std::string::npos) << label;
            // The text goes in whole, its bytes as they came or quoted-printable; the block
            // inside it is quoted-printable too, and is not opened.
            std::string read = done.text;
            for (const std::string& body : cut(done.text).bodies)
                read += body;
            // `sReadWithKey` is not used because its second round would hand the quoted-printable
            // block to gpg. The blocks are opened one level deep here, and the right side is
            // complete before anything is added to `read`.
            read += sGpgOpenedBlocks(read) + sOpensslOpened(done.text);
            EXPECT_TRUE(read.find(secret) != std::string::npos ||
                        read.find(quotedSecret) != std::string::npos)
                << label;
        }
    }
}
