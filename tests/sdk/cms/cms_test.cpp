// CMS: what the library writes, openssl reads, and the other way round.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/printed.h"

#include <gtest/gtest.h>

#include <utility>

using namespace VYR::test;

namespace {

/// A certificate and its private key made by openssl, and the library's database with both.
struct Peer {
    ScratchFolder folder;
    std::string key;
    std::string certificate;
    KeyDB db;
    VYRKeyDBObj* holder = nullptr;
};

const Peer& peer()
{
    static Peer* made = [] {
        auto* peer = new Peer;
        peer->key = peer->folder.path() / "key.pem";
        peer->certificate = peer->folder.path() / "certificate.pem";
        const Outcome outcome = run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                     "-keyout", peer->key, "-out", peer->certificate, "-days", "30",
                                     "-subj", "/CN=Sam S/emailAddress=sam@example.org"});
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        peer->db = importKeys(readFile(peer->certificate) + readFile(peer->key));
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(peer->db.get(), out(iterator));
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &peer->holder);
        return peer;
    }();
    return *made;
}

std::string opensslOutput(std::vector<std::string> arguments, std::string_view input = {})
{
    arguments.insert(arguments.begin(), "openssl");
    const Outcome outcome = run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

struct Events {
    std::string types;
    std::vector<bool> verified;
    int32_t cipher = 0;
    SdkBlock output;
    /// Keys that the handler adds when a signer is missing, once.
    VYRKeyDB* lateKeys = nullptr;

    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& events = *static_cast<Events*>(self);
        events.types += (events.types.empty() ? "" : " ") + std::to_string(event->type);
        if (event->type == kVYREventType_Signature)
            events.verified.push_back(event->data.signature.verified);
        if (event->type == kVYREventType_Signature && !event->data.signature.signingKey &&
            events.lateKeys)
            return VYRAddJobOptions(event->job,
                                    VYROKeyDBRef(context, std::exchange(events.lateKeys, nullptr)),
                                    VYROLastOption(context));
        if (event->type == kVYREventType_Decryption)
            events.cipher = event->data.decryption.cipherAlgorithm;
        if (event->type == kVYREventType_Output)
            return VYRAddJobOptions(event->job,
                                    VYROAllocatedOutputBuffer(context, &events.output.data,
                                                              SIZE_MAX, &events.output.size),
                                    VYROLastOption(context));
        return kVYRError_NoErr;
    }
};

template <class... Options>
int32_t decodeCMS(std::string_view input, Events& events, VYRKeyDB* db, Options... options)
{
    VYRContext* context = sharedContext();
    return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                     VYROInputFormat(context, kVYRFormat_CMS),
                     VYROEventHandler(context, Events::handle, &events), VYROKeyDBRef(context, db),
                     options..., VYROLastOption(context));
}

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

} // namespace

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
    EXPECT_NE(opensslOutput({"cms", "-cmsout", "-print", "-inform", "DER", "-in", file})
                  .find("aes-256-cbc"),
              std::string::npos);

    const std::string data = "signed by Sam\r\n";
    const std::string signature =
        encodeCMS(data, VYROOutputFormat(context, kVYRFormat_CMSSigned),
                  VYROSignWithKey(context, sam.holder, VYROLastOption(context)),
                  VYRODetachedSig(context, VYROLastOption(context)));
    const std::string signatureFile = sam.folder.write("signature.der", signature);
    const std::string content = sam.folder.write("content", data);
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
    for (const char* cipher : {"-aes256", "-des3"}) {
        const std::string enveloped =
            opensslOutput({"cms", "-encrypt", "-binary", "-stream", "-outform", "DER", cipher,
                           "-in", content, sam.certificate});
        Events events;
        EXPECT_EQ(decodeCMS(enveloped, events, sam.db.get()), kVYRError_NoErr) << cipher;
        EXPECT_EQ(events.types, "1 13 8 9 23 11 14 2");
        EXPECT_EQ(events.output.str(), data);
    }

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
    late.lateKeys = sam.db.get();
    EXPECT_EQ(decodeCMS(opaque, late, empty.get()), kVYRError_NoErr);
    EXPECT_EQ(late.verified, (std::vector<bool>{false, true}));
    EXPECT_EQ(late.output.str(), data);

    const std::string detached =
        opensslOutput({"cms", "-sign", "-binary", "-outform", "DER", "-in", content, "-signer",
                       sam.certificate, "-inkey", sam.key});
    VYRContext* context = sharedContext();
    Events events;
    EXPECT_EQ(decodeCMS(detached, events, sam.db.get(),
                        VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                                        VYROLastOption(context))),
              kVYRError_NoErr);
    EXPECT_EQ(events.types, "1 13 8 12 14 2");
    EXPECT_EQ(events.verified, std::vector<bool>{true});
    const std::string other = "changed\r\n";
    Events changed;
    decodeCMS(detached, changed, sam.db.get(),
              VYRODetachedSig(context, VYROInputBuffer(context, other.data(), other.size()),
                              VYROLastOption(context)));
    EXPECT_EQ(changed.verified, std::vector<bool>{false});

    // Input too long for OpenSSL's int count is refused, never read as a C string.
    const std::string_view text = "never read";
    Events refused;
    EXPECT_EQ(decodeCMS(std::string_view(text.data(), size_t{1} << 31), refused, sam.db.get()),
              kVYRError_BadParams);
    EXPECT_TRUE(refused.output.str().empty());
}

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
    const struct {
        const char* what;
        std::function<int32_t(Events&)> run;
    } cases[] = {
        {"enveloped", [&](Events& e) { return decodeCMS(enveloped, e, sam.db.get()); }},
        {"signed", [&](Events& e) { return decodeCMS(opaque, e, sam.db.get()); }},
        {"signed, signer added late",
         [&](Events& e) {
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
        int32_t result = kVYRError_UnknownError;
        EXPECT_EQ(printedBy([&, &run = run] { result = run(events); }), "") << what;
        EXPECT_EQ(result, kVYRError_NoErr) << what;
    }
}
