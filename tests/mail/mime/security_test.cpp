// Security-format detection, and the effective disposition and file name it reads.

#include "tests/mail/mime/mime_fixture.h"

using namespace VYR::test;

namespace {

// Builds messages from literals, runs the security detection on them and compares its outputs at
// once as an Answer. text() and multipart() compose the message, and detect() parses it and
// collects the return code, the format and the two flags. The tables cover armored bodies,
// containers, file names and failures. The last test checks the disposition and file name of a
// part, and the decoding of parameter values.
constexpr const char* kArmor = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n"
                               "-----END PGP MESSAGE-----\r\n";
constexpr const char* kSignedArmor = "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\n"
                                     "text\r\n-----BEGIN PGP SIGNATURE-----\r\n\r\niQE\r\n"
                                     "-----END PGP SIGNATURE-----\r\n";

struct Answer {
    int32_t result;
    int format;
    int isSigned;
    int partial;

    bool operator==(const Answer&) const = default;
};

// GoogleTest prints a failed comparison through this operator; without it an Answer would show up
// as raw bytes.
std::ostream& operator<<(std::ostream& stream, const Answer& answer)
{
    return stream << "{" << answer.result << ", " << answer.format << ", " << answer.isSigned
                  << ", " << answer.partial << "}";
}

Answer detect(const std::string& text, bool htmlBody = false)
{
    ParsedMessage message(text);
    VYRMIMESecurityFormat format = 0;
    // The flags start at a value that no row expects, so one that the call leaves unwritten fails
    // the comparison. This holds for failing calls as well, whose rows expect 0 in both.
    unsigned char isSigned = 9, partial = 9;
    const int32_t result =
        VYRMIMEMessageIsEncryptedOrSigned(message.get(), htmlBody, &format, &isSigned, &partial);
    return {result, format, isSigned, partial};
}

// The headers must end in a line break, as only the blank line is added here.
std::string text(const std::string& body, const char* headers = "Content-Type: text/plain\r\n")
{
    return std::string(headers) + "\r\n" + body;
}

// The type may carry parameters, since the boundary is appended after it. Each child brings its
// own header and blank line; the line break added after it belongs to the delimiter that follows,
// not to the child.
std::string multipart(const char* type, const std::vector<std::string>& children)
{
    std::string message = std::string("Content-Type: ") + type + "; boundary=b\r\n\r\n";
    for (const auto& child : children)
        message += "--b\r\n" + child + "\r\n";
    return message + "--b--\r\n";
}

} // namespace

TEST(SecurityFormat, ArmorInTextBodies)
{
    // Blank lines around the armor leave partial at 0, while a word before or after it sets
    // partial to 1. Armor without its end line does not count. The transfer encoding is undone
    // before the search: "=2D" becomes the first hyphen of the begin line. An unknown charset
    // makes the call fail with format 0xFF.
    const struct {
        std::string message;
        Answer answer;
    } cases[] = {
        {text(std::string("\r\n\r\n") + kArmor + "\r\n"), {0, 1, 0, 0}},
        {text(std::string("Hello\r\n") + kArmor), {0, 1, 0, 1}},
        {text(std::string(kArmor) + "Bye\r\n"), {0, 1, 0, 1}},
        {text(kSignedArmor), {0, 1, 1, 0}},
        {text("-----BEGIN PGP MESSAGE-----\r\nno tail\r\n"), {0, 0, 0, 0}},
        {text(" \r\n\t"), {0, 0, 0, 0}},
        {text("LS0tLS1CRUdJTiBQR1AgTUVTU0FHRS0tLS0tDQoNCmhRRU1BDQotLS0tLUVORCBQR1AgTUVTU0FHRS0tLS0t"
              "D",
              "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n"),
         {0, 1, 0, 0}},
        {text("=2D----BEGIN PGP MESSAGE-----\r\n\r\nx\r\n-----END PGP MESSAGE-----=\r\n",
              "Content-Type: text/plain; charset=iso-8859-1\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"),
         {0, 1, 0, 0}},
        {text(kArmor, "Content-Type: text/plain; charset=x-no-such-charset\r\n"),
         {kVYRError_CharsetConversionFailed, 0xFF, 0, 0}},
    };
    for (const auto& [message, answer] : cases)
        EXPECT_EQ(detect(message), answer) << message;
}

TEST(SecurityFormat, HTMLBodiesCountOnlyInsideTheBodyElement)
{
    // The armor sits in the head, and the body element holds only a line break. With htmlBody set
    // nothing is found; without it the markup is plain text around the armor, hence the partial
    // flag.
    const std::string html =
        text(std::string("<html><head>") + kArmor + "</head><BODY class=x>" + "\r\n</body></html>",
             "Content-Type: text/html\r\n");
    EXPECT_EQ(detect(html, true), (Answer{0, 0, 0, 0}));
    EXPECT_EQ(detect(html, false), (Answer{0, 1, 0, 1}));
}

TEST(SecurityFormat, ContainersAndFiles)
{
    const std::string plain = "Content-Type: text/plain\r\n\r\nhello";
    const std::string armored = text(kArmor);
    // The protocol of a multipart/signed decides over its content: a plain child still gives 3 or
    // 2. Under an unknown protocol the child's armor decides. Signed armor next to a plain sibling
    // gives isSigned 0 and partial 1, so the signed flag does not survive mixing with an
    // unprotected part.
    const struct {
        std::string message;
        Answer answer;
    } cases[] = {
        {multipart("multipart/mixed", {armored, plain}), {0, 1, 0, 1}},
        {multipart("multipart/mixed", {plain, armored}), {0, 1, 0, 1}},
        {multipart("multipart/mixed",
                   {"Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
                    "boundary=z\r\n\r\n--z\r\n\r\nx\r\n--z--",
                    "Content-Type: application/pkcs7-mime\r\n\r\nx"}),
         {0, 0x80, 0, 0}},
        {multipart("multipart/signed; protocol=\"application/x-pkcs7-signature\"", {plain}),
         {0, 3, 1, 0}},
        {multipart("multipart/signed; protocol=\"application/pgp-signature\"", {plain}),
         {0, 2, 1, 0}},
        {multipart("multipart/signed; protocol=\"application/other\"", {text(kSignedArmor)}),
         {0, 1, 1, 0}},
        {multipart("multipart/mixed", {text(kSignedArmor), plain}), {0, 1, 0, 1}},
        {"Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nx\r\n--b--", {0, 0xFF, 0, 0}},
        // A child in which no child was found counts as unprotected.
        {multipart("multipart/mixed", {armored, "Content-Type: multipart/mixed\r\n\r\nx"}),
         {0, 1, 0, 1}},
        {"Content-Type: message/rfc822\r\n\r\nContent-Type: multipart/encrypted; "
         "protocol=\"application/pgp-encrypted\"; boundary=z\r\n\r\n--z\r\n\r\nx\r\n--z--",
         {0, 2, 0, 1}},
        {"Content-Type: application/octet-stream; name=KEY.ASC\r\n\r\nx", {0, 1, 0, 0}},
        {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
         "filename=\"smime.p7m\"\r\n\r\nx",
         {0, 3, 0, 0}},
        {"Content-Type: application/octet-stream; name=a.txt\r\n\r\nx", {0, 0, 0, 0}},
        {"Content-Type: text\r\n\r\nx", {kVYRError_MIMEHeaderSyntax, 0xFF, 0, 0}},
    };
    for (const auto& [message, answer] : cases)
        EXPECT_EQ(detect(message), answer) << message;
}

TEST(SecurityFormat, DeepNestingFailsInsteadOfRecursing)
{
    std::string message;
    for (int level = 0; level < 150; ++level)
        message += "Content-Type: message/rfc822\r\n\r\n";
    // Each level is the body of the one before; this innermost part has an empty header.
    message += "\r\nend";
    EXPECT_EQ(detect(message), (Answer{kVYRError_MIMERecursionLimit, 0xFF, 0, 0}));

    std::string shallow;
    for (int level = 0; level < 50; ++level)
        shallow += "Content-Type: message/rfc822\r\n\r\n";
    EXPECT_EQ(detect(shallow + "\r\nend").result, 0);
}

TEST(Dispositions, FileNamesAreDecoded)
{
    // Disposition and name are found independently: in the last row the parameter "x" lacks a
    // value, so the call fails with a null disposition, yet the name still comes from the
    // Content-Type field.
    const struct {
        const char* headers;
        int32_t result;
        const char* disposition;
        const char* filename;
    } cases[] = {
        {"X: 1\r\n", 0, "inline", nullptr},
        {"Content-Type: text/plain; name==?utf-8?Q?caf=C3=A9.txt?=\r\n", 0, "inline",
         "caf\xC3\xA9.txt"},
        {"Content-Disposition: attachment; filename*=utf-8''%C3%A9.txt\r\n", 0, "attachment",
         "\xC3\xA9.txt"},
        {"Content-Disposition: attachment; x\r\nContent-Type: a/b; name=n.txt\r\n",
         kVYRError_MIMEHeaderSyntax, nullptr, "n.txt"},
    };
    for (const auto& [headers, result, disposition, filename] : cases) {
        ParsedMessage message(std::string(headers) + "\r\nbody");
        const char* gotDisposition = "unset";
        char* gotName = nullptr;
        EXPECT_EQ(VYRMIMEPartGetDispositionAndFilename(message.top(), &gotDisposition, &gotName),
                  result)
            << headers;
        EXPECT_EQ(gotDisposition ? std::string(gotDisposition) : "(null)",
                  disposition ? disposition : "(null)")
            << headers;
        EXPECT_EQ(gotName ? std::string(gotName) : "(null)", filename ? filename : "(null)")
            << headers;
        // The name belongs to the caller; freeing null does nothing.
        std::free(gotName);
    }

    // The first '=' ends the parameter's name and the second begins the encoded word, in whose Q
    // encoding '_' stands for a space.
    ParsedMessage message("Content-Type: text/plain; name==?utf-8?Q?a_b?=\r\n\r\n");
    char* value = nullptr;
    ASSERT_EQ(VYRMIMEPartDecodeContentTypeParameterValue(message.top(), "name", &value), 0);
    EXPECT_STREQ(value, "a b");
    std::free(value);
    EXPECT_EQ(VYRMIMEPartDecodeContentTypeParameterValue(message.top(), "none", &value),
              kVYRError_MIMEParameterNotFound);
}
