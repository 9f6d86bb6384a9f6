// What the message model writes to the journal: the parts it deletes and the leaves it encodes,
// its body caches, names and charset conversions.

#include "model/vyrMailMIMEModel.h"

#include "tests/mail/model/model_support.h"
#include "tests/support/journal.h"

#include <gtest/gtest.h>

#include <string>

using namespace VYR::test;
using namespace std::string_literals;

namespace {

VYRMailPart* sChild(VYRMailPart* part, uint32_t index)
{
    return VYRMailPeekPartMultipartSubPart(part, index);
}

} // namespace

// The journal is opened only after the message has been parsed and the parts are marked, so the
// counts below concern the delete alone. It goes out of use with the test, and the nodes are
// looked up by scope name first, then by the dump found under each scope.
TEST(ModelJournal, DoomedPartsAreWrittenWithTheirSubtreeBeforeTheyGo)
{
    // The tree has three children under the top: text "kept" at 0, a multipart/alternative holding
    // "nestedGone" at 1, and an image holding "leafGone" at 2. Dooming 1 and 2 covers both a part
    // with a subtree and a plain leaf.
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
        "Content-Type: text/plain\r\n\r\nkept\r\n--o\r\n"
        "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n"
        "Content-Type: text/plain\r\n\r\nnestedGone\r\n--i--\r\n--o\r\n"
        "Content-Type: image/png\r\n\r\nleafGone\r\n--o--\r\n");
    VYRMailPart* top = VYRMailPeekMessageTopPart(message.get());
    VYRMailDoomPart(sChild(top, 1), 1);
    // Dooming only marks a part. The multipart marked just before is still in place, so index 2
    // still means the image and not a part that moved up.
    VYRMailDoomPart(sChild(top, 2), 1);

    Journal journal;
    ASSERT_EQ(VYRMailDeleteDoomedParts(top), 0);
    const auto removed = journal.named("sRemoveDoomedPartProc");
    // Two scopes and not three: "nestedGone" leaves as part of its parent's subtree and gets no
    // removal scope of its own.
    ASSERT_EQ(removed.size(), 2u);
    std::vector<VYRDBG_Node> dumps;
    // This walks node numbers because childrenNamed and holdsBytes take a number, while named()
    // hands back the recorded nodes themselves. The numbers rise in the order of writing, so
    // dumps[0] is the multipart and dumps[1] the image.
    for (VYRDBG_Node node = 0; node < journal.nodes.size(); ++node) {
        if (journal.nodes[node].name == "sRemoveDoomedPartProc") {
            const auto parts = childrenNamed(journal, node, "mime-part");
            ASSERT_EQ(parts.size(), 1u);
            dumps.push_back(parts[0]);
        }
    }
    const RecordedNode& multipart = journal.nodes[dumps[0]];
    EXPECT_EQ(multipart.values.at("subtype"), "alternative");
    EXPECT_EQ(multipart.values.at("doomed"), "1");
    // The nested text is a mime-part node directly under the one of its multipart, so the dump has
    // the shape of the tree.
    EXPECT_EQ(childrenNamed(journal, dumps[0], "mime-part").size(), 1u);
    EXPECT_TRUE(holdsBytes(journal, dumps[0], "nestedGone"));
    EXPECT_EQ(journal.nodes[dumps[1]].values.at("type"), "image");
    EXPECT_TRUE(holdsBytes(journal, dumps[1], "leafGone"));
    // Searching from node 1, the node under which the next test finds its EncodeMessage scope,
    // shows that the surviving part was not dumped along with the others.
    EXPECT_FALSE(holdsBytes(journal, 1, "kept"));
    EXPECT_EQ(VYRMailGetPartMultipartCount(top), 1u);
}

TEST(ModelJournal, EachLeafIsWrittenAsItWasBeforeEncoding)
{
    // The s suffix matters: the image body contains a zero byte, and a plain C string would end
    // there, losing the last byte and the closing delimiter.
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n\r\nplainText\r\n--b\r\n"
        "Content-Type: image/png\r\n\r\n\x89PNG\x00\xFF\r\n--b--\r\n"s);
    Journal journal;
    ASSERT_EQ(VYRMailEncodeMessageForInternet(sharedContext(), message.get(), 0, 0, 0), 0);

    const auto scopes = childrenNamed(journal, 1, "EncodeMessage");
    ASSERT_EQ(scopes.size(), 1u);
    // Gathers the dump under every sEncodeLeafPart scope, in the order of writing. The check
    // inside is an EXPECT because an ASSERT returns without a value, which does not compile in a
    // lambda that returns a vector.
    const auto dumps = [&] {
        std::vector<VYRDBG_Node> found;
        for (VYRDBG_Node node = 0; node < journal.nodes.size(); ++node) {
            if (journal.nodes[node].name == "sEncodeLeafPart") {
                const auto parts = childrenNamed(journal, node, "mime-part");
                EXPECT_EQ(parts.size(), 1u);
                found.insert(found.end(), parts.begin(), parts.end());
            }
        }
        return found;
    }();
    // One dump for each leaf and none for the multipart around them. The assertion also guards the
    // two index accesses that follow.
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(journal.nodes[dumps[0]].values.at("charset"), "us-ascii");
    EXPECT_TRUE(holdsBytes(journal, dumps[0], "plainText"));
    // The image is written with its raw bytes, before they became Base64.
    EXPECT_EQ(journal.nodes[dumps[1]].values.at("subtype"), "png");
    EXPECT_TRUE(holdsBytes(journal, dumps[1], "\x89PNG\x00\xFF"s));
    // The six bytes 89 50 4E 47 00 FF would be the eight Base64 characters iVBORwD/ without
    // padding. Finding them would mean that the dump was taken after the encoding.
    EXPECT_FALSE(holdsBytes(journal, dumps[1], "iVBORwD/"));
}

TEST(ModelJournal, BodyCachesAndNamesAreWrittenWithWhatTheyHold)
{
    // The two headers name the file in different forms: the Content-Type in an extended segment,
    // name*0*, and the Content-Disposition in a plain quoted parameter. The segment check further
    // down depends on that difference.
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: application/pdf; name*0*=utf-8''old.pdf\r\n"
        "Content-Disposition: attachment; filename=\"old.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n");
    VYRMailPart* part = top(message.get());
    Journal journal;
    const char* data = nullptr;
    uint32_t length = 0;
    // Asking for the decoded form is what builds the cache, since the body itself is Base64:
    // aGVsbG8= becomes the five bytes "hello", and those are what the journal shows.
    ASSERT_EQ(VYRMailPeekPartData(part, kVYRMailPartData_Decoded, &data, &length), 0);
    const auto caches = journal.named("CreateBodyCache");
    ASSERT_EQ(caches.size(), 1u);
    EXPECT_EQ(caches[0].values.at("flags"), "1");
    EXPECT_EQ(caches[0].values.at(""), "hello");

    ASSERT_EQ(VYRMailSetPartFileName(sharedContext(), part, "new.pdf", "utf-8", 0), 0);
    const auto renames = journal.named("VYRMailSetPartFileName");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].values.at("name"), "new.pdf");
    EXPECT_EQ(renames[0].values.at("charset"), "utf-8");
    EXPECT_EQ(renames[0].values.at("force"), "0");
    // A rename of the file also reaches the name parameter of the Content-Type, through one nested
    // call that has a scope of its own.
    EXPECT_EQ(journal.named("VYRMailSetPartContentTypeNameParameter").size(), 1u);
    // Only the name was in segments, so only it is written in segments again.
    const auto segments = journal.named("VYRMailRFC2231Encode");
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].values.at("name"), "name");
    EXPECT_EQ(segments[0].values.at("value"), "new.pdf");

    // Looked up after the rename, so that the parameters decoded below are the new ones. The
    // header belongs to the part and is not freed here.
    const VYRMailHeader* header =
        VYRMailPeekHeader(VYRMailPeekPartHeaders(part), "Content-Type", 0, nullptr);
    ASSERT_TRUE(header);
    char* value = nullptr;
    ASSERT_EQ(VYRMailDecodePartHeaderParameter(header->parameters.get(), "name", &value, nullptr),
              0);
    // The decoded value is malloced and passes to the caller. The owner takes it at once, so it is
    // freed even when a later assertion leaves the test.
    const VYR::Malloced<char> owner(value);
    const auto decoded = journal.named("VYRMailDecodeHeaderParameter");
    ASSERT_FALSE(decoded.empty());
    // Earlier calls may have decoded parameters too, so the last record is the one that belongs to
    // the call above.
    EXPECT_EQ(decoded.back().values.at("name"), "name");
    EXPECT_EQ(decoded.back().values.at("value"), "new.pdf");
}

TEST(ModelJournal, CharsetConversionsNameTheirTargetsAndOutcome)
{
    const std::string latin1 = "Content-Type: text/plain; charset=iso-8859-1\r\n\r\ncaf\xE9\r\n";
    // In ISO-8859-5 the bytes D0 and B0 are two Cyrillic letters. Neither exists in Latin-1 or
    // US-ASCII, which is what makes the conversions below fail or fall back.
    const std::string cyrillic = "Content-Type: text/plain; charset=iso-8859-5\r\n\r\n\xD0\xB0\r\n";
    // Each part brings its own final CRLF, so the delimiter can follow it directly.
    const auto mixed = [](const std::string& first, const std::string& second) {
        return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n" +
               first + "--b\r\n" + second + "--b--\r\n";
    };
    {
        // Each block parses a message of its own and opens a new journal, because a conversion
        // changes the message and the scope counts would otherwise add up.
        MessageOwner message = parsedMessage(mixed(cyrillic, latin1));
        Journal journal;
        unsigned char changed = 0;
        ASSERT_EQ(VYRMailConvertMessageCharset(sharedContext(), message.get(), nullptr, &changed,
                                               kVYRMailVisit_MatchNone),
                  0);
        const auto scopes = journal.named("VYRMailConvertMessageCharset");
        // A call without a target is recorded as "best", and at least one more scope of the same
        // name follows it. The second has no vyr-err value, so that conversion went through.
        ASSERT_GE(scopes.size(), 2u);
        EXPECT_EQ(scopes[0].values.at("target"), "best");
        EXPECT_EQ(scopes[1].values.count("vyr-err"), 0u);
    }
    {
        MessageOwner message = parsedMessage(mixed(cyrillic, latin1));
        Journal journal;
        unsigned char changed = 0;
        // US-ASCII can hold neither the Cyrillic letters nor the E9 of the Latin-1 part, so a
        // named target that does not fit is an error here and is not replaced by another charset.
        EXPECT_EQ(
            VYRMailConvertMessageCharset(sharedContext(), message.get(), "US-ASCII", &changed, 0),
            kVYRError_CharsetConversionFailed);
        const auto scopes = journal.named("VYRMailConvertMessageCharset");
        ASSERT_EQ(scopes.size(), 1u);
        EXPECT_EQ(scopes[0].values.at("target"), "US-ASCII");
        // The error code is recorded as decimal text in the scope of the call that failed, and the
        // single scope shows that no other target was tried.
        EXPECT_EQ(scopes[0].values.at("vyr-err"),
                  std::to_string(kVYRError_CharsetConversionFailed));
    }
    {
        // The Cyrillic text does not fit the Latin-1 that the last part names.
        MessageOwner message = parsedMessage(mixed(cyrillic, latin1));
        Journal journal;
        ASSERT_EQ(VYRMailHomogenizeMessageCharsets(sharedContext(), message.get()), 0);
        const auto scopes = journal.named("VYRMailHomogenizeMessageCharsets");
        ASSERT_EQ(scopes.size(), 1u);
        EXPECT_EQ(scopes[0].values.at("preferred"), "iso-8859-1");
        EXPECT_EQ(scopes[0].values.count("Fallback to utf-8"), 1u);
        // The preferred charset appears as the message spells it, in lower case, while the
        // fallback is recorded as "UTF-8" in capitals. Both comparisons are exact.
        EXPECT_EQ(scopes[0].values.at("final"), "UTF-8");
    }
}
