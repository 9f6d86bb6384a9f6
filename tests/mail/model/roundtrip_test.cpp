// A message read into the model comes back byte for byte, and edits show only where they are made.

#include "tests/mail/model/model_support.h"
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace VYR::test;

namespace {

/// The text, in a file mapped read-only: a build that wrote to its input would crash.
class ReadOnlyText {
public:
    // Writes the text to a scratch file and maps that file. The size is kept because both the
    // mapping and its removal need it.
    explicit ReadOnlyText(std::string_view text) : size_(text.size())
    {
        const std::string path = folder_.write("message.eml", text);
        const int file = open(path.c_str(), O_RDONLY);
        // With PROT_READ alone, a write anywhere in these pages stops the process, so a parser
        // that changed its input could not pass unnoticed.
        data_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file, 0);
        // A mapping stays valid after its descriptor is closed, so only the address and the size
        // have to be kept.
        close(file);
    }
    ~ReadOnlyText() { munmap(data_, size_); }

    // The view is valid only as long as this object lives, so a message parsed from it without
    // copying must be destroyed first.
    std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

private:
    // Members are destroyed after the destructor body has run, so the file is unmapped before its
    // folder goes.
    ScratchFolder folder_;
    size_t size_;
    void* data_;
};

} // namespace

TEST(RoundTrip, EveryPieceComesBackFromReadOnlyMemory)
{
    // Declared outside the loop, so the mapped text outlives every message that is parsed from it,
    // including the one parsed with copy 0.
    const ReadOnlyText text(sampleMessage());
    for (const unsigned char copy : {0, 1}) {
        MessageOwner message = parsedMessage(text.view(), copy);
        // The flag is widened to int because a stream would print an unsigned char as a character,
        // here an unprintable one.
        ASSERT_TRUE(message) << int{copy};
        EXPECT_EQ(written(message.get(), 0), sampleMessage()) << int{copy};
        EXPECT_EQ(written(message.get(), 1), sampleMessage()) << int{copy};
        const char* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(VYRMailPeekMessageData(message.get(), &data, &length), 0);
        // Compared with its length, since the sample has a zero byte at which a C string
        // comparison would stop.
        EXPECT_EQ(std::string_view(data, length), sampleMessage());
    }
}

TEST(RoundTrip, TheTreeHoldsEveryPart)
{
    MessageOwner message = parsedMessage(sampleMessage());
    VYRMailPart* mixed = top(message.get());
    ASSERT_TRUE(VYRMailIsPartMultipartMixed(mixed));
    ASSERT_EQ(VYRMailGetPartMultipartCount(mixed), 3u);
    VYRMailPart* alternative = child(mixed, 0);
    ASSERT_TRUE(VYRMailIsPartMultipartAlternative(alternative));
    VYRMailPart* plain = child(alternative, 0);
    const char* charset = nullptr;
    EXPECT_TRUE(VYRMailIsPartTextPlain(plain, &charset));
    EXPECT_STREQ(charset, "iso-8859-1");
    // The 22 bytes are 4 for the word, 11 up to the zero byte, the zero byte itself and 6 after
    // it. The CRLF before the delimiter belongs to the delimiter and not to the body. In UTF-8 the
    // E9 becomes C3 A9, which makes 23.
    EXPECT_EQ(body(plain), std::string("Caf\xE9 and a NUL \0 byte.", 22));
    EXPECT_EQ(body(plain, kVYRMailPartData_DecodedUTF8),
              std::string("Caf\xC3\xA9 and a NUL \0 byte.", 23));
    EXPECT_TRUE(VYRMailIsPartTextHTML(child(alternative, 1), nullptr));

    VYRMailPart* forwarded = child(mixed, 1);
    ASSERT_TRUE(VYRMailIsPartRFC822Message(forwarded));
    VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(forwarded);
    EXPECT_STREQ(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(inner), "Subject"), "Forwarded");
    // Going up from the forwarded text leads to the message/rfc822 part around it, while its
    // message is the inner one. Code that climbs by parent can therefore cross from one message
    // into another.
    EXPECT_EQ(VYRMailPeekPartParent(top(inner)), forwarded);
    EXPECT_EQ(VYRMailPeekPartMessage(top(inner)), inner);
    // The sample has two line breaks after this text. The first is body, and the second belongs to
    // the delimiter that follows.
    EXPECT_EQ(body(top(inner)), "The forwarded body.\r\n");

    VYRMailPart* attachment = child(mixed, 2);
    EXPECT_TRUE(VYRMailGetPartIsAttachmentFlag(attachment));
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(attachment), "data.bin");
    EXPECT_EQ(body(attachment, kVYRMailPartData_Decoded), std::string("\0\1\2\3\4", 5));

    // The message keeps its own fields; the Content-* ones stay with the top part.
    VYRMailHeaders* own = VYRMailPeekMessageHeaders(message.get());
    // Unfolding removes the line break and leaves the single space that began the continuation
    // line.
    EXPECT_STREQ(VYRMailPeekHeaderValue(own, "Subject"), "A folded subject line");
    EXPECT_FALSE(VYRMailPeekHeader(own, "Content-Type", 0, nullptr));
    EXPECT_TRUE(VYRMailPeekHeader(VYRMailPeekPartHeaders(mixed), "Content-Type", 0, nullptr));
}

TEST(RoundTrip, EditsShowAtEveryDepthAndLeaveTheSiblingsAlone)
{
    const std::string& original = sampleMessage();
    MessageOwner message = parsedMessage(original, 0);
    VYRMailPart* mixed = top(message.get());
    // These texts are taken as copies before the edits, so that the siblings can be compared with
    // them afterwards.
    const std::string attachmentBefore = partText(child(mixed, 2));
    const std::string forwardedBefore = partText(child(mixed, 1));
    const std::string html = partText(child(child(mixed, 0), 1));
    const char* cached = nullptr;
    uint32_t cachedLength = 0;
    // Peeking at the whole text before the edits gives the message a chance to keep it. The same
    // call after them must return the new text, so a kept copy that is out of date would show.
    ASSERT_EQ(VYRMailPeekMessageData(message.get(), &cached, &cachedLength), 0);

    VYRMailPart* plain = child(child(mixed, 0), 0);
    const std::string replaced = "Replaced text.\r\n";
    // The three edits sit at different depths: a body two multiparts down, a header inside the
    // forwarded message, and a header of the outer message.
    ASSERT_EQ(VYRMailSetLeafPartDataCopy(sharedContext(), plain, replaced.data(),
                                         static_cast<uint32_t>(replaced.size()), 0, nullptr,
                                         nullptr, 1),
              0);
    VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(child(mixed, 1));
    ASSERT_EQ(VYRMailSetHeaderValue(sharedContext(), VYRMailPeekMessageHeaders(inner), "Subject",
                                    "Changed inside", 0),
              0);
    ASSERT_EQ(VYRMailSetHeaderValue(sharedContext(), VYRMailPeekMessageHeaders(message.get()),
                                    "X-Outer", "added", 1),
              0);

    const std::string after = written(message.get());
    ASSERT_EQ(VYRMailPeekMessageData(message.get(), &cached, &cachedLength), 0);
    EXPECT_EQ(std::string_view(cached, cachedLength), after);
    // The first CRLF is the new body's own and the second belongs to the delimiter. The tab after
    // --inner comes from the original text, so the delimiters around an edited part are not
    // written anew.
    EXPECT_NE(after.find("Replaced text.\r\n\r\n--inner\t\r\n"), std::string::npos);
    EXPECT_EQ(after.find("Caf\xE9"), std::string::npos);
    EXPECT_NE(after.find("Subject: Changed inside\r\n"), std::string::npos);
    EXPECT_EQ(after.find("Subject: Forwarded"), std::string::npos);
    EXPECT_NE(after.find("X-Outer: added\r\n"), std::string::npos);
    EXPECT_EQ(partText(child(mixed, 2)), attachmentBefore);
    EXPECT_EQ(partText(child(child(mixed, 0), 1)), html);
    // The forwarded part does change, because the subject edited above lies inside its text.
    EXPECT_NE(partText(child(mixed, 1)), forwardedBefore);
    EXPECT_NE(after.find("This is the preamble.\r\n--outer  \r\n"), std::string::npos);
    EXPECT_TRUE(after.ends_with("--outer--\r\nThis is the epilogue.\r\n"));

    VYRMailDeleteHeader(VYRMailPeekMessageHeaders(message.get()), "To");
    // Carol stands on the folded second line of the To header, so this shows that the continuation
    // goes along with the first line.
    EXPECT_EQ(written(message.get()).find("Carol <carol@"), std::string::npos);
}

TEST(RoundTrip, ReferencesOutliveReadingTheBodies)
{
    MessageOwner message = parsedMessage(sampleMessage(), 0);
    VYR::Owned<VYRIOVec, VYRFreeIOVec> iov(VYRNewIOVec());
    // The order is the point of the test: the list is filled without copying first, then the calls
    // below make the model produce its full and decoded texts, and only then is the list read.
    ASSERT_EQ(VYRMailAppendMessageToIOVec(iov.get(), message.get(), 0, 0), 0);
    const char* full = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VYRMailPeekPartFullCache(top(message.get()), &full, &length), 0);
    VYRMailPart* plain = child(child(top(message.get()), 0), 0);
    // Only the effect of reading matters here. The 8-bit Latin-1 body makes the UTF-8 form differ
    // from the stored bytes, so it cannot share them.
    for (const VYRMailPartDataForm form : {kVYRMailPartData_Decoded, kVYRMailPartData_DecodedUTF8})
        (void)body(plain, form);
    const void* data = nullptr;
    ASSERT_EQ(VYRIOVecPeekData(iov.get(), &data, &length), 0);
    EXPECT_EQ(std::string_view(static_cast<const char*>(data), length), sampleMessage());
}

// A multipart that holds no part stands as its text does: it gains no close delimiter, which a
// reader would take for the close of an enclosing multipart of the same boundary, hiding the parts
// after it, and a copy made from the written text is the same text again.
TEST(RoundTrip, AMultipartWithoutPartsGainsNoCloseDelimiter)
{
    // The delimiter after the inner header fits both multiparts and counts for the outer one. The
    // inner multipart thus holds no part, and "hidden" belongs to the outer one, where an added
    // close delimiter would hide it.
    const std::string nestedSameBoundary = "MIME-Version: 1.0\r\n"
                                           "Content-Type: multipart/mixed; boundary=b\r\n"
                                           "\r\n"
                                           "--b\r\n"
                                           "Content-Type: multipart/mixed; boundary=b\r\n"
                                           "\r\n"
                                           "--b\r\n"
                                           "\r\n"
                                           "hidden\r\n"
                                           "--b--\r\n"
                                           "--b--\r\n";
    // The same clash with a forwarded message in between: the empty multipart is the top part of
    // the inner message.
    const std::string forwardedSameBoundary = "MIME-Version: 1.0\r\n"
                                              "Content-Type: multipart/mixed; boundary=b\r\n"
                                              "\r\n"
                                              "--b\r\n"
                                              "Content-Type: message/rfc822\r\n"
                                              "\r\n"
                                              "MIME-Version: 1.0\r\n"
                                              "Content-Type: multipart/mixed; boundary=b\r\n"
                                              "\r\n"
                                              "--b\r\n"
                                              "\r\n"
                                              "hidden\r\n"
                                              "--b--\r\n";
    // The body has no delimiter line at all, so the multipart consists of text alone.
    const std::string noDelimiter = "MIME-Version: 1.0\r\n"
                                    "Content-Type: multipart/mixed; boundary=b\r\n"
                                    "\r\n"
                                    "only text\r\n";
    for (const std::string& text : {nestedSameBoundary, forwardedSameBoundary, noDelimiter}) {
        MessageOwner message = parsedMessage(text);
        ASSERT_TRUE(message) << text;
        EXPECT_EQ(written(message.get()), text);
        MessageOwner clone;
        // The clone is written and compared as well, so a copy must not gain a delimiter either.
        ASSERT_EQ(VYRMailCloneMessage(sharedContext(), message.get(), out(clone)), 0);
        EXPECT_EQ(written(clone.get()), text);
    }

    // Given a part, such a multipart closes after it.
    MessageOwner message = parsedMessage(noDelimiter);
    PartOwner leaf = parsedPart("Content-Type: text/plain\r\n\r\nadded");
    // On success the tree takes over the part, so the owner lets go of it right after, or it would
    // be freed twice. If the call fails, the assertion leaves the test while the owner still holds
    // the part and frees it.
    ASSERT_EQ(VYRMailAppendChildPart(top(message.get()), leaf.get(), 0), 0);
    (void)leaf.release();
    // The old text stays in front as a preamble with its own CRLF, and the new delimiter brings
    // another, hence the empty line between them.
    EXPECT_EQ(written(message.get()), noDelimiter + "\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                                                    "added\r\n--b--\r\n");
}
