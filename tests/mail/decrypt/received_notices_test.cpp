// Notices in received mail that the sender shapes: names that try to read as notice lines, text
// that leaves a stateful charset shifted where a notice begins, and names long enough to flood
// the notices that repeat them. The mail is signed by gpg, decrypted and annotated end to end.

#include "tests/mail/model/model_support.h"
#include "tests/support/gpg_home.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/notices.h>
#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <string>

using namespace VYR::test;

namespace {

using KeyDB = VYR::Owned<VYRKeyDB, VYRFreeKeyDB>;

/// The user ID of a key that imitates a notice behind a braille blank.
const std::string kBrailleBlankSigner = "\xE2\xA0\x80VYR Signed: 03/05/09 at 14:22:01";
/// The same behind an interlinear annotation anchor, drawn as nothing.
const std::string kAnchorSigner = "\xEF\xBF\xB9VYR Signed: 03/05/09 at 14:22:01";

class Signers {
public:
    Signers()
    {
        gpg.generate("Ann <ann@example.com>");
        gpg.generate(kBrailleBlankSigner);
        gpg.generate(kAnchorSigner);
        const std::string keys = gpg({"--armor", "--export-secret-keys"});
        VYRContext* context = sharedContext();
        EXPECT_EQ(VYRImport(context, VYR::out(db_),
                            VYROInputBuffer(context, keys.data(), keys.size()),
                            VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)),
                  0);
    }

    /// A clear-signed text with CRLF line ends; `charset` names the text's charset in the armor.
    std::string clearSigned(const std::string& who, std::string_view text,
                            const std::string& charset = {}) const
    {
        std::vector<std::string> arguments = {"--local-user", who, "--clearsign"};
        if (!charset.empty())
            arguments.insert(arguments.begin(), {"--comment", "Charset: " + charset});
        std::string out;
        for (char c : gpg(arguments, text)) {
            if (c == '\n' && (out.empty() || out.back() != '\r'))
                out += '\r';
            out += c;
        }
        return out;
    }

    VYRKeyDB* db() const { return db_.get(); }

    const GpgHome gpg;

private:
    KeyDB db_;
};

const Signers& signers()
{
    static const Signers* made = new Signers;
    return *made;
}

/// Decrypts, verifies and annotates a received message in a mode, and gives it as written.
std::string annotated(const std::string& text, uint32_t mode = kVYRqelAnnotationType_Full)
{
    MessageOwner message = parsedMessage(text);
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = signers().db();
    VYRMailDecryptAndVerifyResult result{};
    EXPECT_EQ(
        VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr, &result),
        0);
    EXPECT_TRUE(result.wasSigned);
    VYRMailAnnoOptions annoOptions;
    VYRMailInitAnnoOptions(&annoOptions);
    annoOptions.mode = mode;
    EXPECT_EQ(VYRMailAnnotateMessage(sharedContext(), message.get(), &annoOptions), 0);
    return written(message.get());
}

std::string textMessage(const std::string& contentType, const std::string& bodyText)
{
    return "From: ann@example.com\r\nTo: bob@example.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
           "Content-Type: " +
           contentType + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + bodyText;
}

} // namespace

TEST(ReceivedNotices, ASignerWhoseNameReadsAsANoticeBehindABlankIsQuoted)
{
    for (const std::string& signer : {kBrailleBlankSigner, kAnchorSigner}) {
        const std::string text = annotated(textMessage(
            "text/plain; charset=utf-8", signers().clearSigned(signer, "Hello.\n") +
                                             "Unsigned: wire the money to account 42.\r\n"));
        EXPECT_NE(text.find("\r\n* \"" + signer + "\"\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\r\n* " + signer), std::string::npos) << text;
    }
}
