// Header lists and the fields that parts derive from them.

#include "tests/mail/model/model_support.h"

using namespace VYR::test;

namespace {

// Checks header edits by their effect on the written text and on the values that parts derive from
// headers: type, encoding, file name, charset and the attachment flag. Tests fetch a header list
// or a single header from a parsed message or part, edit it, and compare the text or the derived
// values, at times after parsing the result again. This text serves as input and also as the
// expected output where writers must refuse and change nothing.
constexpr char kPlainMessage[] = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nbody";

// Looks the header up anew at each call, so a caller gets the one the list holds now. The pointer
// belongs to the part's headers and is not to be freed.
VYRMailHeader* contentType(VYRMailPart* part)
{
    return VYRMailPeekHeader(VYRMailPeekPartHeaders(part), "Content-Type", 0, nullptr);
}

} // namespace

TEST(DerivedFields, FollowTheHeaders)
{
    // A file name makes even an inline part an attachment, but a calendar with a name and no
    // disposition is none. Without a charset, or with an empty one, HTML gets ISO-8859-1, other
    // text US-ASCII, and the image and PDF parts none. A bare "text" is read as text/plain, the
    // blank behind "base64" is cut off, and the percent codes of the last file name become UTF-8
    // bytes.
    const struct {
        const char* headers;
        const char* type;
        const char* encoding;
        bool attachment;
        const char* fileName;
        const char* charset;
    } cases[] = {
        {"Content-Type: text/plain; name=a.txt\r\nContent-Disposition: inline", "text/plain",
         "7bit", true, "a.txt", "US-ASCII"},
        {"Content-Type: text/plain\r\nContent-Disposition: inline; filename=b.txt", "text/plain",
         "7bit", true, "b.txt", "US-ASCII"},
        {"Content-Type: image/png\r\nContent-Disposition: attachment;", "image/png", "7bit", true,
         nullptr, nullptr},
        {"Content-Type: text/calendar; name=c.ics", "text/calendar", "7bit", false, "c.ics",
         "US-ASCII"},
        {"Content-Type: text/calendar\r\nContent-Disposition: attachment", "text/calendar", "7bit",
         true, nullptr, "US-ASCII"},
        {"Content-Type: text/html", "text/html", "7bit", false, nullptr, "ISO-8859-1"},
        {"Content-Type: text\r\nContent-Transfer-Encoding: base64 ", "text/plain", "base64", false,
         nullptr, "US-ASCII"},
        {"Content-Type: text/plain; charset=\"\"", "text/plain", "7bit", false, nullptr,
         "US-ASCII"},
        {"Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
         "\tfilename*=utf-8''%C3%A9t%C3%A9.pdf",
         "application/pdf", "7bit", true, "\xC3\xA9t\xC3\xA9.pdf", nullptr},
    };
    for (const auto& [headers, type, encoding, attachment, fileName, charset] : cases) {
        PartOwner part = parsedPart(std::string(headers) + "\r\n\r\nbody");
        ASSERT_TRUE(part) << headers;
        EXPECT_EQ(std::string(VYRMailPeekPartType(part.get())) + "/" +
                      VYRMailPeekPartSubtype(part.get()),
                  type)
            << headers;
        EXPECT_STREQ(VYRMailPeekPartTransferEncoding(part.get()), encoding) << headers;
        EXPECT_EQ(VYRMailGetPartIsAttachmentFlag(part.get()), attachment) << headers;
        // A null in the table matches only null here, so a missing file name or charset may not
        // come back as an empty string.
        EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(part.get()), fileName) << headers;
        EXPECT_STREQ(VYRMailPeekPartCharset(part.get()), charset) << headers;
    }
}

TEST(HeaderLists, ReplaceKeepsTheFirstPlaceAndAppendKeepsAll)
{
    MessageOwner message = parsedMessage("A: 1\r\nB: 2\r\nA: 3\r\nC: 4\r\n\r\nbody");
    VYRMailHeaders* headers = VYRMailPeekMessageHeaders(message.get());
    // A last argument of 1 appends: the new header goes to the end, spelt as given, and the two A
    // headers stay.
    ASSERT_EQ(VYRMailSetHeaderValue(sharedContext(), headers, "a", "5", 1), 0);
    EXPECT_EQ(written(message.get()), "A: 1\r\nB: 2\r\nA: 3\r\nC: 4\r\na: 5\r\n\r\nbody");
    // With 0 the first header of the name keeps its place and takes the value. The others of that
    // name go, among them the lowercase one just added, because names are compared without regard
    // to case.
    ASSERT_EQ(VYRMailSetHeaderValue(sharedContext(), headers, "A", "6", 0), 0);
    EXPECT_EQ(written(message.get()), "A: 6\r\nB: 2\r\nC: 4\r\n\r\nbody");
    // The result tells whether something was deleted: 0 for a name that is not there, 1 for B,
    // found by its lowercase name.
    EXPECT_EQ(VYRMailDeleteHeader(headers, "Missing"), 0);
    EXPECT_EQ(VYRMailDeleteHeader(headers, "b"), 1);
    EXPECT_EQ(written(message.get()), "A: 6\r\nC: 4\r\n\r\nbody");
}

TEST(HeaderLists, ReplaceRemovesEveryLaterHeaderOfTheName)
{
    // The doubles stand side by side as well as apart, so removing one must not make the search
    // step over the one that moves up behind it.
    MessageOwner message = parsedMessage("A: 1\r\nA: 2\r\nB: 3\r\nA: 4\r\nA: 5\r\n\r\nbody");
    ASSERT_EQ(VYRMailSetHeaderValue(sharedContext(), VYRMailPeekMessageHeaders(message.get()), "A",
                                    "6", 0),
              0);
    EXPECT_EQ(written(message.get()), "A: 6\r\nB: 3\r\n\r\nbody");
    // A part that came with three encodings is written with the one it is given, and read so.
    MessageOwner part = parsedMessage("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                                      "Content-Transfer-Encoding: base64\r\n"
                                      "Content-Transfer-Encoding: base64\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\nYm9keQ==\r\n");
    VYRMailPart* leaf = top(part.get());
    ASSERT_EQ(VYRMailSetPartTransferEncodingHeader(sharedContext(), leaf, "quoted-printable"), 0);
    // The body holds no "base64" of its own, so finding the word would mean that one of the three
    // old headers was left.
    const std::string text = written(part.get(), 1);
    EXPECT_EQ(text.find("base64"), std::string::npos) << text;
    MessageOwner again = parsedMessage(text);
    EXPECT_STREQ(VYRMailPeekPartTransferEncoding(top(again.get())), "quoted-printable");
}

TEST(HeaderLists, FileNamesAreFoundInTheirSegments)
{
    // The names are split into numbered segments. A lookup by the plain name has to find the
    // segment, yet "name" must not match the end of "filename".
    PartOwner part = parsedPart("Content-Type: application/pdf; name*0=\"a\"; name*1=\"b\"\r\n"
                                "Content-Disposition: attachment; filename*0=x\r\n\r\nbody");
    EXPECT_TRUE(VYRMailPeekPartHeaderParameter(part.get(), "Content-Disposition", "filename"));
    EXPECT_FALSE(VYRMailPeekPartHeaderParameter(part.get(), "Content-Disposition", "name"));
    // The parameter lookup gives the first segment alone and does not join it with the second.
    EXPECT_STREQ(VYRMailPeekPartHeaderParameterValue(
                     VYRMailPeekPartHeaderParameter(part.get(), "Content-Type", "name")),
                 "a");
    // The name in Content-Disposition goes before the one in Content-Type, which would give "ab".
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(part.get()), "x");
    // Making the part inline takes out both sources of a file name: the whole Content-Disposition
    // and the name segments of Content-Type.
    VYRMailMakePartInline(part.get());
    EXPECT_FALSE(VYRMailGetPartIsAttachmentFlag(part.get()));
    EXPECT_EQ(partText(part.get()), "Content-Type: application/pdf\r\n\r\nbody");
}

TEST(HeaderParameters, SettingOneKeepsTheOthersReadable)
{
    MessageOwner message = parsedMessage("MIME-Version: 1.0\r\nContent-Type: text/plain;\r\n\r\n"
                                         "body");
    VYRMailPart* part = top(message.get());
    // The header already ends in a semicolon. The new parameter must make use of it, as a second
    // one would leave an empty parameter that could hide what follows.
    ASSERT_EQ(VYRMailSetHeaderParameter(contentType(part), "charset", "utf-8", 0, 1), 0);
    ASSERT_EQ(VYRMailSetHeaderParameter(contentType(part), "format", "flowed", 0, 1), 0);
    const std::string text = written(message.get());
    EXPECT_EQ(text.find(";;"), std::string::npos) << text;
    // Parsing the result again shows that both parameters can be read by a receiver, not just in
    // the model that was edited.
    MessageOwner again = parsedMessage(text);
    EXPECT_STREQ(VYRMailPeekPartCharset(top(again.get())), "utf-8");
    EXPECT_STREQ(VYRMailPeekPartHeaderParameterValue(
                     VYRMailPeekPartHeaderParameter(top(again.get()), "Content-Type", "format")),
                 "flowed");
}

TEST(HeaderParameters, SettingOneDeletesTheOthersOfItsName)
{
    PartOwner part = parsedPart("Content-Type: application/pdf\r\nContent-Disposition: attachment;"
                                " filename*0=\"ab\"; size=3; filename*1=\"cd\"\r\n\r\nbody");
    VYRMailHeader* disposition =
        VYRMailPeekHeader(VYRMailPeekPartHeaders(part.get()), "Content-Disposition", 0, nullptr);
    // The two segments are joined although the size parameter stands between them.
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(part.get()), "abcd");
    // The extended form is another spelling of the same parameter. It takes the place of the first
    // segment and the second goes too, or "cd" would be left over as part of the new name. Size
    // stays, and the value is written without quotes.
    ASSERT_EQ(VYRMailSetHeaderParameter(disposition, "filename*0*", "utf-8''%C3%A9", 0, 0), 0);
    EXPECT_EQ(partText(part.get()), "Content-Type: application/pdf\r\nContent-Disposition: "
                                    "attachment; filename*0*=utf-8''%C3%A9; size=3\r\n\r\nbody");
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(part.get()), "\xC3\xA9");
}

TEST(HeaderParameters, AValueEndingInEqualsKeepsTheParametersAfterItInTheModel)
{
    // Both values have an equals sign just before the semicolon, one directly behind the value and
    // one after a blank. The parser has to go on at the semicolon, or name and size would be lost.
    const std::string text =
        "Content-Type: application/pdf; a=x= ; name=b.pdf\r\n"
        "Content-Disposition: attachment; filename=c.pdf ==;size=3\r\n\r\nbody";
    PartOwner part = parsedPart(text);
    EXPECT_EQ(partText(part.get()), text);
    EXPECT_STREQ(VYRMailPeekPartHeaderParameterValue(
                     VYRMailPeekPartHeaderParameter(part.get(), "Content-Type", "name")),
                 "b.pdf");
    EXPECT_STREQ(VYRMailPeekPartHeaderParameterValue(
                     VYRMailPeekPartHeaderParameter(part.get(), "Content-Disposition", "size")),
                 "3");
    // The file name ends at the blank, so the "==" behind it is left out here but kept in the
    // written text.
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(part.get()), "c.pdf");
}

TEST(HeaderWriters, RefuseLineBreaksThatAddHeaderLines)
{
    MessageOwner message = parsedMessage(kPlainMessage);
    VYRMailPart* part = top(message.get());
    VYRMailHeaders* headers = VYRMailPeekMessageHeaders(message.get());
    // A line break in a value would start a header line of its own, here a Bcc. A lone line feed
    // counts as well as the full pair, and the name, charset and subtype are checked like the
    // value.
    EXPECT_EQ(VYRMailSetHeaderValue(sharedContext(), headers, "Subject", "a\r\nBcc: x", 0),
              kVYRError_BadParams);
    EXPECT_EQ(VYRMailSetHeaderValue(sharedContext(), headers, "Subject", "a\nBcc: x", 0),
              kVYRError_BadParams);
    EXPECT_EQ(VYRMailSetHeaderValue(sharedContext(), headers, "Sub\r\nject", "a", 0),
              kVYRError_BadParams);
    EXPECT_EQ(VYRMailSetPartCharsetHeader(sharedContext(), part, "utf-8\"\r\nBcc: x"),
              kVYRError_BadParams);
    EXPECT_EQ(VYRMailSetPartContentTypeHeader(sharedContext(), part, "text", "plain\r\n\r\n",
                                              nullptr, nullptr, nullptr),
              kVYRError_BadParams);
    // After five refusals the message is still the text it was parsed from, so the writers check
    // before they change anything.
    EXPECT_EQ(written(message.get()), kPlainMessage);

    // This line break is allowed because a blank follows it: the next line then continues the
    // Subject instead of starting a new header.
    ASSERT_EQ(VYRMailSetHeaderValue(sharedContext(), headers, "Subject", "folded\r\n line", 0), 0);
    // Inside a quoted value each quote and backslash needs a backslash in front. Without it, the
    // quote before "hi" would end the value early.
    ASSERT_EQ(VYRMailSetHeaderParameter(contentType(part), "x-note", "say \"hi\" \\o/", 0, 1), 0);
    EXPECT_NE(written(message.get()).find("x-note=\"say \\\"hi\\\" \\\\o/\""), std::string::npos);
}

TEST(HeaderWriters, ContentTypeAndTransferEncoding)
{
    MessageOwner message = parsedMessage("Subject: s\r\n\r\nbody");
    VYRMailPart* part = top(message.get());
    VYRMailHeader* made = nullptr;
    // Despite its name the call can change the message: the part had no Content-Type, so one is
    // made from its defaults, text/plain and US-ASCII.
    ASSERT_EQ(VYRMailPeekPartContentTypeHeader(sharedContext(), part, &made), 0);
    // The message lacks a MIME-Version, which its writer puts first.
    EXPECT_EQ(written(message.get()), "MIME-Version: 1.0\r\nSubject: s\r\nContent-Type: text/plain;"
                                      "\r\n\tcharset=\"US-ASCII\"\r\n\r\nbody");

    ASSERT_EQ(VYRMailSetPartContentTypeHeader(sharedContext(), part, "text", "plain", "utf-8",
                                              nullptr, nullptr),
              0);
    EXPECT_STREQ(VYRMailPeekPartCharset(part), "utf-8");
    EXPECT_NE(written(message.get()).find("Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"),
              std::string::npos);

    ASSERT_EQ(VYRMailSetPartTransferEncodingHeader(sharedContext(), part, "base64"), 0);
    EXPECT_STREQ(VYRMailPeekPartTransferEncoding(part), "base64");
    // The encoding is the same but for its case, so the header already there keeps its spelling,
    // as the search for lowercase "base64" shows.
    ASSERT_EQ(VYRMailSetPartTransferEncodingHeader(sharedContext(), part, "Base64"), 0);
    EXPECT_NE(written(message.get()).find("Content-Transfer-Encoding: base64\r\n"),
              std::string::npos);
    // A null encoding removes the header, and the part falls back to the default 7bit.
    ASSERT_EQ(VYRMailSetPartTransferEncodingHeader(sharedContext(), part, nullptr), 0);
    EXPECT_STREQ(VYRMailPeekPartTransferEncoding(part), "7bit");
    EXPECT_EQ(written(message.get()).find("Transfer"), std::string::npos);
}

TEST(HeaderWriters, ANewBoundaryRewritesTheDelimiterLines)
{
    // The first delimiter has blanks behind it, which are allowed there and must not keep it from
    // being recognised.
    MessageOwner message = parsedMessage("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                         "boundary=old\r\n\r\n--old  \r\n\r\na\r\n--old\r\n\r\nb"
                                         "\r\n--old--\r\n");
    // The delimiter lines have to follow the parameter, or a reader looking for "--new" would find
    // no parts. All three are written afresh, and the blanks behind the first are gone.
    ASSERT_EQ(VYRMailSetPartContentTypeHeader(sharedContext(), top(message.get()), "multipart",
                                              "mixed", nullptr, nullptr, "new"),
              0);
    EXPECT_EQ(written(message.get()), "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n"
                                      "\tboundary=\"new\"\r\n\r\n--new\r\n\r\na\r\n--new\r\n\r\nb"
                                      "\r\n--new--\r\n");
}
