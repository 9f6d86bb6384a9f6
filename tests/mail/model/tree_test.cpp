// Walking and editing the part tree.

#include "tests/mail/model/model_support.h"

#include <vector>

using namespace VYR::test;

namespace {

/// A multipart/mixed of leaves named by their bodies, and nested multiparts for "(...)".
std::string tree(std::string_view shape, int& counter)
{
    // The number is taken before any nested call, so boundaries are numbered in pre-order: for
    // "a(bc)d" the outer multipart gets b0 and the nested one b1.
    const std::string boundary = "b" + std::to_string(counter++);
    std::string text = "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n";
    for (size_t at = 0; at < shape.size(); ++at) {
        text += "--" + boundary + "\r\n";
        if (shape[at] == '(') {
            // Parentheses in `shape` must be balanced, because this loop ends at the matching ")"
            // and at nothing else. For "a(bc)d", `at` is 1 and `end` stops at 5, one past the ")".
            // The substring from 2 of length 5 - 1 - 2 = 2 is "bc", and `at` becomes 4 so that the
            // loop's own step lands on "d".
            size_t depth = 1, end = at + 1;
            for (; depth > 0; ++end)
                depth += shape[end] == '(' ? 1 : shape[end] == ')' ? -1 : 0;
            text += tree(shape.substr(at + 1, end - at - 2), counter) + "\r\n";
            at = end - 1;
        } else {
            text += "Content-Type: text/plain\r\n\r\n" + std::string(1, shape[at]) + "\r\n";
        }
    }
    // No line break follows the closing delimiter. The caller adds one for a nested multipart, and
    // at the top level the message ends in "--b0--", which the comparisons of written text rely
    // on.
    return text + "--" + boundary + "--";
}

// The counter starts again for each message, so the outermost boundary is b0 in all of them and
// the expected texts can name it.
MessageOwner treeMessage(std::string_view shape)
{
    int counter = 0;
    return parsedMessage("MIME-Version: 1.0\r\n" + tree(shape, counter));
}

/// The leaves' bodies and "M" for multiparts, in the order visited.
std::string order(VYRMailPart* part)
{
    return VYRMailIsPartMultipart(part) ? "M" : body(part);
}

// `data` must point to a std::string, which grows by one entry per visited part. Returning 0 lets
// the walk go on.
int32_t sRecord(VYRMailPart* part, void* data)
{
    *static_cast<std::string*>(data) += order(part);
    return 0;
}

// Parts taken out of a tree no longer belong to their message. `removed` owns them and keeps them
// alive until the walk that removed them has ended.
struct Removal {
    std::string seen;
    std::vector<PartOwner> removed;
};

// Leaves are removed while the walk stands on them, and multiparts are left in place so that the
// walk still has something to descend into. The part is detached before a PartOwner takes it,
// otherwise both the message and the owner would free it.
int32_t sRemoveAndRecord(VYRMailPart* part, void* data)
{
    auto& removal = *static_cast<Removal*>(data);
    removal.seen += order(part);
    if (VYRMailIsPartLeaf(part)) {
        VYRMailRemovePart(part);
        removal.removed.emplace_back(part);
    }
    return 0;
}

// Stops at the first nonzero result, whichever it is. The end of the walk and an error look the
// same here, so a test that cares about the code calls VYRMailPartIterNext itself.
std::string iterated(VYRMailPartIter* iter)
{
    std::string seen;
    VYRMailPart* part = nullptr;
    while (VYRMailPartIterNext(iter, &part) == 0)
        seen += order(part);
    return seen;
}

using IterOwner = VYR::Owned<VYRMailPartIter, VYRMailFreePartIter>;

} // namespace

// The shape "a(bc)d" is a multipart holding a, a nested multipart of b and c, and d. A multipart
// is visited before its children, which gives "MaMbcd".
TEST(Walks, VisitInPreOrderAndSurviveRemovals)
{
    MessageOwner message = treeMessage("a(bc)d");
    std::string seen;
    EXPECT_EQ(VYRMailIterateParts(top(message.get()), sRecord, &seen, 10), 0);
    EXPECT_EQ(seen, "MaMbcd");

    seen.clear();
    EXPECT_EQ(
        VYRMailVisitParts(top(message.get()), kVYRMailVisit_SkipMultiparts, sRecord, &seen, 10), 0);
    EXPECT_EQ(seen, "abcd");

    Removal removal;
    // Removing the current leaf must not make the walk skip its next sibling, so the order seen
    // equals that of the undisturbed walk. What remains under the top part is the nested
    // multipart, now empty, hence the count of 1.
    EXPECT_EQ(VYRMailIterateParts(top(message.get()), sRemoveAndRecord, &removal, 10), 0);
    EXPECT_EQ(removal.seen, "MaMbcd");
    EXPECT_EQ(VYRMailGetPartMultipartCount(top(message.get())), 1u);

    std::string none;
    // With a depth of 0 the top part is still visited, and the error comes when the walk would go
    // down to its children. The callback may therefore have run before a depth error is returned.
    EXPECT_EQ(VYRMailIterateParts(top(message.get()), sRecord, &none, 0),
              kVYRError_DepthLimitExceeded);
    EXPECT_EQ(none, "M");
}

// The tree is a mixed part holding an alternative of p (plain) and h (HTML), then a plain q and an
// HTML x. From the alternative just the HTML version is visited. Directly in the mixed part the
// plain leaf counts as body text and the HTML leaf does not, so the result is "hq".
TEST(Walks, BodyTextIsWhatAReaderSees)
{
    MessageOwner message = parsedMessage(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
        "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\nContent-Type: text/plain"
        "\r\n\r\np\r\n--a\r\nContent-Type: text/html\r\n\r\nh\r\n--a--\r\n--m\r\n"
        "Content-Type: text/plain\r\n\r\nq\r\n--m\r\nContent-Type: text/html\r\n\r\nx\r\n--m--");
    std::string seen;
    EXPECT_EQ(VYRMailVisitParts(top(message.get()), kVYRMailVisit_BodyTextOnly, sRecord, &seen, 10),
              0);
    EXPECT_EQ(seen, "hq");
}

TEST(Iterators, WalkRemoveAndRewind)
{
    MessageOwner message = treeMessage("a(bc)d");
    IterOwner iter;
    ASSERT_EQ(VYRMailNewPartIter(top(message.get()), 0, VYR::out(iter)), 0);
    // An index of -1 means that the iterator stands on no part, as before the first step.
    EXPECT_EQ(VYRMailPartIterIndex(iter.get()), -1);
    EXPECT_EQ(iterated(iter.get()), "MaMbcd");
    // A non-null value that is never dereferenced, so that the null check below proves that the
    // failing call clears its output.
    VYRMailPart* part = reinterpret_cast<VYRMailPart*>(1);
    EXPECT_EQ(VYRMailPartIterNext(iter.get(), &part), kVYRError_EndOfIteration);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(VYRMailPartIterNext(iter.get(), &part), kVYRError_EndOfIteration);
    ASSERT_EQ(VYRMailPartIterRewind(iter.get()), 0);
    EXPECT_EQ(iterated(iter.get()), "MaMbcd");

    // This kind of iterator stays on the direct children: the nested multipart shows up as "M",
    // but b and c do not.
    IterOwner children;
    ASSERT_EQ(VYRMailNewPartIterFromMultipart(top(message.get()), VYR::out(children)), 0);
    EXPECT_EQ(iterated(children.get()), "aMd");

    // Each child removed right after it was returned: all go, and none is skipped.
    ASSERT_EQ(VYRMailPartIterRewind(children.get()), 0);
    std::vector<PartOwner> removed;
    std::string seen;
    while (VYRMailPartIterNext(children.get(), &part) == 0) {
        seen += order(part);
        ASSERT_EQ(VYRMailPartIterRemovePart(children.get()), 0);
        removed.emplace_back(part);
        EXPECT_EQ(VYRMailPeekPartParent(part), nullptr);
    }
    EXPECT_EQ(seen, "aMd");
    EXPECT_EQ(VYRMailGetPartMultipartCount(top(message.get())), 0u);
    // The loop ran to the end, so there is no current part to remove.
    EXPECT_EQ(VYRMailPartIterRemovePart(children.get()), kVYRError_BadParams);
}

TEST(Iterators, RemovingALastChildMovesToThePartThatFollows)
{
    MessageOwner message = treeMessage("a(bc)d");
    IterOwner iter;
    ASSERT_EQ(VYRMailNewPartIter(top(message.get()), 0, VYR::out(iter)), 0);
    VYRMailPart* part = nullptr;
    // Five steps visit M, a, M, b and c, which leaves the iterator on the last child of the nested
    // multipart.
    for (int step = 0; step < 5; ++step)
        ASSERT_EQ(VYRMailPartIterNext(iter.get(), &part), 0);
    ASSERT_EQ(order(part), "c");
    ASSERT_EQ(VYRMailPartIterRemovePart(iter.get()), 0);
    PartOwner c(part);
    // With c gone, the iterator has moved up and on to d, whose index among the children of the
    // top multipart is 2 (a is 0, the nested multipart 1).
    EXPECT_EQ(VYRMailPartIterIndex(iter.get()), 2);

    // A second removal takes the part that followed, not the multipart that held c.
    VYRMailPart* d = VYRMailPeekPartMultipartSubPart(top(message.get()), 2);
    ASSERT_EQ(VYRMailPartIterRemovePart(iter.get()), 0);
    // This must hold before `dOwner` takes d: a part still in the tree would be freed by the
    // message as well.
    ASSERT_EQ(VYRMailPeekPartParent(d), nullptr);
    PartOwner dOwner(d);
    // Nothing follows d, so the iterator is back to standing on no part, and the next step reports
    // the end instead of starting over.
    EXPECT_EQ(VYRMailPartIterIndex(iter.get()), -1);
    EXPECT_EQ(VYRMailPartIterNext(iter.get(), &part), kVYRError_EndOfIteration);
    std::string seen;
    EXPECT_EQ(VYRMailIterateParts(top(message.get()), sRecord, &seen, 10), 0);
    EXPECT_EQ(seen, "MaMb");
}

// 29 pairs of parentheses plus the multipart that treeMessage adds make 30 nested multiparts
// around x. Since multiparts are skipped, the first step has to go all the way down and hits the
// limit. The second call must give the same error, not the end of the iteration.
TEST(Iterators, StopAtThirtyLevelsAndStayWhereTheyWere)
{
    std::string shape = "x";
    for (int level = 0; level < 29; ++level)
        shape = '(' + std::move(shape) + ')';
    MessageOwner message = treeMessage(shape);
    IterOwner iter;
    ASSERT_EQ(VYRMailNewPartIter(top(message.get()), kVYRMailVisit_SkipMultiparts, VYR::out(iter)),
              0);
    VYRMailPart* part = nullptr;
    EXPECT_EQ(VYRMailPartIterNext(iter.get(), &part), kVYRError_DepthLimitExceeded);
    EXPECT_EQ(VYRMailPartIterNext(iter.get(), &part), kVYRError_DepthLimitExceeded);

    // Stripping one pair of parentheses leaves 29 multiparts, and x is reached.
    MessageOwner shallower = treeMessage(shape.substr(1, shape.size() - 2));
    ASSERT_EQ(
        VYRMailNewPartIter(top(shallower.get()), kVYRMailVisit_SkipMultiparts, VYR::out(iter)), 0);
    EXPECT_EQ(iterated(iter.get()), "x");
}

TEST(Editing, InsertFlattenAndReplace)
{
    MessageOwner message = treeMessage("ab");
    MessageOwner donor = treeMessage("xy");
    VYRMailPart* mixed = top(message.get());
    VYRMailPart* inner = top(donor.get());
    // Detaching the top part leaves the donor without one and the part without a message, so it
    // can go into another tree.
    VYRMailRemovePart(inner);
    EXPECT_EQ(top(donor.get()), nullptr);
    EXPECT_EQ(VYRMailPeekPartMessage(inner), nullptr);
    // The last argument asks for flattening: x and y themselves become children of `mixed` from
    // index 1 on, and no second "M" appears.
    ASSERT_EQ(VYRMailInsertChildPart(mixed, 1, inner, 1), 0);
    std::string seen;
    VYRMailIterateParts(mixed, sRecord, &seen, 10);
    EXPECT_EQ(seen, "Maxyb");
    EXPECT_EQ(VYRMailPeekPartMessage(child(mixed, 1)), message.get());

    PartOwner fresh = parsedPart("Content-Type: text/plain\r\n\r\nz");
    // An index past the end appends. The part now belongs to the tree, which is why the owner
    // releases it.
    ASSERT_EQ(VYRMailInsertChildPart(mixed, 99, fresh.release(), 0), 0);
    MessageOwner second = treeMessage("pq");
    VYRMailPart* replacement = top(second.get());
    VYRMailRemovePart(replacement);
    unsigned char flattened = 0;
    VYRMailPart* old = child(mixed, 0);
    // A multipart that replaces a child of a mixed part is dissolved, so p and q take the place of
    // a. The replaced part passes to the caller, who has to free it.
    ASSERT_EQ(VYRMailReplacePartWithPart(old, replacement, &flattened), 0);
    PartOwner oldOwner(old);
    EXPECT_EQ(flattened, 1);
    seen.clear();
    VYRMailIterateParts(mixed, sRecord, &seen, 10);
    EXPECT_EQ(seen, "Mpqxybz");
    const std::string text = written(message.get());
    EXPECT_NE(text.find("\r\n--b0\r\nContent-Type: text/plain\r\n\r\np\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("z\r\n--b0--"));

    // The top part of a message is replaced whole.
    MessageOwner third = treeMessage("r");
    VYRMailPart* whole = top(third.get());
    VYRMailRemovePart(whole);
    ASSERT_EQ(VYRMailReplacePartWithPart(mixed, whole, &flattened), 0);
    PartOwner previous(mixed);
    // The top part has no multipart around it that could take in the children, so nothing is
    // flattened.
    EXPECT_EQ(flattened, 0);
    EXPECT_EQ(top(message.get()), whole);
    EXPECT_EQ(VYRMailPeekPartMessage(whole), message.get());
    EXPECT_NE(written(message.get()).find("\r\nr\r\n--b0--"), std::string::npos);
}

// The part is taken out first and the target index counts in what is left. Moving a from 0 to 2
// leaves "bc" and inserts at its end, giving "bca"; counted in the old order it would give "bac".
// No VYRMailRemovePart is needed before such a move.
TEST(Editing, AChildMovedWithinItsMultipartCountsAtItsNewPlace)
{
    const struct {
        size_t from, to;
        const char* seen;
    } moves[] = {{0, 2, "Mbca"}, {2, 0, "Mcab"}, {1, 1, "Mabc"}, {0, 99, "Mbca"}, {1, 0, "Mbac"}};
    for (const auto& move : moves) {
        MessageOwner message = treeMessage("abc");
        VYRMailPart* mixed = top(message.get());
        ASSERT_EQ(VYRMailInsertChildPart(mixed, uint32_t(move.to), child(mixed, move.from), 0), 0);
        std::string seen;
        VYRMailIterateParts(mixed, sRecord, &seen, 10);
        EXPECT_EQ(seen, move.seen) << move.from << " to " << move.to;
    }
}

TEST(Editing, NestedMixedPartsDissolveAndScatteredDoomedPartsGo)
{
    MessageOwner message = treeMessage("ab");
    MessageOwner donor = treeMessage("x(yz)w");
    VYRMailPart* inner = top(donor.get());
    VYRMailRemovePart(inner);
    ASSERT_EQ(VYRMailInsertChildPart(top(message.get()), 1, inner, 1), 0);
    std::string seen;
    VYRMailIterateParts(top(message.get()), sRecord, &seen, 10);
    EXPECT_EQ(seen, "Maxyzwb");
    // The children are now a, x, y, z, w and b, so index 3 is z, which came from the inner of the
    // two dissolved multiparts.
    EXPECT_EQ(VYRMailPeekPartParent(child(top(message.get()), 3)), top(message.get()));

    // A multipart cannot be dissolved into a part inside it.
    VYRMailPart* outer = top(message.get());
    MessageOwner nest = treeMessage("(c)");
    VYRMailPart* holder = child(top(nest.get()), 0);
    EXPECT_NE(VYRMailInsertChildPart(holder, 0, top(nest.get()), 1), 0);
    EXPECT_EQ(VYRMailGetPartMultipartCount(top(nest.get())), 1u);

    // Dooming only marks x, z and w. Nothing shifts until VYRMailDeleteDoomedParts runs, so the
    // indices stay valid throughout the loop.
    for (uint32_t index : {1u, 3u, 4u})
        VYRMailDoomPart(child(outer, index), 1);
    ASSERT_EQ(VYRMailDeleteDoomedParts(outer), 0);
    seen.clear();
    VYRMailIterateParts(outer, sRecord, &seen, 10);
    EXPECT_EQ(seen, "Mayb");
}

TEST(Editing, OnlyChildrenDoomedPartsAndSections)
{
    MessageOwner message = treeMessage("(a)b");
    VYRMailPart* single = child(top(message.get()), 0);
    // The pointer is updated in place: it named the multipart around a and afterwards names the
    // leaf, which has moved up into the top part.
    VYRMailReplaceMultipartWithOnlyChild(&single);
    EXPECT_TRUE(VYRMailIsPartLeaf(single));
    EXPECT_EQ(VYRMailPeekPartParent(single), top(message.get()));
    EXPECT_EQ(written(message.get()), "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                      "boundary=b0\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\n"
                                      "a\r\n--b0\r\nContent-Type: text/plain\r\n\r\nb\r\n--b0--");
    VYRMailPart* both = top(message.get());
    // With two children there is no only child, and the pointer stays as it was.
    VYRMailReplaceMultipartWithOnlyChild(&both);
    EXPECT_EQ(both, top(message.get()));

    MessageOwner doomed = treeMessage("a(bc)d");
    VYRMailPart* nested = child(top(doomed.get()), 1);
    // b is doomed inside a multipart that is doomed too, and c is not doomed but goes with its
    // parent. Together with d that leaves a alone.
    VYRMailDoomPart(nested, 1);
    VYRMailDoomPart(child(nested, 0), 1);
    VYRMailDoomPart(child(top(doomed.get()), 2), 1);
    ASSERT_EQ(VYRMailDeleteDoomedParts(top(doomed.get())), 0);
    std::string seen;
    VYRMailIterateParts(top(doomed.get()), sRecord, &seen, 10);
    EXPECT_EQ(seen, "Ma");

    VYRMailPart* leaf = child(top(doomed.get()), 0);
    const std::string previous = written(doomed.get());
    EXPECT_EQ(VYRMailAppendLeafPartDataCopy(sharedContext(), leaf, "", 0, 1, nullptr, nullptr, 1),
              0);
    // Even an empty append must deal with a buffer that is handed over (last argument 0), so this
    // memory is not freed here.
    char* owned = static_cast<char*>(std::malloc(4));
    EXPECT_EQ(
        VYRMailAppendLeafPartDataCopy(sharedContext(), leaf, owned, 0, 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(written(doomed.get()), previous);
    ASSERT_EQ(
        VYRMailAppendLeafPartDataCopy(sharedContext(), leaf, "+more", 5, 0, nullptr, nullptr, 1),
        0);
    EXPECT_EQ(body(leaf), "a+more");

    VYRMailAnnotation* annotation = VYRMailNewAnnotation();
    VYRMailSetAnnotationEncodingFormat(annotation, kVYRMailSecurityFormat_MIME);
    ASSERT_EQ(VYRMailSetPartAnnotation(leaf, annotation), 0);
    // The part stays annotated after this, so it does not depend on the caller's annotation
    // object.
    VYRMailFreeAnnotation(annotation);
    EXPECT_TRUE(VYRMailIsPartAnnotated(leaf));
    EXPECT_EQ(VYRMailPeekPartAnnoListIfSingle(leaf), nullptr);
    // Setting new data replaces the old sections along with their annotation, and none is passed
    // here, so the leaf ends up unannotated.
    ASSERT_EQ(VYRMailSetLeafPartDataCopy(sharedContext(), leaf, "new", 3, 0, "utf-8", nullptr, 1),
              0);
    EXPECT_EQ(body(leaf), "new");
    EXPECT_FALSE(VYRMailIsPartAnnotated(leaf));
}

TEST(Editing, ALeafRefilledFromAListOfItsOwnTextKeepsTheText)
{
    const std::string text = "a body long enough to live on the heap of its section";
    for (const unsigned char copy : {0, 1}) {
        PartOwner leaf = parsedPart("Content-Type: text/plain\r\n\r\nx");
        ASSERT_EQ(VYRMailSetLeafPartDataCopy(sharedContext(), leaf.get(), text.data(),
                                             static_cast<uint32_t>(text.size()), 0, nullptr,
                                             nullptr, 1),
                  0);
        // The list refers to the section that the refill frees.
        VYR::Owned<VYRIOVec, VYRFreeIOVec> own(VYRNewIOVec());
        ASSERT_EQ(VYRMailAppendPartToIOVec(own.get(), leaf.get(), 0), 0);
        // A copy of the text, since the list and the leaf share memory that the next call
        // replaces.
        const std::string before = partText(leaf.get());
        ASSERT_EQ(VYRMailSetLeafPartIOVecCopy(sharedContext(), leaf.get(), own.get(), nullptr,
                                              nullptr, copy),
                  0);
        // The list is released before the body is read, so the leaf cannot be leaning on it,
        // whether or not a copy was asked for.
        own.reset();
        EXPECT_EQ(body(leaf.get()), before) << "copy " << int(copy);
    }
}

TEST(Editing, AnEmbeddedMessageReplacedByItselfStays)
{
    const std::string text = "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n"
                             "Content-Type: text/plain\r\n\r\nhello";
    MessageOwner message = parsedMessage(text);
    VYRMailPart* embedded = top(message.get());
    VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(embedded);
    ASSERT_NE(inner, nullptr);
    const std::string before = written(message.get());
    // The new message is the very one the part already holds. Freeing the old one before storing
    // the new would destroy it, so the pointer, the parent link and the written text are all
    // checked afterwards.
    ASSERT_EQ(VYRMailReplaceEmbeddedMessagePartMessage(embedded, inner, 1), 0);
    EXPECT_EQ(VYRMailPeekEmbeddedMessagePartMessage(embedded), inner);
    EXPECT_EQ(VYRMailPeekPartParent(VYRMailPeekMessageTopPart(inner)), embedded);
    EXPECT_EQ(written(message.get()), before);
}
