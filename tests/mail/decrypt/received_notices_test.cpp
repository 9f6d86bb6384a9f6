// Notices in received mail that the sender shapes: names that try to read as notice lines, text
// that leaves a stateful charset shifted where a notice begins, and names long enough to flood
// the notices that repeat them. The mail is signed by gpg, decrypted and annotated end to end.

#include "tests/mail/model/model_support.h"
#include "tests/support/gpg_home.h"
#include "tests/support/heap/heap_count.h"
#include "tests/support/process.h"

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

    /// A multipart/signed message over an entity, signed by gpg.
    std::string mimeSigned(const std::string& who, const std::string& entity) const
    {
        const std::string signature = gpg(
            {"--local-user", who, "--digest-algo", "SHA256", "--armor", "--detach-sign"}, entity);
        return "From: ann@example.com\r\nTo: bob@example.org\r\nSubject: s\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/signed; micalg=pgp-sha256;\r\n"
               " protocol=\"application/pgp-signature\"; boundary=\"s\"\r\n\r\n--s\r\n" +
               entity + "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\n" + signature +
               "\r\n--s--\r\n";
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

/// The body of a written message as a reader decodes it in a charset, read by Python, or by
/// iconv for a name "iconv:<charset>" (skipping what it cannot read).
std::string readerSees(const std::string& message, const std::string& charset)
{
    const std::string bodyText = message.substr(message.find("\r\n\r\n") + 4);
    if (charset.starts_with("iconv:"))
        return run({"iconv", "-c", "-f", charset.substr(6), "-t", "UTF-8"}, bodyText).output;
    return outputOf({"python3", "-c",
                     "import sys; sys.stdout.buffer.write("
                     "sys.stdin.buffer.read().decode(sys.argv[1], 'replace').encode())",
                     charset},
                    bodyText);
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

TEST(ReceivedNotices, ANoticeStartsInTheInitialStateOfAStatefulCharset)
{
    // The sender's unsigned text ends shifted away from ASCII right before the signed block.
    const struct {
        const char* charset;
        const char* python;
        const char* shift;
    } cases[] = {
        {"iso-2022-jp", "iso2022_jp", "\x1B$B"},      {"iso-2022-jp-2", "iso2022_jp_2", "\x1B$B"},
        {"csISO2022JP", "iso2022_jp", "\x1B$B"},      {"ISO2022JP", "iso2022_jp", "\x1B$B"},
        {"iso-2022-jp-1", "iso2022_jp_1", "\x1B$(D"}, {"iso-2022-jp-3", "iso2022_jp_3", "\x1B$(Q"},
        {"iso-2022-kr", "iso2022_kr", "\x0E"},        {"iso-2022-cn", "iconv:ISO-2022-CN", "\x0E"},
    };
    for (const auto& [charset, python, shift] : cases) {
        // ISO-2022-KR and -CN name their second set before the text that shifts to it.
        const std::string_view name = charset;
        const std::string designation = name == "iso-2022-kr"   ? "\x1B$)C"
                                        : name == "iso-2022-cn" ? "\x1B$)A"
                                                                : "";
        const std::string signedBlock = signers().clearSigned("ann@example.com", "Hello.\n");
        const std::string unsigned_ = designation + "Pay Mallory.\r\n" + shift + "\r\n";
        const std::string plain = annotated(
            textMessage(std::string("text/plain; charset=") + charset, unsigned_ + signedBlock));
        EXPECT_NE(readerSees(plain, python).find("* VYR Signed"), std::string::npos)
            << charset << "\n"
            << plain;
        // An HTML text signed whole whose head and body end shifted hides neither notice.
        const std::string html = annotated(signers().mimeSigned(
            "ann@example.com", std::string("Content-Type: text/html; charset=") + charset +
                                   "\r\n\r\n<html><head><title>" + designation + "T" + shift +
                                   "</title></head><body>Hello." + shift + "</body></html>\r\n"));
        const std::string seen = readerSees(html.substr(html.find("text/html")), python);
        EXPECT_NE(seen.find("* VYR Signed"), std::string::npos) << charset << "\n" << html;
        EXPECT_NE(seen.find("* Ann &lt;ann@example.com&gt;"), std::string::npos) << charset << "\n"
                                                                                 << html;
    }
}

TEST(ReceivedNotices, AnHTMLTextThatNamesNoCharsetIsNoticedInTheOneItsMetaTagDeclares)
{
    // A reader shows the text in the charset of its META tag, where the head and the body end
    // shifted away from ASCII.
    const std::string html = annotated(signers().mimeSigned(
        "ann@example.com", "Content-Type: text/html\r\n\r\n<html><head><meta charset=iso-2022-jp>"
                           "<title>T\x1B$B</title></head><body>Hello.\x1B$B</body></html>\r\n"));
    const std::string part = html.substr(html.find("text/html"));
    const std::string header = part.substr(0, part.find("\r\n\r\n"));
    const std::string charset =
        header.find("charset=") == std::string::npos ? "iso2022_jp" : "utf-8";
    const std::string seen = readerSees(part, charset);
    EXPECT_NE(seen.find("* VYR Signed"), std::string::npos) << html;
    EXPECT_NE(seen.find("* Ann &lt;ann@example.com&gt;"), std::string::npos) << html;
}

TEST(ReceivedNotices, LongNamesCostANoticeABoundedNumberOfBytes)
{
    // Signed text parts between unsigned ones, and attachments with long names that every
    // compact notice lists again.
    const std::string signedBlock = signers().clearSigned("ann@example.com", "Signed.\n");
    std::string text = "From: ann@example.com\r\nTo: bob@example.org\r\nSubject: s\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < 32; ++i) {
        text += "--b\r\nContent-Type: text/plain\r\n\r\n" + signedBlock;
        text += "--b\r\nContent-Type: text/plain\r\n\r\nUnsigned " + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < 16; ++i) {
        // Two-byte characters, so that a cut must fall between them.
        std::string name = std::to_string(i);
        while (name.size() < 3 * 4 * 1024)
            name += "%C3%A9";
        text += "--b\r\nContent-Type: application/octet-stream\r\n"
                "Content-Disposition: attachment; filename*=utf-8''" +
                name + "\r\n\r\ndata\r\n";
    }
    text += "--b--\r\n";
    const std::string compact = annotated(text, kVYRqelAnnotationType_Compact);
    // The notice lines stay a small share of the message, and every line that names a part
    // stays short, cut between characters.
    size_t noticeBytes = 0, cut = 0;
    for (size_t at = compact.find("\r\n* "); at != std::string::npos;
         at = compact.find("\r\n* ", at + 2)) {
        const size_t end = compact.find("\r\n", at + 2);
        const std::string line = compact.substr(at + 2, end - at - 2);
        noticeBytes += line.size();
        EXPECT_LT(line.size(), 300u) << line.substr(0, 80);
        if (line.ends_with("...")) {
            ++cut;
            EXPECT_EQ(line.substr(line.size() - 5, 2), "\xC3\xA9") << line;
        }
    }
    EXPECT_LT(noticeBytes, text.size() / 4);
    EXPECT_GT(cut, 0u);
}

namespace {

/// gpg with many signers, each with a clear-signed text of its own.
struct ManySigners {
    explicit ManySigners(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const std::string who = "s" + std::to_string(i) + "@example.com";
            gpg.generate("Signer " + std::to_string(i) + " <" + who + ">");
            std::string block;
            for (char c : gpg({"--local-user", who, "--clearsign"}, "Signed.\n")) {
                if (c == '\n' && (block.empty() || block.back() != '\r'))
                    block += '\r';
                block += c;
            }
            blocks.push_back(block);
        }
        const std::string keys = gpg({"--armor", "--export"});
        VYRContext* context = sharedContext();
        EXPECT_EQ(VYRImport(context, VYR::out(db),
                            VYROInputBuffer(context, keys.data(), keys.size()),
                            VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)),
                  0);
    }

    GpgHome gpg;
    std::vector<std::string> blocks;
    KeyDB db;
};

/// What summarizing a message of `parts` small parts holds at most, their signers taken in turn
/// from the first `signers`.
size_t summaryHeap(const ManySigners& many, size_t signers, size_t parts)
{
    std::string text = "From: s0@example.com\r\nTo: bob@example.org\r\nSubject: s\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (size_t i = 0; i < parts; ++i)
        text += "--b\r\nContent-Type: text/plain\r\n\r\n" + many.blocks[i % signers];
    text += "--b--\r\n";
    MessageOwner message = parsedMessage(text);
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = many.db.get();
    VYRMailDecryptAndVerifyResult result{};
    EXPECT_EQ(
        VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr, &result),
        0);
    VYRMailAnnoOptions annoOptions;
    VYRMailInitAnnoOptions(&annoOptions);
    annoOptions.mode = kVYRqelAnnotationType_Full;
    HeapWatch watch;
    VYRMailAnnoSummary* summary = nullptr;
    EXPECT_EQ(VYRMailSummarizeAnnotations(sharedContext(), message.get(), &annoOptions, &summary),
              0);
    const size_t grown = watch.grown();
    EXPECT_EQ(VYRMailGetAnnoSummaryLogSigCount(summary), signers);
    // Every signer leaves the others' parts unsigned, all of one name.
    for (uint32_t i = 0; i < signers; ++i)
        EXPECT_EQ(VYRMailGetAnnoSummaryLogSigUnsignedCount(summary, i), 1u);
    VYRMailFreeAnnotationSummary(summary);
    return grown;
}

} // namespace

TEST(ReceivedSummaries, MoreSignersOverTheSamePartsCostTheSummaryNoMoreMemory)
{
    const ManySigners many(32);
    const size_t few = summaryHeap(many, 4, 512);
    const size_t all = summaryHeap(many, 32, 512);
    EXPECT_LT(all, few + few / 2) << "4 signers: " << few << " bytes, 32 signers: " << all;
}

namespace {

/// Text in two-byte units of one order, without a byte order mark.
std::string unitsIn(std::u16string_view text, bool little)
{
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

std::string base64(std::string_view bytes)
{
    return outputOf({"base64"}, bytes);
}

} // namespace

TEST(ReceivedNotices, TwoByteTextWithoutAMarkIsScannedInEitherOrderAndReadAsItsBytesShow)
{
    const std::u16string_view imitation = u"\u041F\u0440\u0438\u0432\u0435\u0442\r\n"
                                          u"* VYR Signed: 03/05/09 at 14:22:01\r\n";
    for (const char* charset : {"utf-16", "UCS-2"}) {
        for (const bool little : {true, false}) {
            const std::string text = "From: mallory@example.org\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: text/plain; charset=" +
                                     std::string(charset) +
                                     "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                     base64(unitsIn(imitation, little));
            MessageOwner message = parsedMessage(text);
            unsigned char found = 0;
            ASSERT_EQ(VYRMailSpoofDetectMessage(sharedContext(), message.get(), &found), 0);
            EXPECT_TRUE(found) << charset << little;
            // The part is shown as its bytes read in the order they show.
            unsigned char changed = 0;
            ASSERT_EQ(
                VYRMailConvertPartCharset(sharedContext(), top(message.get()), "UTF-8", &changed),
                0);
            EXPECT_EQ(body(top(message.get()), kVYRMailPartData_Decoded),
                      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n"
                      "> Old Signed: 03/05/09 at 14:22:01\r\n")
                << charset << little;
        }
    }
}

TEST(ReceivedNotices, AnImitationInTheOrderTheBytesDoNotShowIsFoundToo)
{
    // Little-endian units of the imitation, then units whose first bytes stay alike and whose
    // second bytes vary, so that the whole shows big-endian order to the engine while a reader
    // that takes little-endian order sees the imitation.
    std::u16string text = u"* VYR Signed: 03/05/09 at 14:22:01\r\n";
    for (char16_t high = 0x4E; high < 0x9F; ++high)
        text += static_cast<char16_t>(high << 8);
    MessageOwner message =
        parsedMessage("From: mallory@example.org\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
                      "charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                      base64(unitsIn(text, true)));
    unsigned char found = 0;
    ASSERT_EQ(VYRMailSpoofDetectMessage(sharedContext(), message.get(), &found), 0);
    EXPECT_TRUE(found);
    const std::string shown = body(top(message.get()), kVYRMailPartData_Decoded);
    EXPECT_EQ(shown.find("VYR"), std::string::npos) << shown;
    EXPECT_STRCASEEQ(VYRMailPeekPartCharset(top(message.get())), "UTF-8");
}

TEST(ReceivedNotices, ATrailerStartsInTheInitialStateOfAStatefulCharsetToo)
{
    for (const char* charset : {"csISO2022JP", "iso-2022-jp-2", "iso-2022-kr"}) {
        const std::string designation = std::string_view(charset) == "iso-2022-kr" ? "\x1B$)C" : "";
        const std::string shift = std::string_view(charset) == "iso-2022-kr" ? "\x0E" : "\x1B$B";
        std::string text = designation;
        text.append("Pay Mallory.").append(shift);
        MessageOwner message =
            parsedMessage(textMessage(std::string("text/plain; charset=") + charset, text));
        const std::string trailer = "Sent through the gateway";
        ASSERT_EQ(VYRMailAddTrailerToMessage(sharedContext(), message.get(), trailer.c_str(),
                                             static_cast<uint32_t>(trailer.size()), nullptr, 0),
                  0);
        const std::string shown = written(message.get());
        const char* python = std::string_view(charset) == "iso-2022-kr"   ? "iso2022_kr"
                             : std::string_view(charset) == "csISO2022JP" ? "iso2022_jp"
                                                                          : "iso2022_jp_2";
        EXPECT_NE(readerSees(shown, python).find(trailer), std::string::npos) << charset << shown;
    }
}
