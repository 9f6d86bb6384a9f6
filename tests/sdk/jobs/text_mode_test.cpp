// Text mode on encode: data given as text goes out as literal text with CRLF line ends, under
// signatures over text, on every way of writing it, as gpg --textmode writes it.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Encodes one text through the library in several ways and holds each result against gpg and the
// library's own decode. encodedText builds a message from the options it is given, gpgSeesModes
// reduces it to the packet fields that mark text, and readByLibrary decodes it and collects its
// signature results. One test covers whole messages, the other detached signatures. Both rely on
// the shared context, keys and gpg.
const std::string kText = "first line  \nsecond line\r\nthird\rstill third\nlast";
// A lone LF becomes CRLF, an existing CRLF is not doubled, a lone CR stays as it is, the two
// blanks before the first line end are kept, and no line end is added after "last".
const std::string kCanonical = "first line  \r\nsecond line\r\nthird\rstill third\r\nlast";

/// What gpg lists of a message's packets that tells text from binary data: the literal packet's
/// mode and each signature's class, in order.
std::vector<std::string> gpgSeesModes(const std::string& message)
{
    const Outcome listed =
        gpgWithSharedKeys().run({"--passphrase", "correct horse", "--list-packets"}, message);
    std::vector<std::string> modes;
    // The outer loop runs over the words, so modes come before classes whatever the packet order.
    // The slice keeps one character after "mode " and four after "sigclass ", which gives "mode t"
    // and "sigclass 0x01".
    for (const std::string& word : {std::string("mode "), std::string("sigclass ")})
        for (size_t at = listed.output.find(word); at != std::string::npos;
             at = listed.output.find(word, at + 1))
            modes.push_back(listed.output.substr(at, word.size() + (word[0] == 'm' ? 1 : 4)));
    return modes;
}

VYROptionList* signWith(uint32_t kind)
{
    VYRContext* context = sharedContext();
    return VYROSignWithKey(context, sharedKey(kind).key, VYROPassphrase(context, "correct horse"),
                           VYROLastOption(context));
}

VYROptionList* encryptTo(uint32_t kind)
{
    return VYROEncryptToKeyDBObj(sharedContext(), sharedKey(kind).key);
}

struct Verified {
    std::vector<bool> signatures;
    // Static, so that it fits the plain function pointer of the event option; self is the Verified
    // that the caller passed beside it. Each signature event adds one entry, so an empty vector
    // means that none was reported.
    static int32_t handle(VYRContext*, VYREvent* event, void* self)
    {
        if (event->type == kVYREventType_Signature)
            static_cast<Verified*>(self)->signatures.push_back(event->data.signature.verified);
        return kVYRError_NoErr;
    }
};

/// What the library itself reads of a message, with all the shared keys.
std::pair<std::string, std::vector<bool>> readByLibrary(const std::string& message)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    Verified verified;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
    // return. The three databases are offered together because a case may encrypt to one kind of
    // key and sign with another.
    EXPECT_EQ(VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                        VYROKeyDBRef(context, sharedKey(kVYRKeyGen_RSA).db.get()),
                        VYROKeyDBRef(context, sharedKey(kVYRKeyGen_DSAElGamal).db.get()),
                        VYROKeyDBRef(context, sharedKey(kVYRKeyGen_Curve25519).db.get()),
                        VYROPassphrase(context, "correct horse"),
                        VYROEventHandler(context, Verified::handle, &verified),
                        VYROAllocatedOutputBuffer(context, &block.data, SIZE_MAX, &block.size),
                        VYROLastOption(context)),
              kVYRError_NoErr);
    return {block.str(), verified.signatures};
}

// The pack is placed ahead of the closing VYROLastOption, so a caller passes just the options that
// set its case apart; input, text flag and output are set here.
template <class... Options>
std::string encodedText(Options... options)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, kText.data(), kText.size()),
                        VYRODataIsASCII(context, 1),
                        VYROAllocatedOutputBuffer(context, &block.data, SIZE_MAX, &block.size),
                        options..., VYROLastOption(context)),
              kVYRError_NoErr);
    return block.str();
}

} // namespace

TEST(TextMode, TextGoesOutAsLiteralTextUnderSignaturesOverTextOnEveryPath)
{
    VYRContext* context = sharedContext();
    const struct {
        const char* what;
        std::string message;
        bool signedText;
    } cases[] = {
        {"signed by RSA", encodedText(signWith(kVYRKeyGen_RSA)), true},
        {"signed by Ed25519, compressed",
         encodedText(signWith(kVYRKeyGen_Curve25519), VYROCompression(context, 2)), true},
        {"encrypted to RSA", encodedText(encryptTo(kVYRKeyGen_RSA)), false},
        {"encrypted to Cv25519 and signed by DSA",
         encodedText(encryptTo(kVYRKeyGen_Curve25519), signWith(kVYRKeyGen_DSAElGamal)), true},
        // RNP encrypts these: an ElGamal recipient, a cipher that is no AES, a passphrase.
        {"encrypted to ElGamal and signed by Ed25519",
         encodedText(encryptTo(kVYRKeyGen_DSAElGamal), signWith(kVYRKeyGen_Curve25519)), true},
        {"encrypted in CAST5 to RSA, compressed",
         encodedText(encryptTo(kVYRKeyGen_RSA),
                     VYROCipherAlgorithm(context, kVYRCipherAlgorithm_CAST5),
                     VYROCompression(context, 1)),
         false},
        {"encrypted with a passphrase",
         encodedText(VYROConventionalEncrypt(context, VYROPassphrase(context, "correct horse"),
                                             VYROLastOption(context))),
         false},
    };
    // gpg's own text mode, for the reference: gpg gives literal text out with its own line ends.
    const Outcome byGpg = gpgWithSharedKeys().run({"--passphrase", "correct horse", "--local-user",
                                                   "edna@example.org", "--compress-algo", "none",
                                                   "--textmode", "--sign"},
                                                  kText);
    // One signature shows its class twice, in the one-pass packet ahead of the literal data and in
    // the signature packet behind it. The expectation is proved on gpg's own message before the
    // library's are measured by it.
    ASSERT_EQ(gpgSeesModes(byGpg.output),
              (std::vector<std::string>{"mode t", "sigclass 0x01", "sigclass 0x01"}));
    const std::string readByGpg = gpgWithSharedKeys().run({"--decrypt"}, byGpg.output).output;
    for (const auto& [what, message, signedText] : cases) {
        // gpg --textmode writes the same: literal text, signatures of class 0x01.
        const std::vector<std::string> expected =
            signedText ? std::vector<std::string>{"mode t", "sigclass 0x01", "sigclass 0x01"}
                       : std::vector<std::string>{"mode t"};
        EXPECT_EQ(gpgSeesModes(message), expected) << what;
        const Outcome opened = gpgWithSharedKeys().run(
            {"--status-fd", "2", "--passphrase", "correct horse", "--decrypt"}, message);
        EXPECT_EQ(opened.status, 0) << what << '\n' << opened.errors;
        EXPECT_EQ(opened.output, readByGpg) << what;
        EXPECT_EQ(opened.errors.find("[GNUPG:] GOODSIG") != std::string::npos, signedText)
            << what << '\n'
            << opened.errors;
        const auto [text, signatures] = readByLibrary(message);
        EXPECT_EQ(text, kCanonical) << what;
        // The library reports one event where the listing shows two classes, so a signed message
        // gives a single true, and one that is just encrypted gives an empty vector.
        EXPECT_EQ(signatures, signedText ? std::vector<bool>{true} : std::vector<bool>{}) << what;
    }
}

TEST(TextMode, ADetachedSignatureOverTextCoversTheTextAsGiven)
{
    for (const uint32_t kind : {kVYRKeyGen_RSA, kVYRKeyGen_Curve25519}) {
        const std::string signature = encodedText(
            signWith(kind), VYRODetachedSig(sharedContext(), VYROLastOption(sharedContext())));
        // A detached signature carries neither a literal packet nor a one-pass packet, so a single
        // class is left.
        EXPECT_EQ(gpgSeesModes(signature), std::vector<std::string>{"sigclass 0x01"}) << kind;
        const Gpg& gpg = gpgWithSharedKeys();
        const std::string signatureFile = gpg.folder().write("text.sig", signature);
        // One signature has to hold over both forms: class 0x01 is computed over CRLF line ends,
        // so the bare LF of kText and the CRLF of kCanonical lead to the same hash.
        for (const std::string& data : {kText, kCanonical}) {
            const std::string dataFile = gpg.folder().write("text", data);
            const Outcome verified =
                gpg.run({"--status-fd", "2", "--verify", signatureFile, dataFile});
            EXPECT_NE(verified.errors.find("[GNUPG:] GOODSIG"), std::string::npos)
                << kind << '\n'
                << verified.errors;
        }
    }
}
