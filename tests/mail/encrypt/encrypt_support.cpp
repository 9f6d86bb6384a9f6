// What the tests of protection share.

#include "tests/mail/encrypt/encrypt_support.h"

#include "tests/support/context.h"

#include <gtest/gtest.h>

namespace VYR::test {

namespace {

// Prints each part as "TYPE FILENAME LENGTH" and then its decoded body, and finally the exact
// bytes of the first body part of a top multipart, so that framing never depends on content.
constexpr const char* kCutter = R"(
import email, email.policy, sys
raw = sys.stdin.buffer.read()
message = email.message_from_bytes(raw, policy=email.policy.compat32)
out = sys.stdout.buffer
def emit(head, body):
    out.write(b"%s %d\n" % (head.encode(), len(body)))
    out.write(body)
for part in message.walk():
    body = b"" if part.is_multipart() else (part.get_payload(decode=True) or b"")
    emit("%s %s" % (part.get_content_type(), part.get_filename() or "-"), body)
entity = b""
boundary = message.get_boundary()
if boundary:
    delimiter = b"\r\n--" + boundary.encode()
    start = raw.find(b"--" + boundary.encode() + b"\r\n")
    if start >= 0:
        start = raw.index(b"\r\n", start) + 2
        entity = raw[start:raw.find(delimiter, start)]
emit("entity -", entity)
)";

} // namespace

// Built on the first call by a lambda that runs once, and then shared by the tests of the process.
// Nothing deletes the peer, so the pointers that optionsFor hands out stay good until the process
// ends.
const PGPPeer& pgpPeer()
{
    static PGPPeer* made = [] {
        auto* peer = new PGPPeer;
        const TestKey& key = sharedKey(kVYRKeyGen_RSA);
        peer->key = key.key;
        // The secret key goes to gpg along with the public one, because gpgDecrypted has gpg open
        // what the library encrypted to this key.
        peer->gpg.import(exportKeys(key.key, true));
        VYRNewOneKeySet(key.key, out(peer->recipients));
        VYRContext* context = sharedContext();
        // The option list must end with VYROLastOption, which marks where the arguments stop.
        VYRBuildOptionList(context, out(peer->keyOptions),
                           VYROPassphrase(context, key.passphrase.c_str()),
                           VYROLastOption(context));
        return peer;
    }();
    return *made;
}

// Made once and kept like the OpenPGP peer. The certificate is self-signed, and -nodes leaves the
// private key without a passphrase, which is why optionsFor sets no key options for S/MIME.
const CMSPeer& cmsPeer()
{
    static CMSPeer* made = [] {
        auto* peer = new CMSPeer;
        peer->keyFile = peer->folder.path() / "key.pem";
        peer->certificateFile = peer->folder.path() / "certificate.pem";
        const Outcome outcome =
            run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                 peer->keyFile, "-out", peer->certificateFile, "-days", "30", "-subj",
                 "/CN=Sam S/emailAddress=sam@example.org"});
        // EXPECT and not ASSERT, since this lambda returns a value and ASSERT works just in
        // functions that return void.
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        // Certificate and private key are joined into one PEM text, so that a single import gets
        // both.
        peer->db = importKeys(readFile(peer->certificateFile) + readFile(peer->keyFile));
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(peer->db.get(), out(iterator));
        // The database holds nothing but this import, so the first key the iterator gives is the
        // one wanted. The iterator goes away with the lambda, while db stays in the peer beside
        // holder.
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &peer->holder);
        VYRNewOneKeySet(peer->holder, out(peer->recipients));
        return peer;
    }();
    return *made;
}

Message parse(std::string_view text)
{
    Message message;
    // A failed read marks the test as failed but does not stop it, so the caller still gets a
    // Message back and goes on.
    EXPECT_EQ(VYRMailNewMessageFromData(sharedContext(), text.data(),
                                        static_cast<uint32_t>(text.size()), nullptr, 1,
                                        out(message)),
              kVYRError_NoErr);
    return message;
}

std::string written(VYRMailMessage* message)
{
    const char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMailPeekMessageData(message, &data, &length), kVYRError_NoErr);
    // Builds a string of its own from the peeked bytes, using the length, so zero bytes survive
    // and the result does not depend on the message afterwards.
    return {data, length};
}

Cut cut(std::string_view message)
{
    const Outcome outcome = run({"python3", "-c", kCutter}, message);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    Cut pieces;
    std::string_view rest = outcome.output;
    // Every record is a head line and then exactly as many bytes as it announces, so a body may
    // hold line breaks. For "text/plain - 5", a newline and "hello", the head ends at 14, the part
    // is "text/plain -", and 14 + 1 + 5 = 20 characters are taken off.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view head = rest.substr(0, end);
        // The last blank is the one before the length, so a file name with blanks in it stays
        // whole.
        const size_t space = head.rfind(' ');
        const size_t length = std::stoul(std::string(head.substr(space + 1)));
        const std::string body(rest.substr(end + 1, length));
        rest.remove_prefix(end + 1 + length);
        // A content type has a slash before any blank, so no part can be mistaken for this closing
        // record.
        if (head.starts_with("entity ")) {
            pieces.firstEntity = body;
        } else {
            // Both lists grow together, which lets bodyOf use an index of one in the other.
            pieces.parts.emplace_back(head.substr(0, space));
            pieces.bodies.push_back(body);
        }
    }
    return pieces;
}

std::string bodyOf(const Cut& pieces, std::string_view prefix)
{
    for (size_t index = 0; index < pieces.parts.size(); ++index)
        if (pieces.parts[index].starts_with(prefix))
            return pieces.bodies[index];
    // Marks the test as failed and returns an empty body, so the caller's own comparisons still
    // run.
    ADD_FAILURE() << "no part " << prefix;
    return {};
}

// The text is taken whatever the code says, so a test can also look at what a failed call left in
// the message.
Protected protect(std::string_view input, VYRMailEncryptAndSignOptions options)
{
    Message message = parse(input);
    Protected outcome{};
    outcome.code =
        VYRMailEncryptAndSignMessage(sharedContext(), message.get(), &options, &outcome.result);
    outcome.text = written(message.get());
    return outcome;
}

VYRMailEncryptAndSignOptions optionsFor(VYRMailSecurityFormat format, bool encrypt, bool sign)
{
    VYRMailEncryptAndSignOptions options{};
    options.format = format;
    if (format == kVYRMailSecurityFormat_SMIME) {
        options.recipients = encrypt ? cmsPeer().recipients.get() : nullptr;
        options.signingKey = sign ? cmsPeer().holder : nullptr;
    } else {
        options.recipients = encrypt ? pgpPeer().recipients.get() : nullptr;
        options.signingKey = sign ? pgpPeer().key : nullptr;
        // Set even when signingKey is null, so the options differ between signing and not signing
        // in that one field.
        options.signingKeyOptions = pgpPeer().keyOptions.get();
    }
    return options;
}

void expectNoMarker(const std::string& text, const std::string& label)
{
    // The raw text is searched first and then the decoded bodies, because base64 or
    // quoted-printable could hide the marker from the first search. The UTF-16LE form is looked
    // for in the bodies alone.
    EXPECT_EQ(text.find(kMarker), std::string::npos) << label;
    for (const std::string& body : cut(text).bodies) {
        EXPECT_EQ(body.find(kMarker), std::string::npos) << label;
        EXPECT_EQ(body.find(kWideMarker), std::string::npos) << label;
    }
}

std::string gpgDecrypted(std::string_view armored, bool expectSigned)
{
    // Status lines go to descriptor 2, the error stream, which is why GOODSIG is looked for in
    // outcome.errors and the output holds just the decrypted text. With expectSigned false, a good
    // signature fails the test too.
    const Outcome outcome = pgpPeer().gpg.run(
        {"--passphrase", "correct horse", "--status-fd", "2", "--decrypt"}, armored);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("GOODSIG") != std::string::npos, expectSigned) << outcome.errors;
    return outcome.output;
}

} // namespace VYR::test
