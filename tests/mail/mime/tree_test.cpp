// Messages and parts: the split into header and body, and the children of multiparts.

#include "tests/mail/mime/mime_fixture.h"
#include "tests/support/journal.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <vector>

using namespace VYR::test;

namespace {

// Checks the tree of parts against literal messages: how a part splits into header and body, which
// children a multipart has, and what freeing does to the links. Children are found when they are
// asked for, so the tests call childrenOf() or peek the subparts before they read links such as
// firstChild directly. childrenOf() follows the sibling chain to its null end and copies each
// entity, which keeps its result valid after parts are freed. Other tests read every prefix of a
// rich message and look for failures in the journal.
std::vector<std::string> childrenOf(VYRMIMEPart* part)
{
    std::vector<std::string> children;
    VYRMIMEPart* child = nullptr;
    EXPECT_EQ(VYRMIMEPartPeekSubparts(part, &child), 0);
    while (child) {
        children.push_back(entityOf(child));
        EXPECT_EQ(VYRMIMEPartPeekNextSibling(child, &child), 0);
    }
    return children;
}

} // namespace

TEST(Messages, RefuseMissingArgumentsAndEmptyData)
{
    // Both this pointer and top below start non-null, so that finding null afterwards proves that
    // the failing call wrote it.
    VYRMIMEMessage* message = reinterpret_cast<VYRMIMEMessage*>(1);
    char text[] = "x";
    EXPECT_EQ(VYRMIMENewMessage(nullptr, text, 1, &message), kVYRError_BadParams);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(VYRMIMENewMessage(sharedContext(), nullptr, 1, &message), kVYRError_BadParams);
    EXPECT_EQ(VYRMIMENewMessage(sharedContext(), text, 1, nullptr), kVYRError_BadParams);

    // Null data is accepted with length 0, in contrast to length 1 above. The message exists, but
    // asking for its top part fails.
    ASSERT_EQ(VYRMIMENewMessage(sharedContext(), nullptr, 0, &message), 0);
    VYRMIMEPart* top = reinterpret_cast<VYRMIMEPart*>(1);
    EXPECT_EQ(VYRMIMEMessagePeekTopPart(message, &top), kVYRError_BadParams);
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(VYRMIMEMessagePeekContext(message), sharedContext());
    VYRMIMEFreeMessage(message);
}

TEST(Parts, SplitIntoHeaderAndBody)
{
    // The header keeps the line break of its last field, and the blank line belongs to neither
    // side. Header lines alone make a header with an empty body. Only CRLF ends a line, so "A:
    // 1\n\nbody\n" fails like "A: 1", which has no line end.
    const struct {
        const char* text;
        int32_t result;
        const char *header, *body;
    } cases[] = {
        {"\r\n", 0, "", ""},
        {"\r\nbody", 0, "", "body"},
        {"A: 1\r\nB: 2\r\n\r\nbody\r\n", 0, "A: 1\r\nB: 2\r\n", "body\r\n"},
        {"A: 1\r\n", 0, "A: 1\r\n", ""},
        {"A: 1\r\n\r\n", 0, "A: 1\r\n", ""},
        {"A: 1", kVYRError_MIMEStructure, "", ""},
        {"A: 1\n\nbody\n", kVYRError_MIMEStructure, "", ""},
        {"x", kVYRError_MIMEStructure, "", ""},
    };
    for (const auto& [text, result, header, body] : cases) {
        // Creating the message and its top part succeeds for the malformed rows too; the error
        // comes out when the split is asked for.
        ParsedMessage message(text);
        char *headerData = nullptr, *bodyData = nullptr;
        uint32_t headerLength = 1, bodyLength = 1;
        EXPECT_EQ(VYRMIMEPartPeekHeaderAndBodyData(message.top(), &headerData, &headerLength,
                                                   &bodyData, &bodyLength),
                  result)
            << text;
        EXPECT_EQ(bytes(headerData, headerLength), header) << text;
        EXPECT_EQ(bytes(bodyData, bodyLength), body) << text;
    }
}

TEST(Multiparts, FindTheirChildrenOneByOne)
{
    ParsedMessage message("Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                          "\r\n"
                          "preamble\r\n"
                          "--b  \r\n"
                          "\r\n"
                          "first\r\n"
                          "--bx not a delimiter\r\n"
                          "--b\r\n"
                          "Content-Type: text/plain\r\n"
                          "\r\n"
                          "second\r\n"
                          "--b--\r\n"
                          "epilogue\r\n");
    // The line break before a delimiter belongs to the delimiter, so the entities end without one.
    // Spaces after "--b" are allowed, but a further letter, as in "--bx", makes the line content.
    // Preamble and epilogue are in no child.
    EXPECT_EQ(childrenOf(message.top()),
              (std::vector<std::string>{"\r\nfirst\r\n--bx not a delimiter",
                                        "Content-Type: text/plain\r\n\r\nsecond"}));
    VYRMIMEPart* first = nullptr;
    VYRMIMEPartPeekSubparts(message.top(), &first);
    VYRMIMEPart* parent = nullptr;
    EXPECT_EQ(VYRMIMEPartPeekParent(first, &parent), 0);
    EXPECT_EQ(parent, message.top());
    EXPECT_TRUE(VYRMIMEPartIsTopOfMessage(message.top()));
    EXPECT_FALSE(VYRMIMEPartIsTopOfMessage(first));
}

TEST(Multiparts, DelimitersAtTheEdgesOfTheBody)
{
    // An entity starts after the line break of its delimiter, so a child without header fields
    // begins with its blank line, as in "\r\nonly". In the row of the empty child, that second
    // break already belongs to the close delimiter, which leaves nothing. A bare "--b" at the end
    // of the body, with no line break, starts no child.
    const struct {
        const char* text;
        std::vector<std::string> children;
    } cases[] = {
        // The delimiter right after the blank line, and a close delimiter.
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nonly\r\n--b--\r\n",
         {"\r\nonly"}},
        // No close delimiter: the child runs to the end of the body.
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nopen\r\n", {"\r\nopen\r\n"}},
        // A delimiter followed by a tab ends a child.
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n1\r\n--b\t\r\n\r\n2",
         {"\r\n1", "\r\n2"}},
        // The empty child.
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n--b--", {""}},
        // No boundary, no delimiter, not a multipart.
        {"Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nx\r\n--b--", {}},
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\nno delimiter", {}},
        {"Content-Type: text/plain; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--", {}},
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b", {}},
    };
    for (const auto& [text, children] : cases) {
        ParsedMessage message(text);
        EXPECT_EQ(childrenOf(message.top()), children) << text;
    }
}

TEST(Multiparts, FreeingAChildRelinksItsSiblings)
{
    ParsedMessage message("Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\n\r\n1\r\n--b\r\n\r\n2\r\n--b\r\n\r\n3\r\n--b--\r\n");
    // The children must exist before the links are read below, and three are needed for a middle
    // one.
    ASSERT_EQ(childrenOf(message.top()).size(), 3u);
    VYRMIMEPart* first = nullptr;
    VYRMIMEPartPeekSubparts(message.top(), &first);
    VYRMIMEFreePart(first->nextSibling);
    EXPECT_EQ(entityOf(first->nextSibling), "\r\n3");
    EXPECT_EQ(first->nextSibling->previousSibling, first);
    VYRMIMEFreePart(first);
    EXPECT_EQ(entityOf(message.top()->firstChild), "\r\n3");
    // With the last child gone the list is empty, and the next request parses the body again, so
    // the freed parts come back.
    VYRMIMEFreePart(message.top()->firstChild);
    EXPECT_EQ(childrenOf(message.top()), (std::vector<std::string>{"\r\n1", "\r\n2", "\r\n3"}));

    VYRMIMEMessageFreeCache(message.get());
    EXPECT_EQ(childrenOf(message.top()), (std::vector<std::string>{"\r\n1", "\r\n2", "\r\n3"}));

    // A freed Content-Type field is read again, with its parameters.
    VYRMIMEHeaderField* contentType = nullptr;
    ASSERT_EQ(VYRMIMEPartPeekHeaderField(message.top(), "Content-Type", &contentType), 0);
    // The boundary is a parameter of this field, so the three children below can be found only if
    // the field and its parameters are read anew.
    VYRMIMEFreeHeaderField(contentType);
    // Each free moves firstChild on to the next sibling, which ends the loop.
    while (message.top()->firstChild)
        VYRMIMEFreePart(message.top()->firstChild);
    EXPECT_EQ(childrenOf(message.top()).size(), 3u);
}

TEST(Messages, EveryCutIsReadWithinItsBytes)
{
    // Each prefix of a rich message lies in a heap block of exactly its size, so that a read
    // past the end is caught; every part, field and parameter is asked for.
    const std::string text =
        "From: \"A, B\" <a@x.org>, c@y\r\nSubject: s\r\n t\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\npre\r\n--o \r\n"
        "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n"
        "Content-Type: text/plain; charset=utf-8; name==?utf-8?Q?a?=\r\n\r\nx\r\n--i--\r\n"
        "--o\r\nContent-Disposition: attachment; filename=\"f \"; size=1\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAA==\r\n--o--\r\nepi\r\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        // For cut 0 the vector's data may be null, which is accepted with length 0.
        std::vector<char> block(text.begin(), text.begin() + static_cast<ptrdiff_t>(cut));
        VYRMIMEMessage* message = nullptr;
        ASSERT_EQ(
            VYRMIMENewMessage(sharedContext(), block.data(), static_cast<uint32_t>(cut), &message),
            0);
        VYRMIMEPart* top = nullptr;
        VYRMIMEMessagePeekTopPart(message, &top);
        // An explicit stack visits the parts. The null top part of the empty cut is skipped below.
        std::vector<VYRMIMEPart*> pending{top};
        while (!pending.empty()) {
            VYRMIMEPart* part = pending.back();
            pending.pop_back();
            if (!part)
                continue;
            VYRMIMEHeaderField* field = nullptr;
            // Return codes are ignored from here on, as many cuts are malformed; only the range of
            // the reads matters.
            VYRMIMEPartPeekHeaderFields(part, &field);
            for (; field; VYRMIMEHeaderFieldPeekNextHeaderField(field, &field)) {
                const char* value = nullptr;
                VYRMIMEHeaderFieldPeekValue(field, &value);
            }
            const char *type, *subtype, *encoding, *disposition;
            VYRMIMEPartPeekTypeAndEncoding(part, &type, &subtype, &encoding);
            VYRMIMEPartPeekContentDispositionField(part, nullptr, &disposition);
            char* filename = nullptr;
            VYRMIMEPartGetDispositionAndFilename(part, &disposition, &filename);
            std::free(filename);
            VYRMIMESecurityFormat format;
            VYRMIMEPartIsEncryptedOrSigned(part, 1, &format, nullptr, nullptr);
            VYRMIMEPart* child = nullptr;
            VYRMIMEPartPeekSubparts(part, &child);
            for (; child; VYRMIMEPartPeekNextSibling(child, &child))
                pending.push_back(child);
        }
        const char *name, *address, *id;
        VYRMIMEMessagePeekSender(message, &name, &address);
        VYRMIMEMessagePeekMessage_IDField(message, &id);
        // The message is freed while the block under its tree still exists.
        VYRMIMEFreeMessage(message);
    }
}

TEST(Parts, FailuresAreJournaled)
{
    // The journal is set up before the calls whose entries are looked up in it below.
    Journal journal;
    ParsedMessage message("x");
    char* data = nullptr;
    EXPECT_EQ(VYRMIMEPartPeekHeaderData(message.top(), &data, nullptr), kVYRError_MIMEStructure);
    ParsedMessage eightBit("Subject: \xE9\r\n\r\n");
    const char* value = nullptr;
    // The raw byte \xE9 does not fail the call; its replacement is seen only in the journal.
    EXPECT_EQ(VYRMIMEPartPeekHeaderFieldValue(eightBit.top(), "Subject", &value), 0);

    ParsedMessage malformed("Content-Type: text/plain; a\r\n\r\n");
    VYRMIMEPart* child = nullptr;
    // Neither a parameter without '=' nor a type that is no multipart makes this call fail, so the
    // journal is where the reason shows.
    EXPECT_EQ(VYRMIMEPartPeekSubparts(malformed.top(), &child), 0);
    ParsedMessage leaf("Content-Type: text/plain\r\n\r\n");
    EXPECT_EQ(VYRMIMEPartPeekSubparts(leaf.top(), &child), 0);

    std::vector<std::string> labels;
    for (const auto& node : journal.named("here"))
        labels.push_back(node.values.at("label"));
    EXPECT_THAT(labels, testing::Contains(testing::HasSubstr("part too small")));
    EXPECT_THAT(labels, testing::Contains("VYRMIMEPartPeekContentTypeField ="));
    EXPECT_THAT(labels, testing::Contains("VYRMIMEPartPeekSubparts content-type"));
    EXPECT_FALSE(journal.named("Replaced bad header character(s)").empty());
}

TEST(Messages, AFreedTopPartIsMadeAgain)
{
    ParsedMessage message("Subject: s\r\n\r\nbody");
    VYRMIMEFreePart(message.top());
    // The field is read directly, as top() would make the part again.
    EXPECT_EQ(message.get()->topPart, nullptr);
    EXPECT_EQ(bodyOf(message.top()), "body");
}
