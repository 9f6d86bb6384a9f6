// What the message model writes to the journal: the parts it deletes and the leaves it encodes.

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

TEST(ModelJournal, DoomedPartsAreWrittenWithTheirSubtreeBeforeTheyGo)
{
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
        "Content-Type: text/plain\r\n\r\nkept\r\n--o\r\n"
        "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n"
        "Content-Type: text/plain\r\n\r\nnestedGone\r\n--i--\r\n--o\r\n"
        "Content-Type: image/png\r\n\r\nleafGone\r\n--o--\r\n");
    VYRMailPart* top = VYRMailPeekMessageTopPart(message.get());
    VYRMailDoomPart(sChild(top, 1), 1);
    VYRMailDoomPart(sChild(top, 2), 1);

    Journal journal;
    ASSERT_EQ(VYRMailDeleteDoomedParts(top), 0);
    const auto removed = journal.named("sRemoveDoomedPartProc");
    ASSERT_EQ(removed.size(), 2u);
    std::vector<VYRDBG_Node> dumps;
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
    EXPECT_EQ(childrenNamed(journal, dumps[0], "mime-part").size(), 1u);
    EXPECT_TRUE(holdsBytes(journal, dumps[0], "nestedGone"));
    EXPECT_EQ(journal.nodes[dumps[1]].values.at("type"), "image");
    EXPECT_TRUE(holdsBytes(journal, dumps[1], "leafGone"));
    EXPECT_FALSE(holdsBytes(journal, 1, "kept"));
    EXPECT_EQ(VYRMailGetPartMultipartCount(top), 1u);
}

TEST(ModelJournal, EachLeafIsWrittenAsItWasBeforeEncoding)
{
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n\r\nplainText\r\n--b\r\n"
        "Content-Type: image/png\r\n\r\n\x89PNG\x00\xFF\r\n--b--\r\n"s);
    Journal journal;
    ASSERT_EQ(VYRMailEncodeMessageForInternet(sharedContext(), message.get(), 0, 0, 0), 0);

    const auto scopes = childrenNamed(journal, 1, "EncodeMessage");
    ASSERT_EQ(scopes.size(), 1u);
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
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(journal.nodes[dumps[0]].values.at("charset"), "us-ascii");
    EXPECT_TRUE(holdsBytes(journal, dumps[0], "plainText"));
    // The image is written with its raw bytes, before they became Base64.
    EXPECT_EQ(journal.nodes[dumps[1]].values.at("subtype"), "png");
    EXPECT_TRUE(holdsBytes(journal, dumps[1], "\x89PNG\x00\xFF"s));
    EXPECT_FALSE(holdsBytes(journal, dumps[1], "iVBORwD/"));
}
