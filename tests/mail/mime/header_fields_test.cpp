// Header fields and the parameters of Content-Type and Content-Disposition.

#include "tests/mail/mime/mime_fixture.h"

#include <vector>

using namespace VYR::test;

namespace {

std::string valueOf(VYRMIMEPart* part, const char* name)
{
    const char* value = nullptr;
    const int32_t result = VYRMIMEPartPeekHeaderFieldValue(part, name, &value);
    return result == 0 ? value : "error " + std::to_string(result);
}

std::vector<std::string> parameterNamesOf(VYRMIMEHeaderFieldParameter* parameter)
{
    std::vector<std::string> names;
    for (; parameter; parameter = parameter->next)
        names.push_back(std::string(parameter->name) + "=" + parameter->value);
    return names;
}

std::string contentTypeParameter(const char* header, const char* name)
{
    ParsedMessage message(std::string(header) + "\r\n\r\nbody");
    const char* value = nullptr;
    const int32_t result =
        VYRMIMEPartPeekContentTypeParameterValue(message.top(), name, nullptr, &value);
    return result == 0 ? value : "error " + std::to_string(result);
}

} // namespace

TEST(HeaderFields, AreFoundByTheirWholeNameInAnyCase)
{
    ParsedMessage message("Content-Type-Extra: no\r\n"
                          "Subject: one\r\n"
                          "  two\r\n"
                          "content-type : text/plain\r\n"
                          "From: a@x\r\n"
                          "From: b@x\r\n"
                          "\r\n"
                          "Subject: not a header\r\n");
    VYRMIMEPart* top = message.top();
    EXPECT_EQ(valueOf(top, "CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(valueOf(top, "Subject"), "one two");
    EXPECT_EQ(valueOf(top, "X-Missing"), "error -11974");

    // The first From in the text, whichever was made first.
    VYRMIMEHeaderField* first = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekHeaderFields(top, &first), 0);
    VYRMIMEHeaderField* field = first;
    for (int step = 0; step < 4; ++step)
        ASSERT_EQ(VYRMIMEHeaderFieldPeekNextHeaderField(field, &field), 0);
    EXPECT_STREQ(field->name, "From");
    EXPECT_EQ(bytes(field->data, field->length), "From: b@x\r\n");
    EXPECT_EQ(valueOf(top, "From"), "a@x");
}

TEST(HeaderFields, WalkBothWaysWithoutDuplicates)
{
    ParsedMessage message("A: 1\r\nB: 2\r\n\t2\r\nC: 3\r\n\r\n");
    VYRMIMEPart* top = message.top();
    VYRMIMEHeaderField* c = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekHeaderField(top, "C", &c), 0);
    VYRMIMEHeaderField* b = nullptr;
    ASSERT_EQ(VYRMIMEHeaderFieldPeekPreviousHeaderField(c, &b), 0);
    EXPECT_EQ(bytes(b->data, b->length), "B: 2\r\n\t2\r\n");
    VYRMIMEHeaderField* a = nullptr;
    ASSERT_EQ(VYRMIMEHeaderFieldPeekPreviousHeaderField(b, &a), 0);
    EXPECT_STREQ(a->name, "A");
    VYRMIMEHeaderField* none = a;
    EXPECT_EQ(VYRMIMEHeaderFieldPeekPreviousHeaderField(a, &none), 0);
    EXPECT_EQ(none, nullptr);

    VYRMIMEHeaderField* walked = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekHeaderFields(top, &walked), 0);
    EXPECT_EQ(walked, a);
    ASSERT_EQ(VYRMIMEHeaderFieldPeekNextHeaderField(walked, &walked), 0);
    EXPECT_EQ(walked, b);
    ASSERT_EQ(VYRMIMEHeaderFieldPeekNextHeaderField(walked, &walked), 0);
    EXPECT_EQ(walked, c);
    ASSERT_EQ(VYRMIMEHeaderFieldPeekNextHeaderField(walked, &walked), 0);
    EXPECT_EQ(walked, nullptr);
    EXPECT_EQ(top->firstHeaderField, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, nullptr);
}

TEST(HeaderFields, EightBitBytesBecomeQuestionMarks)
{
    ParsedMessage message("Subject: caf\xE9\r\n\r\nbody \xE9");
    EXPECT_EQ(valueOf(message.top(), "Subject"), "caf?");
    EXPECT_EQ(message.text(), "Subject: caf?\r\n\r\nbody \xE9");
}

TEST(HeaderFields, FieldsOfMailboxesKeepTheirUTF8AndNothingElse)
{
    ParsedMessage message("From: J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC.example>\r\n"
                          "Cc: j\xF6rg@x.example, \xE4\xB8@x.example\r\n"
                          "Subject: J\xC3\xB6rg\r\nX-From: \xC3\xB6\r\n\r\n");
    EXPECT_EQ(valueOf(message.top(), "From"), "J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC.example>");
    EXPECT_EQ(valueOf(message.top(), "Cc"), "j?rg@x.example, ??@x.example");
    EXPECT_EQ(valueOf(message.top(), "Subject"), "J??rg");
    EXPECT_EQ(valueOf(message.top(), "X-From"), "??");
}

TEST(HeaderFields, MalformedFieldsGiveTheirCodes)
{
    ParsedMessage noColon("Subject\r\n\r\n");
    char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMIMEPartPeekHeaderFieldValueData(noColon.top(), "Subject", &data, &length),
              kVYRError_MIMEHeaderSyntax);

    ParsedMessage empty("\r\nbody");
    VYRMIMEHeaderField* field = nullptr;
    EXPECT_EQ(VYRMIMEPartPeekHeaderFields(empty.top(), &field), kVYRError_MatchNotFound);

    ParsedMessage noName(": value\r\n\r\n");
    EXPECT_EQ(VYRMIMEPartPeekHeaderFields(noName.top(), &field), kVYRError_MIMEEmptyToken);
    EXPECT_EQ(field, nullptr);
}

TEST(ContentType, ParametersInTextOrder)
{
    const struct {
        const char* header;
        const char* name;
        const char* value;
    } cases[] = {
        {"Content-Type: text/plain; charset=a; charset=b", "charset", "a"},
        {"Content-Type: text/plain; CHARSET = \"q \\\" x\" (c)", "charset", "q \" x"},
        {"Content-Type: text/plain;", "charset", "error -12566"},
        {"Content-Type: text/plain; name=\"a \"; boundary=b", "boundary", "b"},
        {"Content-Type: text/plain; name=\"a \"; boundary=b", "name", "a "},
        {"Content-Type: text/plain; name=\"\"; boundary=b", "boundary", "b"},
        {"Content-Type: text/plain; name=a b c ==", "name", "a b c"},
        // The '=' and spaces dropped from the end of a value are read past.
        {"Content-Type: text/plain; a=x=; b=c", "a", "x"},
        {"Content-Type: text/plain; a=x=; b=c", "b", "c"},
        {"Content-Type: text/plain; a=x = =;b=c", "b", "c"},
        {"Content-Type: multipart/mixed; a=x==\r\n boundary=c", "boundary", "c"},
        {"Content-Type: text/plain charset=x", "charset", "x"},
        {"Content-Type: a/b; name==?utf-8?Q?=C3=A9.txt?=; x=y", "name", "=?utf-8?Q?=C3=A9.txt?="},
        {"Content-Type: a/b; name==?utf-8?Q?=C3=A9.txt?=; x=y", "x", "y"},
        {"Content-Type: a/b; name==?a?q?1?=  =?a?q?2?=", "name", "=?a?q?1?= =?a?q?2?="},
        {"Content-Type: a/b; name==?a?q?1?==?a?q?2?=", "name", "=?a?q?1?==?a?q?2?="},
        {"Content-Type: a/b; name==?a?q?1?= =?open", "name", "=?a?q?1?="},
        {"Content-Type: a/b; charset", "charset", "error -12567"},
        {"Content-Type: text", "charset", "error -12567"},
        {"Content-Type: /plain", "charset", "error -12596"},
    };
    for (const auto& [header, name, value] : cases)
        EXPECT_EQ(contentTypeParameter(header, name), value) << header;
}

TEST(ContentType, AFailedParseLeavesNothing)
{
    ParsedMessage message("Content-Type: text/plain; a=1; b\r\n\r\n");
    const char *type = "x", *subtype = "x";
    VYRMIMEHeaderField* field = nullptr;
    EXPECT_EQ(VYRMIMEPartPeekContentTypeField(message.top(), &field, &type, &subtype),
              kVYRError_MIMEHeaderSyntax);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(message.top()->type, nullptr);
    VYRMIMEHeaderField* kept = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekHeaderField(message.top(), "Content-Type", &kept), 0);
    EXPECT_EQ(kept->firstParameter, nullptr);
}

TEST(ContentDisposition, ALaterParameterWins)
{
    ParsedMessage message("Content-Disposition: attachment; filename=a; size=3; filename=b\r\n"
                          "\r\n");
    const char* disposition = nullptr;
    VYRMIMEHeaderField* field = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekContentDispositionField(message.top(), &field, &disposition), 0);
    EXPECT_STREQ(disposition, "attachment");
    EXPECT_EQ(parameterNamesOf(field->firstParameter),
              (std::vector<std::string>{"filename=b", "size=3", "filename=a"}));
    const char* value = nullptr;
    ASSERT_EQ(
        VYRMIMEPartPeekContentDispositionParameterValue(message.top(), "FILENAME", nullptr, &value),
        0);
    EXPECT_STREQ(value, "b");
}

TEST(ContentDisposition, AValueEndingInEqualsKeepsTheParametersAfterIt)
{
    ParsedMessage message("Content-Disposition: attachment; a=x=; filename=b\r\n\r\n");
    VYRMIMEHeaderField* field = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekContentDispositionField(message.top(), &field, nullptr), 0);
    EXPECT_EQ(parameterNamesOf(field->firstParameter),
              (std::vector<std::string>{"filename=b", "a=x"}));
}

TEST(DecodedParameters, AreAbsentFromAFieldWithoutParameters)
{
    using Decoder = int32_t (*)(VYRMIMEPart*, const char*, char**);
    const struct {
        const char* header;
        Decoder decode;
        int32_t result;
    } cases[] = {
        {"Content-Type: text/plain", VYRMIMEPartDecodeContentTypeParameterValue,
         kVYRError_MIMEParameterNotFound},
        {"Content-Type: text/plain; charset=x", VYRMIMEPartDecodeContentTypeParameterValue,
         kVYRError_MIMEParameterNotFound},
        {"Content-Disposition: attachment", VYRMIMEPartDecodeContentDispositionParameterValue,
         kVYRError_MIMEParameterNotFound},
        {"Content-Disposition: attachment;", VYRMIMEPartDecodeContentDispositionParameterValue,
         kVYRError_MIMEParameterNotFound},
        {"X: 1", VYRMIMEPartDecodeContentTypeParameterValue, kVYRError_MatchNotFound},
        {"X: 1", VYRMIMEPartDecodeContentDispositionParameterValue, kVYRError_MatchNotFound},
    };
    for (const auto& [header, decode, result] : cases) {
        ParsedMessage message(std::string(header) + "\r\n\r\nbody");
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(decode(message.top(), "name", &value), result) << header;
        EXPECT_EQ(value, nullptr) << header;
        EXPECT_EQ(decode(message.top(), "name", nullptr), result) << header;
    }
}

TEST(EffectiveType, DefaultsApplyWhereFieldsAreMissing)
{
    const struct {
        const char* text;
        const char *type, *subtype, *encoding;
    } cases[] = {
        {"X: 1\r\n\r\n", "text", "plain", "7bit"},
        {"Content-Type: image/png\r\nContent-Transfer-Encoding: BASE64\r\n\r\n", "image", "png",
         "BASE64"},
        {"Content-Type: image/png\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n", "application",
         "octet-stream", "x-uuencode"},
    };
    for (const auto& [text, type, subtype, encoding] : cases) {
        ParsedMessage message(text);
        const char *t = nullptr, *s = nullptr, *e = nullptr;
        ASSERT_EQ(VYRMIMEPartPeekTypeAndEncoding(message.top(), &t, &s, &e), 0) << text;
        EXPECT_STREQ(t, type) << text;
        EXPECT_STREQ(s, subtype) << text;
        EXPECT_STREQ(e, encoding) << text;
    }

    ParsedMessage digest("Content-Type: multipart/digest; boundary=d\r\n\r\n"
                         "--d\r\n\r\nFrom: a@x\r\n\r\nhi\r\n--d--\r\n");
    VYRMIMEPart* child = nullptr;
    VYRMIMEPartPeekSubparts(digest.top(), &child);
    ASSERT_NE(child, nullptr);
    const char *type = nullptr, *subtype = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekTypeAndEncoding(child, &type, &subtype, nullptr), 0);
    EXPECT_STREQ(type, "message");
    EXPECT_STREQ(subtype, "rfc822");
}
