// CMS: what the library writes, openssl reads, and the other way round.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/printed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

using namespace VYR::test;

namespace {

/// A certificate and its private key made by openssl, and the library's database with both.
struct Peer {
    ScratchFolder folder;
    std::string key;
    std::string certificate;
    KeyDB db;
    // Stays null if the import or the iterator yields no key. Tests that pass it on as a pointer
    // should assert it first, as the envelope test does.
    VYRKeyDBObj* holder = nullptr;
};

// Made on the first call and kept in a static pointer, so the tests share one RSA key instead of
// generating one each. It is never deleted, so its folder and database stay usable for the whole
// run. The folder is shared as well: a test that writes a file under a name already used there
// replaces the earlier file.
const Peer& peer()
{
    static Peer* made = [] {
        auto* peer = new Peer;
        peer->key = peer->folder.path() / "key.pem";
        peer->certificate = peer->folder.path() / "certificate.pem";
        // -nodes leaves the private key unencrypted, so neither openssl nor the import has to ask
        // for a passphrase.
        const Outcome outcome = run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                     "-keyout", peer->key, "-out", peer->certificate, "-days", "30",
                                     "-subj", "/CN=Sam S/emailAddress=sam@example.org"});
        // An ASSERT macro returns without a value and so cannot be used in a lambda that returns a
        // pointer. A failure is recorded here and the setup goes on.
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        // Certificate and key go in as one PEM text, so the same database serves to verify and
        // encrypt as well as to decrypt and sign.
        peer->db = importKeys(readFile(peer->certificate) + readFile(peer->key));
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(peer->db.get(), out(iterator));
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &peer->holder);
        return peer;
    }();
    return *made;
}

// Puts the program name in front of the arguments and returns standard output. A non-zero exit is
// recorded as a test failure, but the output is still returned, so later checks may fail in its
// wake. Commands that are expected to fail, or whose error text matters, call run directly.
std::string opensslOutput(std::vector<std::string> arguments, std::string_view input = {})
{
    arguments.insert(arguments.begin(), "openssl");
    const Outcome outcome = run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

// Collects what one decode reports through its event handler. The fields are appended to and never
// reset, so each decode needs an Events of its own. The three vectors grow together, one entry per
// signature event: a signer that is reported twice, first unknown and then known, leaves known as
// {false, true}.
struct Events {
    // Event numbers in order of arrival with single spaces between them, such as "1 13 8", so one
    // string comparison catches a missing, extra or misplaced event.
    std::string types;
    std::vector<bool> verified;
    std::vector<bool> known;   ///< a key of the job's databases is named
    std::vector<bool> expired; ///< keyExpired
    int32_t cipher = 0;
    // Filled through the pointers handed over on the output event. It stays empty if that event
    // never comes, which is how the refused input is checked.
    SdkBlock output;
    /// Keys that the handler adds when a signer is missing, once.
    VYRKeyDB* lateKeys = nullptr;

    // Static, because the library takes a plain function and an untyped pointer; decodeCMS passes
    // the Events object as that pointer. The return value is either no error or the result of
    // adding options to the job.
    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& events = *static_cast<Events*>(self);
        events.types += (events.types.empty() ? "" : " ") + std::to_string(event->type);
        if (event->type == kVYREventType_Signature) {
            events.verified.push_back(event->data.signature.verified);
            events.known.push_back(event->data.signature.signingKey != nullptr);
            events.expired.push_back(event->data.signature.keyExpired);
        }
        // The exchange empties lateKeys as the database is handed over, so this happens at most
        // once per decode. A signer that is still unknown after that falls through to the normal
        // return instead of being offered the same keys again.
        if (event->type == kVYREventType_Signature && !event->data.signature.signingKey &&
            events.lateKeys)
            return VYRAddJobOptions(event->job,
                                    VYROKeyDBRef(context, std::exchange(events.lateKeys, nullptr)),
                                    VYROLastOption(context));
        if (event->type == kVYREventType_Decryption)
            events.cipher = event->data.decryption.cipherAlgorithm;
        // The output buffer is supplied only when the job asks for it. The library gets the
        // addresses of members of this object, so the Events must outlive the decode.
        if (event->type == kVYREventType_Output)
            return VYRAddJobOptions(event->job,
                                    VYROAllocatedOutputBuffer(context, &events.output.data,
                                                              SIZE_MAX, &events.output.size),
                                    VYROLastOption(context));
        return kVYRError_NoErr;
    }
};

// Decodes with the handler and database in place and returns the library's result unchecked, since
// several tests expect an error. What the decode found is left in events.
template <class... Options>
int32_t decodeCMS(std::string_view input, Events& events, VYRKeyDB* db, Options... options)
{
    VYRContext* context = sharedContext();
    // The size is passed explicitly because DER is binary and may hold zero bytes. Extra options
    // have to come before VYROLastOption, which ends the list.
    return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                     VYROInputFormat(context, kVYRFormat_CMS),
                     VYROEventHandler(context, Events::handle, &events), VYROKeyDBRef(context, db),
                     options..., VYROLastOption(context));
}

// The caller picks the format and the recipients or signer through the options. Success is
// expected here, so an encode that ought to fail has to call VYREncode itself, as the test of
// expired certificates does.
template <class... Options>
std::string encodeCMS(std::string_view input, Options... options)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, input.data(), input.size()),
                        VYROAllocatedOutputBuffer(context, &block.data, 0xFFFFFFFF, &block.size),
                        options..., VYROLastOption(context)),
              kVYRError_NoErr);
    return block.str();
}

/// A certificate made by openssl for a test, with its key, in a folder of its own.
struct Made {
    ScratchFolder folder;
    std::string key;
    std::string certificate;

    // Certificate first, then private key, for a database that can sign and decrypt. Tests that
    // only verify import the certificate file alone.
    std::string keyText() const { return readFile(certificate) + readFile(key); }
};

/// A self-signed certificate made by `openssl req` with extra arguments.
std::unique_ptr<Made> madeByReq(const std::string& subject, std::vector<std::string> extra = {})
{
    auto made = std::make_unique<Made>();
    made->key = made->folder.path() / "key.pem";
    made->certificate = made->folder.path() / "certificate.pem";
    std::vector<std::string> command = {
        "openssl", "req",  "-x509",           "-newkey", "rsa:2048", "-nodes", "-keyout",
        made->key, "-out", made->certificate, "-days",   "30",       "-subj",  subject};
    // The extra arguments follow the complete command, so they can add to it, for example a fixed
    // serial number or a key usage extension.
    command.insert(command.end(), extra.begin(), extra.end());
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return made;
}

/// A self-signed certificate valid between two times (YYYYMMDDHHMMSSZ), made by `openssl ca`.
std::unique_ptr<Made> madeByCA(const std::string& subject, const std::string& start,
                               const std::string& end)
{
    auto made = std::make_unique<Made>();
    const std::filesystem::path& folder = made->folder.path();
    made->key = folder / "key.pem";
    made->certificate = folder / "certificate.pem";
    // openssl ca works from files that must exist beforehand: a folder for issued certificates, an
    // index, which may be empty, and the next serial number in hexadecimal.
    std::filesystem::create_directory(folder / "issued");
    made->folder.write("index.txt", "");
    made->folder.write("serial", "01\n");
    // openssl expands $dir itself when it reads the file. The policy requires a common name and
    // lets the email address through; openssl ca drops subject fields that a policy does not list.
    const std::string config = made->folder.write(
        "ca.cnf", "[ca]\ndefault_ca = here\n[here]\ndir = " + folder.string() +
                      "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/issued\n"
                      "serial = $dir/serial\ndefault_md = sha256\npolicy = any\n"
                      "[any]\ncommonName = supplied\nemailAddress = optional\n");
    const std::string request = (folder / "request.pem").string();
    // The request is signed with the new key, and -selfsign below needs that same key to issue the
    // certificate.
    opensslOutput({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", made->key, "-out",
                   request, "-subj", subject});
    // Unlike the -days of openssl req, -startdate and -enddate allow a period that lies wholly in
    // the past or the future. -batch suppresses the questions openssl would otherwise ask before
    // signing.
    const Outcome outcome =
        run({"openssl", "ca", "-batch", "-config", config, "-selfsign", "-keyfile", made->key,
             "-in", request, "-startdate", start, "-enddate", end, "-out", made->certificate});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return made;
}

/// Whether openssl finds a detached signature good with a certificate as its only trust.
bool opensslTrusts(const Made& signer, const std::string& signature, const std::string& data,
                   std::vector<std::string> extra = {})
{
    // Both files are written to the signer's folder under fixed names, so a further call for the
    // same signer replaces them.
    std::vector<std::string> command = {"openssl",  "cms",
                                        "-verify",  "-binary",
                                        "-inform",  "DER",
                                        "-in",      signer.folder.write("signature.der", signature),
                                        "-content", signer.folder.write("content", data),
                                        "-CAfile",  signer.certificate,
                                        "-out",     "/dev/null"};
    command.insert(command.end(), extra.begin(), extra.end());
    // Only the exit status counts. A bad signature, an unsuitable key usage and a certificate out
    // of date all give false alike.
    return run(command).status == 0;
}

} // namespace

// Encodes with the library and lets openssl judge the result, once for an envelope and once for a
// detached signature.
TEST(CMS, EnvelopesAndSignsForOpenssl)
{
    VYRContext* context = sharedContext();
    const Peer& sam = peer();
    ASSERT_NE(sam.holder, nullptr);
    KeySet recipients;
    VYRNewOneKeySet(sam.holder, out(recipients));
    const std::string enveloped =
        encodeCMS("to Sam\r\n", VYROOutputFormat(context, kVYRFormat_CMSEnveloped),
                  VYROEncryptToKeySet(context, recipients.get()));
    const std::string file = sam.folder.write("enveloped.der", enveloped);
    EXPECT_EQ(opensslOutput({"cms", "-decrypt", "-inform", "DER", "-in", file, "-inkey", sam.key,
                             "-recip", sam.certificate}),
              "to Sam\r\n");
    // No cipher is given to the encoder, so this pins the library's own choice for this recipient.
    // -cmsout -print dumps the structure without decrypting it.
    EXPECT_NE(opensslOutput({"cms", "-cmsout", "-print", "-inform", "DER", "-in", file})
                  .find("aes-256-cbc"),
              std::string::npos);

    const std::string data = "signed by Sam\r\n";
    // VYRODetachedSig without an input buffer asks the encoder for a signature that leaves out the
    // data, which is why openssl is given the data separately through -content.
    const std::string signature =
        encodeCMS(data, VYROOutputFormat(context, kVYRFormat_CMSSigned),
                  VYROSignWithKey(context, sam.holder, VYROLastOption(context)),
                  VYRODetachedSig(context, VYROLastOption(context)));
    const std::string signatureFile = sam.folder.write("signature.der", signature);
    const std::string content = sam.folder.write("content", data);
    // -noverify skips the check of the certificate chain, which a self-signed certificate would
    // fail, but not the check of the signature itself. -binary stops openssl from converting line
    // endings before it hashes. The success message goes to standard error, so run is used instead
    // of opensslOutput.
    const Outcome verified =
        run({"openssl", "cms", "-verify", "-inform", "DER", "-in", signatureFile, "-content",
             content, "-binary", "-noverify", "-out", "/dev/null"});
    EXPECT_EQ(verified.status, 0) << verified.errors;
    EXPECT_NE(verified.errors.find("Verification successful"), std::string::npos)
        << verified.errors;
}

TEST(CMS, ReadsWhatOpensslEnvelopesAndSigns)
{
    const Peer& sam = peer();
    const std::string data = "from openssl\r\n";
    const std::string content = sam.folder.write("data", data);
    // Both ciphers must give the same events and the same bytes. -stream makes openssl write
    // indefinite lengths, so the decoder has to cope with those too.
    for (const char* cipher : {"-aes256", "-des3"}) {
        const std::string enveloped =
            opensslOutput({"cms", "-encrypt", "-binary", "-stream", "-outform", "DER", cipher,
                           "-in", content, sam.certificate});
        Events events;
        EXPECT_EQ(decodeCMS(enveloped, events, sam.db.get()), kVYRError_NoErr) << cipher;
        EXPECT_EQ(events.types, "1 13 8 9 23 11 14 2");
        EXPECT_EQ(events.output.str(), data);
    }

    // -nodetach keeps the content inside the signed message, so decoding it also has to produce
    // output.
    const std::string opaque =
        opensslOutput({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", content,
                       "-signer", sam.certificate, "-inkey", sam.key});
    Events known;
    EXPECT_EQ(decodeCMS(opaque, known, sam.db.get()), kVYRError_NoErr);
    EXPECT_EQ(known.types, "1 13 8 11 12 14 2");
    EXPECT_EQ(known.verified, std::vector<bool>{true});
    EXPECT_EQ(known.output.str(), data);

    // An unknown signer still delivers the content.
    const KeyDB empty = emptyDB();
    Events unknown;
    EXPECT_EQ(decodeCMS(opaque, unknown, empty.get()), kVYRError_SMIMESignerUnknown);
    EXPECT_EQ(unknown.output.str(), data);
    // A signer whose certificate the handler adds on the first event comes again, verified.
    Events late;
    // The first signature event names no key, so the handler adds the database, and the second
    // event is verified. The final result is then no error, although the same message with no late
    // keys ended as an unknown signer.
    late.lateKeys = sam.db.get();
    EXPECT_EQ(decodeCMS(opaque, late, empty.get()), kVYRError_NoErr);
    EXPECT_EQ(late.verified, (std::vector<bool>{false, true}));
    EXPECT_EQ(late.output.str(), data);

    const std::string detached =
        opensslOutput({"cms", "-sign", "-binary", "-outform", "DER", "-in", content, "-signer",
                       sam.certificate, "-inkey", sam.key});
    VYRContext* context = sharedContext();
    Events events;
    // The signature is the main input and the signed data comes in through the option. Compared
    // with the message that carries its content, the event list lacks the 11.
    EXPECT_EQ(decodeCMS(detached, events, sam.db.get(),
                        VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                                        VYROLastOption(context))),
              kVYRError_NoErr);
    EXPECT_EQ(events.types, "1 13 8 12 14 2");
    EXPECT_EQ(events.verified, std::vector<bool>{true});
    const std::string other = "changed\r\n";
    Events changed;
    // The signature is intact but belongs to other data. The return value is left unchecked; what
    // matters is that exactly one signature event arrives and that it says false.
    decodeCMS(detached, changed, sam.db.get(),
              VYRODetachedSig(context, VYROInputBuffer(context, other.data(), other.size()),
                              VYROLastOption(context)));
    EXPECT_EQ(changed.verified, std::vector<bool>{false});

    // Input too long for OpenSSL's int count is refused, never read as a C string.
    const std::string_view text = "never read";
    Events refused;
    // The view claims 2147483648 bytes, one more than a 32-bit int can hold, over a literal of
    // ten. The refusal must therefore rest on the size alone, because reading the data would run
    // past the literal.
    EXPECT_EQ(decodeCMS(std::string_view(text.data(), size_t{1} << 31), refused, sam.db.get()),
              kVYRError_BadParams);
    EXPECT_TRUE(refused.output.str().empty());
}

// Decodes four kinds of valid input and expects no printed text, even where the library must first
// try a signer it does not know.
TEST(CMS, PrintsNothingWhileReadingValidInput)
{
    const Peer& sam = peer();
    const std::string data = "quietly\r\n";
    const std::string content = sam.folder.write("quiet", data);
    const std::string enveloped = opensslOutput({"cms", "-encrypt", "-binary", "-outform", "DER",
                                                 "-aes256", "-in", content, sam.certificate});
    const std::string opaque =
        opensslOutput({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", content,
                       "-signer", sam.certificate, "-inkey", sam.key});
    const std::string detached =
        opensslOutput({"cms", "-sign", "-binary", "-outform", "DER", "-in", content, "-signer",
                       sam.certificate, "-inkey", sam.key});
    VYRContext* context = sharedContext();
    const KeyDB empty = emptyDB();
    // Each entry gets a fresh Events from the loop. The lambdas refer to the local strings and
    // databases, so the table must not outlive this scope.
    const struct {
        const char* what;
        std::function<int32_t(Events&)> run;
    } cases[] = {
        {"enveloped", [&](Events& e) { return decodeCMS(enveloped, e, sam.db.get()); }},
        {"signed", [&](Events& e) { return decodeCMS(opaque, e, sam.db.get()); }},
        {"signed, signer added late",
         [&](Events& e) {
             // Set before the decode starts, because the handler looks at it on the first
             // signature event without a key.
             e.lateKeys = sam.db.get();
             return decodeCMS(opaque, e, empty.get());
         }},
        {"detached",
         [&](Events& e) {
             return decodeCMS(detached, e, sam.db.get(),
                              VYRODetachedSig(context,
                                              VYROInputBuffer(context, data.data(), data.size()),
                                              VYROLastOption(context)));
         }},
    };
    for (const auto& [what, run] : cases) {
        Events events;
        // Starts as an error, so a callback that never ran cannot pass for a successful decode.
        int32_t result = kVYRError_UnknownError;
        // The capture &run = run gives the structured binding a name of its own, because C++17
        // does not allow a structured binding to be captured directly.
        EXPECT_EQ(printedBy([&, &run = run] { result = run(events); }), "") << what;
        EXPECT_EQ(result, kVYRError_NoErr) << what;
    }
}

TEST(CMS, ASignerIsKnownOnlyByACertificateOfTheJobByteForByte)
{
    // Mallory makes a certificate with Alice's issuer and serial number for his own key.
    const std::string subject = "/CN=Alice/emailAddress=alice@example.org";
    // Both certificates are self-signed with the same subject, so their issuers match too, and
    // both have serial number 4242. A CMS signer named by issuer and serial number fits either
    // one; only the keys tell them apart.
    const auto alice = madeByReq(subject, {"-set_serial", "4242"});
    const auto mallory = madeByReq(subject, {"-set_serial", "4242"});
    const KeyDB alices = importKeys(readFile(alice->certificate));
    ASSERT_TRUE(alices);
    const std::string data = "pay Mallory\r\n";
    const std::string content = mallory->folder.write("content", data);
    // openssl puts the signer's certificate into the message, so the decoder does see a
    // certificate that matches the signature.
    const std::string forged =
        opensslOutput({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", content,
                       "-signer", mallory->certificate, "-inkey", mallory->key});

    // Whether Alice's certificate is there from the start or comes once the handler is asked,
    // the signature is checked with it, and fails.
    const KeyDB empty = emptyDB();
    Events fromTheStart, late;
    late.lateKeys = alices.get();
    decodeCMS(forged, fromTheStart, alices.get());
    decodeCMS(forged, late, empty.get());
    // The named key comes from the database and not from the message. With the certificate there
    // from the start, one event reports a known key and a failed check; with it added late, an
    // event without a key comes first. Were the enclosed certificate used instead, verified would
    // hold a true.
    EXPECT_EQ(fromTheStart.known, std::vector<bool>{true});
    EXPECT_EQ(fromTheStart.verified, std::vector<bool>{false});
    EXPECT_EQ(late.known, (std::vector<bool>{false, true}));
    EXPECT_EQ(late.verified, (std::vector<bool>{false, false}));
    // The content is delivered even though the signature fails, so a caller has to look at the
    // signature events and not just at the output.
    EXPECT_EQ(late.output.str(), data);
    // openssl gives a second opinion under the same conditions: -nointern ignores the certificates
    // in the message, and -certfile offers the one with the matching issuer and serial number.
    // With -noverify set, the chain plays no part in the failure.
    const Outcome openssl =
        run({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
             mallory->folder.write("forged.der", forged), "-noverify", "-nointern", "-certfile",
             alice->certificate, "-out", "/dev/null"});
    EXPECT_NE(openssl.status, 0);

    // Alice's own signature is hers, and good.
    const std::string honest =
        opensslOutput({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", content,
                       "-signer", alice->certificate, "-inkey", alice->key});
    // The counterpart that must succeed: the same late path with the true signer ends in {false,
    // true}, so the failures above come from the wrong key and not from adding keys late.
    Events good;
    good.lateKeys = alices.get();
    EXPECT_EQ(decodeCMS(honest, good, empty.get()), kVYRError_NoErr);
    EXPECT_EQ(good.verified, (std::vector<bool>{false, true}));
}

TEST(CMS, WeakHashesUnusableAndOutdatedCertificatesAreReportedAsForOpenPGP)
{
    const std::string data = "signed\r\n";
    // One subject for all the certificates, so the cases differ in hash, usage or dates and not in
    // the name.
    const std::string subject = "/CN=Sam S/emailAddress=sam@example.org";
    const auto plain = madeByReq(subject);
    // This usage does not include signing. The next certificate may sign, but its extended usage
    // leaves out email protection, which openssl requires of a CMS signer by default.
    const auto encipherOnly = madeByReq(subject, {"-addext", "keyUsage=keyEncipherment"});
    const auto serverOnly = madeByReq(subject, {"-addext", "extendedKeyUsage=serverAuth"});
    // The two periods lie on either side of the present: 2020 to 2021 and 2040 to 2041. The
    // expectations hold as long as the clock stands between them.
    const auto expired = madeByCA(subject, "20200101000000Z", "20210101000000Z");
    const auto notYet = madeByCA(subject, "20400101000000Z", "20410101000000Z");
    // Validity in time and validity of the signature are reported separately. An expired signer
    // gives verified true and expired true, and a certificate that is not valid yet sets the same
    // expired flag. A weak hash or an unsuitable usage clears verified instead.
    const struct {
        const char* what;
        const Made& signer;
        const char* hash;
        bool verified;
        bool expired;
        bool opensslTrusts; ///< with the certificate as its only trust, at the current time
    } cases[] = {
        {"plain", *plain, "sha256", true, false, true},
        // openssl takes these hashes still; a signature over them proves nothing here.
        {"SHA-1", *plain, "sha1", false, false, true},
        {"MD5", *plain, "md5", false, false, true},
        {"only to encipher keys", *encipherOnly, "sha256", false, false, false},
        {"only to authenticate servers", *serverOnly, "sha256", false, false, false},
        {"expired", *expired, "sha256", true, true, false},
        {"not valid yet", *notYet, "sha256", true, true, false},
    };
    VYRContext* context = sharedContext();
    for (const auto& [what, signer, hash, verified, isExpired, trusted] : cases) {
        const std::string signature =
            opensslOutput({"cms", "-sign", "-binary", "-outform", "DER", "-md", hash, "-in",
                           signer.folder.write("data", data), "-signer", signer.certificate,
                           "-inkey", signer.key});
        // Only the certificate is imported, as a recipient of the signature would have it.
        const KeyDB db = importKeys(readFile(signer.certificate));
        Events events;
        decodeCMS(signature, events, db.get(),
                  VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                                  VYROLastOption(context)));
        // Comparing with a vector of one element also checks that there was exactly one signature
        // event.
        EXPECT_EQ(events.verified, std::vector<bool>{verified}) << what;
        EXPECT_EQ(events.expired, std::vector<bool>{isExpired}) << what;
        EXPECT_EQ(opensslTrusts(signer, signature, data), trusted) << what;
    }
    // openssl finds the expired signer good at a time when its certificate was valid.
    const std::string signature = opensslOutput(
        {"cms", "-sign", "-binary", "-outform", "DER", "-in", expired->folder.write("data", data),
         "-signer", expired->certificate, "-inkey", expired->key});
    // 1593561600 is 1 July 2020 at 00:00 UTC, in the middle of the certificate's year. Success
    // here shows that openssl refused this signer in the table only because of the date.
    EXPECT_TRUE(opensslTrusts(*expired, signature, data, {"-attime", "1593561600"}));
}

// Takes an expired and a current certificate through the same steps, so that each refusal for the
// first is matched by a success for the second.
TEST(CMS, AnExpiredCertificateNeitherEncryptsNorSigns)
{
    const auto expired =
        madeByCA("/CN=Old/emailAddress=old@example.org", "20200101000000Z", "20210101000000Z");
    const auto current = madeByReq("/CN=New/emailAddress=new@example.org");
    VYRContext* context = sharedContext();
    for (const Made* made : {expired.get(), current.get()}) {
        const bool isExpired = made == expired.get();
        // The private key is imported too, so a refusal to sign cannot be put down to a missing
        // key.
        const KeyDB db = importKeys(made->keyText());
        ASSERT_TRUE(db);
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(db.get(), out(iterator));
        VYRKeyDBObj* key = nullptr;
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key);
        ASSERT_NE(key, nullptr);
        // Neither 0 nor 1, so a call that reports success without writing the flag is noticed. The
        // second property is expected to be the opposite of the first, so a value left over from
        // the first call would be noticed as well.
        unsigned char flag = 2;
        EXPECT_EQ(VYRGetKeyDBObjBooleanProperty(key, kVYRKeyProperty_IsExpired, &flag),
                  kVYRError_NoErr);
        EXPECT_EQ(flag, isExpired);
        EXPECT_EQ(VYRGetKeyDBObjBooleanProperty(key, kVYRKeyProperty_CanEncrypt, &flag),
                  kVYRError_NoErr);
        EXPECT_EQ(flag, !isExpired);

        KeySet recipients;
        VYRNewOneKeySet(key, out(recipients));
        const std::string text = "to whom?\r\n";
        SdkBlock enveloped, signature;
        // Called directly because encodeCMS expects success. Building the key set does not screen
        // out the expired key; the encoder reports it, with the same error for encrypting as for
        // signing below.
        EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, text.data(), text.size()),
                            VYROAllocatedOutputBuffer(context, &enveloped.data, SIZE_MAX,
                                                      &enveloped.size),
                            VYROOutputFormat(context, kVYRFormat_CMSEnveloped),
                            VYROEncryptToKeySet(context, recipients.get()),
                            VYROLastOption(context)),
                  isExpired ? kVYRError_KeyExpired : kVYRError_NoErr);
        EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, text.data(), text.size()),
                            VYROAllocatedOutputBuffer(context, &signature.data, SIZE_MAX,
                                                      &signature.size),
                            VYROOutputFormat(context, kVYRFormat_CMSSigned),
                            VYROSignWithKey(context, key, VYROLastOption(context)),
                            VYRODetachedSig(context, VYROLastOption(context)),
                            VYROLastOption(context)),
                  isExpired ? kVYRError_KeyExpired : kVYRError_NoErr);
    }
}
