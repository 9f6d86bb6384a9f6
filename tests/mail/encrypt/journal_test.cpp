// What the partitioned layout writes to the journal: the parts it works on, before and after.

#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/support/context.h"
#include "tests/support/journal.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

/// The "mime-part" dumps right under every node named `scope`, in the order they were made.
std::vector<VYRDBG_Node> sDumpsUnder(const Journal& journal, const std::string& scope)
{
    std::vector<VYRDBG_Node> found;
    // Nodes are visited by rising index, and that gives the order the tests rely on when they read
    // the first dump as "before" and the second as "after".
    for (VYRDBG_Node node = 0; node < journal.nodes.size(); ++node) {
        if (journal.nodes[node].name == scope) {
            // Looks just one level down. A dump of a multipart has dumps of its parts inside it,
            // and counting those too would upset the totals that the test expects.
            const auto parts = childrenNamed(journal, node, "mime-part");
            found.insert(found.end(), parts.begin(), parts.end());
        }
    }
    return found;
}

} // namespace

TEST(EncryptJournal, PartitionedWritesThePartsBeforeAndAfter)
{
    // A mixed message with two parts: plain text, and an appledouble pair of a resource fork and a
    // PDF data fork. Between them they lead the call through the three functions whose journal
    // nodes are checked below.
    Message message = parse("From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
                            "--o\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
                            "Journal body.\r\n--o\r\n"
                            "Content-Type: multipart/appledouble; boundary=a\r\n\r\n--a\r\n"
                            "Content-Type: application/applefile\r\n\r\nresource\r\n--a\r\n"
                            "Content-Type: application/pdf; name=\"doc.pdf\"\r\n"
                            "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n\r\n"
                            "dataFork\r\n--a--\r\n--o--\r\n");
    VYRMailEncryptAndSignOptions options{};
    options.format = kVYRMailSecurityFormat_Partitioned;
    // A signing key and no recipients means that the text is signed but stays readable, so its
    // words can be searched for in the dumps.
    options.signingKey = pgpPeer().key;
    options.signingKeyOptions = pgpPeer().keyOptions.get();
    VYRMailEncryptAndSignResult result{};
    // Must exist before the call, since the checks read from it the nodes that the call writes.
    Journal journal;
    ASSERT_EQ(VYRMailEncryptAndSignMessage(sharedContext(), message.get(), &options, &result),
              kVYRError_NoErr);

    const auto body = sDumpsUnder(journal, "sEncryptAndSignTextPlainBodyPartPartitioned");
    // An ASSERT, because the lines after it index both dumps. The first shows the part before the
    // work, without a signature header, and the second shows it afterwards with one.
    ASSERT_EQ(body.size(), 2u);
    EXPECT_TRUE(holdsBytes(journal, body[0], "Journal body."));
    EXPECT_FALSE(holdsBytes(journal, body[0], "BEGIN PGP SIGNED MESSAGE"));
    EXPECT_TRUE(holdsBytes(journal, body[1], "BEGIN PGP SIGNED MESSAGE"));

    const auto trees = sDumpsUnder(journal, "sEncryptAndSignMultipartPartitioned");
    ASSERT_EQ(trees.size(), 2u); // the mixed top part and the appledouble part
    EXPECT_EQ(journal.nodes[trees[0]].values.at("subtype"), "mixed");
    // The dump of the top part carries its two children, the text and the appledouble part, so the
    // tree is written with its structure and not just its top node.
    EXPECT_EQ(childrenNamed(journal, trees[0], "mime-part").size(), 2u);
    EXPECT_EQ(journal.nodes[trees[1]].values.at("subtype"), "appledouble");

    const auto fork = sDumpsUnder(journal, "sEncryptAndSignAppleDoublePartPartitioned");
    // One dump, of the PDF alone: it holds the bytes of the data fork and none of the resource
    // fork, which shows which half of the pair this function was given.
    ASSERT_EQ(fork.size(), 1u);
    EXPECT_EQ(journal.nodes[fork[0]].values.at("subtype"), "pdf");
    EXPECT_TRUE(holdsBytes(journal, fork[0], "dataFork"));
    EXPECT_FALSE(holdsBytes(journal, fork[0], "resource"));
}
