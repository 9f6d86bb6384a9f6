// Clear-signed text: what gpg and the library sign, both verify, whatever blanks end the lines.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Clear-signs texts with gpg or the library and has both tools check the result, so a fault shared
// by one tool's signer and reader still shows. Each test imports the shared key into its own Gpg,
// makes a message, alters it where needed and passes it to gpg and to a library decode. The decode
// reports signatures through an event handler that fills a struct on the caller's stack, so that
// struct must outlive the VYRDecode call. Library output is compared after its carriage returns
// and final line end are removed.
struct Verdict {
    std::vector<bool> verified;
    std::string text;

    // Adds one entry per signature event, so the vector's length also tells how many signatures
    // were reported. It returns no error for a bad signature too, which lets the decode run on to
    // its end.
    static int32_t handle(VYRContext*, VYREvent* event, void* self)
    {
        auto& verdict = *static_cast<Verdict*>(self);
        if (event->type == kVYREventType_Signature)
            verdict.verified.push_back(event->data.signature.verified);
        return kVYRError_NoErr;
    }
};

// Expects the job itself to succeed whatever the signature is worth: a signature that fails shows
// up as false in verified, not as an error code. The text is copied out of the block before the
// block goes out of scope.
Verdict verify(std::string_view message, VYRKeyDB* db)
{
    VYRContext* context = sharedContext();
    Verdict verdict;
    SdkBlock output;
    EXPECT_EQ(VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                        VYROEventHandler(context, Verdict::handle, &verdict),
                        VYROKeyDBRef(context, db), VYRODataIsASCII(context, 1),
                        VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                        VYROLastOption(context)),
              kVYRError_NoErr);
    verdict.text = output.str();
    return verdict;
}

// The passphrase sits inside the signing option's own list, which needs its own VYROLastOption
// besides the one that ends the whole call.
std::string clearSignedByLibrary(std::string_view text, VYRKeyDBObj* key)
{
    VYRContext* context = sharedContext();
    SdkBlock output;
    EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, text.data(), text.size()),
                        VYROSignWithKey(context, key, VYROPassphrase(context, "correct horse"),
                                        VYROLastOption(context)),
                        VYROClearSign(context, 1),
                        VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                        VYROLastOption(context)),
              kVYRError_NoErr);
    return output.str();
}

// Removes every carriage return, not just those before a newline, so "a\r\nb" becomes "a\nb" but a
// lone one would join its neighbours: "a\rb" becomes "ab".
std::string withoutCR(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Drops one newline at most. Text that may end in CRLF has to go through withoutCR first, or the
// carriage return stays behind.
std::string withoutFinalLineEnd(std::string text)
{
    if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

/// Whether gpg finds the signature good; it must find it either good or bad.
bool gpgFindsGood(const Gpg& gpg, std::string_view message)
{
    const Outcome outcome = gpg.run({"--verify"}, message);
    const bool good = outcome.errors.find("Good signature") != std::string::npos;
    // Without this check, a message that gpg could not read at all would count as a bad signature,
    // and the tests that expect false would pass for the wrong reason.
    EXPECT_TRUE(good || outcome.errors.find("BAD signature") != std::string::npos)
        << outcome.errors;
    return good;
}

} // namespace

TEST(ClearSigned, LinesThatEndInBlanksVerifyAsGpgSaysAndReadWithoutThem)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    const Gpg gpg;
    // gpg signs with this key below, so the export has to carry the secret part.
    gpg.import(exportKeys(key.key, true));
    // The field read is the text with the blanks at line ends, the carriage returns and the final
    // line end gone. A line of blanks alone, " \t ", becomes an empty line but is not dropped. The
    // lines "- dash" and "From me" must come back without any escaping that the signed form gave
    // them.
    const struct {
        const char* what;
        std::string text;
        const char* read;
    } cases[] = {
        {"blanks and tabs", "line with blanks  \nand a tab\t\n \t \nlast  ",
         "line with blanks\nand a tab\n\nlast"},
        {"CRLF", "first  \r\n- dash\t\r\nFrom me \r\nend \r\n", "first\n- dash\nFrom me\nend"},
    };
    for (const auto& [what, text, read] : cases) {
        const Outcome byGpg = gpg.run(
            {"--passphrase", "correct horse", "--local-user", "edna@example.org", "--clearsign"},
            text);
        ASSERT_EQ(byGpg.status, 0) << byGpg.errors;
        const std::string byLibrary = clearSignedByLibrary(text, key.key);
        for (const std::string& message : {byGpg.output, byLibrary}) {
            EXPECT_TRUE(gpgFindsGood(gpg, message)) << what << '\n' << message;
            const Verdict verdict = verify(message, key.db.get());
            // Comparing with a whole one-element vector also fails when no signature, or more than
            // one, is reported.
            EXPECT_EQ(verdict.verified, std::vector<bool>{true}) << what << '\n' << message;
            EXPECT_EQ(withoutFinalLineEnd(withoutCR(verdict.text)), read) << what;

            // Blanks added to the ends of signed lines change nothing; a changed word does.
            std::string padded = message;
            // The first empty line ends the headers, so the signed text starts two characters
            // after the match. The blanks then go in just before the newline of that first line.
            const size_t firstLine = padded.find("\n\n") + 2;
            padded.insert(padded.find('\n', firstLine), " \t ");
            EXPECT_TRUE(gpgFindsGood(gpg, padded)) << what << '\n' << padded;
            EXPECT_EQ(verify(padded, key.db.get()).verified, std::vector<bool>{true}) << what;
            std::string changed = message;
            // Flipping this bit changes the case of an ASCII letter: "line" becomes "Line" and
            // "first" becomes "First". The offset still fits because changed is a copy of message,
            // not of the longer padded.
            changed[firstLine] ^= 0x20;
            EXPECT_FALSE(gpgFindsGood(gpg, changed)) << what;
            EXPECT_EQ(verify(changed, key.db.get()).verified, std::vector<bool>{false}) << what;
        }
    }
}

TEST(ClearSigned, ASignatureByAHashThatTheHashLinesDoNotNameIsNotChecked)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    const Gpg gpg;
    gpg.import(exportKeys(key.key, true));
    // The digest is fixed here because the cases below depend on the signature being made with
    // SHA256.
    const Outcome signedByGpg =
        gpg.run({"--passphrase", "correct horse", "--local-user", "edna@example.org",
                 "--digest-algo", "SHA256", "--clearsign"},
                "A text that is signed.\n");
    ASSERT_EQ(signedByGpg.status, 0) << signedByGpg.errors;
    const std::string message = signedByGpg.output;
    const size_t hashLine = message.find("Hash: SHA256\n");
    ASSERT_NE(hashLine, std::string::npos) << message;
    // Replaces the 13 characters of "Hash: SHA256\n" in a copy, so each case starts from the same
    // signed message and only the header differs.
    auto withHashLines = [&](const std::string& lines) {
        return std::string(message).replace(hashLine, 13, lines);
    };
    // The first case puts the same line back and serves as the control. After it, checked is true
    // wherever SHA256 is named, whether in a list or on a second line.
    const struct {
        const char* what;
        std::string lines;
        bool checked;
    } cases[] = {
        {"the hash of the signature", "Hash: SHA256\n", true},
        {"a list that holds it", "Hash: SHA512,SHA256\n", true},
        {"a second line that names it", "Hash: SHA512\nHash: SHA256\n", true},
        {"another hash", "Hash: SHA512\n", false},
        {"a weaker hash", "Hash: SHA1\n", false},
        {"a name that is no hash", "Hash: NONE\n", false},
    };
    for (const auto& [what, lines, checked] : cases) {
        const std::string changed = withHashLines(lines);
        const Outcome byGpg = gpg.run({"--verify"}, changed);
        EXPECT_EQ(byGpg.errors.find("Good signature") != std::string::npos, checked)
            << what << '\n'
            << byGpg.errors;
        EXPECT_EQ(byGpg.errors.find("signature digest conflict") != std::string::npos, !checked)
            << what << '\n'
            << byGpg.errors;

        struct Seen {
            std::vector<std::tuple<bool, bool, bool>> signatures; ///< checked, verified, key named
            static int32_t handle(VYRContext*, VYREvent* event, void* self)
            {
                if (event->type == kVYREventType_Signature) {
                    const VYRSignatureEventData& data = event->data.signature;
                    static_cast<Seen*>(self)->signatures.emplace_back(
                        data.checked != 0, data.verified != 0, data.signingKey != nullptr);
                }
                return kVYRError_NoErr;
            }
        } seen;
        VYRContext* context = sharedContext();
        SdkBlock output;
        EXPECT_EQ(
            VYRDecode(context, VYROInputBuffer(context, changed.data(), changed.size()),
                      VYROEventHandler(context, Seen::handle, &seen),
                      VYROKeyDBRef(context, key.db.get()),
                      VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                      VYROLastOption(context)),
            kVYRError_NoErr)
            << what;
        // A signature whose hash is not named still gives one event, and the job still succeeds.
        // That event says unchecked, unverified and without a signing key, although the database
        // given to the decode holds the signer.
        const std::vector<std::tuple<bool, bool, bool>> expected = {{checked, checked, checked}};
        EXPECT_EQ(seen.signatures, expected) << what;
    }
}

// A lone carriage return is written as a line end, so it ends a signed line for the signature
// too: the text verifies as it is written, and a line after it is dash-escaped like any other.
TEST(ClearSigned, ALoneCarriageReturnEndsALineForTheSignatureAsForTheText)
{
    const TestKey& key = sharedKey(kVYRKeyGen_Curve25519);
    const Gpg gpg;
    gpg.import(exportKeys(key.key, true));
    // Mixes lone carriage returns with one CRLF, which must count as a single line end. After
    // "two" come that CRLF and two lone returns, so two empty lines stand before "three". The line
    // that looks like the start of the signature would end the text early if it were not
    // dash-escaped.
    const std::string text = "one\rtwo\r\n\r\rthree\r-----BEGIN PGP SIGNATURE-----\r"
                             "From me\r- dash\rend";
    const std::string message = clearSignedByLibrary(text, key.key);
    EXPECT_TRUE(gpgFindsGood(gpg, message)) << message;
    const Outcome read = gpg.run({"--decrypt"}, message);
    // Carriage returns are not stripped from gpg's output here, so one left in the message would
    // fail the comparison.
    EXPECT_EQ(withoutFinalLineEnd(read.output),
              "one\ntwo\n\n\nthree\n-----BEGIN PGP SIGNATURE-----\nFrom me\n- dash\nend")
        << message;
    const Verdict verdict = verify(message, key.db.get());
    EXPECT_EQ(verdict.verified, std::vector<bool>{true}) << message;
    // withoutCR cannot hide a lone carriage return that was kept: it would turn "one\rtwo" into
    // "onetwo", which does not match.
    EXPECT_EQ(withoutFinalLineEnd(withoutCR(verdict.text)),
              "one\ntwo\n\n\nthree\n-----BEGIN PGP SIGNATURE-----\nFrom me\n- dash\nend");
}
