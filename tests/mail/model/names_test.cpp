// File names, parameters and header texts: what the model writes, an independent MIME reader
// (python's email package) reads back the same, and what it reads it decodes.

#include "model/vyrMailMIMEModel.h"

#include "common/ascii.h"
#include "tests/mail/model/model_support.h"
#include "tests/support/process.h"

#include <cstdlib>

using namespace VYR::test;

namespace {

/// Prints, for every part, its content type, charset and file name, and the message's subject.
constexpr char kReader[] = R"(
import email, email.policy, sys
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print("subject=" + str(message.get("Subject", "")))
for part in message.walk():
    print("|".join([part.get_content_type(), str(part.get_content_charset()),
                    str(part.get_filename())]))
)";

// The script goes to python as an argument and the message on standard input, as the model writes
// it. The output starts with the subject line, then has one line for each part, parents before
// children. For kAttachment with a file name x the last line is application/octet-stream|None|x.
std::string readBack(VYRMailMessage* message)
{
    return outputOf({"python3", "-c", kReader}, written(message));
}

// The attachment is child 1 of the top part. It starts with a Content-Disposition that has no file
// name and with no charset, so a name that appears later comes from the call under test.
constexpr char kAttachment[] = "Subject: files\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                               "Content-Type: text/plain\r\n\r\nhello\r\n--b\r\n"
                               "Content-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment\r\n\r\ndata\r\n--b--\r\n";

} // namespace

TEST(Names, FileNamesAreReadBackTheSame)
{
    // Each name tests a different difficulty: plain ASCII, accented letters together with quotes,
    // characters that have a meaning in header syntax, a long name of multibyte characters, and a
    // line break that would start a header of its own if it were written raw.
    const char* names[] = {
        "report.pdf",
        "r\xC3\xA9sum\xC3\xA9 \"final\".txt",
        "back\\slash; and = signs.txt",
        ("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3"
         "\x83\xAB\xE5\x90\x8D\xE3\x81\xA7\xE3\x81\x99.doc"),
        "line\r\nBcc: evil@example.com",
    };
    for (const char* name : names) {
        // A fresh message for each name, so that nothing of the previous name can remain in the
        // header.
        MessageOwner message = parsedMessage(kAttachment);
        VYRMailPart* attachment = child(top(message.get()), 1);
        ASSERT_EQ(VYRMailSetPartFileName(sharedContext(), attachment, name, nullptr, 0), 0);
        EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(attachment), name);
        const std::string reading = readBack(message.get());
        // The fields before the name and the line feed after it pin down the whole name, so one
        // that was cut short or extended does not match.
        EXPECT_NE(reading.find(std::string("application/octet-stream|None|") + name + "\n"),
                  std::string::npos)
            << name << "\n"
            << reading;
        // The line break in the last name may come back only after decoding. In the written
        // message no line may begin with Bcc:, or the name would have become a header.
        EXPECT_EQ(written(message.get()).find("\r\nBcc:"), std::string::npos);
    }
}

/// The file name that python's email package reads from a Content-Disposition, a zero byte shown
/// as U+FFFD as the engine shows it, since a C string cannot hold it.
std::string sPythonFileName(const std::string& disposition)
{
    constexpr char kName[] = R"(
import email, email.policy, sys
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
sys.stdout.buffer.write(message.get_filename().replace('\0', '\ufffd').encode('utf-8'))
)";
    return outputOf({"python3", "-c", kName},
                    "Content-Type: application/octet-stream\r\nContent-Disposition: " +
                        disposition + "\r\n\r\ndata\r\n");
}

TEST(Names, FileNamesAreWholeUTF8AndTheExtendedFormWins)
{
    // U+FFFD in UTF-8. One replaces each longest run of bytes that begins a valid character, or
    // else a single byte. E2 82 begins a three-byte character and gives one. C0 can begin nothing,
    // so C0 AF gives two. A0 may not follow ED, so ED A0 BD gives three, and F4 90 80 80 gives
    // four.
    const std::string kReplaced = "\xEF\xBF\xBD";
    const struct {
        std::string disposition;
        // The expected name is UTF-8 whatever the charset of the header: %E9 in iso-8859-1 becomes
        // C3 A9. In the Base64 case /y50eHQ= holds the byte FF and then ".txt", so one replacement
        // character precedes the extension.
        std::string name;
    } cases[] = {
        // A zero byte would cut the name before the extension that a filter reads.
        {"attachment; filename*=utf-8''evil.exe%00.txt", "evil.exe" + kReplaced + ".txt"},
        {"attachment; filename*=us-ascii''evil.exe%00.txt", "evil.exe" + kReplaced + ".txt"},
        {"attachment; filename*0*=utf-8''evil.exe%00; filename*1=\".txt\"",
         "evil.exe" + kReplaced + ".txt"},
        {"attachment; filename*=iso-8859-1''caf%E9%00.txt", "caf\xC3\xA9" + kReplaced + ".txt"},
        {"attachment; filename=\"=?utf-8?Q?evil.exe=00.txt?=\"", "evil.exe" + kReplaced + ".txt"},
        // Bytes that are not UTF-8: strays, an overlong slash, a CESU surrogate, a cut sequence.
        {"attachment; filename*=utf-8''%FF%FEa.txt", kReplaced + kReplaced + "a.txt"},
        {"attachment; filename*=utf-8''..%C0%AF..%C0%AFx",
         ".." + kReplaced + kReplaced + ".." + kReplaced + kReplaced + "x"},
        {"attachment; filename*=utf-8''%ED%A0%BD%ED%B8%80.txt",
         kReplaced + kReplaced + kReplaced + kReplaced + kReplaced + kReplaced + ".txt"},
        {"attachment; filename*=utf-8''a%E2%82.txt", "a" + kReplaced + ".txt"},
        {"attachment; filename*=utf-8''%F4%90%80%80.txt",
         kReplaced + kReplaced + kReplaced + kReplaced + ".txt"},
        {"attachment; filename=\"=?utf-8?B?/y50eHQ=?=\"", kReplaced + ".txt"},
        // Valid names stay as they are.
        {"attachment; filename*=utf-8''%F0%9F%98%80.txt", "\xF0\x9F\x98\x80.txt"},
        {"attachment; filename*=utf-8''%E2%82%AC.txt", "\xE2\x82\xAC.txt"},
        // The extended name wins over the plain one, in either order.
        {"attachment; filename=\"report.txt\"; filename*=utf-8''report.exe", "report.exe"},
        {"attachment; filename*=utf-8''report.exe; filename=\"report.txt\"", "report.exe"},
        {"attachment; filename=\"report.txt\"; filename*0*=utf-8''report; filename*1=\".exe\"",
         "report.exe"},
    };
    for (const auto& [disposition, name] : cases) {
        PartOwner part = parsedPart("Content-Type: application/octet-stream\r\n"
                                    "Content-Disposition: " +
                                    disposition + "\r\n\r\ndata");
        const char* read = VYRMailPeekPartFilenameUTF8(part.get());
        // A null result would be undefined behaviour in the string constructor. The marker
        // "(none)" matches no expected name, so a missing name fails with a readable message.
        EXPECT_EQ(std::string(read ? read : "(none)"), name) << disposition;
        // Python takes the last of the two forms, so it agrees where the extended one is last.
        if (disposition.find("filename=\"report.txt\";") == std::string::npos) {
            EXPECT_EQ(sPythonFileName(disposition), name) << disposition;
        }
    }
}

TEST(Names, NamesOfTheContentTypeAreWholeUTF8Too)
{
    // There is no Content-Disposition, so the file name has to come from the name parameter, where
    // the extended form wins over the plain one as well.
    PartOwner part = parsedPart("Content-Type: application/octet-stream; name=\"a.txt\"; "
                                "name*=utf-8''evil.exe%00%C0%AE.txt\r\n\r\ndata");
    // Three replacement characters: one for the zero byte %00 and one each for C0 and AE, an
    // overlong form of the dot that must not turn into a dot.
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(part.get()),
                 "evil.exe\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt");
}

TEST(Names, LongNamesGoIntoSegmentsThatReadBackTheSame)
{
    // The name is 156 bytes long, which is more than two segments could hold even if no byte were
    // escaped, so it has to be split.
    const std::string name = std::string(150, 'x') + "\xC3\xA9.txt";
    MessageOwner message = parsedMessage(kAttachment);
    VYRMailPart* attachment = child(top(message.get()), 1);
    // The header is borrowed from the attachment and edited in place, which is why the message is
    // written again after each change.
    VYRMailHeader* disposition =
        VYRMailPeekHeader(VYRMailPeekPartHeaders(attachment), "Content-Disposition", 0, nullptr);
    ASSERT_EQ(VYRMailRFC2231Encode(disposition, "filename", "UTF-8", "en", name.c_str()), 0);
    const std::string text = written(message.get());
    // Only the first segment carries the charset and the language, between single quotes. The
    // letter x is 78 in hex and appears escaped as %78, although it is plain ASCII.
    EXPECT_NE(text.find("filename*0*=UTF-8'en'%78%78"), std::string::npos);
    EXPECT_NE(text.find("filename*3*="), std::string::npos);
    // Visits every segment in the written text. A value runs from the character after the equals
    // sign to the next semicolon or line end: in filename*1*=%78; these stand at 11 and 15, so the
    // length is 15 - 11 - 1 = 3.
    for (size_t at = text.find("filename*"); at != std::string::npos;
         at = text.find("filename*", at + 1)) {
        const size_t end = text.find_first_of(";\r", at);
        EXPECT_LE(end - text.find('=', at) - 1, 66u - 8u);
    }
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(attachment), name.c_str());
    EXPECT_NE(readBack(message.get()).find("|" + name + "\n"), std::string::npos);

    // A short ASCII value returns to the plain quoted form. The last check shows that the old
    // segments are removed with it, as a leftover one would win over the plain name when read.
    ASSERT_EQ(VYRMailRFC2231Encode(disposition, "filename", "US-ASCII", nullptr, "short.txt"), 0);
    EXPECT_NE(written(message.get()).find("filename=\"short.txt\""), std::string::npos);
    EXPECT_EQ(written(message.get()).find("filename*"), std::string::npos);
}

TEST(Names, HeaderTextsAreReadBackTheSame)
{
    const char* subjects[] = {"Plain subject",
                              ("Gr\xC3\xBC\xC3\x9F"
                               "e aus K\xC3\xB6ln"),
                              "\xE4\xBD\xA0\xE5\xA5\xBD"};
    for (const char* subject : subjects) {
        MessageOwner message = parsedMessage(kAttachment);
        ASSERT_EQ(VYRMailSetHeaderValueUTF8(sharedContext(), message.get(),
                                            VYRMailPeekMessageHeaders(message.get()), "Subject",
                                            subject, 0, nullptr),
                  0);
        // With the label in front and the line feed behind, the whole subject must match, not just
        // a part of it.
        EXPECT_NE(readBack(message.get()).find(std::string("subject=") + subject + "\n"),
                  std::string::npos)
            << subject;
    }
    MessageOwner message = parsedMessage(kAttachment);
    ASSERT_EQ(VYRMailSetHeaderValueUTF8(sharedContext(), message.get(),
                                        VYRMailPeekMessageHeaders(message.get()), "Subject",
                                        "Caf\xC3\xA9", 0, "iso-8859-1"),
              0);
    // The Base64 text Q2Fm6Q== holds 43 61 66 E9, so the accented letter is the single Latin-1
    // byte and not the two bytes of UTF-8.
    EXPECT_NE(written(message.get()).find("Subject: =?iso-8859-1?b?Q2Fm6Q==?="), std::string::npos);

    // A charset that lacks a character of the text gives way to UTF-8, also where the converter
    // of a superset would have written it.
    for (const auto& [text, header] :
         {std::pair{"\xE2\x82\xAC \xE5\x80\x91", "=?UTF-8?b?4oKsIOWAkQ==?="},
          std::pair{"\xE4\xB8\xAD\xE6\x96\x87", "=?gb2312?b?1tDOxA==?="}}) {
        // GB2312 has neither the euro sign nor U+5011, though larger Chinese charsets do, so the
        // first text goes out as UTF-8. The second fits: its two characters become D6 D0 CE C4, in
        // Base64 1tDOxA==.
        MessageOwner chinese = parsedMessage(kAttachment);
        VYRMailHeaders* headers = VYRMailPeekMessageHeaders(chinese.get());
        ASSERT_EQ(VYRMailSetHeaderValueUTF8(sharedContext(), chinese.get(), headers, "Subject",
                                            text, 0, "gb2312"),
                  0);
        // The exact header shows which charset was chosen, and reading it back shows that the
        // label and the bytes agree.
        EXPECT_STREQ(VYRMailPeekHeaderValue(headers, "Subject"), header);
        EXPECT_NE(readBack(chinese.get()).find(std::string("subject=") + text + "\n"),
                  std::string::npos);
    }

    // Without a charset the one the message already uses is taken, UTF-8 when the text needs it.
    MessageOwner latin = parsedMessage("Subject: x\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nx");
    VYRMailHeaders* headers = VYRMailPeekMessageHeaders(latin.get());
    // The text fits the iso-8859-1 that the body names, so the header takes that charset. The next
    // call sets the euro sign, which ISO-8859-1 lacks, on the same headers and so replaces the
    // first value.
    ASSERT_EQ(VYRMailSetHeaderValueUTF8(sharedContext(), latin.get(), headers, "Subject",
                                        "Caf\xC3\xA9", 0, nullptr),
              0);
    EXPECT_STREQ(VYRMailPeekHeaderValue(headers, "Subject"), "=?iso-8859-1?b?Q2Fm6Q==?=");
    ASSERT_EQ(VYRMailSetHeaderValueUTF8(sharedContext(), latin.get(), headers, "Subject",
                                        "\xE2\x82\xAC", 0, nullptr),
              0);
    EXPECT_STREQ(VYRMailPeekHeaderValue(headers, "Subject"), "=?UTF-8?b?4oKs?=");
    // The unprotected message's text follows the header into UTF-8.
    EXPECT_NE(VYR::ascii::ifind(written(latin.get()), "charset=\"UTF-8\""), std::string::npos)
        << written(latin.get());
}

// The cases fix these rules. Segments join by number, not by position, and a gap ends the value: 0
// and 2 give only the first. Numbers such as 01 or 99999999999 do not count. The first of two
// equal segments wins, but a plain one beats an extended one of the same number. A broken escape
// is dropped, so a%ZZb%41 gives abA. Parameter names match in either case.
TEST(Names, ParametersDecodeFromTheirSegmentsAndWords)
{
    const struct {
        // Appended directly to the media type, hence the semicolon at the start.
        const char* parameters;
        // For an unknown charset the expected value is an empty string, not null, and the call
        // still succeeds.
        const char* value;
        // Null means that no language is reported. The empty field in utf-8''x counts as none, not
        // as an empty language.
        const char* language;
    } cases[] = {
        {"; name*0*=utf-8''%C3%A9t%C3%A9.txt", "\xC3\xA9t\xC3\xA9.txt", nullptr},
        {"; name*0*=utf-8'en'%C3%A9t%C3%A9.txt", "\xC3\xA9t\xC3\xA9.txt", "en"},
        {"; name*0=\"ab\"; name*1=\"cd\"", "abcd", nullptr},
        {"; name*=iso-8859-1''caf%E9", "caf\xC3\xA9", nullptr},
        {"; name=\"=?utf-8?Q?=C3=A9.txt?=\"", "\xC3\xA9.txt", nullptr},
        {"; name=plain.txt; name*0*=utf-8''other", "other", nullptr},
        {"; name*0*=x-unknown-charset''abc", "", nullptr},
        {"; name*0*=utf-8''a%ZZb%41", "abA", nullptr},
        {"; name*1=\"cd\"; name*0=\"ab\"", "abcd", nullptr},
        {"; NAME*0=\"ab\"; name*1*=%41", "abA", nullptr},
        {"; name*0=\"ab\"; name*2=\"ef\"", "ab", nullptr},
        {"; name*0=\"ab\"; name*01=\"x\"; name*99999999999=\"y\"", "ab", nullptr},
        {"; name*0=\"ab\"; name*0=\"zz\"; name*1=\"c\"", "abc", nullptr},
        {"; name*0*=utf-8''a; name*0=\"b\"", "b", nullptr},
    };
    for (const auto& [parameters, value, language] : cases) {
        PartOwner part =
            parsedPart(std::string("Content-Type: application/pdf") + parameters + "\r\n\r\nbody");
        const VYRMailHeader* header =
            VYRMailPeekHeader(VYRMailPeekPartHeaders(part.get()), "Content-Type", 0, nullptr);
        ASSERT_TRUE(header) << parameters;
        char* decodedValue = nullptr;
        char* decodedLanguage = nullptr;
        ASSERT_EQ(VYRMailDecodePartHeaderParameter(header->parameters.get(), "name", &decodedValue,
                                                   &decodedLanguage),
                  0)
            << parameters;
        // The comparisons are EXPECTs so that the two frees below are reached when one fails. The
        // language is null in most cases, which free accepts.
        EXPECT_STREQ(decodedValue, value) << parameters;
        EXPECT_STREQ(decodedLanguage, language) << parameters;
        std::free(decodedValue);
        std::free(decodedLanguage);
    }

    // A segment that no reading in order reaches is still found by its whole name.
    PartOwner part =
        parsedPart("Content-Type: application/pdf; name*2=\"far\"; name*0=\"a\"\r\n\r\nbody");
    const VYRMailHeader* header =
        VYRMailPeekHeader(VYRMailPeekPartHeaders(part.get()), "Content-Type", 0, nullptr);
    ASSERT_TRUE(header);
    // Reading "name" stops after segment 0 because segment 1 is absent, which gives "a". Asking
    // for NAME*2 matches the whole parameter name, ignoring case, and gives "far".
    for (const auto& [name, value] : {std::pair{"name", "a"}, std::pair{"NAME*2", "far"}}) {
        char* decoded = nullptr;
        // The last argument is null here: a caller that does not want the language need not take
        // it.
        ASSERT_EQ(
            VYRMailDecodePartHeaderParameter(header->parameters.get(), name, &decoded, nullptr), 0);
        EXPECT_STREQ(decoded, value) << name;
        std::free(decoded);
    }
}
