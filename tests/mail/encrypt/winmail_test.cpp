// Unpacking winmail.dat containers before protecting their pieces one by one.

#include "encrypt/vyrMailEncryptTNEF.h"
#include "support/vyrMailException.h"
#include "tests/mail/encrypt/encrypt_support.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

// Puts the lowest byte first, the order in which a TNEF container stores its numbers: 0x223E9F78
// becomes 78 9F 3E 22. The builders below stack such numbers into attributes, properties and whole
// containers, which are then mailed, protected piece by piece and decrypted with gpg for
// comparison.
std::string sU32(uint32_t value)
{
    std::string bytes;
    for (int index = 0; index < 4; ++index)
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    return bytes;
}

// A level byte, the id, the length, the data and two bytes of checksum, 11 bytes beyond the data.
// The level is 2 for message attributes as well and the checksum stays zero, so the expected
// results rest on a reader that insists on neither.
std::string sAttribute(uint32_t id, const std::string& data)
{
    return std::string(1, '\x02') + sU32(id) + sU32(static_cast<uint32_t>(data.size())) + data +
           std::string(2, '\0');
}

std::string sPadded(std::string bytes)
{
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    return bytes;
}

// The size is that of the value before padding: "held.txt" with its closing null gives size 9 but
// takes up 12 bytes.
std::string sCounted(uint32_t tag, const std::string& value)
{
    return sU32(tag) + sU32(1) + sU32(static_cast<uint32_t>(value.size())) + sPadded(value);
}

/// Compressed rich text: "{\rtf1" taken from the primed dictionary, then literals, then the end.
std::string sCompressedRTF(const std::string& literals)
{
    std::string data;
    // The dictionary starts with 207 primed bytes, so output is entered from there on. The count
    // has to be kept exact, because the end mark is built from it.
    size_t write = 207;
    std::string group;
    uint8_t control = 0;
    int items = 0;
    // Up to eight items share one control byte, which goes out ahead of them; bit n is set when
    // item n is a reference and clear when it is a literal.
    auto flush = [&] {
        data += static_cast<char>(control) + group;
        group.clear();
        control = 0;
        items = 0;
    };
    // Packs a 12-bit offset and a 4-bit length into two bytes. The length is stored less 2, so
    // reference(0, 6) gives the bytes 00 and 04.
    auto reference = [&](size_t offset, size_t length) {
        control |= static_cast<uint8_t>(1u << items);
        group += static_cast<char>(offset >> 4);
        group += static_cast<char>(((offset & 0x0F) << 4) | (length - 2));
        write += length;
        if (++items == 8)
            flush();
    };
    reference(0, 6); // "{\rtf1"
    for (char c : literals) {
        group += c;
        ++write;
        if (++items == 8)
            flush();
    }
    // A reference to the write position itself ends the stream. For kRTFText, with its 21
    // literals, that is 207 + 6 + 21 = 234, giving the bytes 0E and A0.
    reference(write % 4096, 2); // the end
    if (items)
        flush();
    const uint32_t rawSize = static_cast<uint32_t>(6 + literals.size());
    // The first size leaves out its own four bytes, hence the 12 for the three header fields after
    // it. 0x75465A4C comes out as the letters LZFu, which the truncation test looks for, and the
    // checksum field stays zero.
    return sU32(static_cast<uint32_t>(data.size() + 12)) + sU32(rawSize) + sU32(0x75465A4C) +
           sU32(0) + data;
}

const std::string kRTFText = " Rich Zq7Marker body}";

/// A container with a rich-text body and two attachments, the second renamed by its long name.
std::string sWinmail()
{
    std::string tnef = sU32(0x223E9F78) + std::string(2, '\x01');
    tnef += sAttribute(0x00078008, std::string("IPM.Microsoft Mail.Note") + '\0');
    // Three properties, the rich text last. To reach it a reader has to step over a 4-byte value
    // and then a named property, whose 16 name bytes, kind and number come before its 16-byte
    // value.
    tnef +=
        sAttribute(0x00069003, sU32(3) + sU32(0x00020003) + sU32(7) + sU32(0x80010048) +
                                   std::string(16, 'g') + sU32(0) + sU32(5) + std::string(16, 'G') +
                                   sCounted(0x10090102, sCompressedRTF(kRTFText)));
    // This attribute opens an attachment; the name and data after it belong to that attachment
    // until the next one opens.
    tnef += sAttribute(0x00069002, std::string(14, '\0'));
    tnef += sAttribute(0x00018010, std::string("first.txt") + '\0');
    tnef += sAttribute(0x0006800F, "first Zq7Marker data");
    tnef += sAttribute(0x00069002, std::string(14, '\0'));
    tnef += sAttribute(0x00018010, std::string("SECOND~1.TXT") + '\0');
    tnef += sAttribute(0x0006800F, "second Zq7Marker data");
    tnef += sAttribute(0x00069005, sU32(2) + sU32(0x0E200003) + sU32(21) +
                                       sCounted(0x3707001E, std::string("second long.txt") + '\0'));
    return tnef;
}

std::string sBase64(const std::string& bytes)
{
    std::string lines;
    for (char c : outputOf({"base64", "-w", "76"}, bytes))
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

std::string sMailWith(const std::string& winmail)
{
    return "From: a@example.org\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nSee Zq7Marker attached.\r\n"
           "--b\r\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
           "Content-Disposition: attachment; filename=\"winmail.dat\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           sBase64(winmail) +
           "--b\r\nContent-Type: application/pdf; name=\"after.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"after.pdf\"\r\n\r\n"
           "after Zq7Marker data\r\n--b--\r\n";
}

// The marker is looked for only after success, since a failed call may leave the mail readable.
// The text is cut in either case, so a caller can look at the parts of a failed message too.
Cut sProtected(const std::string& mail, int32_t expected = kVYRError_NoErr)
{
    Message message = parse(mail);
    VYRMailEncryptAndSignOptions options{};
    options.format = kVYRMailSecurityFormat_Partitioned;
    options.recipients = pgpPeer().recipients.get();
    VYRMailEncryptAndSignResult result{};
    EXPECT_EQ(VYRMailEncryptAndSignMessage(sharedContext(), message.get(), &options, &result),
              expected);
    const std::string text = written(message.get());
    if (expected == kVYRError_NoErr) {
        EXPECT_EQ(text.find("Zq7Marker"), std::string::npos);
    }
    return cut(text);
}

std::string sOpened(const std::string& armored)
{
    const Outcome outcome =
        pgpPeer().gpg.run({"--passphrase", "correct horse", "--decrypt"}, armored);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

TEST(Winmail, PiecesAreUnpackedAndEachEncrypted)
{
    const Cut pieces = sProtected(sMailWith(sWinmail()));
    // The first label is the multipart itself, so the unpacked pieces start at index 2. The rich
    // text uses up number 1 although its name does not show it, which is why the first attachment
    // is Attachment2.
    const std::vector<std::string> expected = {
        "multipart/mixed -",
        "text/plain -",
        "application/octet-stream VYRexch.rtf.vyr",
        "application/octet-stream Attachment2.vyr",
        "application/octet-stream Attachment3.vyr",
        "application/octet-stream Attachment4.vyr",
    };
    ASSERT_EQ(pieces.parts, expected);
    EXPECT_EQ(sOpened(pieces.bodies[2]), "{\\rtf1" + kRTFText);
    EXPECT_EQ(sOpened(pieces.bodies[3]), "first Zq7Marker data");
    EXPECT_EQ(sOpened(pieces.bodies[4]), "second Zq7Marker data");
    EXPECT_EQ(sOpened(pieces.bodies[5]), "after Zq7Marker data");
    // With --status-fd 1 the status lines of gpg join the plaintext on standard output. In the
    // line sought, 62 is the hex code of b for binary data, 0 the date and %20 an escaped space:
    // the long name survives inside the encryption while the part outside is called Attachment3.
    const Outcome listed = pgpPeer().gpg.run(
        {"--passphrase", "correct horse", "--status-fd", "1", "--decrypt"}, pieces.bodies[4]);
    EXPECT_NE(listed.output.find("PLAINTEXT 62 0 second%20long.txt"), std::string::npos)
        << listed.output;
}

TEST(Winmail, ALoneAttachmentTakesTheContainersPlace)
{
    std::string tnef = sU32(0x223E9F78) + std::string(2, '\x01');
    tnef += sAttribute(0x00078008, std::string("IPM.Microsoft Mail.Note") + '\0');
    tnef += sAttribute(0x00069002, std::string(14, '\0'));
    tnef += sAttribute(0x00018010, std::string("only.txt") + '\0');
    tnef += sAttribute(0x0006800F, "only Zq7Marker data");
    const Cut pieces = sProtected(sMailWith(tnef));
    const std::vector<std::string> expected = {
        "multipart/mixed -",
        "text/plain -",
        "application/octet-stream Attachment1.vyr",
        "application/octet-stream Attachment2.vyr",
    };
    ASSERT_EQ(pieces.parts, expected);
    EXPECT_EQ(sOpened(pieces.bodies[2]), "only Zq7Marker data");
    EXPECT_EQ(sOpened(pieces.bodies[3]), "after Zq7Marker data");
}

TEST(Winmail, ContainersThatCannotBeSplitAreEncryptedWhole)
{
    std::string task = sWinmail();
    // Both strings take 23 bytes, so the length stored in the attribute still holds. The null
    // after IPM.TaskRequest ends the class there, and the count has to be given because the
    // literal would otherwise stop at that null.
    task.replace(task.find("IPM.Microsoft Mail.Note"), 23, "IPM.TaskRequest\0abcdefg", 23);
    std::string nameless = sWinmail();
    nameless.erase(nameless.find(sAttribute(0x00018010, std::string("first.txt") + '\0')),
                   sAttribute(0x00018010, std::string("first.txt") + '\0').size());
    // Content that is not unpacked: a body without rich text, attachment data in a property.
    const std::string head = sU32(0x223E9F78) + std::string(2, '\x01') +
                             sAttribute(0x00078008, std::string("IPM.Microsoft Mail.Note") + '\0');
    const std::string plainBody = head + sAttribute(0x0002800C, "Plain Zq7Marker body");
    const std::string bodyProperty =
        head + sAttribute(0x00069003, sU32(1) + sCounted(0x1000001E, "Body Zq7Marker text"));
    const std::string htmlProperty =
        head + sAttribute(0x00069003, sU32(1) + sCounted(0x10130102, "<p>Html Zq7Marker</p>"));
    const std::string dataProperty =
        head + sAttribute(0x00069002, std::string(14, '\0')) +
        sAttribute(0x00069005, sU32(1) + sCounted(0x37010102, "held Zq7Marker data"));
    const std::string namedDataProperty =
        head + sAttribute(0x00069002, std::string(14, '\0')) +
        sAttribute(0x00069005, sU32(2) + sCounted(0x3707001E, std::string("held.txt") + '\0') +
                                   sCounted(0x37010102, "held Zq7Marker data"));
    // Content that unpacking would lose: a body of another type, beside an attachment or alone;
    // attachment data that its property contradicts; a subject; two contents with no rendering
    // between them; a body behind a property of unknown size.
    const std::string attachment = sAttribute(0x00069002, std::string(14, '\0')) +
                                   sAttribute(0x00018010, std::string("a.txt") + '\0') +
                                   sAttribute(0x0006800F, "a Zq7Marker data");
    const std::string otherBody = head + sAttribute(0x0001800C, "Plain Zq7Marker body");
    const std::string contradicted =
        head + attachment +
        sAttribute(0x00069005, sU32(1) + sCounted(0x37010102, "held Zq7Marker data"));
    const std::string subject = head + sAttribute(0x00018004, "Subject Zq7Marker") + attachment;
    const std::string twoContents = head + attachment + sAttribute(0x0006800F, "b Zq7Marker");
    const std::string unknownType =
        head +
        sAttribute(0x00069003,
                   sU32(2) + sU32(0x00990099) + sCounted(0x1000001E, "Body Zq7Marker text")) +
        attachment;
    for (const std::string& winmail :
         {task, nameless, std::string("not a container at all"), plainBody, bodyProperty,
          htmlProperty, dataProperty, namedDataProperty, otherBody, otherBody + attachment,
          contradicted, subject, twoContents, unknownType}) {
        const Cut pieces = sProtected(sMailWith(winmail));
        ASSERT_GE(pieces.parts.size(), 3u);
        EXPECT_EQ(pieces.parts.size(), 4u) << winmail;
        EXPECT_EQ(pieces.parts[2], "application/octet-stream Attachment1.vyr");
        EXPECT_EQ(sOpened(pieces.bodies[2]), winmail);
    }
}

TEST(Winmail, AttributesAreKnownByNameWhateverTheirType)
{
    // Content of another type, its property saying the same, and a date and an icon beside it.
    std::string tnef = sU32(0x223E9F78) + std::string(2, '\x01');
    tnef += sAttribute(0x00038005, std::string(14, '\x07'));
    tnef += sAttribute(0x00069002, std::string(14, '\0'));
    tnef += sAttribute(0x00018010, std::string("only.txt") + '\0');
    // The low half of the id, 800F, names the attribute and the high half its type, so this is
    // attachment data just as 0x0006800F is.
    tnef += sAttribute(0x0001800F, "only Zq7Marker data");
    tnef += sAttribute(0x00068011, "icon");
    // The property agrees with the attribute, unlike in the contradicted case above, so unpacking
    // loses nothing and goes ahead.
    tnef += sAttribute(0x00069005, sU32(1) + sCounted(0x37010102, "only Zq7Marker data"));
    const Cut pieces = sProtected(sMailWith(tnef));
    ASSERT_EQ(pieces.parts.size(), 4u);
    EXPECT_EQ(sOpened(pieces.bodies[2]), "only Zq7Marker data");
}

TEST(Winmail, ContainersAreEncryptedWholeWhenTheOptionKeepsThem)
{
    ASSERT_EQ(VYRMailSetEsotericOptions("preserve-winmail=1"), 0);
    const Cut pieces = sProtected(sMailWith(sWinmail()));
    // The option outlasts the call, so it is put back before the assertions, which could leave the
    // test early and carry it into later ones.
    ASSERT_EQ(VYRMailSetEsotericOptions("preserve-winmail=0"), 0);
    ASSERT_EQ(pieces.parts.size(), 4u);
    EXPECT_EQ(pieces.parts[2], "application/octet-stream Attachment1.vyr");
    EXPECT_EQ(sOpened(pieces.bodies[2]), sWinmail());
}

TEST(Winmail, EmptyContainerGoes)
{
    const std::string empty = sU32(0x223E9F78) + std::string(2, '\x01');
    const Cut pieces = sProtected(sMailWith(empty));
    // The container part goes without a replacement, so the PDF moves up to index 2 and takes
    // number 1.
    ASSERT_EQ(pieces.parts.size(), 3u);
    EXPECT_EQ(pieces.parts[2], "application/octet-stream Attachment1.vyr");
}

TEST(Winmail, EveryTruncationFailsCleanly)
{
    const std::string whole = sWinmail();
    // The loop makes whole.size() - 6 cuts, the first leaving the bare header. sWinmail writes
    // nine attributes, so at most nine cuts fall on an edge: after the header and after each of
    // the first eight. Another attribute there would raise the 9 subtracted below.
    size_t corrupt = 0;
    for (size_t length = 6; length < whole.size(); ++length) {
        try {
            VYRMail::encrypt::readTNEF(std::string_view(whole).substr(0, length));
        } catch (const VYRMail::VYRException& exception) {
            EXPECT_EQ(exception.code(), kVYRError_CorruptData) << length;
            ++corrupt;
        }
    }
    // Only cuts between attributes leave a container that reads.
    EXPECT_GE(corrupt, whole.size() - 6 - 9);
    std::string bad = whole;
    // A wrong mark in the rich text fails the whole call instead of having the container encrypted
    // whole, yet the message can still be written and cut.
    bad[bad.find("LZFu")] = 'X';
    EXPECT_NE(sProtected(sMailWith(bad), kVYRError_CorruptData).parts.size(), 0u);
}

} // namespace
